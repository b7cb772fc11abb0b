#pragma once
// HTTP GET over WinHTTP for the installer's downloads: the proxy of the
// user's Internet settings, optional credentials, work events for progress,
// and every transfer failure shown as a message instead of raised.
#include "tstring.h"

#include <cstdint>
#include <functional>
#include <ostream>

// Key whose "ProxyEnable" and "ProxyServer" values give the proxy.
inline const TCHAR kInternetSettingsKey[] = TEXT("U\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings");

struct TProxySetting {
    TString Server;  // empty: no proxy
    int Port = 0;    // 0: the default port
};

// The proxy of a "ProxyServer" text: the "http=" entry of a per-protocol list,
// or the whole text as one host:port for all protocols.
TProxySetting ParseProxyServer(const TString& text);

class THttpClient {
public:
    // Takes the proxy from settingsKey (registry notation); a setting that
    // cannot be read gives the message "HTTP-init:\r..." and no proxy.
    explicit THttpClient(HWND owner, const TString& settingsKey = kInternetSettingsKey);
    ~THttpClient();
    THttpClient(const THttpClient&) = delete;
    THttpClient& operator=(const THttpClient&) = delete;

    // The body as text; empty (after the message URL + "\r" + failure) when the GET fails.
    TString GetText(const TString& url, const TString& userName, const TString& password);
    // Writes the body into target; false after MsgInfo (URL + "\r" + failure,
    // owned by owner) when the GET fails. Bytes already written stay.
    // Defined here, so that only a program that calls it links the C++
    // streams and their locales (some 350 KB); GetToFile writes without them.
    bool GetToStream(HWND owner, const TString& url, std::ostream& target, const TString& userName,
                     const TString& password) {
        return GetInto(owner, url, userName, password, [&](const char* data, std::size_t count) {
            return bool(target.write(data, std::streamsize(count)));
        });
    }
    // Creates or replaces fileName and fetches into it as GetToStream does; a
    // file that cannot be created raises Exception. The file stays after a failure.
    bool GetToFile(HWND owner, const TString& url, const TString& fileName, const TString& userName,
                   const TString& password);

    // A body begins; bytes of the body received so far (on the calling thread).
    // They fit TFileHandler::DownloadWorkBegin and DownloadWork.
    std::function<void()> OnWorkBegin;
    std::function<void(std::int64_t workCount)> OnWork;

    const TProxySetting& Proxy() const { return proxy_; }

private:
    // Performs the GET and hands each block of the body to write; raises on failure.
    // Returns the body's Content-Type.
    TString Fetch(const TString& url, bool withDates, const std::function<void(const char*, std::size_t)>& write);
    void SetCredentials(const TString& userName, const TString& password);
    // The GET with write taking each block (false: a write error); false after
    // the message when it fails.
    bool GetInto(HWND owner, const TString& url, const TString& userName, const TString& password,
                 const std::function<bool(const char*, std::size_t)>& write);

    void* session_ = nullptr;
    TProxySetting proxy_;
    TString userName_;
    TString password_;
};
