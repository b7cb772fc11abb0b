/*
 * Serves scripted HTTP answers on a loopback port, one connection at a time, on a thread of its
 * own. Each request is read up to its blank line, recorded and handed to the respond callback,
 * whose text goes back to the client, whole or up to a stall mark. The recorded requests are
 * shared with the caller under a mutex, and a stop flag ends the thread.
 */
#include "loopback_http_server.h"

#include <ws2tcpip.h>

TLoopbackServer::TLoopbackServer(TRespond respond) : respond_(std::move(respond)) {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    // The port stays 0, so the system picks a free one, which getsockname then reads back.
    // Listening starts before the constructor returns, so clients can connect at once.
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    listen(listener_, 8);
    int size = sizeof(address);
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Serve(); });
}

TLoopbackServer::~TLoopbackServer() {
    stop_ = true;
    // The thread must end before the socket it uses is closed; its waits last 50 ms at most before
    // it looks at stop_ again.
    thread_.join();
    closesocket(listener_);
    WSACleanup();
}

std::vector<std::string> TLoopbackServer::Requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

void TLoopbackServer::Serve() {
    while (!stop_) {
        fd_set ready;
        FD_ZERO(&ready);
        FD_SET(listener_, &ready);
        timeval wait{0, 50000};
        if (select(0, &ready, nullptr, nullptr, &wait) <= 0) continue;
        const SOCKET client = accept(listener_, nullptr, nullptr);
        if (client == INVALID_SOCKET) continue;
        std::string request;
        char buffer[4096];
        while (request.find("\r\n\r\n") == std::string::npos) {
            const int got = recv(client, buffer, sizeof(buffer), 0);
            if (got <= 0) break;
            request.append(buffer, got);
        }
        {
            // The lock ends before respond_ runs, so the callback may itself call Requests()
            // without a deadlock.
            std::lock_guard<std::mutex> lock(mutex_);
            requests_.push_back(request);
        }
        const std::string response = respond_(request);
        const size_t stall = response.find(Stall);
        // With a stall mark, only the text before it is sent; the mark and what follows are
        // dropped, and the connection stays open.
        const size_t end = stall == std::string::npos ? response.size() : stall;
        for (size_t sent = 0; sent < end;) {
            const int n = send(client, response.data() + sent, int(end - sent), 0);
            if (n <= 0) break;
            sent += n;
        }
        if (stall != std::string::npos) StallUntilClientCloses(client);
        shutdown(client, SD_SEND);
        closesocket(client);
    }
}

void TLoopbackServer::StallUntilClientCloses(SOCKET client) {
    // Gives up after at most 2400 rounds of 50 ms, or two minutes. Only a close or error on the
    // client's side counts as a stall it ended.
    for (int waited = 0; waited < 120000 && !stop_; waited += 50) {
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(client, &readable);
        timeval wait{0, 50000};
        if (select(0, &readable, nullptr, nullptr, &wait) <= 0) continue;
        char byte;
        if (recv(client, &byte, 1, 0) <= 0) {
            ++stallsEndedByClient_;
            return;
        }
    }
}

// Each extra header must bring its own "\r\n", since the next one added here forms the blank line
// before the body.
std::string TLoopbackServer::Response(const std::string& status, const std::string& body, const std::string& headers) {
    return "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n" +
           headers + "\r\n" + body;
}

std::string TLoopbackServer::TargetOf(const std::string& request) {
    // For "GET /a.txt HTTP/1.1", begin is 4 and the next space is at 10, which gives "/a.txt".
    const size_t begin = request.find(' ') + 1;
    return request.substr(begin, request.find(' ', begin) - begin);
}

std::string TLoopbackServer::HeaderOf(const std::string& request, const std::string& name) {
    const size_t at = request.find("\r\n" + name + ": ");
    if (at == std::string::npos) return std::string();
    // The 4 covers the leading "\r\n" and the ": " after the name. Names must match in case.
    const size_t begin = at + name.size() + 4;
    return request.substr(begin, request.find("\r\n", begin) - begin);
}

int TLoopbackServer::ClosedPort() {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    int size = sizeof(address);
    getsockname(s, reinterpret_cast<sockaddr*>(&address), &size);
    // The port was bound but never listened on, so connections to it are refused until something
    // else takes it.
    closesocket(s);
    WSACleanup();
    return ntohs(address.sin_port);
}
