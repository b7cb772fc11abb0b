#include "install_engine.h"

namespace {
const char kProject[] = "Project";
}

void TScriptInstall::LoadScript(const std::string& path) {
    ScriptPath = path;
    Script = std::make_unique<TIni>(path);
}

std::string TScriptInstall::ProjectString(const std::string& key, const std::string& defaultValue) {
    return Script->ReadString(kProject, key, defaultValue);
}

int TScriptInstall::ProjectInteger(const std::string& key, int defaultValue) {
    return Script->ReadInteger(kProject, key, defaultValue);
}

bool TScriptInstall::ProjectBool(const std::string& key, bool defaultValue) {
    return Script->ReadBool(kProject, key, defaultValue);
}

std::string TScriptInstall::HeadLine() { return ProjectString("HeadLine", ProjectString("Name")); }
