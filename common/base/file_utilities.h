#pragma once
// Paths, file lists, file times and sizes, version information.
#include "outcome.h"
#include "tstring.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The folder part of a path with its trailing "\" (or ":"); empty without one.
TString ExtractFilePath(const TString& path);
// The extension of the file name with its "."; empty when the name has none.
TString ExtractFileExt(const TString& path);
// The path + "\" unless it is empty or ends with "\" or ":".
TString WithBackslash(const TString& path);
// Appends "\" unless the path is empty or ends with "\".
void AddBackslash(TString& path);
// The path rebuilt from the drive down with the names the directory search
// reports (long names for 8.3 names); an element that does not exist becomes
// empty; a path without a folder part gives an empty text.
TString LongPathName(const TString& path);
// The path itself when it does not exist, otherwise the first free name with
// a number before the extension: font.ttf, font0.ttf, font1.ttf, ...
TString UniqueFileName(const TString& path);

// Last write (packed DOS date-time, local) and size of a listed file.
struct TFileInf {
    int Time = 0;
    std::int64_t Size = 0;
};
struct TFileEntry {
    TString Name;
    std::optional<TFileInf> Info;
};
// Names (without folder) of the files matching mask, sorted by AnsiCompareText;
// read-only, hidden and archive files count, system files and folders do not.
// upperCase upper-cases the names by the locale's rules; withInfo fills Info.
std::vector<TFileEntry> FileList(const TString& mask, bool upperCase, bool withInfo);
// The same files in the same order, each as the directory search reported it.
std::vector<WIN32_FIND_DATA> FoundFiles(const TString& mask);
// Sorted names of the subfolders of folder that do not begin with ".".
std::vector<TString> SubFolderList(const TString& folder);
// FoundFiles of folder + mask and SubFolderList of folder; from one search of
// the folder where mask matches every name.
struct TFolderListing {
    std::vector<WIN32_FIND_DATA> Files;
    std::vector<TString> Folders;
};
TFolderListing ListFolder(const TString& folder, const TString& mask);

// Latest time that lets EraseFiles delete files of any date.
constexpr int kAnyFileTime = 2147483647;
// Deletes the files of folder matching mask (hidden and system files too, no
// folders). A file written later than latestTime (packed DOS form) counts as
// done and stays. Gives NotDone when nothing matched or the first file visited
// could not be deleted (later failures are passed over), Stopped when
// a requested UserStop stopped it, else Done.
TOutcome EraseFiles(const TString& folder, const TString& mask, bool clearReadOnly, int latestTime);
// Takes the read-only mark off the file found at path, keeping its other attributes.
void ClearReadOnly(const TString& path, const WIN32_FIND_DATA& found);
// Calls visit for each entry the directory search finds for pattern until it gives false.
void ForEachFound(const TString& pattern, const std::function<bool(const WIN32_FIND_DATA&)>& visit);

// Last-write time of path in the packed DOS date-time form (high word date,
// low word time with seconds in units of two, local time), as the directory
// search reports it; -1 when the path does not exist.
int FileAgeOf(const TString& path);
// The current local time in the packed DOS date-time form.
int NowAsFileDate();
// Size of the file; -1 when it does not exist.
std::int64_t FileSize64Of(const TString& path);
// Sets the last-write time of an existing file (packed DOS form, local).
bool SetFileDate(const TString& path, int dosTime);
// Compares packed DOS times: a - b when either is negative; 0 when they are at
// most 3 seconds apart or one hour +-3 seconds apart (a daylight-saving shift);
// else 1 when a is later, -1 when earlier.
int CompareFileDates(int a, int b);
// A UTC file time in local time, formatted with d, dd, m, mm, yy, yyyy, h, hh,
// n, nn (minutes), s, ss, z, zzz; text in double or single quotes and any
// other character are copied.
TString FormatFileTime(std::int64_t utcFileTime, const TString& format);
// Last write of path as "dd.mm.yy hh:nn:ss,zzz" (or another format of
// FormatFileTime); empty when it does not exist.
TString FileDateText(const TString& path, const TString& format = TEXT("dd.mm.yy hh:nn:ss,zzz"));
// Appends "key=value" for each of the ten standard version keys the file's
// version information holds (German block first, then US English).
void VersionInfoList(const TString& path, std::vector<TString>& list);

// The whole file as bytes; false when it cannot be opened or read.
bool ReadFileBytes(const TString& path, std::string& bytes);
// Creates or replaces the file with bytes; false when that fails.
bool WriteFileBytes(const TString& path, const std::string& bytes);
// Lines split at LF with a CR before it dropped, as a text file is read line
// by line: an LF at the very end gives no further empty line.
std::vector<std::string> SplitLinesAtLF(const std::string& bytes);
