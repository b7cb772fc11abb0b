#include "owned_file.h"

#include "scoped_resources.h"

TFileStamp StampOf(HANDLE file) {
    BY_HANDLE_FILE_INFORMATION info{};
    TFileStamp stamp;
    if (!GetFileInformationByHandle(file, &info)) return stamp;
    stamp.Volume = info.dwVolumeSerialNumber;
    stamp.Index = (std::uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    stamp.Size = (std::uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    stamp.Written =
        std::int64_t((std::uint64_t(info.ftLastWriteTime.dwHighDateTime) << 32) | info.ftLastWriteTime.dwLowDateTime);
    stamp.Taken = true;
    return stamp;
}

bool DeleteIfStillOurs(const TString& path, const TFileStamp& stamp) {
    if (!stamp.Taken) return false;
    // No sharing: a file someone holds open stays; while this handle is open,
    // nobody can open, replace or rename it, so what is checked is what goes.
    // A link is opened itself, never what it points to.
    TFileHandle file(CreateFile(path.c_str(), DELETE | FILE_READ_ATTRIBUTES, 0, nullptr, OPEN_EXISTING,
                                FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file.Valid() || !(StampOf(file.Get()) == stamp)) return false;
    FILE_DISPOSITION_INFO disposition{TRUE};
    return SetFileInformationByHandle(file.Get(), FileDispositionInfo, &disposition, sizeof disposition) != 0;
}
