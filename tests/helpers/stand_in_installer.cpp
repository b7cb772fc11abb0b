// A stand-in for the installer that Unpack starts. It appends what it found
// to the file named by the environment variable KESTREL_RECORD_FILE, one
// block per start:
//   command: <its command line>
//   folder: <its working folder>
//   files: <names in its working folder, sorted, separated by "|">
//   missing: <content of "$MissingList.txt" there, line ends as "|">
//   content: <content of each file KESTREL_RECORD_CONTENT names ("a|b"), joined by "|">
//            (only when that variable is set)
// When KESTREL_HOLD_EVENT names an event, it then keeps running until that
// event is signalled (at most a minute), like an installer the user works in.
#include "pack_runner.h"
#include "temp_folder.h"

#include <windows.h>

#include <algorithm>
#include <string>

namespace {

std::string WorkingFolder() {
    char folder[MAX_PATH] = {};
    GetCurrentDirectoryA(MAX_PATH, folder);
    return folder;
}

std::string Names(const std::string& folder) {
    std::string joined;
    for (const std::string& name : NamesIn(folder + "\\")) joined += (joined.empty() ? "" : "|") + name;
    return joined;
}

std::string MissingList(const std::string& folder) {
    const std::string text = ReadWhole(folder + "\\$MissingList.txt");
    if (text == "<missing>") return "<none>";
    std::string shown;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        shown += text[i] == '\r' || text[i] == '\n' ? '|' : text[i];
    }
    return shown;
}

std::string Contents(const std::string& folder) {
    char names[4096] = {};
    if (!GetEnvironmentVariableA("KESTREL_RECORD_CONTENT", names, sizeof names)) return {};
    std::string line = "content: ", list = names;
    for (std::size_t start = 0; start <= list.size();) {
        const std::size_t end = std::min(list.find('|', start), list.size());
        line += (start ? "|" : "") + ReadWhole(folder + "\\" + list.substr(start, end - start));
        start = end + 1;
    }
    return line + "\r\n";
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    char record[MAX_PATH] = {};
    if (!GetEnvironmentVariableA("KESTREL_RECORD_FILE", record, MAX_PATH)) return 1;
    std::string folder = WorkingFolder();
    if (!folder.empty() && folder.back() == '\\') folder.pop_back();
    const std::string block = "command: " + std::string(GetCommandLineA()) + "\r\nfolder: " + folder +
                              "\r\nfiles: " + Names(folder) + "\r\nmissing: " + MissingList(folder) + "\r\n" +
                              Contents(folder);
    HANDLE file =
        CreateFileA(record, FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 1;
    DWORD written = 0;
    WriteFile(file, block.data(), DWORD(block.size()), &written, nullptr);
    CloseHandle(file);
    char hold[MAX_PATH] = {};
    if (GetEnvironmentVariableA("KESTREL_HOLD_EVENT", hold, MAX_PATH)) {
        HANDLE event = OpenEventA(SYNCHRONIZE, FALSE, hold);
        if (event) {
            WaitForSingleObject(event, 60000);
            CloseHandle(event);
        }
    }
    return 0;
}
