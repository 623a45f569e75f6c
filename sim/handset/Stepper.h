// SPDX-License-Identifier: MIT
// The one stepping loop of the handset, shared by the simulator and the autopilot:
// what is due next (the frame timer or a clip's end), the clock brought there, media
// notifications, and for a due timer one frame: frames count timer expiries from 1,
// the key events of frame F reach the applet just before its F-th expiry, and media
// is pumped after every dispatch. Change the order here and a recorded demo no longer
// replays its own race, so it lives in this one place.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "sim/handset/Backends.h"
#include "sim/handset/Handset.h"
#include "sim/handset/KeyScript.h"

namespace zvsim {

enum class StepResult {
    kFrame,        // a timer expired and its frame ran
    kNoFrame,      // only media was due, or the wait gave up this pass (paused, quitting)
    kNothingDue,   // virtual clock and nothing pending: the applet stopped its timer
};

class Stepper {
public:
    // timer: how the loop comes to each due time (none: the virtual clock jumps there);
    // it outlives the stepper.
    explicit Stepper(Handset* handset, FrameTimer* timer = nullptr)
        : handset_(handset), timer_(timer) {}

    // Key events to deliver at their frames; frames never go backwards.
    void Schedule(const std::vector<KeyEvent>& events);
    // Delivers one key event now (window input between frames).
    void Deliver(const KeyEvent& event);

    // One pass of the loop. While paused only clips end; no frame runs.
    StepResult Step(bool paused = false);
    // Steps until a frame ran; false when nothing is due any more.
    bool RunFrame();

    // Frames run so far.
    uint32_t Frames() const { return frame_; }

    // Restarts: isRestart tells which events end the applet for a fresh one (a script's
    // "restart", the restart key, select after the finish) and restart does it. Such an
    // event is never sent to the applet. One scheduled before the next frame is carried
    // out before that frame's timer is looked for, so the frame is the fresh applet's,
    // as it is when the key is pressed between frames.
    // restart is handed the event as recorded: a script's own, or for a key that ends the
    // race, a retry.
    void OnRestart(std::function<bool(const KeyEvent&)> isRestart,
                   std::function<void(const KeyEvent&)> restart) {
        isRestart_ = std::move(isRestart);
        restart_ = std::move(restart);
    }

    // Called for every key event delivered (a recording).
    void OnKey(std::function<void(const KeyEvent&)> observer) { onKey_ = std::move(observer); }
    // Called just before (done false) and after (done true) each frame's timer callback.
    void OnFrame(std::function<void(uint32_t frame, bool done)> observer) {
        onFrame_ = std::move(observer);
    }

private:
    uint64_t NextDueMs(bool paused) const;

    Handset* handset_;
    FrameTimer* timer_;
    std::vector<KeyEvent> scheduled_;
    size_t next_ = 0;
    uint32_t frame_ = 0;
    std::function<void(const KeyEvent&)> onKey_;
    std::function<bool(const KeyEvent&)> isRestart_;
    std::function<void(const KeyEvent&)> restart_;
    std::function<void(uint32_t, bool)> onFrame_;
};

}  // namespace zvsim
