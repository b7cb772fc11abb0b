#include "install_engine.h"

#include "registry_notation.h"
#include "text_utilities.h"
#include "windows_version.h"

#include <windows.h>

namespace {

std::string Upper(std::string text) {
    UpperAnsi(text);
    return text;
}

}  // namespace

// --- Project section ---

std::string TScriptInstall::ProjectString(const std::string& key, const std::string& defaultValue) {
    return Script->ReadString(ScriptSection::Project, key, defaultValue);
}

int TScriptInstall::ProjectInteger(const std::string& key, int defaultValue) {
    return Script->ReadInteger(ScriptSection::Project, key, defaultValue);
}

bool TScriptInstall::ProjectBool(const std::string& key, bool defaultValue) {
    return Script->ReadBool(ScriptSection::Project, key, defaultValue);
}

std::string TScriptInstall::ProjectExpanded(const std::string& key, const std::string& defaultValue) {
    std::string value;
    Script->ReadExpanded(ScriptSection::Project, key, defaultValue, TExpansion::Registry, value);
    return value;
}

std::vector<std::string> TScriptInstall::ProjectList(const std::string& stem) {
    return Script->ReadList(ScriptSection::Project, stem, TExpansion::Registry);
}

std::string TScriptInstall::ProjectListEntry(const std::string& stem, int number) {
    // Reads a single numbered key with registry expansion, whereas PartListEntry returns its text
    // as written.
    return ProjectExpanded(TInstallScript::ListKey(stem, number));
}

std::string TScriptInstall::HeadLine() { return ProjectString(ScriptKey::HeadLine, ProjectString(ScriptKey::Name)); }
std::string TScriptInstall::ProposedPath() { return ProjectString(ScriptKey::Path, "%PDIR%\\Kestrel\\XXX"); }
bool TScriptInstall::FromBrisk() { return ProjectBool(ScriptKey::FromBrisk, false); }
std::string TScriptInstall::ScriptIPath() { return ProjectString(ScriptKey::IPath); }
std::string TScriptInstall::Group() { return ProjectString(ScriptKey::Group, ScriptDefault::Group); }
std::string TScriptInstall::ParentGroup() { return ProjectExpanded(ScriptKey::ParentGroup); }
int TScriptInstall::Color1() { return ProjectInteger(ScriptKey::Color1, 16052695); }
int TScriptInstall::Color2() { return ProjectInteger(ScriptKey::Color2, 13286280); }
int TScriptInstall::Talk(int windowDefault) { return ProjectInteger(ScriptKey::Talk, windowDefault); }
std::string TScriptInstall::Memo() { return ProjectExpanded(ScriptKey::Memo); }
std::string TScriptInstall::Version() { return ProjectString(ScriptKey::Version, "°"); }
std::string TScriptInstall::Instit(const std::string& aboutDefault) {
    return ProjectString(ScriptKey::Instit, aboutDefault);
}
std::int64_t TScriptInstall::Bytes() { return Script->ReadInt64(ScriptSection::Project, ScriptKey::Bytes, 100000); }
std::int64_t TScriptInstall::NeededBytes() { return Script->ReadInt64(ScriptSection::Project, ScriptKey::Bytes, 0); }
bool TScriptInstall::Need83() { return ProjectBool(ScriptKey::Need83, false); }
bool TScriptInstall::RestorePointWanted() { return ProjectBool(ScriptKey::RestorePoint, false); }
std::string TScriptInstall::ScriptRegistryNode() { return ProjectExpanded(ScriptKey::RegistryNode); }
std::vector<std::string> TScriptInstall::PartNames() { return ProjectList(ScriptKey::Part); }

// --- Part sections ---

std::string TScriptInstall::PartString(const std::string& part, const std::string& key,
                                       const std::string& defaultValue) {
    return Script->ReadString(part, key, defaultValue);
}

int TScriptInstall::PartInteger(const std::string& part, const std::string& key, int defaultValue) {
    return Script->ReadInteger(part, key, defaultValue);
}

bool TScriptInstall::PartBool(const std::string& part, const std::string& key, bool defaultValue) {
    return Script->ReadBool(part, key, defaultValue);
}

bool TScriptInstall::PartExpanded(const std::string& part, const std::string& key, const std::string& defaultValue,
                                  TExpansion kind, const std::string& dir, std::string& value) {
    return Script->ReadExpanded(part, key, defaultValue, kind, value, dir);
}

std::vector<std::string> TScriptInstall::PartList(const std::string& part, const std::string& stem) {
    return Script->ReadList(part, stem);
}

std::string TScriptInstall::PartListEntry(const std::string& part, const std::string& stem, int number) {
    return PartString(part, TInstallScript::ListKey(stem, number));
}

std::string TScriptInstall::HeadlineText(const std::string& part) {
    return Script->ReadString(ScriptSection::Headline, part, part);
}

std::string TScriptInstall::PartHeadLine(const std::string& part) {
    return PartString(part, ScriptKey::HeadLine, Upper(part));
}

std::string TScriptInstall::ShortcutName(const std::string& part) {
    return PartString(part, ScriptKey::Name, Upper(part));
}

std::string TScriptInstall::FileMacroName(const std::string& part, int number) {
    return PartString(part, TInstallScript::ListKey(ScriptKey::FileMacroN, number),
                      PartListEntry(part, ScriptKey::FileMacro, number));
}

bool TScriptInstall::WinVersionAllows(const std::string& part) {
    return WinVersionSelects(PartString(part, ScriptKey::WinVersion), WindowsVersion());
}

// --- Folders ---

std::string TScriptInstall::DefaultTargetFolder() {
    std::string folder;
    // The sources are tried in order and the first text that is not empty wins. Both registry
    // lookups use ProjectName, so it has to be set before this call.
    if (FromBrisk()) folder = ReadRegString("R\\Brisk.exe\\Projects\\" + ProjectName + "\\dir", "", "");
    if (folder.empty()) folder = ReadRegString("R\\Installs\\", ProjectName, "");
    if (folder.empty()) {
        folder = ProposedPath();
        // No value for %DIR% exists at this point, so that placeholder would vanish from the path.
        ExpandDirPlaceholders(folder);
    }
    return folder;
}

void TScriptInstall::SetTargetFolder(const std::string& folder) {
    TargetFolder = folder;
    // Part folders and the name of the install record are appended to TargetFolder directly, so
    // without the backslash they would run into its last folder name. An empty folder becomes "\".
    if (TargetFolder.empty() || TargetFolder.back() != '\\') TargetFolder += '\\';
}

TPartFolders TScriptInstall::PartFolders(const std::string& part) {
    return ResolvePartFolders(PartString(part, ScriptKey::Dir), PartString(part, ScriptKey::TDir), SourceRoot,
                              TargetFolder);
}
