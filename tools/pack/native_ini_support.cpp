// The platform calls the INI document makes while the script checker reads
// a script natively: case-insensitive comparison by the code page 1252 table
// (what the user locale does for these names) and file dates. The checker
// feeds the document line by line, so its file stream is never opened.
#include <windows.h>

#include <ctime>
#include <cstdlib>
#include <stdexcept>

#include "file_stream.h"
#include "file_utilities.h"
#include "text_utilities.h"

int CompareString(LCID, DWORD flags, const char* a, int aLength, const char* b, int bLength) {
    const int n = aLength < 0 ? lstrlen(a) : aLength;
    const int m = bLength < 0 ? lstrlen(b) : bLength;
    for (int i = 0; i < n && i < m; ++i) {
        char x = a[i], y = b[i];
        if (flags & NORM_IGNORECASE) {
            x = UpCaseAnsi(x);
            y = UpCaseAnsi(y);
        }
        if (x != y) return static_cast<unsigned char>(x) < static_cast<unsigned char>(y) ? 1 : 3;
    }
    return n == m ? CSTR_EQUAL : (n < m ? 1 : 3);
}

int lstrlen(const char* text) {
    int n = 0;
    while (text && text[n]) ++n;
    return n;
}

int FileAgeOf(const TString&) { return -1; }

int NowAsFileDate() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return ((local.tm_year - 80) << 25) | ((local.tm_mon + 1) << 21) | (local.tm_mday << 16) | (local.tm_hour << 11) |
           (local.tm_min << 5) | (local.tm_sec / 2);
}

// The document opens its file only for a named file; the checker's documents
// have no name, so these are never reached. A stream that opens nothing
// keeps them harmless if that changes.
TFStream::TFStream(unsigned bufferSize) : bufferSize_(static_cast<std::uint16_t>(bufferSize)) {}
TFStream::~TFStream() = default;
bool TFStream::OpenRead() { return false; }
bool TFStream::OpenWrite() { throw std::runtime_error("the native script checker writes no files"); }
void TFStream::ReadLine(char* buffer, int limit) {
    if (limit > 0) buffer[0] = '\0';
}
void TFStream::WriteString(const std::string&) {}
void TFStream::WriteLine(const std::string&) {}
void TFStream::Close() {}
