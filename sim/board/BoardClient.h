// SPDX-License-Identifier: MIT
// The game's side of a board (zorvane-board): its runs as ghosts, its top times, and a
// race sent to it. Every answer is bounded in size and time (a board is someone else's
// machine); nothing here blocks for longer than its timeouts. A build without the HTTP
// library (the ARM builds) has the same calls, each saying so.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zvsim {

struct BoardEntry {
    int64_t id = 0;
    std::string name;
    std::string finish;     // m:ss:mmm
    int64_t finishMs = 0;
    std::string submitted;
};

struct BoardAnswer {
    int64_t id = 0;
    std::string finish;
    int64_t rank = 0;
};

// "http://HOST[:PORT][/PREFIX]" or https. False with *reason for anything else.
bool CheckBoardUrl(const std::string& url, std::string* reason);

// "URL/RUN_ID" of --ghost: the board's URL and the run. False when text is not one.
bool SplitRunUrl(const std::string& text, std::string* url, int64_t* id);

class BoardClient {
public:
    explicit BoardClient(std::string url);
    // The record file of run id, and the SHA-256 of the track it was raced on.
    bool Record(int64_t id, std::vector<uint8_t>* bytes, std::string* track,
                std::string* error) const;
    // The board's fastest runs on the track of that SHA-256.
    bool Top(const std::string& track, int limit, std::vector<BoardEntry>* entries,
             std::string* error) const;
    // Sends a race (its key script) to be proved and ranked.
    bool Submit(const std::string& track, const std::string& name, const std::string& keys,
                BoardAnswer* answer, std::string* error) const;

private:
    std::string url_;
};

}  // namespace zvsim
