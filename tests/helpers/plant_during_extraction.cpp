// Plays the attacker who races Unpack's Start flow. Started as
//   plant_during_extraction FOLDER TIME
// it waits until FOLDER (the extraction folder) holds its first entry, then
// puts a copy of itself there as "Setup.exe", with the last-write time TIME
// (a FILETIME as a decimal number, the archive entry's), and as
// "Kestrel_planted.exe" named by a "StartLine.txt". Exit code 0: planted
// before Unpack wrote its own Setup.exe; 2: too late; 3: no folder appeared.
// Started under any other name, or without arguments, it is the planted
// program: it appends its command line to the file named by
// KESTREL_PLANT_RECORD.
#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

bool HasEntry(const std::string& folder) {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return false;
    bool entry = false;
    do entry = entry || (std::string(found.cFileName) != "." && std::string(found.cFileName) != "..");
    while (!entry && FindNextFileA(search, &found));
    FindClose(search);
    return entry;
}

int Plant(const std::string& folder, std::uint64_t time) {
    for (DWORD start = GetTickCount(); !HasEntry(folder); Sleep(1))
        if (GetTickCount() - start > 60000) return 3;
    char self[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    if (!CopyFileA(self, (folder + "\\Setup.exe").c_str(), TRUE)) return 2;
    HANDLE setup = CreateFileA((folder + "\\Setup.exe").c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                               OPEN_EXISTING, 0, nullptr);
    const FILETIME stamp{DWORD(time), DWORD(time >> 32)};
    SetFileTime(setup, nullptr, nullptr, &stamp);
    CloseHandle(setup);
    CopyFileA(self, (folder + "\\Kestrel_planted.exe").c_str(), FALSE);
    HANDLE line = CreateFileA((folder + "\\StartLine.txt").c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                              CREATE_ALWAYS, 0, nullptr);
    const std::string text = "Kestrel_planted.exe\r\n-planted\r\n";
    DWORD written = 0;
    WriteFile(line, text.data(), DWORD(text.size()), &written, nullptr);
    CloseHandle(line);
    return 0;
}

void Record() {
    char record[MAX_PATH] = {};
    if (!GetEnvironmentVariableA("KESTREL_PLANT_RECORD", record, MAX_PATH)) return;
    HANDLE file =
        CreateFileA(record, FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    const std::string line = std::string(GetCommandLineA()) + "\r\n";
    DWORD written = 0;
    WriteFile(file, line.data(), DWORD(line.size()), &written, nullptr);
    CloseHandle(file);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3) return Plant(argv[1], std::strtoull(argv[2], nullptr, 10));
    Record();
    return 0;
}
