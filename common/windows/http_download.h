#pragma once
// HTTP GET over WinHTTP for the installer's downloads: the proxy of the
// user's Internet settings, optional credentials, work events for progress,
// and every transfer failure shown as a message instead of raised.
#include "scoped_resources.h"
#include "tstring.h"

#include <cstdint>
#include <functional>
#include <ostream>

// Key whose "ProxyEnable" and "ProxyServer" values give the proxy.
inline const TCHAR kInternetSettingsKey[] = TEXT("U\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings");

struct TProxySetting {
    TString Server;  // empty: no proxy
    int Port = 0;    // 0: the default port
    TString Bypass;  // "ProxyOverride": the hosts reached without the proxy ("<local>", masks), ";" between them
};

// The proxy of a "ProxyServer" text: the "http=" entry of a per-protocol list,
// or the whole text as one host:port for all protocols; a leading "http://"
// before the host is not part of it.
TProxySetting ParseProxyServer(const TString& text);

// Time-outs of a transfer: a server silent this long fails it (and a
// connection not made in half of it); so does one whose bytes arrive, after
// twice that time, at less than kMinimumBytesPerSecond on average.
constexpr unsigned kSilenceTimeoutMs = 30000;
constexpr unsigned kMinimumBytesPerSecond = 1024;
// Only a shorter silence time-out is taken from this environment variable
// (milliseconds); the tests use it.
inline const TCHAR kSilenceTimeoutVariable[] = TEXT("KESTREL_HTTP_TIMEOUT_MS");
// A text (a list) longer than this is refused.
constexpr std::int64_t kMaxTextBytes = 32 << 20;
// Redirections followed for one request: same host only, never from https to http.
constexpr int kMaxRedirections = 5;

// Why a redirection is not followed (a text number of download_text_ids.h),
// 0 when it is: never from https to http, and never to a host other than the
// one the requested address names (so the script's address says where
// downloads may come from; a move to another host needs the new address in the script).
UINT RedirectionRefusal(const TString& requested, const TString& from, const TString& to);

class THttpClient {
public:
    // Takes the proxy from settingsKey (registry notation); a setting that
    // cannot be read gives the message "HTTP-init:\r..." and no proxy.
    explicit THttpClient(HWND owner, const TString& settingsKey = kInternetSettingsKey);
    ~THttpClient();
    THttpClient(const THttpClient&) = delete;
    THttpClient& operator=(const THttpClient&) = delete;

    // The body as text; empty (after the message URL + "\r" + failure) when
    // the GET fails. bytes, when given, receives the body as sent.
    TString GetText(const TString& url, const TString& userName, const TString& password,
                    std::string* bytes = nullptr);
    // Writes the body into target; false after MsgInfo (URL + "\r" + failure,
    // owned by owner) when the GET fails. Bytes already written stay.
    // expectedSize (when not negative): the body must be exactly that long; a
    // longer one fails as soon as a byte too many arrives.
    // Defined here, so that only a program that calls it links the C++
    // streams and their locales (some 350 KB); GetToFile writes without them.
    bool GetToStream(HWND owner, const TString& url, std::ostream& target, const TString& userName,
                     const TString& password, std::int64_t expectedSize = -1) {
        return GetInto(owner, url, userName, password, expectedSize, [&](const char* data, std::size_t count) {
            return bool(target.write(data, std::streamsize(count)));
        });
    }
    // Creates or replaces fileName and fetches into it as GetToStream does; a
    // file that cannot be created raises Exception. The file stays after a failure.
    bool GetToFile(HWND owner, const TString& url, const TString& fileName, const TString& userName,
                   const TString& password, std::int64_t expectedSize = -1);
    // The same into a file the caller opened for writing.
    bool GetToHandle(HWND owner, const TString& url, HANDLE file, const TString& userName, const TString& password,
                     std::int64_t expectedSize = -1);

    // A body begins; bytes of the body received so far (on the calling thread).
    // They fit TFileHandler::DownloadWorkBegin and DownloadWork.
    std::function<void()> OnWorkBegin;
    std::function<void(std::int64_t workCount)> OnWork;

    const TProxySetting& Proxy() const { return proxy_; }
    // Whether the last GET ended because UserStop was requested; it showed no message.
    bool Stopped() const { return stopped_; }
    unsigned SilenceTimeoutMs() const { return silenceMs_; }

private:
    // Performs the GET and hands each block of the body to write; raises on
    // failure. While it waits, window messages are let through and the stop
    // flag is looked at. Returns the body's Content-Type.
    TString Fetch(const TString& url, bool withDates, std::int64_t maxBytes, bool exact,
                  const std::function<void(const char*, std::size_t)>& write);
    void SetCredentials(const TString& userName, const TString& password);
    // The GET with write taking each block (false: a write error); false after
    // the message when it fails.
    bool GetInto(HWND owner, const TString& url, const TString& userName, const TString& password,
                 std::int64_t expectedSize, const std::function<bool(const char*, std::size_t)>& write);

    TInternetHandle session_;
    TProxySetting proxy_;
    TString userName_;
    TString password_;
    unsigned silenceMs_ = kSilenceTimeoutMs;
    bool stopped_ = false;
};
