/*
 * Turns placeholders in script text into folder names and derives the folders of a part from them.
 * ResolvePartFolders drives most of the work: it expands Dir first, reports a missing value, and
 * then forms target, copy destination and source by putting the roots passed in by the caller in
 * front. Expansion is one pass from left to right over two parallel copies of the text, where
 * NameAt recognises a name and ValueOf supplies its value. Nothing is kept between calls.
 */
#include "directory_placeholders.h"

#include "file_utilities.h"
#include "message_dialog.h"
#include "program_paths.h"
#include "registry_notation.h"
#include "registry_placeholders.h"
#include "text_utilities.h"

#include <windows.h>

namespace {

const char kShellFoldersUser[] = "U\\Software\\Microsoft\\Windows\\CurrentVersion\\explorer\\Shell Folders";
const char kShellFoldersCommon[] = "M\\Software\\Microsoft\\Windows\\CurrentVersion\\explorer\\Shell Folders";
const char kStartMenuFallback[] = "C:\\Windows\\Startmenu";

// In the order of the search: SDIR before SDIR32 and SMDIR before SMDIRA is
// harmless, since the closing "%" is part of each name.
const char* const kNames[] = {"DIR", "WDIR", "SDIR", "SDIR32", "PDIR", "SMDIR", "SPDIR", "SMDIRA", "SPDIRA"};

// The registry values are read anew for every placeholder.
std::string ValueOf(const std::string& name, const std::string& dir) {
    if (name == "DIR") return dir;
    if (name == "WDIR") return WinDir();
    if (name == "SDIR") return WinDir() + "system\\";
    if (name == "SDIR32") return SysDir();
    if (name == "PDIR")
        return ReadRegString("M\\Software\\Microsoft\\Windows\\CurrentVersion", "ProgramFilesDir", "C:\\Programs");
    if (name == "SMDIR") return ReadRegString(kShellFoldersUser, "Start Menu", kStartMenuFallback);
    if (name == "SPDIR") return ReadRegString(kShellFoldersUser, "Programs", kStartMenuFallback);
    if (name == "SMDIRA") return ReadRegString(kShellFoldersCommon, "Common Start Menu", kStartMenuFallback);
    // The last line has no test of its own, so a name added to kNames without a branch above would
    // get this value.
    return ReadRegString(kShellFoldersCommon, "Common Programs", kStartMenuFallback);  // SPDIRA
}

// The name whose text and closing "%" follow the "%" at position, or nullptr.
const char* NameAt(const std::string& upper, size_t position) {
    for (const char* name : kNames) {
        const std::string placeholder = std::string(name) + "%";
        // The position must lie inside the text, since compare throws when its start is past the
        // end. A remainder shorter than the placeholder simply compares unequal.
        if (upper.compare(position + 1, placeholder.size(), placeholder) == 0) return name;
    }
    return nullptr;
}

}  // namespace

bool ExpandDirPlaceholders(std::string& text, const std::string& dir) {
    // Searching happens in the upper-case copy; both are edited alike so positions stay equal.
    std::string upper = text;
    UpperAnsi(upper);
    bool complete = true;
    size_t p = 0;
    for (;;) {
        p = upper.find('%', p);
        if (p == std::string::npos || p + 1 == upper.size()) break;
        // Both signs are passed over together, so the second one cannot open a placeholder.
        if (upper[p + 1] == '%') {
            p += 2;
            continue;
        }
        const char* name = NameAt(upper, p);
        // In "50% of %DIR%" the sign at 2 matches no name, so p moves to the sign at 7, which is
        // then expanded.
        if (!name) {
            // The next "%" may itself open a placeholder.
            p = upper.find('%', p + 1);
            if (p == std::string::npos) break;
            continue;
        }
        const size_t length = std::char_traits<char>::length(name) + 2;
        text.erase(p, length);
        upper.erase(p, length);
        const std::string value = ValueOf(name, dir);
        // The placeholder is already erased here, so p stands on the text that followed it and the
        // search goes on from there.
        if (value.empty()) {
            complete = false;
            continue;
        }
        // %WDIR%\Fonts gives a single backslash.
        if (value.back() == '\\' && p < text.size() && text[p] == '\\') {
            text.erase(p, 1);
            upper.erase(p, 1);
        }
        std::string upperValue = value;
        // The capitals must take as many bytes as the value itself, or the positions in the two
        // copies would drift apart.
        UpperAnsi(upperValue);
        text.insert(p, value);
        upper.insert(p, upperValue);
        p += value.size();  // inserted text is not scanned again
    }
    return complete;
}

std::string ParentFolder(const std::string& folder) {
    std::string result = folder;
    // Without this step "A\B\" would be cut at its own end and come back unchanged. "C:\" becomes
    // "C:", has no backslash left and gives an empty text.
    if (!result.empty() && result.back() == '\\') result.pop_back();
    const size_t slash = result.rfind('\\');
    return slash == std::string::npos ? std::string() : result.substr(0, slash + 1);
}

std::string SourceRootOf(const std::string& scriptPath, const std::string& ipath) {
    return WithBackslash(ExtractFilePath(scriptPath) + ipath);
}

TPartFolders ResolvePartFolders(const std::string& dir, const std::string& tdir, const std::string& sourceRoot,
                                const std::string& targetFolder) {
    TPartFolders folders;
    folders.Dir = dir;
    // No value for %DIR% is passed, so a Dir that contains %DIR% itself counts as failed.
    folders.DirSubstituted = ExpandDirPlaceholders(folders.Dir);
    if (!folders.DirSubstituted) ReportFailedSubstitution(folders.Dir);
    folders.Dir = WithBackslash(folders.Dir);

    // The test needs the expanded Dir. "\D:\Data\" gives the target "D:\Data\" without the target
    // folder in front.
    const bool absolute = !folders.Dir.empty() && folders.Dir[0] == '\\';
    if (absolute)
        folders.Target = folders.Dir.substr(1);
    else if (tdir == "..")
        folders.Target = targetFolder + ParentFolder(folders.Dir);
    else
        folders.Target = targetFolder + folders.Dir;
    folders.Target = WithBackslash(folders.Target);

    folders.CopyDestination = folders.Target;
    // ".." has already done its work on Target, so it does not name a copy destination of its own.
    if (!tdir.empty() && tdir != "..") {
        std::string destination = tdir;
        ExpandRegistryPlaceholders(destination, "", true);
        // Here %DIR% stands for the part's expanded Dir, not for its Target. Registry placeholders
        // come first, so text inserted by this call is not searched for them.
        ExpandDirPlaceholders(destination, folders.Dir);
        if (destination.empty() || destination.back() != '\\') destination += '\\';
        folders.CopyDestination = destination;
    }

    folders.Source = absolute ? sourceRoot : sourceRoot + folders.Dir;
    return folders;
}

void ReportFailedSubstitution(const std::string& expanded) {
    TMessageRequest request;
    request.Kind = TMessageKind::MessageBox;
    request.Caption = ApplicationTitle();
    request.Text = "Gescheiterte Substitution:\r" + expanded;
    request.Style = MB_OK;
    request.Buttons = {IDOK};
    request.DefaultButton = IDOK;
    request.Owner = GetActiveWindow();
    Ask(request);
}
