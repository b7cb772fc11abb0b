/*
 * Gives a file's last write time or the present moment as a packed DOS date and time, both in
 * local time so that they can be compared, with -1 for failure.
 */
#include "utilities.h"

#include <windows.h>

namespace {
int PackDosTime(const FILETIME& local) {
    WORD date = 0, time = 0;
    if (!FileTimeToDosDateTime(&local, &date, &time)) return -1;
    // Shifted as unsigned, since dates from 2044 on set the top bit.
    return static_cast<int>((static_cast<unsigned>(date) << 16) | time);
}
}  // namespace

int FileAgeOf(const std::string& path) {
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA(path.c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return -1;
    FindClose(find);
    FILETIME local;
    if (!FileTimeToLocalFileTime(&data.ftLastWriteTime, &local)) return -1;
    return PackDosTime(local);
}

int NowAsFileDate() {
    SYSTEMTIME now;
    GetLocalTime(&now);
    FILETIME local;
    if (!SystemTimeToFileTime(&now, &local)) return -1;
    return PackDosTime(local);
}
