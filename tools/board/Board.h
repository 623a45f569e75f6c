// SPDX-License-Identifier: MIT
// The board's HTTP service: the JSON API over a Store, every submitted script proved by
// a Replayer on a bounded queue of workers, and the limits that keep a hostile client
// from costing more than its share (body, name and script bounds checked before any
// work; per-address rates and connections; a deadline for each request to arrive whole;
// a full queue answered 503; CORS only for named origins).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tools/board/Replay.h"
#include "tools/board/Store.h"
#include "tools/board/Tracks.h"

namespace zvboard {

struct BoardConfig {
    std::string host = "127.0.0.1";
    int port = 8080;                  // 0: any free port (said on the listening line)
    int workers = 1;                  // replays at once
    size_t queue = 32;                // replays waiting beyond those running; more is 503
    size_t maxBody = 512 * 1024;      // bytes of a request body
    size_t maxScript = 256 * 1024;    // bytes of a key script
    size_t maxNameChars = 24;         // characters of a player's name
    double submitsPerMinute = 10;     // per address
    double readsPerMinute = 600;      // per address
    size_t connections = 16;          // open at once from one address; one more is 429
    int clientTimeout = 10;           // s from an answer (or the connection) to the next request whole
    std::vector<std::string> origins; // pages allowed to call the board from a browser
};

// The finish as the game's finish screen writes it, m:ss:mmm.
std::string FormatFinish(int32_t raw);
// Whole milliseconds of a 16.16 time, truncated as the finish screen truncates them.
int64_t FinishMs(int32_t raw);

class Board {
public:
    Board(BoardConfig config, Store* store, const Replayer* replayer, std::vector<Track> tracks);
    ~Board();
    // Binds the address; false with *error. Port() is then the bound port.
    bool Bind(std::string* error);
    int Port() const;
    // Serves until Stop (from another thread).
    void Serve();
    void Stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace zvboard
