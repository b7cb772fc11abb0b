#pragma once
// Buffered byte stream over one file: line-wise reading split at CR and
// buffered writing, with every write and memory failure raised as an
// Exception whose German text ends with the file's path.
#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

class TFStream {
public:
    static constexpr std::uint16_t MaxBufferSize = 0x7FF0;  // 32,752

    // Requests a buffer of bufferSize bytes (reduced to MaxBufferSize).
    // No file is opened yet.
    explicit TFStream(unsigned bufferSize);
    // Closes the stream. A failure of the final flush is swallowed here;
    // callers that need to see it call Close() themselves.
    ~TFStream();
    TFStream(const TFStream&) = delete;
    TFStream& operator=(const TFStream&) = delete;

    // Path of the file; set before opening.
    std::string FileName;

    // Opens FileName read-only; false (no message) when that fails.
    bool OpenRead();
    // Creates or truncates FileName; raises when it cannot be created.
    bool OpenWrite();

    char ReadChar();
    // Reads one line into buffer as NUL-terminated text of at most
    // limit - 1 characters; the rest of a longer line is skipped. The line
    // ends at CR; an LF directly after the CR is consumed.
    void ReadLine(char* buffer, int limit);

    void WriteChar(char c);
    void WriteBuf(const void* data, int count);
    void WriteString(const std::string& text);
    void WriteText(const char* text);
    void WriteLine(const std::string& text);  // text + CR LF

    void Flush();
    void Close();

    bool Eof() const { return eof_; }
    bool IsOpen() const { return isOpen_; }
    std::uint16_t BufferSize() const { return bufferSize_; }

    // Number of block reads and block writes issued on the file since
    // construction; lets callers check that the buffer is used as intended.
    unsigned BlockReads() const { return blockReads_; }
    unsigned BlockWrites() const { return blockWrites_; }

private:
    bool AtFileEnd() const;
    void CloseHandleOnly();
    [[noreturn]] void RaiseIoError(DWORD code) const;

    HANDLE handle_ = INVALID_HANDLE_VALUE;
    // BufferSize + 2 bytes: positions 1..BufferSize hold data, position 0
    // one pushed-back character, the last byte stays 0.
    std::unique_ptr<char[]> buffer_;
    std::uint16_t bufferSize_;
    std::uint16_t index_ = 0;
    std::int32_t count_ = 0;
    bool eof_ = true;
    bool dirty_ = false;
    bool isOpen_ = false;
    bool writing_ = false;  // open through OpenWrite
    unsigned blockReads_ = 0;
    unsigned blockWrites_ = 0;
};
