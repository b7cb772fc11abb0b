#include "script_scaffold.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "packer.h"
#include "platform.h"

namespace fs = std::filesystem;

namespace {

// Names the folder on disk and also goes into the install script's Dir= line, so both change
// together.
constexpr char RemoveFolder[] = "Remove";
constexpr char UninstallScript[] = "Uninstall.uni";
constexpr char RegistryMark = '\xA7';  // "§" in code page 1252

// ASCII letters only, without the C library's locale-bound tolower.
std::string Lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return text;
}

// The product's name in code page 1252. It becomes a folder, a program group,
// registry keys and script values, so it must be a file name and hold nothing
// that a script reads as syntax or a placeholder.
std::string ScriptValue(const std::string& utf8, const std::string& option) {
    std::string value;
    try {
        value = ArchiveName(utf8);
    } catch (const PackError& e) {
        throw PackError(option + ": " + e.what());
    }
    if (value.find_first_of(std::string("%=[];") + RegistryMark) != std::string::npos)
        throw PackError(option + " may not hold % = [ ] ; or \xC2\xA7, which the scripts read as syntax: \"" + utf8 +
                        "\"");
    return value;
}

std::string ProductName(const std::string& utf8) {
    if (utf8.empty() || utf8.find('/') != std::string::npos || utf8.front() == ' ')
        throw PackError("--name needs a product name that can be a folder name: \"" + utf8 + "\"");
    return ScriptValue(utf8, "--name");
}

// Version and publisher: script values, never a folder; a "/" would become a backslash.
std::string OptionText(const std::string& utf8, const std::string& option) {
    if (utf8.empty() || utf8.find('/') != std::string::npos || utf8.front() == ' ' || utf8.back() == ' ')
        throw PackError(option + " needs a text without \"/\" and without blanks around it: \"" + utf8 + "\"");
    return ScriptValue(utf8, option);
}

// True when the last word of the name is a version number such as "1.0" or "v2".
bool EndsWithVersion(const std::string& name) {
    std::string word = name.substr(name.rfind(' ') + 1);
    if (word.size() > 1 && (word[0] == 'v' || word[0] == 'V')) word.erase(0, 1);
    return word.size() != name.size() && !word.empty() && word.find_first_not_of("0123456789.") == std::string::npos &&
           word.find_first_of("0123456789") != std::string::npos;
}

// A name the scripts take through placeholder expansion: the folder in Dir,
// the program in Execute and UnInst (directory and registry placeholders),
// the files in [DelFiles] (registry placeholders).
void CheckExpandedName(const std::string& name, bool directoryPlaceholders) {
    // With directoryPlaceholders any percent sign is refused, otherwise only one directly followed
    // by the mark. So "50%.txt" may stand in [DelFiles], while "50%.exe" is refused as the main
    // program.
    const std::string registry = std::string("%") + RegistryMark;
    if (name.find(directoryPlaceholders ? "%" : registry) != std::string::npos)
        throw PackError("\"" + name + "\" would be read as a placeholder in the scripts: rename it");
}

struct FolderFiles {
    std::vector<std::string> Root;        // files at the top, code page 1252
    std::vector<std::string> Subfolders;  // top-level folders that hold files
    std::vector<std::string> All;         // every file, relative, with backslashes
    std::uintmax_t Bytes = 0;             // their sizes together
};

FolderFiles FilesOf(const fs::path& folder) {
    FolderFiles files;
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (!it->is_regular_file()) continue;
        // "/" between levels on every system, as ArchiveName takes it.
        const std::u8string relative = it->path().lexically_relative(folder).generic_u8string();
        const std::string name = ArchiveName(std::string(relative.begin(), relative.end()));
        files.All.push_back(name);
        std::error_code sizeError;
        const std::uintmax_t size = it->file_size(sizeError);
        if (!sizeError) files.Bytes += size;
        const std::size_t slash = name.find('\\');
        if (slash == std::string::npos) {
            files.Root.push_back(name);
        } else if (std::find(files.Subfolders.begin(), files.Subfolders.end(), name.substr(0, slash)) ==
                   files.Subfolders.end()) {
            files.Subfolders.push_back(name.substr(0, slash));
        }
    }
    if (error) throw PackError("cannot read the folder " + Quote(folder) + ": " + error.message());
    for (const auto* list : {&files.Root, &files.Subfolders})
        for (const std::string& name : *list) CheckExpandedName(name, false);
    for (auto* list : {&files.Root, &files.Subfolders, &files.All}) std::sort(list->begin(), list->end());
    return files;
}

// The main program: the one named (letters without case), or the only .exe.
std::string MainProgram(const FolderFiles& files, const std::string& exeUtf8, const fs::path& folder) {
    if (!exeUtf8.empty()) {
        std::string wanted = exeUtf8;
        // Either slash is accepted on the command line: "bin\App.exe" becomes "bin/App.exe" for
        // ArchiveName, and its result is compared in the form that All holds.
        std::replace(wanted.begin(), wanted.end(), '\\', '/');
        wanted = Lower(ArchiveName(wanted));
        // Returns the spelling found on disk, not the one typed. Lower folds ASCII only, so an
        // umlaut has to be given in its actual case.
        for (const std::string& file : files.All)
            if (Lower(file) == wanted) return file;
        throw PackError("--exe " + exeUtf8 + " is not a file of " + Quote(folder));
    }
    // Programs in subfolders count too: a helper .exe one level down is enough to make --exe
    // necessary.
    std::vector<std::string> programs;
    for (const std::string& file : files.All)
        if (Lower(file).ends_with(".exe")) programs.push_back(file);
    if (programs.size() == 1) return programs.front();
    if (programs.empty()) throw PackError("no .exe in " + Quote(folder) + ": name the main program with --exe");
    throw PackError(std::to_string(programs.size()) + " .exe files in " + Quote(folder) +
                    ": name the main program with --exe");
}

std::string Lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

struct InstallFacts {
    std::string Name, FolderName, Exe, Version, Publisher;
    bool Subfolders = false, English = false;
    std::uintmax_t Bytes = 0;
};

std::string InstallScript(const InstallFacts& facts) {
    const std::string& name = facts.Name;
    const std::string& exe = facts.Exe;
    const std::string key = "M\\Software\\" + name;
    std::vector<std::string> lines{
        "; " + name + ": written by \"pack --new-scripts\". Check changes with \"pack --check --strict\".",
        "; An update keeps Name and changes Version (docs/shipping.md).",
        "[Project]",
        "Name=" + name,
        "HeadLine=" + name,
        "Version=" + facts.Version,
        "Publisher=" + facts.Publisher,
        "Bytes=" + std::to_string(facts.Bytes),
        "Path=%PDIR%\\" + name,
        "Group=" + name,
        "Part1=Program",
        "Part2=Remove",
        "",
        "; An update waits until the installed program has ended.",
        "[CheckRun]",
        std::string("1=%") + RegistryMark + key + "\\Program%",
        "",
        "; Every file of " + facts.FolderName + ", straight into the target folder.",
        "[Program]",
        "Dir=" + facts.FolderName,
        "TDir=..",
        std::string("File1=*.*") + (facts.Subfolders ? " /s" : ""),
        "Register=" + key + "\\Program=%DIR%" + exe,
        "Name=" + name,
        "Execute=" + exe,
        "",
        "; The uninstaller, its script and the entry in Windows' program list.",
        "[Remove]",
        std::string("Dir=") + RemoveFolder,
        "TDir=..",
        "File1=Erasor.exe",
        std::string("File2=") + UninstallScript,
    };
    if (facts.English) lines.push_back("File3=Erasor.ENU");
    // Quoted: the target folder usually holds blanks ("Program Files").
    lines.insert(lines.end(), {
                                  "Name=" + name,
                                  "HeadLine=" + name,
                                  std::string("UnInst=\"%DIR%Erasor.exe\" \"%DIR%") + UninstallScript + "\"",
                                  "UIcon=\"%DIR%" + exe + "\"",
                                  "GroupReg=" + key,
                                  "Icon=-",
                              });
    return Lines(lines);
}

// Removes exactly what the install script puts in place; the subfolders of
// the publisher's folder go with everything in them.
std::string UninstallScriptText(const std::string& name, const FolderFiles& files, bool english) {
    const std::string value = std::string("%") + RegistryMark + "M\\Software\\" + name + "\\Program";
    std::vector<std::string> lines{
        "; Removes " + name + ": written by \"pack --new-scripts\".",
        "[Project]",
        "Name=" + name,
        "UnInstall=" + name,
        "",
        "[CheckRun]",
        "1=" + value + "%",
        "",
        "[DelFiles]",
        "Dir=" + value + "\\%",
    };
    int n = 0;
    for (const std::string& file : files.Root) lines.push_back(std::to_string(++n) + "=" + file);
    for (const std::string& folder : files.Subfolders) lines.push_back(std::to_string(++n) + "=" + folder + "\\*.* /s");
    for (const char* file : {UninstallScript, "Deinst.ins", "Erasor.exe"})
        lines.push_back(std::to_string(++n) + "=" + file);
    if (english) lines.push_back(std::to_string(++n) + "=Erasor.ENU");
    lines.insert(lines.end(), {"", "[DelGroups]", "1=M\\Software\\" + name, "", "[DelRegistryMachine]",
                               "1=Software\\" + name});
    return Lines(lines);
}

// Writes the bytes to a file of their own and puts it at target only when no
// file is there: a failed write or a second writer leaves target as it was.
void WriteNew(const fs::path& target, const std::string& bytes) {
    const fs::path temporary = TemporaryBeside(target);
    std::FILE* file = platform::OpenFile(temporary, "wb");
    if (!file) throw PackError("cannot write " + Quote(target) + ": " + platform::ErrorText(errno));
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // Closing flushes what is still buffered, so a full disk may show only here. The file is
    // closed even after a failed write, before it is removed.
    const bool closed = std::fclose(file) == 0;
    // Kept before fs::remove, which may change errno.
    const int error = errno;
    std::error_code ignored;
    if (!written || !closed) {
        fs::remove(temporary, ignored);
        throw PackError("cannot write " + Quote(target) + ": " + platform::ErrorText(error));
    }
    // The target may have appeared since the caller looked, so this step decides, and EEXIST gets
    // a message of its own.
    if (!platform::PlaceNew(temporary, target)) {
        const int placeError = errno;
        fs::remove(temporary, ignored);
        throw PackError(placeError == EEXIST ? Quote(target) + " exists: nothing replaced"
                                             : "cannot write " + Quote(target) + ": " +
                                                   platform::ErrorText(placeError));
    }
}

std::string ReadWhole(const fs::path& path) {
    platform::ReadOnlyFile file(path);
    if (!file.IsOpen()) throw PackError("cannot read " + Quote(path) + ": " + platform::ErrorText(errno));
    std::string bytes;
    char buffer[1 << 16];
    for (;;) {
        const std::ptrdiff_t got = file.ReadSome(buffer, sizeof buffer);
        // A failed read throws instead of ending the loop, so a partly read program is never
        // copied as a whole one.
        if (got < 0) throw PackError("cannot read " + Quote(path) + ": " + platform::ErrorText(errno));
        if (got == 0) return bytes;
        bytes.append(buffer, std::size_t(got));
    }
}

}  // namespace

ScaffoldResult WriteNewScripts(const ScaffoldOptions& options) {
    fs::path folder = fs::absolute(options.Folder).lexically_normal();
    if (folder.filename().empty()) folder = folder.parent_path();
    std::error_code error;
    if (!fs::is_directory(folder, error)) throw PackError("no such folder: " + Quote(options.Folder));
    const std::string name = ProductName(options.Name);
    const std::string folderName = ArchiveName(platform::PathToUtf8(folder.filename()));
    if (Lower(folderName) == Lower(RemoveFolder))
        throw PackError("the folder may not be called " + std::string(RemoveFolder) +
                        ": the uninstaller's folder beside it has that name");
    const FolderFiles files = FilesOf(folder);
    if (files.All.empty()) throw PackError("no files in " + Quote(folder));
    const std::string exe = MainProgram(files, options.Exe, folder);
    CheckExpandedName(folderName, true);
    CheckExpandedName(exe, true);
    const std::string version = OptionText(options.Version, "--version");
    const std::string publisher = options.Publisher.empty() ? name : OptionText(options.Publisher, "--publisher");

    const fs::path parent = folder.parent_path();
    const fs::path install = parent / "install.ins";
    const fs::path uninstall = parent / RemoveFolder / UninstallScript;
    for (const fs::path& script : {install, uninstall})
        if (fs::exists(fs::symlink_status(script, error)))
            throw PackError(Quote(script) + " exists: nothing written (--new-scripts never replaces a file)");

    std::vector<std::pair<const char*, fs::path>> programs{{"Setup.exe", parent / "Setup.exe"},
                                                           {"Erasor.exe", parent / RemoveFolder / "Erasor.exe"}};
    if (options.English)
        programs.insert(programs.end(),
                        {{"Setup.ENU", parent / "Setup.ENU"}, {"Erasor.ENU", parent / RemoveFolder / "Erasor.ENU"}});
    // Where each program comes from: what is in place already, else the copy beside pack.
    auto sourceOf = [&](const char* program, const fs::path& target) {
        if (fs::exists(fs::symlink_status(target, error))) return target;
        const fs::path source = options.Programs.empty() ? fs::path() : options.Programs / program;
        return !source.empty() && fs::is_regular_file(source, error) ? source : fs::path();
    };

    const std::string uninstallText = UninstallScriptText(name, files, options.English);
    InstallFacts facts{name, folderName, exe, version, publisher, !files.Subfolders.empty(), options.English,
                       files.Bytes + uninstallText.size()};
    // What the Remove part installs besides the scripts: Erasor and its language module.
    for (const auto& [program, target] : programs) {
        const fs::path source = sourceOf(program, target);
        if (target.parent_path() != parent && !source.empty()) facts.Bytes += fs::file_size(source, error);
    }

    ScaffoldResult result;
    fs::create_directories(parent / RemoveFolder, error);
    if (error) throw PackError("cannot create " + Quote(parent / RemoveFolder) + ": " + error.message());
    WriteNew(install, InstallScript(facts));
    result.Written.push_back(install);
    WriteNew(uninstall, uninstallText);
    result.Written.push_back(uninstall);

    // Unpack's window names the product.
    const fs::path caption = parent / "$UnPkTxt.txt";
    if (!fs::exists(fs::symlink_status(caption, error))) {
        WriteNew(caption, "Caption=" + name + " " + version + "\r\n");
        result.Written.push_back(caption);
    }

    for (const auto& [program, target] : programs) {
        if (fs::exists(fs::symlink_status(target, error))) continue;
        const fs::path source = sourceOf(program, target);
        if (source.empty()) {
            result.Notes.push_back("copy " + std::string(program) + " to " + Quote(target));
            continue;
        }
        WriteNew(target, ReadWhole(source));
        result.Written.push_back(target);
    }
    if (options.Publisher.empty())
        result.Notes.push_back("Publisher in " + Quote(install) + " is the product's name: give your own there");
    if (EndsWithVersion(options.Name))
        result.Notes.push_back("the name ends in a version number: an update under another Name installs beside "
                               "this one; keep the name and give the version with --version");
    return result;
}
