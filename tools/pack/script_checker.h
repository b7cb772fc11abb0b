#pragma once
// The script checker: reads install scripts (.ins) and uninstall scripts
// (.uni, .uns) with the programs' own INI reader and reports what the
// programs would silently pass over on the user's machine.
#include <filesystem>
#include <string>
#include <vector>

struct ScriptDiagnostic {
    std::string File;  // as given, UTF-8
    int Line = 0;
    std::string Text;
    bool Note = false;  // information, not a warning: --strict lets it pass
};

// "file:line: warning: text" (or "note:"), the form editors jump to.
std::string FormatDiagnostic(const ScriptDiagnostic& diagnostic);

// Checks one script. Its content decides the kind (uninstall sections such as
// [DelFiles] or [Project] UnInstall against a part list or [Register]); where
// the content does not, the extension does (.ins install script, .uni and .uns
// uninstall script). A note says which kind was assumed when name and content
// disagree or neither tells. An install script's uninstall script (named by a
// part's UnInst) is checked with it. A script that cannot be read gives one
// diagnostic at line 0.
std::vector<ScriptDiagnostic> CheckScript(const std::filesystem::path& script);

// The .ins files below folder (every level), sorted by name.
std::vector<std::filesystem::path> InstallScriptsBelow(const std::filesystem::path& folder);
