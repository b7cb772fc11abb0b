#include "file_stream.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "exception.h"

namespace {
// Index after OpenRead: above any Count, so the first read fills the buffer.
constexpr std::uint16_t kIndexNothingRead = 0xFFFF;
// The file layer's code for an operation on a file that is not open (as the
// platform's I/O errors number it).
constexpr DWORD kFileNotOpen = 103;
}  // namespace

TFStream::TFStream(unsigned bufferSize)
    : bufferSize_(static_cast<std::uint16_t>(std::min<unsigned>(bufferSize, MaxBufferSize))) {}

TFStream::~TFStream() {
    try {
        Close();
    } catch (...) {
        // A destructor must not throw; Close() reports to callers that care.
    }
}

void TFStream::RaiseIoError(DWORD code) const { throw Exception("E/A-Fehler " + std::to_string(code)); }

bool TFStream::AtFileEnd() const {
    LARGE_INTEGER zero{}, position{}, size{};
    if (!SetFilePointerEx(handle_, zero, &position, FILE_CURRENT) || !GetFileSizeEx(handle_, &size)) {
        RaiseIoError(GetLastError());
    }
    return position.QuadPart >= size.QuadPart;
}

void TFStream::CloseHandleOnly() {
    if (handle_ != INVALID_HANDLE_VALUE) {
        CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
    }
    isOpen_ = false;
    writing_ = false;
}

bool TFStream::OpenRead() {
    if (isOpen_) {
        if (dirty_) Flush();
        CloseHandleOnly();
    }
    dirty_ = false;
    count_ = 0;
    eof_ = true;
    index_ = kIndexNothingRead;

    // No "insert a disk" box for removable drives; left switched off.
    UINT mode = SetErrorMode(SEM_FAILCRITICALERRORS);
    SetErrorMode(mode | SEM_FAILCRITICALERRORS);
    handle_ = CreateFileA(FileName.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle_ == INVALID_HANDLE_VALUE) return false;

    while (!buffer_) {
        buffer_.reset(new (std::nothrow) char[bufferSize_ + 2]());
        if (buffer_) break;
        if (bufferSize_ < 256) {
            CloseHandleOnly();
            throw Exception("Speichermangel\r" + FileName);
        }
        bufferSize_ /= 2;
    }
    isOpen_ = true;
    eof_ = AtFileEnd();
    return true;
}

bool TFStream::OpenWrite() {
    if (isOpen_) {
        if (dirty_) Flush();
        CloseHandleOnly();
    }
    handle_ = CreateFileA(FileName.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle_ == INVALID_HANDLE_VALUE) {
        throw Exception("\"" + FileName + "\" kann nicht geschrieben werden");
    }
    dirty_ = true;
    index_ = 1;
    if (!buffer_) {
        buffer_.reset(new (std::nothrow) char[bufferSize_ + 2]());
        if (!buffer_) {
            CloseHandleOnly();
            throw Exception("Speichermangel\r" + FileName);
        }
    }
    isOpen_ = true;
    writing_ = true;
    return true;
}

char TFStream::ReadChar() {
    if (!isOpen_) RaiseIoError(kFileNotOpen);
    if (index_ > count_) {
        if (AtFileEnd()) throw Exception("Leseversuch nach Dateiende\r" + FileName);
        DWORD got = 0;
        if (!ReadFile(handle_, &buffer_[1], bufferSize_, &got, nullptr)) RaiseIoError(GetLastError());
        ++blockReads_;
        count_ = static_cast<std::int32_t>(got);
        eof_ = count_ == 0;
        index_ = 1;
    }
    char c = buffer_[index_++];
    if (index_ > count_) eof_ = AtFileEnd();
    return c;
}

void TFStream::ReadLine(char* buffer, int limit) {
    if (limit < 1) return;
    int stored = 0;
    bool endedAtCr = false;
    while (!eof_ && stored < limit - 1) {
        char c = ReadChar();
        if (c == '\r') {
            endedAtCr = true;
            break;
        }
        buffer[stored++] = c;
    }
    if (!endedAtCr && stored == limit - 1) {
        // Too long for the caller: drop the rest of the line.
        while (!eof_) {
            if (ReadChar() == '\r') {
                endedAtCr = true;
                break;
            }
        }
    }
    if (endedAtCr && !eof_) {
        char c = ReadChar();
        if (c != '\n') {
            // Push back: it starts the next line.
            if (--index_ == 0) buffer_[0] = c;
            eof_ = false;
        }
    }
    buffer[stored] = '\0';
}

void TFStream::WriteChar(char c) {
    if (!writing_) RaiseIoError(kFileNotOpen);
    buffer_[index_++] = c;
    if (index_ > bufferSize_) Flush();
    dirty_ = true;
}

void TFStream::WriteBuf(const void* data, int count) {
    if (!writing_) RaiseIoError(kFileNotOpen);
    const char* bytes = static_cast<const char*>(data);
    while (count > 0) {
        int room = bufferSize_ + 1 - index_;
        int n = std::min(room, count);
        std::memcpy(&buffer_[index_], bytes, static_cast<size_t>(n));
        index_ = static_cast<std::uint16_t>(index_ + n);
        bytes += n;
        count -= n;
        if (index_ > bufferSize_) Flush();
    }
    dirty_ = true;
}

void TFStream::WriteString(const std::string& text) { WriteBuf(text.data(), static_cast<int>(text.size())); }

void TFStream::WriteText(const char* text) { WriteBuf(text, static_cast<int>(std::strlen(text))); }

void TFStream::WriteLine(const std::string& text) {
    WriteBuf(text.data(), static_cast<int>(text.size()));
    WriteBuf("\r\n", 2);
}

void TFStream::Flush() {
    if (!writing_) return;  // a read buffer holds nothing to write
    if (index_ > 1) {
        DWORD wanted = index_ - 1u;
        DWORD written = 0;
        ++blockWrites_;
        if (!WriteFile(handle_, &buffer_[1], wanted, &written, nullptr)) {
            DWORD code = GetLastError();
            if (code != ERROR_DISK_FULL && code != ERROR_HANDLE_DISK_FULL && code != ERROR_WRITE_PROTECT) {
                RaiseIoError(code);
            }
        }
        if (written < wanted) throw Exception("Datenträger voll oder schreibgeschützt\r" + FileName);
    }
    index_ = 1;
}

void TFStream::Close() {
    if (!isOpen_) return;
    try {
        if (dirty_) Flush();
    } catch (...) {
        CloseHandleOnly();
        buffer_.reset();
        eof_ = true;
        throw;
    }
    BOOL closed = CloseHandle(handle_);
    DWORD code = GetLastError();
    handle_ = INVALID_HANDLE_VALUE;
    CloseHandleOnly();
    buffer_.reset();
    eof_ = true;
    if (!closed) RaiseIoError(code);
}
