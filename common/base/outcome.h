#pragma once
// What became of a copy or an erase. Plain C++: it includes nothing of the
// windows, so every layer can hand it on.
#include <cstdint>

enum class TOutcome : std::uint8_t {
    // Copy: copied, up to date, or answered No. Erase: a file deleted or left as too new.
    Done,
    // Copy: see the cases at TFileHandler::CopyFile. Erase: nothing matched, or
    // the first file visited could not be deleted.
    NotDone,
    // Cancel answered, or a stop requested.
    Stopped,
};
