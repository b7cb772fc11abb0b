#pragma once
// The install engine of one project window: holds the install script and
// reads the project's keys with their defaults.
#include "ini_document.h"

#include <memory>
#include <string>

class TFormSubProj;

class TScriptInstall {
public:
    explicit TScriptInstall(TFormSubProj* window) : Window(window) {}

    // Reads the install script into the engine's document.
    void LoadScript(const std::string& path);

    // Keys of the Project section, with the document's default rules.
    std::string ProjectString(const std::string& key, const std::string& defaultValue = "");
    int ProjectInteger(const std::string& key, int defaultValue);
    bool ProjectBool(const std::string& key, bool defaultValue);
    // HeadLine, by default the project's Name.
    std::string HeadLine();

    TFormSubProj* Window;
    std::string ScriptPath;
    std::unique_ptr<TIni> Script;
};
