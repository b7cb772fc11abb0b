#include "http_download.h"

#include <winhttp.h>

#include <cstring>
#include <cwchar>
#include <vector>

#include "application.h"
#include "common_text_ids.h"
#include "exception.h"
#include "message_boxes.h"
#include "notice_box.h"
#include "registry_notation.h"
#include "text_utilities.h"

namespace {

// WinHTTP speaks UTF-16; the 8-bit build's text is code page 1252.
std::wstring ToWide(const TString& text) {
#ifdef UNICODE
    return text;
#else
    std::wstring result(text.size(), L'\0');
    result.resize(MultiByteToWideChar(1252, 0, text.data(), int(text.size()), result.data(), int(result.size())));
    return result;
#endif
}

TString FromWide(const std::wstring& text) {
#ifdef UNICODE
    return text;
#else
    std::string result(text.size() * 2, '\0');
    result.resize(WideCharToMultiByte(1252, 0, text.data(), int(text.size()), result.data(), int(result.size()),
                                      nullptr, nullptr));
    return result;
#endif
}

// A body in UTF-8 when the server says so, otherwise code page 1252.
TString BodyText(const std::string& bytes, const TString& contentType) {
    const UINT codePage = PosText(TEXT("utf-8"), contentType) ? CP_UTF8 : 1252;
    // Neither code page gives more UTF-16 units than bytes: "ü" is two bytes and one unit in
    // UTF-8, and a four-byte character gives two units. A buffer of bytes.size() is therefore
    // enough.
    std::wstring wide(bytes.size(), L'\0');
    wide.resize(MultiByteToWideChar(codePage, 0, bytes.data(), int(bytes.size()), wide.data(), int(wide.size())));
    return FromWide(wide);
}

[[noreturn]] void RaiseWinHttpError(DWORD code) {
    UINT text;
    switch (code) {
    case ERROR_WINHTTP_CANNOT_CONNECT: text = IDS_HttpCannotConnect; break;
    case ERROR_WINHTTP_CONNECTION_ERROR: text = IDS_HttpConnectionLost; break;
    case ERROR_WINHTTP_TIMEOUT: text = IDS_HttpTimeout; break;
    case ERROR_WINHTTP_NAME_NOT_RESOLVED: text = IDS_HttpNameNotResolved; break;
    case ERROR_WINHTTP_INVALID_URL:
    case ERROR_WINHTTP_UNRECOGNIZED_SCHEME: text = IDS_HttpInvalidAddress; break;
    default: text = IDS_HttpError; break;
    }
    throw Exception(Application.LoadStr(text) + TEXT(" (") + IntToStr(code) + TEXT(")"));
}

// Closes a WinHTTP handle at scope end.
struct THandleCloser {
    HINTERNET handle;
    ~THandleCloser() {
        if (handle) WinHttpCloseHandle(handle);
    }
};

// Reads a response header in two calls: the first has no buffer, fails with
// ERROR_INSUFFICIENT_BUFFER and gives the size in bytes; the second fetches the text. A header
// that the response lacks gives an empty string.
std::wstring QueryHeader(HINTERNET request, DWORD info) {
    DWORD size = 0;
    WinHttpQueryHeaders(request, info, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER, &size,
                        WINHTTP_NO_HEADER_INDEX);
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0) return std::wstring();
    std::wstring value(size / sizeof(wchar_t) + 1, L'\0');
    if (!WinHttpQueryHeaders(request, info, WINHTTP_HEADER_NAME_BY_INDEX, value.data(), &size, WINHTTP_NO_HEADER_INDEX))
        return std::wstring();
    value.resize(size / sizeof(wchar_t));
    return value;
}

// "name: date" with the current time moved by days, in the HTTP date form.
std::wstring DateHeader(const wchar_t* name, int days) {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER time{{now.dwLowDateTime, now.dwHighDateTime}};
    // FILETIME counts units of 100 nanoseconds, 10,000,000 to the second. The factor is signed and
    // 64 bits wide, so -1 moves the time back by 864,000,000,000 units, one day.
    time.QuadPart += static_cast<long long>(days) * 24 * 3600 * 10000000LL;
    const FILETIME moved{time.LowPart, time.HighPart};
    SYSTEMTIME system;
    FileTimeToSystemTime(&moved, &system);
    wchar_t date[WINHTTP_TIME_FORMAT_BUFSIZE / sizeof(wchar_t) + 1] = {};
    WinHttpTimeFromSystemTime(&system, date);
    return std::wstring(name) + L": " + date;
}

// The strongest scheme that the server offers.
DWORD ChooseAuthScheme(DWORD supported) {
    // The order of the list is the preference: an offer of Digest and Basic gives Digest. With 0,
    // none of the four, Fetch keeps the 401 answer.
    for (DWORD scheme : {WINHTTP_AUTH_SCHEME_NEGOTIATE, WINHTTP_AUTH_SCHEME_NTLM, WINHTTP_AUTH_SCHEME_DIGEST,
                         WINHTTP_AUTH_SCHEME_BASIC})
        if (supported & scheme) return scheme;
    return 0;
}

// A library exception's text carries no code page; taken byte by byte.
TString WhatText(const std::exception& e) { return TString(e.what(), e.what() + std::strlen(e.what())); }

}  // namespace

TProxySetting ParseProxyServer(const TString& text) {
    TString entry = text;
    const TString marker = TEXT("HTTP=");
    if (const int at = PosText(marker, entry)) {
        // PosText counts from 1 and gives 0 for no match. In "FTP=a:21;HTTP=b:8080" the marker is
        // at 10, so 9 + 5 characters go and "b:8080" is left; the next line cuts off later
        // entries.
        entry.erase(0, at - 1 + marker.size());
        entry = entry.substr(0, entry.find(TEXT(';')));
    }
    TrimLeftBlanks(entry);
    TProxySetting proxy;
    const size_t colon = entry.find(TEXT(':'));
    proxy.Server = entry.substr(0, colon);
    if (colon != TString::npos) {
        // The position counts from 1, hence + 2 for the character behind the colon: in "b:8080"
        // the colon has index 1 and the port starts at position 3.
        int position = int(colon) + 2;
        proxy.Port = ParseIntAt(entry, position);
    }
    return proxy;
}

THttpClient::THttpClient(HWND /*owner: messages of the client have none*/, const TString& settingsKey) {
    try {
        // A wrong-typed ProxyEnable raises as well; it must not stop the client either.
        if (ReadRegInteger(settingsKey, TEXT("ProxyEnable"), 0) != 0) {
            const TString server = ReadRegString(settingsKey, TEXT("ProxyServer"), TString());
            if (!server.empty()) proxy_ = ParseProxyServer(server);
        }
    } catch (const Exception& e) {
        // Drops whatever was set before the failure, so the client goes on with no proxy rather
        // than with half a setting.
        proxy_ = TProxySetting();
        ShowNotice(TEXT("HTTP-init:\r") + e.Text());
    }
    if (proxy_.Server.empty()) {
        session_ =
            WinHttpOpen(L"Kestrel", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
    } else {
        std::wstring name = ToWide(proxy_.Server);
        if (proxy_.Port > 0) name += L":" + std::to_wstring(proxy_.Port);
        session_ = WinHttpOpen(L"Kestrel", WINHTTP_ACCESS_TYPE_NAMED_PROXY, name.c_str(), WINHTTP_NO_PROXY_BYPASS, 0);
    }
}

THttpClient::~THttpClient() {
    if (session_) WinHttpCloseHandle(session_);
}

void THttpClient::SetCredentials(const TString& userName, const TString& password) {
    // An empty name changes nothing: credentials from an earlier call stay in force for later
    // requests of this client.
    if (userName.empty()) return;
    userName_ = userName;
    password_ = password;
}

// Runs the whole GET on the calling thread. write gets nothing until a 2xx status has arrived, so
// the text of an error page does not end up in the target. An exception from write or from a work
// event ends the transfer, and the two closers release the handles, the request before its
// connection.
TString THttpClient::Fetch(const TString& url, bool withDates,
                           const std::function<void(const char*, std::size_t)>& write) {
    if (!session_) RaiseWinHttpError(GetLastError());
    const std::wstring address = ToWide(url);
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof(parts);
    // A length of -1 with a null pointer asks WinHttpCrackUrl for a pointer into address instead
    // of a copy. The parts are not null-terminated and hold only while address lives, so host and
    // path are built from pointer and length.
    parts.dwHostNameLength = DWORD(-1);
    parts.dwUrlPathLength = DWORD(-1);
    parts.dwExtraInfoLength = DWORD(-1);
    if (!WinHttpCrackUrl(address.c_str(), DWORD(address.size()), 0, &parts)) RaiseWinHttpError(GetLastError());
    const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
    std::wstring path = std::wstring(parts.lpszUrlPath, parts.dwUrlPathLength) +
                        std::wstring(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    if (path.empty()) path = L"/";

    THandleCloser connection{WinHttpConnect(session_, host.c_str(), parts.nPort, 0)};
    if (!connection.handle) RaiseWinHttpError(GetLastError());
    THandleCloser request{WinHttpOpenRequest(connection.handle, L"GET", path.c_str(), nullptr, WINHTTP_NO_REFERER,
                                             WINHTTP_DEFAULT_ACCEPT_TYPES,
                                             parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0)};
    if (!request.handle) RaiseWinHttpError(GetLastError());
    if (withDates) {
        const std::wstring headers = DateHeader(L"Expires", -1) + L"\r\n" + DateHeader(L"Last-Modified", 2);
        WinHttpAddRequestHeaders(request.handle, headers.c_str(), DWORD(headers.size()), WINHTTP_ADDREQ_FLAG_ADD);
    }

    DWORD status = 0;
    // A second round answers the server's challenge with the credentials.
    for (bool challenged = false;;) {
        if (!WinHttpSendRequest(request.handle, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0) ||
            !WinHttpReceiveResponse(request.handle, nullptr))
            RaiseWinHttpError(GetLastError());
        DWORD size = sizeof(status);
        if (!WinHttpQueryHeaders(request.handle, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                                 WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX))
            RaiseWinHttpError(GetLastError());
        // Leaves the loop when credentials cannot change the answer: the status is not 401, they
        // were already sent, or there is no user name. A 401 left standing is raised by the status
        // check below.
        if (status != HTTP_STATUS_DENIED || challenged || userName_.empty()) break;
        DWORD supported = 0, first = 0, target = 0;
        if (!WinHttpQueryAuthSchemes(request.handle, &supported, &first, &target)) break;
        const DWORD scheme = ChooseAuthScheme(supported);
        const std::wstring user = ToWide(userName_), password = ToWide(password_);
        if (!scheme || !WinHttpSetCredentials(request.handle, target, scheme, user.c_str(), password.c_str(), nullptr))
            break;
        challenged = true;
    }
    if (status < 200 || status >= 300) {
        throw Exception(FromWide(QueryHeader(request.handle, WINHTTP_QUERY_VERSION) + L" " + std::to_wstring(status) +
                                 L" " + QueryHeader(request.handle, WINHTTP_QUERY_STATUS_TEXT)));
    }

    // A body longer or shorter than its announced length is a broken transfer,
    // whatever the HTTP layer makes of it.
    std::int64_t announced = -1;
    const std::wstring length = QueryHeader(request.handle, WINHTTP_QUERY_CONTENT_LENGTH);
    // Without the header, as in a chunked transfer, announced stays -1 and both length checks are
    // off.
    if (!length.empty()) announced = std::wcstoll(length.c_str(), nullptr, 10);

    if (OnWorkBegin) OnWorkBegin();
    std::vector<char> buffer(64 * 1024);
    std::int64_t received = 0;
    for (;;) {
        DWORD read = 0;
        if (!WinHttpReadData(request.handle, buffer.data(), DWORD(buffer.size()), &read))
            RaiseWinHttpError(GetLastError());
        if (read == 0) break;
        // Tested before write, so a block that overruns the announced length does not reach the
        // target. With 100000 bytes announced, blocks of 65536 and 34464 pass, and one more byte
        // raises.
        if (announced >= 0 && received + read > announced) RaiseWinHttpError(ERROR_WINHTTP_INVALID_SERVER_RESPONSE);
        write(buffer.data(), read);
        received += read;
        if (OnWork) OnWork(received);
    }
    if (announced >= 0 && received != announced) RaiseWinHttpError(ERROR_WINHTTP_INVALID_SERVER_RESPONSE);
    return FromWide(QueryHeader(request.handle, WINHTTP_QUERY_CONTENT_TYPE));
}

TString THttpClient::GetText(const TString& url, const TString& userName, const TString& password) {
    std::string body;
    try {
        SetCredentials(userName, password);
        // The blocks are joined before decoding because one may end in the middle of a UTF-8
        // character.
        const TString contentType =
            Fetch(url, true, [&](const char* data, std::size_t count) { body.append(data, count); });
        return BodyText(body, contentType);
    } catch (const Exception& e) {
        ShowNotice(url + TEXT("\r") + e.Text());
    } catch (const std::exception& e) {
        ShowNotice(url + TEXT("\r") + WhatText(e));
    }
    return TString();
}

bool THttpClient::GetInto(HWND owner, const TString& url, const TString& userName, const TString& password,
                          const std::function<bool(const char*, std::size_t)>& write) {
    try {
        SetCredentials(userName, password);
        Fetch(url, false, [&](const char* data, std::size_t count) {
            // Fetch takes no result from its writer, so a failed write has to be raised to stop
            // the transfer; it is caught below and shown under the URL.
            if (!write(data, count)) throw Exception(TString(TEXT("Schreibfehler")));
        });
        return true;
    } catch (const Exception& e) {
        MsgInfo(TPlainText{url + TEXT("\r") + e.Text()}, owner);
    } catch (const std::exception& e) {
        MsgInfo(TPlainText{url + TEXT("\r") + WhatText(e)}, owner);
    }
    return false;
}

bool THttpClient::GetToFile(HWND owner, const TString& url, const TString& fileName, const TString& userName,
                            const TString& password) {
    // CREATE_ALWAYS empties an existing file before the request is sent, so the old content is
    // gone even when the GET then fails. Other programs may read the file during the download.
    const HANDLE file = CreateFile(fileName.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) throw Exception(TEXT("\"") + fileName + TEXT("\" kann nicht geschrieben werden"));
    const bool done = GetInto(owner, url, userName, password, [&](const char* data, std::size_t count) {
        DWORD written = 0;
        // A write that stores fewer bytes than asked counts as a failure too.
        return WriteFile(file, data, DWORD(count), &written, nullptr) && written == count;
    });
    CloseHandle(file);
    return done;
}
