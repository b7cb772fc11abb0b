#pragma once
// How the uninstaller reads the paths of its script before it removes anything:
// the form of a path, its folder part, and the folder it really names once
// joined with the base folder and cleared of ".", ".." and doubled backslashes.
// "/" is part of a name here, never a separator. Pure text work: the packer's
// script checker judges scripts with the same rules.
#include "tstring.h"

enum class TPathForm {
    Absolute,       // "C:\..."
    Relative,       // no colon: below the base folder
    DriveRelative,  // "C:x": the working folder of that drive
    Unusable,       // a colon anywhere else, or "/" in the path
};

TPathForm FormOfPath(const TString& path);

// Everything up to and including the last backslash or colon.
TString RemovalFolderPart(const TString& path);

// The folder an absolute path names: "C:\" for a drive root, otherwise without
// trailing backslash; "." steps and empty steps dropped, ".." steps taken
// (never above the root). Empty when path is not absolute.
TString NormalizedFolder(const TString& path);

// Steps below the drive root of a normalised folder: "C:\" 0, "C:\a" 1.
int DepthBelowDrive(const TString& normalized);

// True when folder lies below base (both normalised), letters A to Z without case.
bool IsStrictlyBelow(const TString& folder, const TString& base);

// A [DelFiles] entry without its suffixes: ",p" at the very end (read-only
// files too), then "/s" (the folder's whole tree; the blanks before it go
// with it). Erasor and the script checker split entries only here.
struct TDelFilesPattern {
    TString Pattern;
    bool ReadOnly = false;
    bool Recursive = false;
};
TDelFilesPattern SplitDelFilesSuffixes(TString entry);

// The folder a "/s" pattern names as written: its folder part without one
// trailing and one leading backslash. Empty: "/s" without a subfolder, which
// ends Erasor before it removes anything.
TString WrittenRecursiveFolder(const TString& pattern);

// The folder a "/s" pattern walks, or empty when the "/s" rule refuses it:
// relative patterns must name a folder strictly below base, absolute ones a
// folder at least two steps below a drive root. base is a normalised folder.
TString RecursiveFolderOf(const TString& pattern, const TString& base);
