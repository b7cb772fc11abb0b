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

private:
    void Serve();

    TRespond respond_;
    SOCKET listener_ = INVALID_SOCKET;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
};
