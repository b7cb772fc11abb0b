#include "http_download.h"

#include <winhttp.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <deque>
#include <memory>
#include <vector>

#include "application.h"
#include "download_text_ids.h"
#include "exception.h"
#include "message_boxes.h"
#include "notice_box.h"
#include "registry_notation.h"
#include "scoped_resources.h"
#include "stop_token.h"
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

// A body in UTF-8 when the server says so or it begins with the UTF-8 byte
// order mark (which is no part of the text), otherwise code page 1252.
TString BodyText(std::string bytes, const TString& contentType) {
    const bool marked = bytes.rfind("\xEF\xBB\xBF", 0) == 0;
    if (marked) bytes.erase(0, 3);
    const UINT codePage = marked || PosText(TEXT("utf-8"), contentType) ? CP_UTF8 : 1252;
    std::wstring wide(bytes.size(), L'\0');
    wide.resize(MultiByteToWideChar(codePage, 0, bytes.data(), int(bytes.size()), wide.data(), int(wide.size())));
    return FromWide(wide);
}

TString Text(UINT id, const std::vector<TString>& values = {}) {
    return Application.LoadStr(id, values);
}

[[noreturn]] void RaiseWinHttpError(DWORD code, unsigned silenceMs) {
    switch (code) {
    case ERROR_WINHTTP_CANNOT_CONNECT: throw Exception(Text(IDS_HttpNoConnection));
    case ERROR_WINHTTP_CONNECTION_ERROR: throw Exception(Text(IDS_HttpConnectionLost));
    case ERROR_WINHTTP_TIMEOUT:
    case ERROR_TIMEOUT:
    case 10060:  // WSAETIMEDOUT: what Wine's WinHTTP gives for a silent server
        throw Exception(Text(IDS_HttpTimeout, {IntToStr((silenceMs + 999) / 1000)}));
    case ERROR_WINHTTP_NAME_NOT_RESOLVED: throw Exception(Text(IDS_HttpHostUnknown));
    case ERROR_WINHTTP_INVALID_URL:
    case ERROR_WINHTTP_UNRECOGNIZED_SCHEME: throw Exception(Text(IDS_HttpBadAddress));
    case ERROR_WINHTTP_INVALID_SERVER_RESPONSE:
    case ERROR_WINHTTP_INVALID_HEADER: throw Exception(Text(IDS_HttpBadResponse));
    case ERROR_WINHTTP_SECURE_FAILURE:
    case ERROR_WINHTTP_SECURE_INVALID_CA:
    case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
    case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
    case ERROR_WINHTTP_SECURE_INVALID_CERT:
    case ERROR_WINHTTP_SECURE_CERT_REVOKED: throw Exception(Text(IDS_HttpCertificate));
    case ERROR_WINHTTP_SECURE_CHANNEL_ERROR: throw Exception(Text(IDS_HttpSecureChannel));
    case ERROR_WINHTTP_REDIRECT_FAILED: throw Exception(Text(IDS_HttpTooManyRedirects));
    default: throw Exception(Text(IDS_HttpOtherError, {IntToStr(code)}));
    }
}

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
    for (DWORD scheme : {WINHTTP_AUTH_SCHEME_NEGOTIATE, WINHTTP_AUTH_SCHEME_NTLM, WINHTTP_AUTH_SCHEME_DIGEST,
                         WINHTTP_AUTH_SCHEME_BASIC})
        if (supported & scheme) return scheme;
    return 0;
}

// A library exception's text carries no code page; taken byte by byte.
TString WhatText(const std::exception& e) { return TString(e.what(), e.what() + std::strlen(e.what())); }

struct TAddress {
    INTERNET_SCHEME Scheme = INTERNET_SCHEME_HTTP;
    std::wstring Host;
    INTERNET_PORT Port = 0;
    std::wstring Path;  // with the query
};

TAddress CrackAddress(const std::wstring& url, unsigned silenceMs) {
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof(parts);
    parts.dwHostNameLength = DWORD(-1);
    parts.dwUrlPathLength = DWORD(-1);
    parts.dwExtraInfoLength = DWORD(-1);
    if (!WinHttpCrackUrl(url.c_str(), DWORD(url.size()), 0, &parts)) RaiseWinHttpError(GetLastError(), silenceMs);
    TAddress address;
    address.Scheme = parts.nScheme;
    address.Host.assign(parts.lpszHostName, parts.dwHostNameLength);
    address.Port = parts.nPort;
    address.Path = std::wstring(parts.lpszUrlPath, parts.dwUrlPathLength) +
                   std::wstring(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    if (address.Path.empty()) address.Path = L"/";
    return address;
}

std::wstring LowerWide(std::wstring text) {
    for (wchar_t& c : text)
        if (c >= L'A' && c <= L'Z') c = wchar_t(c + 32);
    return text;
}

// A Location header made absolute against the address it answered.
std::wstring ResolveLocation(const std::wstring& location, const TAddress& base) {
    const std::wstring lower = LowerWide(location.substr(0, 8));
    if (lower.rfind(L"http://", 0) == 0 || lower.rfind(L"https://", 0) == 0) return location;
    const std::wstring scheme = base.Scheme == INTERNET_SCHEME_HTTPS ? L"https:" : L"http:";
    if (location.rfind(L"//", 0) == 0) return scheme + location;
    const std::wstring origin = scheme + L"//" + base.Host + L":" + std::to_wstring(base.Port);
    if (!location.empty() && location[0] == L'/') return origin + location;
    std::wstring folder = base.Path.substr(0, base.Path.find(L'?'));
    folder.erase(folder.rfind(L'/') + 1);
    return origin + folder + location;
}

// One GET, done on a thread of its own so that the window thread can let
// messages through and give up at once when the user stops: the blocking
// WinHTTP calls cannot be interrupted. The window thread takes the body's
// blocks from here; a transfer it gave up ends at the next return of WinHTTP
// (at the latest after the silence time-out) and touches nothing else.
class TTransfer {
public:
    // In, set before the thread starts.
    HINTERNET Session = nullptr;
    std::wstring Url, UserName, Password;
    bool WithDates = false;
    unsigned SilenceMs = kSilenceTimeoutMs;

    TTransfer() {
        InitializeCriticalSection(&lock_);
        InitializeConditionVariable(&room_);
    }
    ~TTransfer() { DeleteCriticalSection(&lock_); }
    TTransfer(const TTransfer&) = delete;
    TTransfer& operator=(const TTransfer&) = delete;

    HANDLE Signal() const { return signal_.Get(); }

    // What the window thread takes at one look.
    struct TState {
        bool HeadersKnown = false;
        std::int64_t Announced = -1;
        std::wstring ContentType;
        std::deque<std::string> Blocks;
        bool Finished = false;
        TString Failure;
    };
    TState Take() {
        EnterCriticalSection(&lock_);
        TState taken = state_;
        state_.Blocks.clear();
        queued_ = 0;
        LeaveCriticalSection(&lock_);
        WakeAllConditionVariable(&room_);
        return taken;
    }
    void Abandon() {
        EnterCriticalSection(&lock_);
        abandoned_ = true;
        LeaveCriticalSection(&lock_);
        WakeAllConditionVariable(&room_);
    }

    static DWORD WINAPI ThreadMain(void* holder) {
        const std::shared_ptr<TTransfer> self = *static_cast<std::shared_ptr<TTransfer>*>(holder);
        delete static_cast<std::shared_ptr<TTransfer>*>(holder);
        try {
            self->Run();
        } catch (const Exception& e) {
            self->Fail(e.Text());
        } catch (const std::exception& e) {
            self->Fail(WhatText(e));
        }
        return 0;
    }

private:
    bool Abandoned() {
        EnterCriticalSection(&lock_);
        const bool abandoned = abandoned_;
        LeaveCriticalSection(&lock_);
        return abandoned;
    }
    void Fail(const TString& failure) {
        EnterCriticalSection(&lock_);
        state_.Failure = failure.empty() ? Text(IDS_HttpBadResponse) : failure;
        state_.Finished = true;
        LeaveCriticalSection(&lock_);
        SetEvent(signal_.Get());
    }
    // Hands a block on; waits while much is waiting to be taken.
    void Deliver(const char* data, std::size_t count) {
        EnterCriticalSection(&lock_);
        while (queued_ >= kMaxQueued && !abandoned_) SleepConditionVariableCS(&room_, &lock_, INFINITE);
        state_.Blocks.emplace_back(data, count);
        queued_ += count;
        LeaveCriticalSection(&lock_);
        SetEvent(signal_.Get());
    }
    [[noreturn]] void Raise(DWORD code) { RaiseWinHttpError(code, SilenceMs); }

    void Run();

    static constexpr std::size_t kMaxQueued = 1 << 20;
    CRITICAL_SECTION lock_;
    CONDITION_VARIABLE room_;
    const TKernelHandle signal_{CreateEventA(nullptr, FALSE, FALSE, nullptr)};
    TState state_;
    std::size_t queued_ = 0;
    bool abandoned_ = false;
};

void TTransfer::Run() {
    if (!Session) Raise(GetLastError());
    std::wstring url = Url;
    TAddress address = CrackAddress(url, SilenceMs);
    for (int redirections = 0;; ++redirections) {
        const TInternetHandle connection(WinHttpConnect(Session, address.Host.c_str(), address.Port, 0));
        if (!connection.Valid()) Raise(GetLastError());
        const TInternetHandle request(WinHttpOpenRequest(
            connection.Get(), L"GET", address.Path.c_str(), nullptr, WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
            address.Scheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0));
        if (!request.Valid()) Raise(GetLastError());
        const int silence = int(SilenceMs);
        WinHttpSetTimeouts(request.Get(), silence, silence / 2, silence, silence);
        // The wait for the answer's head has a time-out of its own.
        DWORD answer = SilenceMs;
        WinHttpSetOption(request.Get(), WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &answer, sizeof answer);
        // Redirections are followed here, where their target is checked.
        DWORD never = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
        WinHttpSetOption(request.Get(), WINHTTP_OPTION_REDIRECT_POLICY, &never, sizeof never);
        DWORD noRedirects = WINHTTP_DISABLE_REDIRECTS;
        WinHttpSetOption(request.Get(), WINHTTP_OPTION_DISABLE_FEATURE, &noRedirects, sizeof noRedirects);
        if (WithDates) {
            const std::wstring headers = DateHeader(L"Expires", -1) + L"\r\n" + DateHeader(L"Last-Modified", 2);
            WinHttpAddRequestHeaders(request.Get(), headers.c_str(), DWORD(headers.size()), WINHTTP_ADDREQ_FLAG_ADD);
        }

        DWORD status = 0;
        // A second round answers the server's challenge with the credentials,
        // which only ever go to the host the address names.
        for (bool challenged = false;;) {
            if (!WinHttpSendRequest(request.Get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0,
                                    0) ||
                !WinHttpReceiveResponse(request.Get(), nullptr))
                Raise(GetLastError());
            if (Abandoned()) return;
            DWORD size = sizeof(status);
            if (!WinHttpQueryHeaders(request.Get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                                     WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX))
                Raise(GetLastError());
            if (status != HTTP_STATUS_DENIED || challenged || UserName.empty()) break;
            DWORD supported = 0, firstScheme = 0, target = 0;
            if (!WinHttpQueryAuthSchemes(request.Get(), &supported, &firstScheme, &target)) break;
            const DWORD scheme = ChooseAuthScheme(supported);
            if (!scheme ||
                !WinHttpSetCredentials(request.Get(), target, scheme, UserName.c_str(), Password.c_str(), nullptr))
                break;
            challenged = true;
        }
        if (status == 301 || status == 302 || status == 303 || status == 307 || status == 308) {
            const std::wstring location = QueryHeader(request.Get(), WINHTTP_QUERY_LOCATION);
            if (location.empty()) throw Exception(Text(IDS_HttpBadResponse));
            if (redirections >= kMaxRedirections) throw Exception(Text(IDS_HttpTooManyRedirects));
            const std::wstring next = ResolveLocation(location, address);
            if (const UINT refusal = RedirectionRefusal(FromWide(Url), FromWide(url), FromWide(next)))
                throw Exception(Text(refusal, {FromWide(next)}));
            url = next;
            address = CrackAddress(next, SilenceMs);
            continue;
        }
        // Only a whole answer is a file: 206 and the other 2xx are not.
        if (status != HTTP_STATUS_OK) {
            const std::wstring reason = QueryHeader(request.Get(), WINHTTP_QUERY_STATUS_TEXT);
            throw Exception(Text(IDS_HttpStatus, {IntToStr(status) + (reason.empty() ? TString() : TEXT(" ") + FromWide(reason))}));
        }

        EnterCriticalSection(&lock_);
        const std::wstring length = QueryHeader(request.Get(), WINHTTP_QUERY_CONTENT_LENGTH);
        if (!length.empty()) state_.Announced = std::wcstoll(length.c_str(), nullptr, 10);
        state_.ContentType = QueryHeader(request.Get(), WINHTTP_QUERY_CONTENT_TYPE);
        state_.HeadersKnown = true;
        LeaveCriticalSection(&lock_);
        SetEvent(signal_.Get());

        std::vector<char> buffer(64 * 1024);
        for (;;) {
            // Only what has arrived is read, so that every byte is handed on (and counted) at once.
            DWORD available = 0, read = 0;
            if (Abandoned()) return;
            if (!WinHttpQueryDataAvailable(request.Get(), &available)) Raise(GetLastError());
            if (Abandoned()) return;
            const DWORD wanted = std::min<DWORD>(std::max<DWORD>(available, 1), DWORD(buffer.size()));
            if (!WinHttpReadData(request.Get(), buffer.data(), wanted, &read)) Raise(GetLastError());
            if (Abandoned()) return;
            if (read == 0) break;
            Deliver(buffer.data(), read);
        }
        EnterCriticalSection(&lock_);
        state_.Finished = true;
        LeaveCriticalSection(&lock_);
        SetEvent(signal_.Get());
        return;
    }
}

// Thrown when the stop flag ends a transfer: no message.
class TStoppedTransfer : public EAbort {};

}  // namespace

void TInternetHandleKind::Close(void* handle) { WinHttpCloseHandle(handle); }

UINT RedirectionRefusal(const TString& requested, const TString& from, const TString& to) {
    try {
        const TAddress first = CrackAddress(ToWide(requested), 0), current = CrackAddress(ToWide(from), 0),
                       next = CrackAddress(ToWide(to), 0);
        if (current.Scheme == INTERNET_SCHEME_HTTPS && next.Scheme != INTERNET_SCHEME_HTTPS)
            return IDS_HttpRedirectToHttp;
        if (LowerWide(next.Host) != LowerWide(first.Host)) return IDS_HttpRedirectToHost;
        return 0;
    } catch (const Exception&) {
        return IDS_HttpBadAddress;
    }
}

TProxySetting ParseProxyServer(const TString& text) {
    TString entry = text;
    const TString marker = TEXT("HTTP=");
    if (const int at = PosText(marker, entry)) {
        entry.erase(0, at - 1 + marker.size());
        entry = entry.substr(0, entry.find(TEXT(';')));
    }
    TrimLeftBlanks(entry);
    for (const TString& scheme : {TString(TEXT("http://")), TString(TEXT("https://"))})
        if (PosText(scheme, entry) == 1) entry.erase(0, scheme.size());
    TProxySetting proxy;
    const size_t colon = entry.find(TEXT(':'));
    proxy.Server = entry.substr(0, colon);
    if (colon != TString::npos) {
        int position = int(colon) + 2;
        proxy.Port = ParseIntAt(entry, position);
    }
    // "host:port/" names the same proxy.
    if (const size_t slash = proxy.Server.find(TEXT('/')); slash != TString::npos) proxy.Server.erase(slash);
    return proxy;
}

THttpClient::THttpClient(HWND /*owner: messages of the client have none*/, const TString& settingsKey) {
    try {
        // A wrong-typed ProxyEnable raises as well; it must not stop the client either.
        if (ReadRegInteger(settingsKey, TEXT("ProxyEnable"), 0) != 0) {
            const TString server = ReadRegString(settingsKey, TEXT("ProxyServer"), TString());
            if (!server.empty()) {
                proxy_ = ParseProxyServer(server);
                proxy_.Bypass = ReadRegString(settingsKey, TEXT("ProxyOverride"), TString());
            }
        }
    } catch (const Exception& e) {
        proxy_ = TProxySetting();
        ShowNotice(TEXT("HTTP-init:\r") + e.Text());
    }
    TCHAR shorter[16] = {};
    const DWORD length = GetEnvironmentVariable(kSilenceTimeoutVariable, shorter, 16);
    if (length > 0 && length < 16) {
        int position = 1;
        const int value = ParseIntAt(shorter, position);
        if (value >= 100 && unsigned(value) < silenceMs_) silenceMs_ = unsigned(value);
    }
    if (proxy_.Server.empty()) {
        session_.Reset(
            WinHttpOpen(L"Kestrel", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
    } else {
        std::wstring name = ToWide(proxy_.Server);
        if (proxy_.Port > 0) name += L":" + std::to_wstring(proxy_.Port);
        const std::wstring bypass = ToWide(proxy_.Bypass);
        session_.Reset(WinHttpOpen(L"Kestrel", WINHTTP_ACCESS_TYPE_NAMED_PROXY, name.c_str(),
                                   bypass.empty() ? WINHTTP_NO_PROXY_BYPASS : bypass.c_str(), 0));
    }
}

THttpClient::~THttpClient() = default;

void THttpClient::SetCredentials(const TString& userName, const TString& password) {
    if (userName.empty()) return;
    userName_ = userName;
    password_ = password;
}

TString THttpClient::Fetch(const TString& url, bool withDates, std::int64_t maxBytes, bool exact,
                           const std::function<void(const char*, std::size_t)>& write) {
    auto transfer = std::make_shared<TTransfer>();
    transfer->Session = session_.Get();
    transfer->Url = ToWide(url);
    transfer->UserName = ToWide(userName_);
    transfer->Password = ToWide(password_);
    transfer->WithDates = withDates;
    transfer->SilenceMs = silenceMs_;
    if (!transfer->Signal()) RaiseWinHttpError(GetLastError(), silenceMs_);
    auto* holder = new std::shared_ptr<TTransfer>(transfer);
    const HANDLE thread = CreateThread(nullptr, 256 * 1024, TTransfer::ThreadMain, holder,
                                       STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (!thread) {
        delete holder;
        RaiseWinHttpError(GetLastError(), silenceMs_);
    }
    CloseHandle(thread);
    // Ends the thread's part in the GET whatever way this thread leaves.
    const TScopeExit abandon{[&transfer] { transfer->Abandon(); }};

    const DWORD started = GetTickCount();
    std::int64_t received = 0;
    bool begun = false;
    for (;;) {
        TTransfer::TState state = transfer->Take();
        if (state.HeadersKnown && !begun) {
            begun = true;
            if (state.Announced > maxBytes && maxBytes >= 0)
                throw Exception(Text(IDS_HttpTooLong, {IntToStr(maxBytes)}));
            if (OnWorkBegin) OnWorkBegin();
        }
        for (const std::string& block : state.Blocks) {
            // A body longer than its announced length is a broken transfer,
            // whatever the HTTP layer makes of it.
            const std::int64_t limit = state.Announced >= 0 && (maxBytes < 0 || state.Announced < maxBytes)
                                           ? state.Announced
                                           : maxBytes;
            if (limit >= 0 && received + std::int64_t(block.size()) > limit)
                throw Exception(Text(IDS_HttpTooLong, {IntToStr(limit)}));
            write(block.data(), block.size());
            received += std::int64_t(block.size());
            if (OnWork) OnWork(received);
        }
        if (!state.Failure.empty()) throw Exception(state.Failure);
        if (state.Finished) {
            if (state.Announced >= 0 && received != state.Announced)
                throw Exception(Text(IDS_HttpTooShort, {IntToStr(received), IntToStr(state.Announced)}));
            if (exact && received != maxBytes)
                throw Exception(Text(IDS_HttpTooShort, {IntToStr(received), IntToStr(maxBytes)}));
            return FromWide(state.ContentType);
        }
        // A server that trickles is given twice the silence time-out (silence
        // itself is WinHTTP's to find) and one second for every
        // kMinimumBytesPerSecond bytes it has sent.
        const std::int64_t elapsed = std::int64_t(GetTickCount() - started);
        if (elapsed > 2 * std::int64_t(silenceMs_) + received * 1000 / kMinimumBytesPerSecond)
            throw Exception(Text(IDS_HttpTooSlow, {IntToStr((elapsed + 999) / 1000)}));
        const HANDLE signal = transfer->Signal();
        MsgWaitForMultipleObjects(1, &signal, FALSE, 50, QS_ALLINPUT);
        if (UserStop.Poll()) throw TStoppedTransfer{};
    }
}

TString THttpClient::GetText(const TString& url, const TString& userName, const TString& password,
                             std::string* bytes) {
    std::string body;
    stopped_ = false;
    try {
        SetCredentials(userName, password);
        const TString contentType =
            Fetch(url, true, kMaxTextBytes, false, [&](const char* data, std::size_t count) { body.append(data, count); });
        if (bytes) *bytes = body;
        return BodyText(body, contentType);
    } catch (const TStoppedTransfer&) {
        stopped_ = true;
    } catch (const Exception& e) {
        ShowNotice(url + TEXT("\r") + e.Text());
    } catch (const std::exception& e) {
        ShowNotice(url + TEXT("\r") + WhatText(e));
    }
    if (bytes) bytes->clear();
    return TString();
}

bool THttpClient::GetInto(HWND owner, const TString& url, const TString& userName, const TString& password,
                          std::int64_t expectedSize, const std::function<bool(const char*, std::size_t)>& write) {
    stopped_ = false;
    try {
        SetCredentials(userName, password);
        Fetch(url, false, expectedSize, expectedSize >= 0, [&](const char* data, std::size_t count) {
            if (!write(data, count)) throw Exception(Text(IDS_HttpWriteError));
        });
        return true;
    } catch (const TStoppedTransfer&) {
        stopped_ = true;
    } catch (const Exception& e) {
        MsgInfo(TPlainText{url + TEXT("\r") + e.Text()}, owner);
    } catch (const std::exception& e) {
        MsgInfo(TPlainText{url + TEXT("\r") + WhatText(e)}, owner);
    }
    return false;
}

bool THttpClient::GetToFile(HWND owner, const TString& url, const TString& fileName, const TString& userName,
                            const TString& password, std::int64_t expectedSize) {
    const TFileHandle file(CreateFile(fileName.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.Valid()) throw Exception(TEXT("\"") + fileName + TEXT("\" kann nicht geschrieben werden"));
    return GetToHandle(owner, url, file.Get(), userName, password, expectedSize);
}

bool THttpClient::GetToHandle(HWND owner, const TString& url, HANDLE file, const TString& userName,
                              const TString& password, std::int64_t expectedSize) {
    return GetInto(owner, url, userName, password, expectedSize, [&](const char* data, std::size_t count) {
        DWORD written = 0;
        return WriteFile(file, data, DWORD(count), &written, nullptr) && written == count;
    });
}
