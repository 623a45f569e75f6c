// SPDX-License-Identifier: MIT
// Sending the race just driven to a board: the key events of the race since the applet
// last started, as a script that replays it from a fresh start, sent in the background
// so the game never waits for the network. What the board answered comes back as lines
// to show; an unreachable board is said once, and the game plays on.
#pragma once

#include <cstdint>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "sim/board/RaceKeys.h"
#include "sim/handset/KeyScript.h"

namespace zvsim {

class RaceSender {
public:
    RaceSender(std::string url, std::string track, std::string name);
    ~RaceSender();
    RaceSender(const RaceSender&) = delete;
    RaceSender& operator=(const RaceSender&) = delete;

    // Every key event as delivered; a restart begins the next race.
    void OnKey(const KeyEvent& event);
    // A fresh applet whose first frame is firstFrame: the next race begins.
    void NewRace(uint32_t firstFrame);
    // The track chosen (the menu's), by the SHA-256 of its file.
    void SetTrack(const std::string& sha);
    // The race since the last start as a script from frame 1, ending after lastFrame
    // (the simulator's frame count).
    std::string Script(uint32_t lastFrame) const;
    // Sends that script. False when this race was sent already.
    bool Send(uint32_t lastFrame);
    // What has come back since the last call, one line each.
    std::vector<std::string> TakeNews();
    // Waits for the sends in flight (each is bounded by the client's timeouts).
    void Finish();

private:
    void Work();

    std::string url_, track_, name_;
    RaceKeys keys_;
    bool sent_ = false;
    std::mutex mutex_;
    std::vector<std::string> news_;
    bool saidUnreachable_ = false;
    // One sender thread, in the order the races were run.
    std::deque<std::pair<std::string, std::string>> waiting_;   // track, keys
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread worker_;
};

}  // namespace zvsim
