// SPDX-License-Identifier: MIT
// The board's HTTP server with the two bounds on connections that cpp-httplib leaves to
// its user: at most a set number open at once from one address (one more is answered
// 429 at once and closed, before any of its bytes are read, so it holds no thread), and
// one deadline for a client to get its next request in whole, from the end of the last
// answer (or the connection's start) to its last body byte, so no client, idle or
// trickling a byte at a time, holds a thread past it. The requests themselves are
// cpp-httplib's, read through a stream of our own that keeps the deadline.
#pragma once

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zvboard {

class GuardedServer : public httplib::Server {
public:
    // perAddress: connections at once from one address (>= 1); clientTimeoutSeconds: the
    // deadline above (>= 1); writeTimeoutSeconds: how long one write may wait for the
    // client to read.
    GuardedServer(size_t perAddress, int clientTimeoutSeconds, int writeTimeoutSeconds);
    ~GuardedServer() override;

private:
    // Called by the library on one of its pool's threads for each accepted connection.
    bool process_and_close_socket(socket_t sock) override;

    bool Admit(const std::string& address);
    void Release(const std::string& address);
    // Answers 429 and hands the socket to the closer.
    void Refuse(socket_t sock);
    // The closer: reads and drops what refused clients still send, until they close or
    // their grace is over, so that they read the answer instead of a reset connection.
    void Close();

    size_t perAddress_;
    int clientTimeoutMs_;
    int writeTimeoutMs_;
    std::string refusal_;                 // the 429 answer, whole
    std::mutex mutex_;
    std::map<std::string, size_t> open_;  // address -> its open connections (never 0)
    struct Refused {
        socket_t sock;
        std::chrono::steady_clock::time_point until;
    };
    std::vector<Refused> refused_;        // owned by the closer, which closes each
    bool stopping_ = false;
    std::condition_variable wake_;
    std::thread closer_;
};

}  // namespace zvboard
