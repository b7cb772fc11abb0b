#pragma once
// Directory placeholders of install scripts (%DIR%, %WDIR%, %PDIR%, ...) and
// the folders the installer forms from them: source root, target folder,
// and a part's folders.
#include <string>

// Replaces the directory placeholders of text in place; dir is the value of
// %DIR% (empty: none). The rest of the text keeps its letters; "%%" stays.
// False when a placeholder was replaced by nothing; the text is expanded as
// far as possible in either case.
bool ExpandDirPlaceholders(std::string& text, const std::string& dir = "");

// The folder above folder: one trailing "\" removed, then cut after the last
// "\" (A\B\ gives A\; Prog\ gives an empty text).
std::string ParentFolder(const std::string& folder);

// Folder of the script + ipath, completed with "\".
std::string SourceRootOf(const std::string& scriptPath, const std::string& ipath);

// The folders of one part.
struct TPartFolders {
    // Dir after expansion, completed as a folder; a leading "\" marks an absolute folder.
    std::string Dir;
    // The value of %DIR% in the part's other keys.
    std::string Target;
    // Where the part's files are copied to.
    std::string CopyDestination;
    // Where the part's files are taken from.
    std::string Source;
    // False when a placeholder in Dir had no value.
    bool DirSubstituted = true;
};

// The part's folders from its raw Dir and TDir values; a placeholder in Dir
// without value is reported. Registry placeholders are expanded in TDir only.
TPartFolders ResolvePartFolders(const std::string& dir, const std::string& tdir, const std::string& sourceRoot,
                                const std::string& targetFolder);

// The plain box shown when a part value kept a placeholder without value:
// "Gescheiterte Substitution:\r" + the value as far as it was expanded.
void ReportFailedSubstitution(const std::string& expanded);
