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
};

// "file:line: warning: text", the form editors jump to.
std::string FormatDiagnostic(const ScriptDiagnostic& diagnostic);

// Checks one script; the kind follows the extension (.ins install script,
// anything else an uninstall script). An install script's uninstall script
// (named by a part's UnInst) is checked with it. A script that cannot be
// read gives one diagnostic at line 0.
std::vector<ScriptDiagnostic> CheckScript(const std::filesystem::path& script);

// The .ins files below folder (every level), sorted by name.
std::vector<std::filesystem::path> InstallScriptsBelow(const std::filesystem::path& folder);
