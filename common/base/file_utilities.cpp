#include "file_utilities.h"

#include <algorithm>
#include <cstdlib>
#include <functional>

#include "scoped_resources.h"
#include "stop_token.h"
#include "text_utilities.h"

void ForEachFound(const TString& pattern, const std::function<bool(const WIN32_FIND_DATA&)>& visit) {
    WIN32_FIND_DATA data;
    const TFindHandle find(FindFirstFile(pattern.c_str(), &data));
    if (!find.Valid()) return;
    while (visit(data) && FindNextFile(find.Get(), &data)) {
    }
}

namespace {

bool PathExists(const TString& path) { return GetFileAttributes(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool FindOne(const TString& path, WIN32_FIND_DATA& data) {
    bool found = false;
    ForEachFound(path, [&](const WIN32_FIND_DATA& entry) {
        data = entry;
        found = true;
        return false;
    });
    return found;
}

int PackDosTime(const FILETIME& local) {
    WORD date = 0, time = 0;
    if (!FileTimeToDosDateTime(&local, &date, &time)) return -1;
    return static_cast<int>((static_cast<unsigned>(date) << 16) | time);
}

int UtcToDosTime(const FILETIME& utc) {
    FILETIME local;
    if (!FileTimeToLocalFileTime(&utc, &local)) return -1;
    return PackDosTime(local);
}

// Seconds since 1970 of a packed DOS time (fields taken as they are, unchecked).
long long DosSeconds(int dosTime) {
    const unsigned date = static_cast<unsigned>(dosTime) >> 16, time = static_cast<unsigned>(dosTime) & 0xFFFF;
    long long year = 1980 + (date >> 9);
    const long long month = (date >> 5) & 15, day = date & 31;
    // Days from the civil date (proleptic Gregorian), March-based years.
    year -= month <= 2;
    const long long era = year / 400, yearOfEra = year - era * 400;
    const long long dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const long long days = era * 146097 + yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear - 719468;
    return days * 86400 + (time >> 11) * 3600 + ((time >> 5) & 63) * 60 + (time & 31) * 2;
}

TString Padded(unsigned value, size_t width) {
    TString digits = IntToStr(value);
    return digits.size() < width ? TString(width - digits.size(), TEXT('0')) + digits : digits;
}

}  // namespace

TString ExtractFilePath(const TString& path) { return path.substr(0, path.find_last_of(TEXT("\\/:")) + 1); }

TString ExtractFileExt(const TString& path) {
    const std::size_t dot = path.find_last_of(TEXT(".\\/:"));
    return dot == TString::npos || path[dot] != TEXT('.') ? TString() : path.substr(dot);
}

TString WithBackslash(const TString& path) {
    if (path.empty() || path.back() == TEXT('\\') || path.back() == TEXT(':')) return path;
    return path + TEXT('\\');
}

void AddBackslash(TString& path) {
    if (!path.empty() && path.back() != TEXT('\\')) path += TEXT('\\');
}

TString LongPathName(const TString& path) {
    size_t slash = path.find(TEXT('\\'));
    if (slash == TString::npos) return TString();
    TString result = path.substr(0, slash + 1);
    while (slash + 1 < path.size()) {
        const size_t start = slash + 1;
        slash = path.find(TEXT('\\'), start);
        const TString element = path.substr(start, slash == TString::npos ? TString::npos : slash - start);
        WIN32_FIND_DATA data;
        if (!element.empty() && element.find_first_of(TEXT("*?")) == TString::npos && FindOne(result + element, data))
            result += data.cFileName;
        if (slash == TString::npos) break;
        result += TEXT('\\');
    }
    return result;
}

TString UniqueFileName(const TString& path) {
    if (!PathExists(path)) return path;
    const size_t nameStart = ExtractFilePath(path).size();
    size_t dot = path.rfind(TEXT('.'));
    if (dot == TString::npos || dot < nameStart) dot = path.size();
    for (long long n = 0;; ++n) {
        TString candidate = path.substr(0, dot) + IntToStr(n) + path.substr(dot);
        if (!PathExists(candidate)) return candidate;
    }
}

namespace {

bool IsListedFile(const WIN32_FIND_DATA& data) {
    return !(data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_SYSTEM));
}

bool IsListedFolder(const WIN32_FIND_DATA& data) {
    return (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && data.cFileName[0] != TEXT('.');
}

void SortFiles(std::vector<WIN32_FIND_DATA>& list) {
    std::stable_sort(list.begin(), list.end(), [](const WIN32_FIND_DATA& a, const WIN32_FIND_DATA& b) {
        return AnsiCompareText(a.cFileName, b.cFileName) < 0;
    });
}

void SortNames(std::vector<TString>& list) {
    std::stable_sort(list.begin(), list.end(),
                     [](const TString& a, const TString& b) { return AnsiCompareText(a, b) < 0; });
}

bool MatchesEveryName(const TString& mask) { return mask == TEXT("*") || mask == TEXT("*.*"); }

}  // namespace

std::vector<WIN32_FIND_DATA> FoundFiles(const TString& mask) {
    std::vector<WIN32_FIND_DATA> list;
    ForEachFound(mask, [&](const WIN32_FIND_DATA& data) {
        if (IsListedFile(data)) list.push_back(data);
        return true;
    });
    SortFiles(list);
    return list;
}

std::vector<TFileEntry> FileList(const TString& mask, bool upperCase, bool withInfo) {
    std::vector<TFileEntry> list;
    for (const WIN32_FIND_DATA& data : FoundFiles(mask)) {
        TFileEntry entry{data.cFileName, std::nullopt};
        if (upperCase) CharUpperBuff(entry.Name.data(), static_cast<DWORD>(entry.Name.size()));
        if (withInfo)
            entry.Info = TFileInf{
                UtcToDosTime(data.ftLastWriteTime),
                static_cast<std::int64_t>((static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow)};
        list.push_back(std::move(entry));
    }
    return list;
}

std::vector<TString> SubFolderList(const TString& folder) {
    std::vector<TString> list;
    ForEachFound(WithBackslash(folder) + TEXT("*.*"), [&](const WIN32_FIND_DATA& data) {
        if (IsListedFolder(data)) list.emplace_back(data.cFileName);
        return true;
    });
    SortNames(list);
    return list;
}

TFolderListing ListFolder(const TString& folder, const TString& mask) {
    const TString directory = WithBackslash(folder);
    if (!MatchesEveryName(mask)) return {FoundFiles(directory + mask), SubFolderList(directory)};
    TFolderListing listing;
    ForEachFound(directory + TEXT("*"), [&](const WIN32_FIND_DATA& data) {
        if (IsListedFile(data))
            listing.Files.push_back(data);
        else if (IsListedFolder(data))
            listing.Folders.emplace_back(data.cFileName);
        return true;
    });
    SortFiles(listing.Files);
    SortNames(listing.Folders);
    return listing;
}

TOutcome EraseFiles(const TString& folder, const TString& mask, bool clearReadOnly, int latestTime) {
    const TString searched = WithBackslash(folder) + mask;
    // A mask with a folder part ("tools\clock.exe") finds its files in that folder, and they are deleted there.
    const TString foundIn = searched.substr(0, searched.find_last_of(TEXT("\\:")) + 1);
    TOutcome result = TOutcome::NotDone;
    ForEachFound(searched, [&](const WIN32_FIND_DATA& data) {
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return true;
        if (UserStop.Requested()) {
            result = TOutcome::Stopped;
            return false;
        }
        const TString path = foundIn + data.cFileName;
        if (clearReadOnly && (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY)) ClearReadOnly(path, data);
        // Without a time limit no file's time needs converting.
        if ((latestTime != kAnyFileTime && UtcToDosTime(data.ftLastWriteTime) > latestTime) ||
            DeleteFile(path.c_str())) {
            result = TOutcome::Done;
            return true;
        }
        // A failure on the first file visited ends the visit; later ones are passed over.
        return result != TOutcome::NotDone;
    });
    return result;
}

void ClearReadOnly(const TString& path, const WIN32_FIND_DATA& found) {
    const DWORD attributes = found.dwFileAttributes & ~FILE_ATTRIBUTE_READONLY;
    SetFileAttributes(path.c_str(), attributes ? attributes : FILE_ATTRIBUTE_NORMAL);
}

int FileAgeOf(const TString& path) {
    WIN32_FIND_DATA data;
    return FindOne(path, data) ? UtcToDosTime(data.ftLastWriteTime) : -1;
}

int NowAsFileDate() {
    SYSTEMTIME now;
    GetLocalTime(&now);
    FILETIME local;
    if (!SystemTimeToFileTime(&now, &local)) return -1;
    return PackDosTime(local);
}

std::int64_t FileSize64Of(const TString& path) {
    WIN32_FIND_DATA data;
    if (!FindOne(path, data)) return -1;
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
}

bool SetFileDate(const TString& path, int dosTime) {
    FILETIME local, utc;
    if (!DosDateTimeToFileTime(HIWORD(dosTime), LOWORD(dosTime), &local) || !LocalFileTimeToFileTime(&local, &utc))
        return false;
    const TFileHandle file(CreateFile(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
    return file.Valid() && SetFileTime(file.Get(), nullptr, nullptr, &utc);
}

int CompareFileDates(int a, int b) {
    if (a < 0 || b < 0) return static_cast<int>(static_cast<unsigned>(a) - static_cast<unsigned>(b));
    if (std::llabs(static_cast<long long>(a) - b) <= 2) return 0;
    const long long difference = DosSeconds(a) - DosSeconds(b);
    const long long distance = std::llabs(difference);
    if (distance <= 3 || std::llabs(distance - 3600) <= 3) return 0;
    return difference > 0 ? 1 : -1;
}

TString FormatFileTime(std::int64_t utcFileTime, const TString& format) {
    FILETIME utc{static_cast<DWORD>(utcFileTime), static_cast<DWORD>(static_cast<std::uint64_t>(utcFileTime) >> 32)};
    FILETIME local;
    SYSTEMTIME t{};
    if (!FileTimeToLocalFileTime(&utc, &local) || !FileTimeToSystemTime(&local, &t)) return TString();
    TString result;
    for (size_t i = 0; i < format.size();) {
        const TCHAR c = format[i];
        if (c == TEXT('"') || c == TEXT('\'')) {
            const size_t close = format.find(c, i + 1);
            result += format.substr(i + 1, close == TString::npos ? TString::npos : close - i - 1);
            i = close == TString::npos ? format.size() : close + 1;
            continue;
        }
        size_t run = 1;
        while (i + run < format.size() && UpCaseAnsi(format[i + run]) == UpCaseAnsi(c)) ++run;
        const bool padded = run > 1;
        switch (UpCaseAnsi(c)) {
        case TEXT('D'): result += Padded(t.wDay, padded ? 2 : 1); break;
        case TEXT('M'): result += Padded(t.wMonth, padded ? 2 : 1); break;
        case TEXT('Y'): result += run > 2 ? Padded(t.wYear, 4) : Padded(t.wYear % 100, 2); break;
        case TEXT('H'): result += Padded(t.wHour, padded ? 2 : 1); break;
        case TEXT('N'): result += Padded(t.wMinute, padded ? 2 : 1); break;
        case TEXT('S'): result += Padded(t.wSecond, padded ? 2 : 1); break;
        case TEXT('Z'): result += Padded(t.wMilliseconds, padded ? 3 : 1); break;
        default: result += format.substr(i, run); break;
        }
        i += run;
    }
    return result;
}

TString FileDateText(const TString& path, const TString& format) {
    WIN32_FIND_DATA data;
    if (!FindOne(path, data)) return TString();
    const std::uint64_t time =
        (static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
    return FormatFileTime(static_cast<std::int64_t>(time), format);
}

void VersionInfoList(const TString& path, std::vector<TString>& list) {
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSize(path.c_str(), &handle);
    if (size == 0) return;
    std::vector<BYTE> data(size);
    if (!GetFileVersionInfo(path.c_str(), 0, size, data.data())) return;
    static const TCHAR* const kKeys[] = {TEXT("CompanyName"),      TEXT("FileDescription"), TEXT("FileVersion"),
                                         TEXT("InternalName"),     TEXT("LegalCopyright"),  TEXT("LegalTradeMarks"),
                                         TEXT("OriginalFileName"), TEXT("ProductName"),     TEXT("ProductVersion"),
                                         TEXT("Comments")};
    for (const TCHAR* key : kKeys) {
        for (const TCHAR* block : {TEXT("\\StringFileInfo\\040704E4\\"), TEXT("\\StringFileInfo\\040904E4\\")}) {
            LPVOID value = nullptr;
            UINT length = 0;
            if (!VerQueryValue(data.data(), (TString(block) + key).c_str(), &value, &length) || !value) continue;
            TString text(static_cast<const TCHAR*>(value));
            TrimBlanks(text);
            list.push_back(TString(key) + TEXT('=') + text);
            break;
        }
    }
}

bool ReadFileBytes(const TString& path, std::string& bytes) {
    bytes.clear();
    const TFileHandle file(CreateFile(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!file.Valid()) return false;
    char buffer[65536];
    DWORD got = 0;
    bool ok = true;
    while ((ok = ReadFile(file.Get(), buffer, sizeof buffer, &got, nullptr)) && got > 0) bytes.append(buffer, got);
    return ok;
}

bool WriteFileBytes(const TString& path, const std::string& bytes) {
    const TFileHandle file(
        CreateFile(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD put = 0;
    return file.Valid() && WriteFile(file.Get(), bytes.data(), DWORD(bytes.size()), &put, nullptr) &&
           put == bytes.size();
}

std::vector<std::string> SplitLinesAtLF(const std::string& bytes) {
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < bytes.size();) {
        const std::size_t end = std::min(bytes.find('\n', start), bytes.size());
        std::string line = bytes.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}
