#pragma once
// A small HTTP/1.1 server on 127.0.0.1 that runs in a thread of the test
// program: answers each connection with one response and closes it, and
// records every request (request line and headers).
// Winsock 2 must come before windows.h.
#include <winsock2.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class TLoopbackServer {
public:
    // Gives the whole response to a request.
    using TRespond = std::function<std::string(const std::string& request)>;

    explicit TLoopbackServer(TRespond respond);
    ~TLoopbackServer();
    TLoopbackServer(const TLoopbackServer&) = delete;
    TLoopbackServer& operator=(const TLoopbackServer&) = delete;

    int Port() const { return port_; }
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    std::vector<std::string> Requests() const;

    // A response with Content-Length and "Connection: close"; headers end with CR LF each.
    static std::string Response(const std::string& status, const std::string& body, const std::string& headers = "");
    // The request target (path and query) of a request.
    static std::string TargetOf(const std::string& request);
    // The value of a request header ("" when absent).
    static std::string HeaderOf(const std::string& request, const std::string& name);
    // A port on 127.0.0.1 where nothing listens.
    static int ClosedPort();
    // Where a response holds this, the server sends what comes before it and
    // then stalls until the client gives up (or two minutes pass).
    static constexpr const char* Stall = "\x01stall\x01";
    // Stalls that ended because the client closed the connection.
    int StallsEndedByClient() const { return stallsEndedByClient_; }

private:
    void Serve();
    void StallUntilClientCloses(SOCKET client);

    TRespond respond_;
    SOCKET listener_ = INVALID_SOCKET;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> stallsEndedByClient_{0};
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
};
