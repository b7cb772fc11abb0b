#include "start_line.h"

#include "application.h"
#include "archive.h"
#include "file_utilities.h"
#include "message_boxes.h"
#include "program_paths.h"
#include "scoped_resources.h"
#include "system_utilities.h"
#include "text_utilities.h"

#include <shellapi.h>

namespace {

const char kMark = '\xA7';  // § in code page 1252

std::string tempDir;

std::string ExeDrive() { return ExePath().substr(0, 1); }
std::string ExeFolder() { return ExeDir(); }
std::string TempDir() { return tempDir; }

void WaitFor(const SHELLEXECUTEINFOA& info) {
    const TKernelHandle process(info.hProcess);
    if (!process.Valid()) return;
    // The window keeps answering; its handler is running, so its buttons and
    // close requests stay inert until the process has ended.
    Application.WaitAnswering(process.Get());
}

}  // namespace

const std::vector<TSubstitution>& StartLinePlaceholders() {
    static const std::vector<TSubstitution> table{
        {"ExeDrive", ExeDrive}, {"ExePath", ExeFolder}, {"CD", ExeDrive}, {"TempDir", TempDir}};
    return table;
}

std::string ExpandPlaceholders(const std::string& text, const std::vector<TSubstitution>& table) {
    std::string result;
    for (size_t i = 0; i < text.size();) {
        if (text[i] != kMark) {
            result += text[i++];
            continue;
        }
        // A mark at the very end stands for itself, like a doubled one; the step of 2 then goes
        // past the end and stops the loop.
        if (i + 1 == text.size() || text[i + 1] == kMark) {
            result += kMark;
            i += 2;
            continue;
        }
        // Without a closing mark the name runs to the end of the text. In "§CD§:\Setup" end is 3,
        // the name is "CD", and copying resumes at index 4, giving "C:\Setup" on drive C. Values
        // are not searched for marks again.
        const size_t end = std::min(text.find(kMark, i + 1), text.size());
        std::string name = text.substr(i + 1, end - i - 1);
        if (!name.empty() && name.back() == '<') name.pop_back();
        std::string value = name;
        for (const TSubstitution& row : table)
            if (AnsiCompareText(row.Name, name) == 0) {
                value = row.Value();
                break;
            }
        result += value;
        i = end + 1;
    }
    return result;
}

void StartAndWait(const std::string& file, const std::string& parameters, HWND owner) {
    const std::string folder = ExtractFilePath(file);
    SHELLEXECUTEINFOA info{};
    info.cbSize = sizeof(info);
    info.fMask = SEE_MASK_NOCLOSEPROCESS;
    info.hwnd = owner;
    info.lpFile = file.c_str();
    info.lpParameters = parameters.c_str();
    info.lpDirectory = folder.c_str();
    info.nShow = SW_SHOWNORMAL;
    if (ShellExecuteExA(&info)) WaitFor(info);
}

void OpenAndWait(const std::string& command, HWND owner) {
    SHELLEXECUTEINFOA info{};
    info.cbSize = sizeof(info);
    info.fMask = SEE_MASK_NOCLOSEPROCESS;
    info.lpVerb = "open";
    info.lpFile = command.c_str();
    info.nShow = SW_SHOWNORMAL;
    if (!ShellExecuteExA(&info)) {
        MsgInfo("ShellExecute\r" + command + "\r" + SysErrorText(), owner);
        return;
    }
    WaitFor(info);
}

bool RunStartLine(const std::string& folder, TArchive& archive, HWND owner) {
    tempDir = folder;
    // From the archive, never from the folder: a file put there meanwhile is not the archive's.
    if (archive.IndexOf("StartLine.txt") < 0) return false;
    const std::vector<std::string> lines = archive.ReadLines("StartLine.txt");
    if (lines.empty() || lines[0].empty()) return true;
    const std::string& command = lines[0];
    const std::string parameters = lines.size() > 1 ? lines[1] : std::string();
    // A line with parameters or ending in .EXE is taken literally below folder, which must end
    // with a backslash: "C:\T\" and "Setup.exe" start "C:\T\Setup.exe". Otherwise
    // "§TempDir§readme.txt" is expanded and opens "C:\T\readme.txt".
    if (parameters.empty() && !EndsWithText(".EXE", command))
        OpenAndWait(ExpandPlaceholders(command, StartLinePlaceholders()), owner);
    else
        StartAndWait(folder + command, parameters, owner);
    return true;
}
