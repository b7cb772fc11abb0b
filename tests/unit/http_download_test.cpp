// The HTTP client against a real HTTP/1.1 server on 127.0.0.1 that runs in a
// thread of the test program: bodies, the date fields, progress events,
// credentials, failures as messages, and the proxy of the Internet settings.
// Winsock 2 must come before windows.h, which the unit's header brings.
#include <winsock2.h>
#include <ws2tcpip.h>

#include "http_download.h"

#include <winhttp.h>

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "download_text_ids.h"
#include "exception.h"
#include "file_handler.h"
#include "loopback_http_server.h"
#include "message_boxes.h"
#include "recorded_boxes.h"
#include "registry_notation.h"
#include "stop_token.h"
#include "temp_folder.h"

namespace {

// Everything these tests write lies below HKCU\Software\KestrelTest\Http.
const char kTestKey[] = "Software\\KestrelTest\\Http";
// The same key in the notation of the registry helpers, with the root as a leading letter. SetUp
// and TearDown reach it through HKEY_CURRENT_USER and kTestKey, so both spellings must keep naming
// one key.
const std::string kSettings = std::string("U\\") + kTestKey;

// The bytes run through the whole range, zero and line ends included, so a text-mode step or a
// stop at a zero byte would show. The term i / 251 breaks the 256-byte period: index 0 gives 0 but
// index 256 gives 1792 + 1, which is 1 as a byte. A block moved by 4096 bytes therefore differs
// too.
std::string BigBody() {
    std::string body(300000, '\0');
    for (size_t i = 0; i < body.size(); ++i) body[i] = char(i * 7 + i / 251);
    return body;
}

// The responses the tests ask for.
std::string Respond(const std::string& request) {
    using Server = TLoopbackServer;
    const std::string target = Server::TargetOf(request);
    if (target.rfind("http://", 0) == 0) return Server::Response("200 OK", "via proxy");
    if (target == "/text")
        return Server::Response("200 OK", "Zeile 1\r\nZeile 2\r\n",
                                "Content-Type: text/plain\r\nExpires: Thu, 01 Jan 1970 00:00:00 GMT\r\n"
                                "Last-Modified: Fri, 05 Mar 2021 10:00:00 GMT\r\n");
    if (target == "/utf8")
        return Server::Response("200 OK", "M\xC3\xBCller", "Content-Type: text/plain; charset=utf-8\r\n");
    // No length: the body ends when the server closes. Small enough for the
    // socket's buffers, so that the one-thread server never waits for a
    // client that gave up.
    if (target == "/endless") return "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + std::string(100000, 'x');
    if (target == "/silent") return TLoopbackServer::Stall;
    if (target == "/partial")
        return Server::Response("206 Partial Content", "0123456789abcdef", "Content-Range: bytes 0-15/64\r\n");
    if (target == "/moved") return Server::Response("302 Found", "", "Location: /text\r\n");
    if (target == "/elsewhere")
        return Server::Response("302 Found", "", "Location: http://localhost:" + Server::HeaderOf(request, "Host").substr(10) + "/text\r\n");
    if (target == "/loop") return Server::Response("302 Found", "", "Location: /loop\r\n");
    if (target == "/big") return Server::Response("200 OK", BigBody(), "Content-Type: application/octet-stream\r\n");
    if (target == "/secret") {
        if (Server::HeaderOf(request, "Authorization") == "Basic dXNlcjpwYXNz")  // user:pass
            return Server::Response("200 OK", "geheim");
        return Server::Response("401 Unauthorized", "", "WWW-Authenticate: Basic realm=\"kestrel\"\r\n");
    }
    return Server::Response("404 Not Found", "fehlt");
}

std::string HeaderOf(const std::string& request, const std::string& name) {
    return TLoopbackServer::HeaderOf(request, name);
}

// Seconds between an HTTP date and now plus the given days.
double SecondsOff(const std::string& httpDate, int days) {
    // Widening byte by byte is enough because an HTTP date is plain ASCII.
    const std::wstring wide(httpDate.begin(), httpDate.end());
    SYSTEMTIME system{};
    // A missing header arrives as empty text and fails to parse. The huge result then exceeds the
    // 120 second limit of the callers, so no separate check is needed there.
    if (!WinHttpTimeToSystemTime(wide.c_str(), &system)) return 1e9;
    FILETIME file, now;
    SystemTimeToFileTime(&system, &file);
    GetSystemTimeAsFileTime(&now);
    // A FILETIME counts steps of 100 ns, hence the division by 1e7 for seconds. The high half is
    // widened before the shift, which would otherwise lose it.
    auto ticks = [](FILETIME t) { return double((ULONGLONG(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e7; };
    return ticks(file) - (ticks(now) + days * 86400.0);
}

class HttpDownload : public ::testing::Test, protected RecordedBoxes {
protected:
    HttpDownload() : RecordedBoxes(Always(IDOK)) {}
    void SetUp() override { RegDeleteTreeA(HKEY_CURRENT_USER, kTestKey); }
    void TearDown() override {
        RegDeleteTreeA(HKEY_CURRENT_USER, kTestKey);
        RegDeleteKeyA(HKEY_CURRENT_USER, kTestKey);
    }

    TLoopbackServer server{Respond};
};

TEST(HttpProxy, TakesTheHttpEntryOrTheWholeText) {
    struct Case {
        const char* text;
        const char* server;
        int port;
    } cases[] = {
        {"http=proxy.lan:3128;https=proxy.lan:3129", "proxy.lan", 3128},
        {"https=secure.lan:3129;HTTP= plain.lan:8080;ftp=f:21", "plain.lan", 8080},
        {"proxy.lan:8080", "proxy.lan", 8080},
        {"  proxy.lan:$1F90", "proxy.lan", 8080},
        {"proxy.lan:81x", "proxy.lan", 81},
        {"proxy.lan", "proxy.lan", 0},
        {"http://proxy.lan:3128", "proxy.lan", 3128},
        {"http=HTTP://proxy.lan:3128/;https=x:1", "proxy.lan", 3128},
        {"", "", 0},
    };
    for (const Case& c : cases) {
        const TProxySetting proxy = ParseProxyServer(c.text);
        EXPECT_EQ(proxy.Server, c.server) << c.text;
        EXPECT_EQ(proxy.Port, c.port) << c.text;
    }
}

TEST_F(HttpDownload, ProxyComesFromTheSettingsKey) {
    struct Case {
        int enable;
        const char* server;  // nullptr: no value
        const char* expectedServer;
        int expectedPort;
    } cases[] = {
        {1, "http=proxy.lan:3128;https=proxy.lan:3129", "proxy.lan", 3128},
        {1, "proxy.lan:8080", "proxy.lan", 8080},
        {0, "proxy.lan:8080", "", 0},
        {1, nullptr, "", 0},
    };
    for (const Case& c : cases) {
        RegDeleteTreeA(HKEY_CURRENT_USER, kTestKey);
        WriteRegInteger(kSettings, "ProxyEnable", c.enable);
        if (c.server) WriteRegString(kSettings, "ProxyServer", c.server);
        THttpClient client(nullptr, kSettings);
        EXPECT_EQ(client.Proxy().Server, c.expectedServer) << c.enable << " " << (c.server ? c.server : "-");
        EXPECT_EQ(client.Proxy().Port, c.expectedPort);
    }
    EXPECT_TRUE(asked.empty());
}

TEST_F(HttpDownload, UnreadableProxySettingIsReportedAndLeavesNoProxy) {
    WriteRegInteger(kSettings, "ProxyEnable", 1);
    WriteRegInteger(kSettings, "ProxyServer", 3128);  // a number where text belongs
    THttpClient client(nullptr, kSettings);
    EXPECT_TRUE(client.Proxy().Server.empty());
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].Text.rfind("HTTP-init:\r", 0), 0u) << asked[0].Text;
    EXPECT_GT(asked[0].Text.size(), std::string("HTTP-init:\r").size());
    EXPECT_EQ(asked[0].Buttons, std::vector<int>{IDOK});
    // Still usable, and direct.
    EXPECT_EQ(client.GetText(server.Url("/text"), "", ""), "Zeile 1\r\nZeile 2\r\n");
    EXPECT_EQ(server.Requests().back().rfind("GET /text ", 0), 0u);
}

TEST_F(HttpDownload, RequestsGoThroughTheConfiguredProxy) {
    WriteRegInteger(kSettings, "ProxyEnable", 1);
    WriteRegString(kSettings, "ProxyServer",
                   "ftp=127.0.0.1:1;http=127.0.0.1:" + std::to_string(server.Port()) + ";https=127.0.0.1:1");
    THttpClient client(nullptr, kSettings);
    EXPECT_EQ(client.GetText("http://download.example/tocopy.txt", "", ""), "via proxy");
    ASSERT_EQ(server.Requests().size(), 1u);
    // The proxy gets the whole address (the client may add the default port).
    const std::string request = server.Requests()[0];
    EXPECT_EQ(request.rfind("GET http://download.example", 0), 0u) << request;
    EXPECT_NE(request.find("/tocopy.txt HTTP/1.1\r\n"), std::string::npos) << request;
    EXPECT_EQ(HeaderOf(request, "Host"), "download.example");
    EXPECT_TRUE(asked.empty());
}

TEST_F(HttpDownload, GetTextGivesTheBodyAndSendsTheDateFields) {
    THttpClient client(nullptr, kSettings);
    EXPECT_EQ(client.GetText(server.Url("/text"), "", ""), "Zeile 1\r\nZeile 2\r\n");
    EXPECT_EQ(client.GetText(server.Url("/utf8"), "", ""), "Müller");  // code page 1252 here
    EXPECT_TRUE(asked.empty());

    const std::string request = server.Requests().at(0);
    EXPECT_LT(std::abs(SecondsOff(HeaderOf(request, "Expires"), -1)), 120) << request;
    EXPECT_LT(std::abs(SecondsOff(HeaderOf(request, "Last-Modified"), 2)), 120) << request;
    EXPECT_EQ(HeaderOf(request, "Authorization"), "");
}

TEST_F(HttpDownload, FailuresBecomeOneMessageNamingTheUrl) {
    const std::string refused = "http://127.0.0.1:" + std::to_string(TLoopbackServer::ClosedPort()) + "/tocopy.txt";
    struct Case {
        std::string url;
        const char* failure;
    } cases[] = {
        {server.Url("/missing"), "404 Not Found"},
        {server.Url("/secret"), "401 Unauthorized"},
        {refused, "Keine Verbindung zum Server"},
        {"nix://127.0.0.1/a", "Adresse"},
    };
    THttpClient client(nullptr, kSettings);
    int begins = 0;
    client.OnWorkBegin = [&] { ++begins; };
    for (const Case& c : cases) {
        asked.clear();
        EXPECT_EQ(client.GetText(c.url, "", ""), "") << c.url;
        ASSERT_EQ(asked.size(), 1u) << c.url;
        EXPECT_EQ(asked[0].Kind, TMessageKind::Notice);
        EXPECT_EQ(asked[0].Text.rfind(c.url + "\r", 0), 0u) << asked[0].Text;
        EXPECT_NE(asked[0].Text.find(c.failure), std::string::npos) << asked[0].Text;

        asked.clear();
        std::ostringstream target;
        EXPECT_FALSE(client.GetToStream(kNoOwner, c.url, target, "", "")) << c.url;
        EXPECT_EQ(target.str(), "");
        ASSERT_EQ(asked.size(), 1u) << c.url;
        EXPECT_EQ(asked[0].Kind, TMessageKind::MessageBox);
        EXPECT_EQ(asked[0].Style, UINT(MB_OK | MB_ICONINFORMATION));
        EXPECT_EQ(asked[0].Text.rfind(c.url + "\r", 0), 0u) << asked[0].Text;
        EXPECT_NE(asked[0].Text.find(c.failure), std::string::npos) << asked[0].Text;
    }
    EXPECT_EQ(begins, 0);
}

TEST_F(HttpDownload, WorkEventsDriveTheFileHandlersDownloadCount) {
    THttpClient client(nullptr, kSettings);
    TFileHandler handler;
    std::vector<std::int64_t> counts;
    client.OnWorkBegin = [&] { handler.DownloadWorkBegin(); };
    client.OnWork = [&](std::int64_t count) {
        if (!counts.empty()) {
            EXPECT_GT(count, counts.back());
        }
        counts.push_back(count);
        handler.DownloadWork(count);
    };
    const std::string body = BigBody();
    for (int round = 1; round <= 2; ++round) {
        counts.clear();
        std::ostringstream target;
        ASSERT_TRUE(client.GetToStream(kNoOwner, server.Url("/big"), target, "", ""));
        EXPECT_TRUE(target.str() == body) << "body differs, size " << target.str().size();
        ASSERT_FALSE(counts.empty());
        EXPECT_EQ(counts.back(), std::int64_t(body.size()));
        EXPECT_EQ(handler.DownloadedBytes, std::int64_t(body.size()) * round);
    }
    EXPECT_TRUE(asked.empty());
}

TEST_F(HttpDownload, CredentialsAreUsedOnlyOnceAUserNameIsGiven) {
    THttpClient client(nullptr, kSettings);
    const std::string url = server.Url("/secret");
    EXPECT_EQ(client.GetText(url, "", "pass"), "");
    EXPECT_EQ(client.GetText(url, "user", "pass"), "geheim");
    // An empty user name keeps the credentials of the call before.
    EXPECT_EQ(client.GetText(url, "", ""), "geheim");
    std::ostringstream target;
    EXPECT_TRUE(client.GetToStream(kNoOwner, url, target, "", ""));
    EXPECT_EQ(target.str(), "geheim");
    EXPECT_EQ(client.GetText(url, "user", "falsch"), "");
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_NE(asked[1].Text.find("401"), std::string::npos) << asked[1].Text;

    // The password alone never reaches the server.
    const std::string first = server.Requests().at(0);
    EXPECT_EQ(HeaderOf(first, "Authorization"), "") << first;
}

TEST_F(HttpDownload, GetToFileReplacesTheFileAndKeepsItAfterAFailure) {
    TempFolder folder;
    THttpClient client(nullptr, kSettings);
    const std::string file = folder / "data.bin";
    folder.WriteFile("data.bin", "alter Inhalt");
    EXPECT_TRUE(client.GetToFile(kNoOwner, server.Url("/big"), file, "", ""));
    EXPECT_TRUE(folder.ReadFile("data.bin") == BigBody());

    const std::string refused = "http://127.0.0.1:" + std::to_string(TLoopbackServer::ClosedPort()) + "/data.bin";
    EXPECT_FALSE(client.GetToFile(kNoOwner, refused, file, "", ""));
    EXPECT_TRUE(folder.Exists("data.bin"));
    EXPECT_EQ(folder.ReadFile("data.bin"), "");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].Text.rfind(refused + "\r", 0), 0u);

    EXPECT_THROW(client.GetToFile(kNoOwner, server.Url("/big"), folder / "fehlt\\data.bin", "", ""), Exception);
    EXPECT_EQ(asked.size(), 1u);
}

// A transfer is bounded: never more bytes than expected (the file holds
// none of the excess), no partial answer taken for the file, a silent server
// given up after the time-out, redirections only on the same host; each
// failure named in words.
TEST_F(HttpDownload, TransfersAreBoundedAndFailuresSayWhy) {
    SetEnvironmentVariableA("KESTREL_HTTP_TIMEOUT_MS", "1500");
    TempFolder folder;
    THttpClient client(nullptr, kSettings);
    SetEnvironmentVariableA("KESTREL_HTTP_TIMEOUT_MS", nullptr);
    EXPECT_EQ(client.SilenceTimeoutMs(), 1500u);
    const struct {
        const char* path;
        std::int64_t expected;
        const char* failure;
    } cases[] = {
        {"/endless", 16, "Der Server sendete mehr als die erwarteten 16 Bytes"},
        {"/big", 1000, "Der Server sendete mehr als die erwarteten 1000 Bytes"},  // announced too long: nothing read
        {"/text", 100, "Die Übertragung endete nach 18 von 100 Bytes"},
        {"/partial", 16, "Der Server antwortete mit 206 Partial Content"},
        {"/silent", 16, "Zeitüberschreitung: der Server hat 2 s lang nichts gesendet"},
        {"/elsewhere", 18, "Umleitung auf einen anderen Server abgelehnt: http://localhost:"},
        {"/loop", 18, "Zu viele Umleitungen"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        asked.clear();
        folder.WriteFile("data.bin", "");
        EXPECT_FALSE(client.GetToFile(kNoOwner, server.Url(c.path), folder / "data.bin", "", "", c.expected));
        EXPECT_LE(std::int64_t(folder.ReadFile("data.bin").size()), c.expected);
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_NE(asked[0].Text.find(std::string("\r") + c.failure), std::string::npos) << asked[0].Text;
        EXPECT_FALSE(client.Stopped());
    }
    asked.clear();
    EXPECT_TRUE(client.GetToFile(kNoOwner, server.Url("/moved"), folder / "data.bin", "", "", 18));
    EXPECT_EQ(folder.ReadFile("data.bin"), "Zeile 1\r\nZeile 2\r\n") << "a redirection on the same host is followed";
    EXPECT_TRUE(asked.empty());
    // The server's thread sees the client's close a moment after the client gave up.
    for (int wait = 0; wait < 100 && server.StallsEndedByClient() < 1; ++wait) Sleep(50);
    EXPECT_EQ(server.StallsEndedByClient(), 1);
}

TEST(HttpRedirection, NeverToHttpNorToAnotherHost) {
    const struct {
        const char* from;
        const char* to;
        UINT refusal;
    } cases[] = {
        {"https://dl.example/a", "http://dl.example/a", IDS_HttpRedirectToHttp},
        {"https://dl.example/a", "HTTP://dl.example:443/a", IDS_HttpRedirectToHttp},
        {"http://dl.example/a", "https://dl.example/b", 0},
        {"http://dl.example/a", "http://DL.example:8080/b", 0},
        {"http://dl.example/a", "http://mirror.example/a", IDS_HttpRedirectToHost},
        {"https://dl.example/a", "https://dl.example.evil/a", IDS_HttpRedirectToHost},
        {"http://dl.example/a", "file:///c:/windows/x", IDS_HttpBadAddress},
    };
    for (const auto& c : cases) EXPECT_EQ(RedirectionRefusal(c.from, c.from, c.to), c.refusal) << c.from << " -> " << c.to;
    // The host is the one first asked, however many steps lie between.
    EXPECT_EQ(RedirectionRefusal("http://dl.example/a", "https://dl.example/b", "http://dl.example/c"),
              UINT(IDS_HttpRedirectToHttp));
}

bool timerRan = false;
VOID CALLBACK StopFromTimer(HWND, UINT, UINT_PTR, DWORD) {
    timerRan = true;
    UserStop.Request();
}

// The stop flag ends a transfer that waits for the server at once, without a
// message, and the window's messages are handled meanwhile.
TEST_F(HttpDownload, StopFlagEndsAWaitingTransferAtOnce) {
    TempFolder folder;
    SetEnvironmentVariableA("KESTREL_HTTP_TIMEOUT_MS", "6000");
    THttpClient client(nullptr, kSettings);
    SetEnvironmentVariableA("KESTREL_HTTP_TIMEOUT_MS", nullptr);
    UserStop.Reset();
    timerRan = false;
    const UINT_PTR timer = SetTimer(nullptr, 0, 300, StopFromTimer);
    const DWORD started = GetTickCount();
    EXPECT_FALSE(client.GetToFile(kNoOwner, server.Url("/silent"), folder / "data.bin", "", "", 16));
    const DWORD took = GetTickCount() - started;
    KillTimer(nullptr, timer);
    UserStop.Reset();
    EXPECT_TRUE(timerRan) << "messages were let through";
    EXPECT_TRUE(client.Stopped());
    EXPECT_TRUE(asked.empty());
    EXPECT_LT(took, 3000u) << "within a second of the stop, far below the 6 s of the time-out";
    TLoopbackServer other{Respond};  // the first one stalls until the abandoned request times out
    EXPECT_FALSE(client.GetText(other.Url("/text"), "", "").empty()) << "the next transfer is not stopped";
    EXPECT_FALSE(client.Stopped());
}

TEST_F(HttpDownload, GetTextDropsTheByteOrderMarkAndGivesTheBytes) {
    TLoopbackServer marked{[](const std::string&) {
        return TLoopbackServer::Response("200 OK", "\xEF\xBB\xBF" "M\xC3\xBCller");
    }};
    THttpClient client(nullptr, kSettings);
    std::string bytes;
    EXPECT_EQ(client.GetText(marked.Url("/x"), "", "", &bytes), "M\xFCller");
    EXPECT_EQ(bytes, "\xEF\xBB\xBF" "M\xC3\xBCller");
}

}  // namespace
