// Runcheck: the launcher of an installation medium's autostart. It compares
// p1 with p2 and starts the installed program (p3) or the installer (p4),
// unless the program's window (p5) is already open.
#include "command_line.h"
#include "message_boxes.h"
#include "program_paths.h"
#include "registry_notation.h"
#include "registry_placeholders.h"
#include "system_libraries.h"
#include "text_utilities.h"

#include <windows.h>

#include <algorithm>
#include <string>

namespace {

constexpr size_t kParameterLength = 255;

// Byte-wise, unsigned: "10" is less than "9", "2.0" less than "2.0a".
bool IsLess(const std::string& a, const std::string& b) {
    const size_t common = std::min(a.size(), b.size());
    for (size_t i = 0; i < common; ++i) {
        const auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x != y) return x < y;
    }
    return a.size() < b.size();
}

// The program file of a command line: the quoted part, or the text up to the first blank.
std::string ProgramFileOf(const std::string& command) {
    if (!command.empty() && command[0] == '"') {
        const size_t end = command.find('"', 1);
        return command.substr(1, end == std::string::npos ? std::string::npos : end - 1);
    }
    return command.substr(0, command.find(' '));
}

bool IsExistingFile(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// p5 is "class,title"; without a comma the whole text is the title.
bool IsInstanceRunning(const std::string& window) {
    if (window.empty()) return false;
    const size_t comma = window.find(',');
    const std::string className = comma == std::string::npos ? "" : window.substr(0, comma);
    const std::string title = comma == std::string::npos ? window : window.substr(comma + 1);
    return FindWindowA(className.c_str(), title.c_str()) != nullptr;
}

int ArgumentCount() {
    int count = 0;
    while (!ParamStrOf(count + 1).empty()) ++count;
    return count;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    UseSystemLibrariesOnly();
    SetRegistryNode("Quilln");
    const bool testMode = ParamStrOf(ArgumentCount()) == "/t";
    if (testMode) MsgInfo(TPlainText{GetCommandLineA()}, kNoOwner);

    std::string p[6];
    for (int i = 1; i <= 5; ++i) {
        p[i] = ParamStrOf(i).substr(0, kParameterLength);
        TrimLeftBlanks(p[i]);
        ExpandRegistryPlaceholdersLauncher(p[i]);
        p[i].resize(std::min(p[i].size(), kParameterLength));
    }
    if (testMode) MsgInfo(TPlainText{p[1] + "," + p[2] + "," + p[3] + "," + p[4] + "," + p[5]}, kNoOwner);

    if (IsInstanceRunning(p[5])) return 0;

    std::string command;
    if (!IsLess(p[1], p[2])) command = p[3];
    if (!command.empty() && !IsExistingFile(ProgramFileOf(command))) command.clear();
    if (command.empty()) command = p[4];
    if (command.empty()) command = ExePath().substr(0, 1) + ":\\Setup.exe";

    if (testMode) MsgInfo(TPlainText{command}, kNoOwner);
    WinExec(command.c_str(), SW_SHOWNORMAL);
    return 0;
}
