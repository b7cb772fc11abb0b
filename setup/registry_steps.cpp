#include "registry_steps.h"

#include "directory_placeholders.h"
#include "application.h"
#include "file_handler.h"
#include "resource.h"
#include "file_utilities.h"
#include "fonts.h"
#include "ini_document.h"
#include "install_engine.h"
#include "message_boxes.h"
#include "quoted_program.h"
#include "registry_notation.h"
#include "registry_placeholders.h"
#include "scoped_resources.h"
#include "shortcuts.h"
#include "stop_token.h"
#include "text_utilities.h"

#include <windows.h>

#include <algorithm>

namespace {

constexpr char kShellFolders[] = "\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
constexpr char kUninstallKey[] = "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
constexpr size_t kValueLength = 255;
// Below a part's GroupReg, beside ProgGroup: the shortcuts made.
constexpr char kLinksKey[] = "ProgLinks";

// Opens (creating) the key before the last "\" that is not the first
// character and hands write the value name after it; errors are shown.
template <class Write>
void WriteValue(HKEY root, const std::string& path, const char* caller, Write write) {
    // Goes into the error message: "(1):" means that the failure came before the key was opened,
    // "(2):" while opening it or writing the value.
    std::string stage = "(1):";
    try {
        // "\Software\App\Size" gives the key "\Software\App" and the value name "Size";
        // "\Software\App\" gives the same key and an empty name. A path without "\", or with one
        // only at its start, names no key and is dropped silently.
        const size_t slash = path.find_last_of('\\');
        if (slash == std::string::npos || slash == 0) return;
        TRegistryAccess registry;
        registry.RootKey = root;
        registry.Access = KEY_ALL_ACCESS;
        stage = "(2):";
        if (!registry.OpenKey(path.substr(0, slash), true)) return;
        write(registry, path.substr(slash + 1));
    } catch (const std::exception& error) {
        MsgInfo(caller + stage + error.what(), kNoOwner);
    }
}

// Callers build paths with a leading or closing "\" for WriteValue; both are stripped here, so
// "\Software\App\" is looked up as "Software\App". The parameter is a copy, which leaves the
// caller's path as it was.
bool KeyExists(HKEY root, std::string path) {
    while (!path.empty() && path.front() == '\\') path.erase(0, 1);
    while (!path.empty() && path.back() == '\\') path.pop_back();
    HKEY key = nullptr;
    if (OpenRegistryKey(root, path.c_str(), KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

// Default value of a key below root; empty when missing.
std::string ReadDefaultValue(HKEY root, const std::string& key, size_t maxLength) {
    HKEY opened = nullptr;
    if (OpenRegistryKey(root, key.c_str(), KEY_READ, &opened) != ERROR_SUCCESS) return "";
    const TRegistryKey handle(opened);
    char buffer[1024] = {};
    DWORD size = sizeof(buffer) - 1;
    DWORD type = 0;
    std::string value;
    if (RegQueryValueExA(handle.Get(), nullptr, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) ==
            ERROR_SUCCESS &&
        (type == REG_SZ || type == REG_EXPAND_SZ))
        value = buffer;
    return value.substr(0, maxLength);
}

// A part value with registry then directory placeholders expanded; a
// placeholder without value is shown, the value used as expanded.
std::string ExpandedReported(TScriptInstall& engine, const std::string& part, const std::string& key,
                             const std::string& defaultValue, const std::string& dir) {
    std::string value;
    if (!engine.PartExpanded(part, key, defaultValue, TExpansion::RegistryThenDir, dir, value))
        ReportFailedSubstitution(value);
    return value;
}

// Uses the engine's file handler when it has one and the free function otherwise, so the steps
// also work without a handler.
bool ForceFolderOf(TScriptInstall& engine, const std::string& folder) {
    return engine.Files ? engine.Files->ForceFolder(folder) : ForceFolder(folder);
}

// The folder shared by all users comes first; the user's own is read only when that one is missing
// or empty. The result is empty when neither is set.
std::string ShellFolder(const char* common, const char* user) {
    std::string folder = ReadRegString(std::string("M") + kShellFolders, common, "");
    if (folder.empty()) folder = ReadRegString(std::string("U") + kShellFolders, user, "");
    return folder;
}

void WriteLinkRecords(TScriptInstall& engine) {
    if (engine.LinksRecord.empty()) return;
    // The shortcuts, so that the uninstaller deletes these and no other file of
    // a group. The key exists even without a shortcut: its presence tells the
    // uninstaller that nothing else in the groups is this installation's.
    const TRegistryPath links = ParseRegistryPath(engine.LinksRecord + "\\" + kLinksKey);
    const std::string linksKey = StartsWith("\\", links.Key) ? links.Key.substr(1) : links.Key;
    HKEY created = nullptr;
    if (CreateRegistryKey(links.Root, linksKey.c_str(), KEY_ALL_ACCESS, &created) == ERROR_SUCCESS)
        RegCloseKey(created);
    for (size_t k = 0; k < engine.MadeLinks.size(); ++k)
        SetRegistryString(links.Root, links.Key + "\\" + IntToStr(k + 1), engine.MadeLinks[k]);
}

}  // namespace

void SetRegistryString(HKEY root, const std::string& path, const std::string& text) {
    WriteValue(root, path, "SetRegistryString",
               [&](TRegistryAccess& registry, const std::string& name) { registry.WriteString(name, text); });
}

void SetRegistryInteger(HKEY root, const std::string& path, int value) {
    WriteValue(root, path, "SetRegistryInteger",
               [&](TRegistryAccess& registry, const std::string& name) { registry.WriteInteger(name, value); });
}

void WriteRegisterEntry(TScriptInstall& engine, const std::string& entry, const std::string& part) {
    const size_t equals = entry.find('=');
    const std::string keyPath = entry.substr(0, equals);
    const std::string value = equals == std::string::npos ? "" : entry.substr(equals + 1, kValueLength);

    HKEY root = HKEY_CURRENT_USER;
    std::string path;
    if (keyPath.size() >= 2 && keyPath[1] == '\\') {
        const TRegistryPath parsed = ParseRegistryPath(keyPath);
        root = parsed.Root;
        path = parsed.Key;
    } else {
        MsgInfo("veraltete Angabe:\r\n[" + part + "]\r\n" + entry);
        std::string node = engine.ScriptRegistryNode();
        if (!node.empty()) node += '\\';
        path = "SOFTWARE\\" + node + keyPath;
    }
    // Without "#" the whole path is the key and its default value is meant.
    if (!StartsWith("#", value)) path += '\\';
    if (engine.PartBool(part, ScriptKey::RegisterCond, false) && KeyExists(root, path)) return;

    if (StartsWith("#dw:", value))
        SetRegistryInteger(root, path, ParseIntText(value.substr(4)));
    else if (StartsWith("#sz:", value))
        SetRegistryString(root, path, value.substr(4));
    else
        SetRegistryString(root, path, value);
}

bool TRegistrySteps::ExecProgs(TScriptInstall& engine) {
    // The source root is a temporary folder, which may hold blanks.
    for (const std::string& program : engine.ProjectList(ScriptKey::Exec))
        WinExec(CommandInFolder(engine.SourceRoot, program).c_str(), SW_SHOW);
    return true;
}

bool TRegistrySteps::InstallFonts(TScriptInstall& engine) {
    engine.FontNumber = 1;
    bool result = true;
    const std::vector<std::string> fonts = engine.ProjectList(ScriptKey::Font);
    for (size_t index = 0; index < fonts.size(); ++index) {
        const std::string file = engine.SourceRoot + fonts[index];
        if (IsPlaceholderFile(file)) break;
        const std::string name = engine.ProjectListEntry(ScriptKey::FontName, static_cast<int>(index) + 1);
        if (engine.Record) engine.Record->WriteString("Fonts", "FO" + IntToStr(engine.FontNumber), name);
        ++engine.FontNumber;
        if (!InstallFont(file, name, engine.Files)) {
            result = false;
            if (MsgWarning(Application.LoadStr(IDS_FontNotInstalled, {fonts[index]}), kNoOwner) == IDCANCEL)
                UserStop.Request();
        }
    }
    return result;
}

std::string TRegistrySteps::MakeGroup(TScriptInstall& engine, const std::string& groupName) {
    std::string base = ShellFolder("Common Programs", "Programs");
    std::string parent = engine.ParentGroup();
    if (StartsWith("\\", parent)) {
        parent.erase(0, 1);
        base = ShellFolder("Common Start Menu", "Start Menu");
    }
    ForceFolderOf(engine, base + "\\" + parent);
    std::string group = base + "\\" + parent;
    if (group.back() != '\\') group += '\\';
    group = (group + groupName).substr(0, kValueLength);
    engine.Trace("GroupDir:" + group);
    const DWORD before = GetFileAttributesA(group.c_str());
    ForceFolderOf(engine, group);
    // Only a folder made here is recorded for the uninstaller to remove: a
    // vendor's group that existed may hold other products' shortcuts. Without
    // a name of its own the "group" is the Programs folder (or the vendor's
    // folder above it), never recorded either.
    const bool made = before == INVALID_FILE_ATTRIBUTES && GetFileAttributesA(group.c_str()) != INVALID_FILE_ATTRIBUTES;
    const bool named = groupName.find_first_not_of(" \\") != std::string::npos;
    if (made && named &&
        std::find(engine.GroupFolders.begin(), engine.GroupFolders.end(), group) == engine.GroupFolders.end())
        engine.GroupFolders.push_back(group);
    // The shell shows the new folder only once it hears of a change.
    PostMessageA(HWND_BROADCAST, WM_WININICHANGE, 0, 0);
    engine.Trace("nach PostMessage WinIniChange");
    engine.Trace("Nach MakeGroup (in MakeGroup)");
    return group + "\\";
}

void TRegistrySteps::WriteRegisterEntries(TScriptInstall& engine, const std::string& part,
                                          const TPartFolders& folders) {
    auto writeExpanded = [&](std::string entry) {
        ExpandRegistryPlaceholders(entry, "", true);
        if (!ExpandDirPlaceholders(entry, folders.Target))
            ReportFailedSubstitution(entry);
        else
            WriteRegisterEntry(engine, entry, part);
    };
    const std::string single = engine.PartString(part, ScriptKey::Register);
    if (!single.empty()) writeExpanded(single);
    for (const std::string& entry : engine.PartList(part, ScriptKey::Register)) writeExpanded(entry);
    for (std::string entry : engine.PartList(part, ScriptKey::RegisterX)) {
        // A placeholder without value is reported; the entry is written all the same.
        if (!ExpandDirPlaceholders(entry, folders.Target)) ReportFailedSubstitution(entry);
        WriteRegisterEntry(engine, entry, part);
    }
}

void TRegistrySteps::RegisterExtension(TScriptInstall& engine, const std::string& part, const TPartFolders& folders) {
    std::string value;
    engine.PartExpanded(part, ScriptKey::Extension, "", TExpansion::DirThenRegistry, folders.Target, value);
    if (value.empty()) return;
    const size_t equals = value.find('=');
    if (equals == std::string::npos) {
        MsgWarning(TPlainText{Application.LoadStr(IDS_AssociationFaulty, {value})});
        return;
    }
    const std::string extension = value.substr(0, equals);
    const std::string command = QuotedProgram(value.substr(equals + 1, kValueLength));
    const std::string key = "." + extension + "\\shell\\open\\command";
    const std::string old = ReadDefaultValue(HKEY_CLASSES_ROOT, key, 254);

    const bool replace = old.empty() || old == command ||
                         MsgQuestion(Application.LoadStr(IDS_ReplaceAssociation, {extension, old})) == IDYES;
    if (replace) SetRegistryString(HKEY_CLASSES_ROOT, "\\" + key + "\\", command);
    // The first recorded command is the one before this installation.
    if (engine.Record && !old.empty() && engine.Record->ReadString("Extensions", extension, "").empty())
        engine.Record->WriteString("Extensions", extension, old);
}

void TRegistrySteps::WriteUninstallEntry(TScriptInstall& engine, const std::string& part, const TPartFolders& folders) {
    if (engine.PartString(part, ScriptKey::UnInst).empty()) return;
    // Windows' program list starts this line: a program path with blanks must be quoted.
    const std::string uninstall = QuotedProgram(ExpandedReported(engine, part, ScriptKey::UnInst, "", folders.Target));
    const std::string name = engine.PartString(part, ScriptKey::Name);
    const std::string key = kUninstallKey + name + "\\";

    std::string publisher = engine.ProjectString(ScriptKey::Publisher);
    if (publisher.empty()) publisher = engine.ProjectString(ScriptKey::Instit);

    SetRegistryString(HKEY_LOCAL_MACHINE, key + "DisplayName", engine.PartString(part, ScriptKey::HeadLine, name));
    SetRegistryString(HKEY_LOCAL_MACHINE, key + "UninstallString", uninstall);
    SetRegistryInteger(HKEY_LOCAL_MACHINE, key + "EstimatedSize", static_cast<int>(engine.NeededBytes() / 1024));
    SetRegistryString(HKEY_LOCAL_MACHINE, key + "Publisher", publisher);
    SetRegistryString(HKEY_LOCAL_MACHINE, key + "InstallLocation", engine.TargetFolder);
    // An update of the same Name replaces the version the program list shows.
    const std::string version = engine.ProjectString(ScriptKey::Version);
    if (!version.empty()) SetRegistryString(HKEY_LOCAL_MACHINE, key + "DisplayVersion", version);
    std::string icon;
    if (engine.PartExpanded(part, ScriptKey::UIcon, "", TExpansion::RegistryThenDir, folders.Target, icon)) {
        if (!icon.empty()) SetRegistryString(HKEY_LOCAL_MACHINE, key + "DisplayIcon", QuotedProgram(icon, true));
    } else {
        ReportFailedSubstitution(icon);
    }

    const std::string groupReg = engine.PartString(part, ScriptKey::GroupReg);
    if (groupReg.empty()) return;
    for (size_t k = 0; k < engine.GroupFolders.size(); ++k) {
        const TRegistryPath path = ParseRegistryPath(groupReg + "\\ProgGroup\\" + IntToStr(k + 1));
        SetRegistryString(path.Root, path.Key, engine.GroupFolders[k]);
    }
    engine.LinksRecord = groupReg;
    WriteLinkRecords(engine);
}

void TRegistrySteps::MakeIcon(TScriptInstall& engine, const std::string& part, const TPartFolders& folders,
                              const std::string& mainGroupFolder) {
    const std::string& target = folders.Target;
    engine.Progress("Execute=" + engine.PartString(part, ScriptKey::Execute, part + ".EXE"));
    std::string program;
    engine.PartExpanded(part, ScriptKey::Execute, part + ".EXE", TExpansion::RegistryThenDir, target, program);
    if (StartsWith("\\", program))
        program.erase(0, 1);
    else if (program.find(":\\") == std::string::npos)
        program = target + program;
    if (program.find(' ') != std::string::npos) program = "\"" + program + "\"";

    std::string icon = engine.PartString(part, ScriptKey::Icon);
    TrimBlanks(icon);
    engine.Trace("insFile:" + engine.Script->Path() + "\rPartName=" + part + "\raIconNm=" + icon, '1');
    if (icon == "-") return;

    std::string iconFile;
    if (!icon.empty()) {
        ExpandRegistryPlaceholders(icon, "", true);
        if (StartsWith("\\", icon))
            iconFile = icon.substr(1);
        else if (icon.find(":\\") != std::string::npos)
            iconFile = icon;
        else
            iconFile = target + icon;
    }
    const std::string iconNumber = engine.PartString(part, ScriptKey::IconNr).substr(0, 12);
    if (!iconNumber.empty() && iconFile.empty()) iconFile = program;

    std::string workingDir = target;
    if (!engine.PartString(part, ScriptKey::DefDir).empty())
        workingDir = ExpandedReported(engine, part, ScriptKey::DefDir, "", target);

    // Only the quotes added above come off: Execute carries no parameters.
    std::string programPath = program;
    std::string inlineParameters;
    const size_t closing = program.find('"', 1);
    if (StartsWith("\"", program) && closing != std::string::npos) {
        programPath = program.substr(1, closing - 1);
        if (closing + 2 < program.size()) inlineParameters = program.substr(closing + 2);
    } else if (const size_t blank = program.find(' '); blank != std::string::npos) {
        programPath = program.substr(0, blank);
        inlineParameters = program.substr(blank + 1);
    }
    const std::string parameters = ExpandedReported(engine, part, ScriptKey::Parm, inlineParameters, target);

    const std::string name = engine.ShortcutName(part);
    const int iconIndex = iconNumber.empty() ? 0 : ParseIntText(iconNumber);
    if (iconFile.empty()) iconFile = programPath;

    const std::string ownGroup = engine.PartString(part, ScriptKey::Group);
    const std::string groupFolder = ownGroup.empty() ? mainGroupFolder : MakeGroup(engine, ownGroup);
    engine.Trace(part + "\r\rAddItem32:\r" + groupFolder + "\r" + programPath + "\r" + parameters + "\r" + name + "\r" +
                     iconFile + "\r" + IntToStr(iconIndex) + "\r" + workingDir,
                 '2');

    // A link file name cut to the record's length would be a broken file
    // without ".LNK" in the Start menu.
    const std::string linkFile = groupFolder + name + ".LNK";
    if (linkFile.size() > kLinkTextLength) {
        MsgInfo(Application.LoadStr(IDS_LinkPathTooLong, {name, linkFile}));
        return;
    }
    TLinkData link;
    link.Path = programPath;
    link.WorkingDir = workingDir;
    link.LinkFile = linkFile;
    link.Arguments = parameters;
    link.Description = name;
    link.IconFile = iconFile;
    link.IconIndex = iconIndex;
    link.ShowCmd = 5;
    ForceFolderOf(engine, ExtractFilePath(link.LinkFile.Str()));
    // Recorded when it is there, made now or by an earlier installation of this product.
    CreateLinkEx(link);
    if (GetFileAttributesA(linkFile.c_str()) != INVALID_FILE_ATTRIBUTES &&
        std::find(engine.MadeLinks.begin(), engine.MadeLinks.end(), linkFile) == engine.MadeLinks.end()) {
        engine.MadeLinks.push_back(linkFile);
        // A shortcut of a part after the one that wrote the records is recorded too.
        WriteLinkRecords(engine);
    }
}

void TRegistrySteps::WriteRegisterSection(TScriptInstall& engine) {
    for (std::string entry : engine.Script->ReadList(ScriptSection::Register, ScriptKey::RegisterEntry)) {
        ExpandRegistryPlaceholders(entry, "", true);
        const size_t equals = entry.find('=');
        const std::string key = entry.substr(0, equals);
        HKEY created = nullptr;
        if (CreateRegistryKey(HKEY_CLASSES_ROOT, key.c_str(), KEY_ALL_ACCESS, &created) != ERROR_SUCCESS) continue;
        const TRegistryKey handle(created);
        if (equals != std::string::npos) {
            std::string value = entry.substr(equals + 1, kValueLength);
            if (!ExpandDirPlaceholders(value, engine.TargetFolder)) ReportFailedSubstitution(value);
            RegSetValueExA(handle.Get(), nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                           static_cast<DWORD>(value.size() + 1));
        }
    }
}
