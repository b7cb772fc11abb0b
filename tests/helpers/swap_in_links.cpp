// Plays the unprivileged program that races Unpack's Start flow for its
// extraction folder. Started as
//   swap_in_links swap|kernel|plant FOLDER TRAP STOPFILE REPORT [SUB]
// it works until STOPFILE exists (60 s at most), at random moments:
// - swap: renames FOLDER, or a sub-folder of it, away (as the user may, who
//   owns the temporary folder) and puts a link to TRAP in its place;
// - kernel: the same, renamed by the Linux kernel under Wine, past the
//   sharing rules that keep a held folder in its place on Windows: shows what
//   the handles alone keep in the folder that was made;
// - plant: puts a link to TRAP at FOLDER\SUB as soon as FOLDER exists, before
//   Unpack makes that sub-folder.
// Then it removes the links it made (never what lies behind them) and writes
// "tries T met M swapped S planted P" to REPORT, followed by a line for each
// folder swapped: M counts the tries made while the folder tried was there.
// A link is a junction where the system makes one (Windows); Wine makes none,
// so there the link is a symbolic link made by the Linux kernel itself.
#include <windows.h>
#include <winioctl.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

bool IsFolder(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The Linux calls that Wine's own functions do not offer: made straight to the kernel.
long LinuxCall(long number, const char* first, const char* second) {
    long result = -1;
#if defined(__i386__)
    asm volatile("int $0x80" : "=a"(result) : "a"(number), "b"(first), "c"(second) : "memory");
#elif defined(__x86_64__)
    asm volatile("syscall" : "=a"(result) : "a"(number), "D"(first), "S"(second) : "rcx", "r11", "memory");
#endif
    return result;
}
#if defined(__i386__)
constexpr long kSymlink = 83, kUnlink = 10, kRename = 38;
#else
constexpr long kSymlink = 88, kUnlink = 87, kRename = 82;
#endif

// The Linux path of a Windows path under Wine; empty elsewhere.
std::string UnixPath(const std::string& path) {
    using TUnixName = char*(CDECL*)(LPCWSTR);
    static const auto unixName = reinterpret_cast<TUnixName>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
    if (!unixName) return {};
    wchar_t wide[MAX_PATH];
    MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide, MAX_PATH);
    char* name = unixName(wide);
    if (!name) return {};
    std::string text = name;
    HeapFree(GetProcessHeap(), 0, name);
    return text;
}

// A junction at path (a new, empty folder first) to target.
bool MakeJunction(const std::string& path, const std::string& target) {
    if (!CreateDirectoryA(path.c_str(), nullptr)) return false;
    HANDLE folder = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    wchar_t wideTarget[MAX_PATH];
    MultiByteToWideChar(CP_ACP, 0, target.c_str(), -1, wideTarget, MAX_PATH);
    const std::wstring substitute = std::wstring(L"\\??\\") + wideTarget, print = wideTarget;
    std::vector<BYTE> buffer(16 + (substitute.size() + print.size() + 2) * 2);
    auto u16 = [&](std::size_t at, std::size_t value) { *reinterpret_cast<USHORT*>(&buffer[at]) = USHORT(value); };
    *reinterpret_cast<DWORD*>(&buffer[0]) = IO_REPARSE_TAG_MOUNT_POINT;
    u16(4, buffer.size() - 8);
    u16(8, 0);
    u16(10, substitute.size() * 2);
    u16(12, substitute.size() * 2 + 2);
    u16(14, print.size() * 2);
    substitute.copy(reinterpret_cast<wchar_t*>(&buffer[16]), substitute.size());
    print.copy(reinterpret_cast<wchar_t*>(&buffer[16 + substitute.size() * 2 + 2]), print.size());
    DWORD returned = 0;
    const bool made =
        folder != INVALID_HANDLE_VALUE && DeviceIoControl(folder, FSCTL_SET_REPARSE_POINT, buffer.data(),
                                                          DWORD(buffer.size()), nullptr, 0, &returned, nullptr);
    if (folder != INVALID_HANDLE_VALUE) CloseHandle(folder);
    if (!made) RemoveDirectoryA(path.c_str());
    return made;
}

struct TLink {
    std::string Path;
    bool Unix = false;
};

bool MakeLink(const std::string& path, const std::string& target, std::vector<TLink>& links) {
    if (MakeJunction(path, target)) {
        links.push_back({path, false});
        return true;
    }
    const std::string unixPath = UnixPath(path), unixTarget = UnixPath(target);
    if (unixPath.empty() || unixTarget.empty() || LinuxCall(kSymlink, unixTarget.c_str(), unixPath.c_str()) != 0)
        return false;
    links.push_back({path, true});
    return true;
}

// Removes the link itself: a junction is an empty folder to Windows, a
// symbolic link a name to Linux.
void RemoveLink(const TLink& link) {
    if (link.Unix)
        LinuxCall(kUnlink, UnixPath(link.Path).c_str(), nullptr);
    else
        RemoveDirectoryA(link.Path.c_str());
}

std::vector<std::string> SubFolders(const std::string& folder) {
    std::vector<std::string> folders;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return folders;
    do {
        const std::string name = found.cFileName;
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
            !(found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && name != "." && name != "..")
            folders.push_back(folder + "\\" + name);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return folders;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 6) return 1;
    const std::string mode = argv[1], folder = argv[2], trap = argv[3], stop = argv[4], report = argv[5];
    const std::string sub = argc > 6 ? folder + "\\" + argv[6] : std::string();
    std::uint32_t random = GetTickCount() * 2654435761u + GetCurrentProcessId();
    auto next = [&] { return (random = random * 1664525u + 1013904223u) >> 16; };
    int tries = 0, met = 0, swapped = 0, planted = 0;
    std::string swaps;
    std::vector<TLink> links;
    for (DWORD start = GetTickCount();
         GetFileAttributesA(stop.c_str()) == INVALID_FILE_ATTRIBUTES && GetTickCount() - start < 60000;) {
        if (mode == "plant") {
            if (!planted && IsFolder(folder) && !sub.empty()) {
                ++tries;
                if (GetFileAttributesA(sub.c_str()) == INVALID_FILE_ATTRIBUTES) {
                    ++met;
                    planted += MakeLink(sub, trap, links);
                }
            }
            Sleep(0);
            continue;
        }
        // Past the sharing rules the first try takes: it comes at a random moment of the flow.
        if (mode == "kernel" && !tries) {
            if (!IsFolder(folder)) continue;
            Sleep(next() % 300);
        }
        std::vector<std::string> targets = SubFolders(folder);
        targets.push_back(folder);
        const std::string& target = targets[next() % targets.size()];
        // What lies behind a link made here is the trap's own.
        bool behindLink = false;
        for (const TLink& link : links) behindLink = behindLink || target.rfind(link.Path, 0) == 0;
        if (!behindLink && IsFolder(target)) {
            ++tries;
            const std::string away = target + ".weg" + std::to_string(tries);
            // Counted as met only when the folder was still there after the try.
            const bool moved = mode == "kernel"
                                   ? LinuxCall(kRename, UnixPath(target).c_str(), UnixPath(away).c_str()) == 0
                                   : MoveFileExA(target.c_str(), away.c_str(), 0) != 0;
            if (moved) {
                ++met;
                swapped += MakeLink(target, trap, links);
                swaps += "\r\n" + target + " (" + std::to_string(SubFolders(away).size()) + " sub-folders left)";
            } else if (IsFolder(target)) {
                ++met;
            }
        }
        Sleep(next() % 3);
    }
    for (auto link = links.rbegin(); link != links.rend(); ++link) RemoveLink(*link);
    char text[128];
    std::snprintf(text, sizeof text, "tries %d met %d swapped %d planted %d", tries, met, swapped, planted);
    HANDLE out = CreateFileA(report.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    const std::string whole = text + swaps;
    DWORD written = 0;
    WriteFile(out, whole.data(), DWORD(whole.size()), &written, nullptr);
    CloseHandle(out);
    return 0;
}
