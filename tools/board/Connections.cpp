// SPDX-License-Identifier: MIT
#include "tools/board/Connections.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace zvboard {
namespace {

using Clock = std::chrono::steady_clock;

// How often a wait looks whether the server is stopping.
constexpr int kStopCheckMs = 100;
constexpr size_t kBufferBytes = 4096;
// How long a refused client may go on sending before its connection is closed, and how
// many such connections are kept at once (more are closed straight away).
constexpr int kRefusedGraceMs = 2000;
constexpr size_t kMaxRefused = 256;

// The answer to one connection too many: small enough for a fresh socket's empty send
// buffer, so writing it never waits.
std::string TooMany() {
    const std::string body =
        "{\"error\":\"too many connections from this address; close one and try again\"}";
    return "HTTP/1.1 429 Too Many Requests\r\nContent-Type: application/json\r\n"
           "Retry-After: 1\r\nConnection: close\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::string Numeric(const sockaddr_storage& address, socklen_t length, int* port) {
    char host[NI_MAXHOST] = "", service[NI_MAXSERV] = "";
    if (getnameinfo(reinterpret_cast<const sockaddr*>(&address), length, host, sizeof host, service,
                    sizeof service, NI_NUMERICHOST | NI_NUMERICSERV) != 0) {
        *port = 0;
        return "";
    }
    *port = std::atoi(service);
    return host;
}

// One connection's reads and writes for cpp-httplib. Reads stop at the deadline of the
// request being read; writes wait at most the write timeout each.
class DeadlineStream : public httplib::Stream {
public:
    DeadlineStream(socket_t sock, const std::atomic<socket_t>& listening, int writeTimeoutMs)
        : sock_(sock), listening_(listening), writeTimeoutMs_(writeTimeoutMs) {
        sockaddr_storage address;
        socklen_t length = sizeof address;
        if (getpeername(sock, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            remoteIp_ = Numeric(address, length, &remotePort_);
        }
        length = sizeof address;
        if (getsockname(sock, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            localIp_ = Numeric(address, length, &localPort_);
        }
    }

    const std::string& RemoteIp() const { return remoteIp_; }
    void SetDeadline(Clock::time_point deadline) { deadline_ = deadline; }
    bool Buffered() const { return begin_ < end_; }

    // Waits for events until the deadline; false past it, when the server stops, or when
    // the connection failed.
    bool Wait(short events, Clock::time_point deadline) const {
        for (;;) {
            if (listening_ == INVALID_SOCKET) return false;
            const Clock::time_point now = Clock::now();
            if (now >= deadline) return false;
            // Rounded up, so the wait never ends before the deadline.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
            pollfd p = {sock_, events, 0};
            const int n = poll(&p, 1, static_cast<int>(std::min<long long>(left, kStopCheckMs)));
            if (n < 0 && errno != EINTR) return false;
            if (n > 0) return (p.revents & events) != 0 || (p.revents & POLLHUP) != 0;
        }
    }

    bool is_readable() const override { return Buffered() || Wait(POLLIN, deadline_); }

    bool is_writable() const override {
        return Wait(POLLOUT, Clock::now() + std::chrono::milliseconds(writeTimeoutMs_));
    }

    ssize_t read(char* ptr, size_t size) override {
        if (!Buffered()) {
            if (!Wait(POLLIN, deadline_)) return -1;
            // Large reads (a body) go straight to the caller.
            if (size >= kBufferBytes) return Receive(ptr, size);
            const ssize_t n = Receive(buffer_, kBufferBytes);
            if (n <= 0) return n;
            begin_ = 0;
            end_ = static_cast<size_t>(n);
        }
        const size_t n = std::min(size, end_ - begin_);
        std::memcpy(ptr, buffer_ + begin_, n);
        begin_ += n;
        return static_cast<ssize_t>(n);
    }

    ssize_t write(const char* ptr, size_t size) override {
        if (!is_writable()) return -1;
        for (;;) {
            const ssize_t n = send(sock_, ptr, size, MSG_NOSIGNAL);
            if (n >= 0 || errno != EINTR) return n;
        }
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        ip = remoteIp_;
        port = remotePort_;
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        ip = localIp_;
        port = localPort_;
    }
    socket_t socket() const override { return sock_; }

private:
    ssize_t Receive(char* ptr, size_t size) {
        for (;;) {
            const ssize_t n = recv(sock_, ptr, size, 0);
            if (n >= 0 || errno != EINTR) return n;
        }
    }

    socket_t sock_;
    const std::atomic<socket_t>& listening_;
    int writeTimeoutMs_;
    Clock::time_point deadline_ = Clock::now();
    std::string remoteIp_, localIp_;
    int remotePort_ = 0, localPort_ = 0;
    char buffer_[kBufferBytes];
    size_t begin_ = 0, end_ = 0;
};

}  // namespace

GuardedServer::GuardedServer(size_t perAddress, int clientTimeoutSeconds, int writeTimeoutSeconds)
    : perAddress_(perAddress), clientTimeoutMs_(clientTimeoutSeconds * 1000),
      writeTimeoutMs_(writeTimeoutSeconds * 1000), refusal_(TooMany()),
      closer_([this] { Close(); }) {}

GuardedServer::~GuardedServer() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    closer_.join();
}

void GuardedServer::Refuse(socket_t sock) {
    send(sock, refusal_.data(), refusal_.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    shutdown(sock, SHUT_WR);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!stopping_ && refused_.size() < kMaxRefused) {
            refused_.push_back({sock, Clock::now() + std::chrono::milliseconds(kRefusedGraceMs)});
            sock = INVALID_SOCKET;
        }
    }
    if (sock != INVALID_SOCKET) {
        close(sock);
    } else {
        wake_.notify_one();
    }
}

void GuardedServer::Close() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !refused_.empty(); });
        if (stopping_) break;
        std::vector<pollfd> polls;
        for (const Refused& r : refused_) polls.push_back({r.sock, POLLIN, 0});
        lock.unlock();
        poll(polls.data(), polls.size(), kStopCheckMs);
        lock.lock();
        // Only the closer removes entries, so refused_ still begins with the polled ones.
        const Clock::time_point now = Clock::now();
        std::vector<Refused> kept;
        for (size_t i = 0; i < refused_.size(); ++i) {
            const Refused& r = refused_[i];
            bool done = now >= r.until;
            if (!done && i < polls.size() && polls[i].revents != 0) {
                char sink[4096];
                const ssize_t n = recv(r.sock, sink, sizeof sink, MSG_DONTWAIT);
                done = n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR);
            }
            if (done) {
                close(r.sock);
            } else {
                kept.push_back(r);
            }
        }
        refused_.swap(kept);
    }
    for (const Refused& r : refused_) close(r.sock);
    refused_.clear();
}

bool GuardedServer::Admit(const std::string& address) {
    std::lock_guard<std::mutex> lock(mutex_);
    size_t& open = open_[address];
    if (open >= perAddress_) {
        if (open == 0) open_.erase(address);
        return false;
    }
    ++open;
    return true;
}

void GuardedServer::Release(const std::string& address) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = open_.find(address);
    if (found != open_.end() && --found->second == 0) open_.erase(found);
}

bool GuardedServer::process_and_close_socket(socket_t sock) {
    DeadlineStream stream(sock, svr_sock_, writeTimeoutMs_);
    const std::string address = stream.RemoteIp();
    if (!Admit(address)) {
        Refuse(sock);
        return false;
    }
    // The library's keep-alive: up to its count of requests on one connection, each one
    // due whole within the client timeout of the answer before it.
    bool served = false;
    for (size_t count = keep_alive_max_count_; count > 0; --count) {
        const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(clientTimeoutMs_);
        stream.SetDeadline(deadline);
        if (!stream.Buffered() && !stream.Wait(POLLIN, deadline)) break;
        bool closed = false;
        served = process_request(stream, count == 1, closed, nullptr);
        if (!served || closed) break;
    }
    Release(address);
    shutdown(sock, SHUT_RDWR);
    close(sock);
    return served;
}

}  // namespace zvboard
