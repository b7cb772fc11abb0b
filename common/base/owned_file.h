#pragma once
// Taking back a file this run created, and only that file: between its
// creation and its undoing, another program may have replaced it, written to
// it or be reading it; then it is no longer ours to delete.
#include <windows.h>

#include <cstdint>

#include "tstring.h"

// What tells the file a run created from one that took its place since.
struct TFileStamp {
    DWORD Volume = 0;
    std::uint64_t Index = 0;
    std::uint64_t Size = 0;
    std::int64_t Written = 0;
    bool Taken = false;

    bool operator==(const TFileStamp&) const = default;
};

// The stamp of an open file, once its last write is done (not Taken when the system cannot tell).
TFileStamp StampOf(HANDLE file);

// Deletes path when it is the file stamped, unchanged, and open nowhere else;
// true when it was deleted. Anything else is left as it is.
bool DeleteIfStillOurs(const TString& path, const TFileStamp& stamp);
