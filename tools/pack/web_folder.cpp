#include "web_folder.h"

#include <algorithm>
#include <cstdint>
#include <ctime>

#include "packer.h"
#include "platform.h"
#include "relative_names.h"
#include "sha256.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kListName = "tocopy.txt";
constexpr const char* kDigestListName = "tocopy.sha256";

std::string FileSha256(const fs::path& path, const std::string& name) {
    platform::ReadOnlyFile file(path);
    if (!file.IsOpen()) throw PackError("cannot read \"" + name + "\": " + platform::ErrorText(errno));
    TSha256 hash;
    std::vector<char> buffer(1 << 16);
    for (;;) {
        const std::ptrdiff_t read = file.ReadSome(buffer.data(), buffer.size());
        if (read < 0) throw PackError("cannot read \"" + name + "\": " + platform::ErrorText(errno));
        if (read == 0) break;
        hash.Add(buffer.data(), std::size_t(read));
    }
    return hash.HexDigest();
}

// Writes beside target and moves it into place only when whole.
void WriteWhole(const fs::path& target, const std::string& bytes) {
    const fs::path temporary = target.string() + ".~new";
    std::FILE* file = platform::OpenFile(temporary, "wb");
    if (!file) throw PackError("cannot write \"" + platform::PathToUtf8(temporary) + "\": " + platform::ErrorText(errno));
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed || !platform::MoveIntoPlace(temporary, target)) {
        const int error = errno;
        std::error_code ignored;
        fs::remove(temporary, ignored);
        throw PackError("cannot write \"" + platform::PathToUtf8(target) + "\": " + platform::ErrorText(error));
    }
}

}  // namespace

int DosTimeOfUnixTime(std::int64_t seconds) {
    const std::time_t time = std::time_t(seconds);
    std::tm local{};
#ifdef _WIN32
    if (localtime_s(&local, &time) != 0) return 1 << 21 | 1 << 16;
#else
    if (!localtime_r(&time, &local)) return 1 << 21 | 1 << 16;
#endif
    if (local.tm_year < 80) return 1 << 21 | 1 << 16;
    const int year = std::min(local.tm_year - 80, 127);
    return year << 25 | (local.tm_mon + 1) << 21 | local.tm_mday << 16 | local.tm_hour << 11 | local.tm_min << 5 |
           local.tm_sec / 2;
}

WebFolderResult WriteWebFolder(const fs::path& folder) {
    std::error_code error;
    if (!fs::is_directory(folder, error)) throw PackError("not a folder: \"" + platform::PathToUtf8(folder) + "\"");
    struct File {
        std::string Name;
        fs::path Path;
    };
    std::vector<File> files;
    for (auto it = fs::recursive_directory_iterator(folder, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error)) {
        if (!it->is_regular_file(error)) continue;
        std::string name = platform::PathToUtf8(fs::relative(it->path(), folder));
        std::replace(name.begin(), name.end(), '\\', '/');
        if (name == kListName || name == kDigestListName || name.ends_with(".~new")) continue;
        files.push_back({name, it->path()});
    }
    if (error) throw PackError("cannot list \"" + platform::PathToUtf8(folder) + "\": " + error.message());
    std::sort(files.begin(), files.end(), [](const File& a, const File& b) { return a.Name < b.Name; });

    WebFolderResult result;
    std::string list, digests;
    for (const File& file : files) {
        // The installer asks for the name in lower case and places it below its folder.
        for (unsigned char c : file.Name)
            if (c >= 0x80) throw PackError("file name is not plain ASCII, which the installer cannot ask for: \"" + file.Name + "\"");
        if (NameFaultOf(file.Name) != TNameFault::None)
            throw PackError("file name that the installer refuses (device name, character or length): \"" + file.Name + "\"");
        if (std::any_of(file.Name.begin(), file.Name.end(), [](char c) { return c >= 'A' && c <= 'Z'; }))
            result.Notes.push_back("\"" + file.Name +
                                   "\" has capital letters: the installer asks for it in lower case, so the server "
                                   "must not tell letter case apart");
        platform::FileFacts facts;
        if (const std::error_code failed = platform::QueryFile(file.Path, facts))
            throw PackError("cannot read \"" + file.Name + "\": " + failed.message());
        if (facts.Size > 0x7FFFFFFF) throw PackError("file of 2 GiB or more, which the list cannot give: \"" + file.Name + "\"");
        // FILETIME (100 ns since 1601) to Unix seconds.
        const std::int64_t unixSeconds = facts.FileTime / 10000000 - 11644473600LL;
        list += std::to_string(DosTimeOfUnixTime(unixSeconds)) + "," + std::to_string(facts.Size) + "," + file.Name + "\r\n";
        digests += FileSha256(file.Path, file.Name) + "  " + file.Name + "\n";
    }
    digests = Sha256Hex(list) + "  " + kListName + "\n" + digests;
    WriteWhole(folder / kListName, list);
    WriteWhole(folder / kDigestListName, digests);
    result.Files = files.size();
    result.DigestListSha256 = Sha256Hex(digests);
    return result;
}
