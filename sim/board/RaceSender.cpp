// SPDX-License-Identifier: MIT
#include "sim/board/RaceSender.h"

#include "sim/board/BoardClient.h"

namespace zvsim {

RaceSender::RaceSender(std::string url, std::string track, std::string name)
    : url_(std::move(url)), track_(std::move(track)), name_(std::move(name)) {}

// The worker uses this object's members, and destroying a joinable std::thread would terminate the
// program, so it is joined first.
RaceSender::~RaceSender() { Finish(); }

void RaceSender::OnKey(const KeyEvent& event) {
    // Only a new race makes sending possible again; further keys in a race already sent do not.
    if (keys_.OnKey(event)) sent_ = false;
}

void RaceSender::NewRace(uint32_t firstFrame) {
    if (keys_.NewRace(firstFrame)) sent_ = false;
}

void RaceSender::SetTrack(const std::string& sha) {
    std::lock_guard<std::mutex> lock(mutex_);
    track_ = sha;
}

std::string RaceSender::Script(uint32_t lastFrame) const { return keys_.Script(lastFrame); }

bool RaceSender::Send(uint32_t lastFrame) {
    if (sent_) return false;
    sent_ = true;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Track and script are copied into the queue, so a later SetTrack or new race cannot alter
        // a race still waiting.
        waiting_.emplace_back(track_, Script(lastFrame));
    }
    wake_.notify_one();
    // The thread starts with the first send. The notify above cannot be lost, because Work checks
    // the queue before it sleeps.
    if (!worker_.joinable()) worker_ = std::thread([this] { Work(); });
    return true;
}

void RaceSender::Work() {
    for (;;) {
        std::string track, keys;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
            // Reached with an empty queue only when stopping, so races queued before Finish are
            // still sent.
            if (waiting_.empty()) return;
            track = std::move(waiting_.front().first);
            keys = std::move(waiting_.front().second);
            waiting_.pop_front();
        }
        BoardAnswer answer;
        std::string error;
        // The lock is not held during the request, so Send and TakeNews need not wait for the
        // network.
        const bool ok = BoardClient(url_).Submit(track, name_, keys, &answer, &error);
        std::lock_guard<std::mutex> lock(mutex_);
        if (ok) {
            news_.push_back("board: " + answer.finish + ", rank " + std::to_string(answer.rank) +
                            " (run " + std::to_string(answer.id) + " at " + url_ + ")");
        } else if (error.find("unreachable") == std::string::npos) {
            news_.push_back("board: not taken: " + error);
        } else if (!saidUnreachable_) {
            saidUnreachable_ = true;
            news_.push_back("board " + error + "; the game plays on without it");
        }
    }
}

std::vector<std::string> RaceSender::TakeNews() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> out;
    out.swap(news_);
    return out;
}

void RaceSender::Finish() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;   // what is waiting is still sent
    }
    wake_.notify_one();
    // After the join the thread is no longer joinable, so the destructor may call this again after
    // an explicit Finish.
    if (worker_.joinable()) worker_.join();
}

}  // namespace zvsim
