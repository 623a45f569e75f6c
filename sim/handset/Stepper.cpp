// SPDX-License-Identifier: MIT
// The stepping loop. Everything the module sees happens on this thread, one call at a
// time: key events between frames, then the due timer, then media notifications.
#include "sim/handset/Stepper.h"

namespace zvsim {

void Stepper::Schedule(const std::vector<KeyEvent>& events) {
    scheduled_.insert(scheduled_.end(), events.begin(), events.end());
}

void Stepper::Deliver(const KeyEvent& event) {
    if (!handset_->Applet()) return;
    if (isRestart_ && isRestart_(event)) {
        // A key that ends the race (select on the finish) races again.
        KeyEvent restart = event;
        if (!restart.restart && !restart.retry) restart.retry = true;
        // Recorded before it happens: the fresh applet's first events come after it.
        if (onKey_) onKey_(restart);
        if (restart_) restart_(restart);
        handset_->Media().Pump();
        return;
    }
    if (event.restart || event.retry) return;   // nobody to carry it out
    handset_->SendEvent(event.press ? EVT_KEY_PRESS : EVT_KEY_RELEASE, event.code);
    handset_->Media().Pump();
    if (onKey_) onKey_(event);
}

uint64_t Stepper::NextDueMs(bool paused) const {
    PendingTimer timer{};
    uint64_t dueMs = handset_->Shell().NextTimer(&timer) ? timer.dueMs : UINT64_MAX;
    uint64_t mediaDue = 0;
    // A clip ends on time even while the game is held.
    const bool mediaFirst =
        handset_->Media().NextDueMs(&mediaDue) && (paused || mediaDue < dueMs);
    if (mediaFirst) dueMs = mediaDue;
    if (paused && !mediaFirst) dueMs = UINT64_MAX;
    return dueMs;
}

StepResult Stepper::Step(bool paused) {
    Clock& clock = handset_->GetClock();
    if (isRestart_ && !paused) {
        size_t last = scheduled_.size();
        for (size_t i = next_; i < scheduled_.size() && scheduled_[i].frame <= frame_ + 1; ++i) {
            if (isRestart_(scheduled_[i])) last = i;
        }
        while (last < scheduled_.size() && next_ <= last) Deliver(scheduled_[next_++]);
    }
    const uint64_t dueMs = NextDueMs(paused);
    if (timer_ && !timer_->WaitUntil(dueMs)) return StepResult::kNoFrame;
    if (clock.IsVirtual()) {
        if (dueMs == UINT64_MAX) return StepResult::kNothingDue;
        clock.AdvanceTo(dueMs);
    }
    handset_->Media().Pump();
    if (paused) return StepResult::kNoFrame;
    PendingTimer timer{};
    if (!handset_->Shell().TakeDueTimer(clock.Now(), &timer)) return StepResult::kNoFrame;
    ++frame_;
    while (next_ < scheduled_.size() && scheduled_[next_].frame <= frame_) {
        Deliver(scheduled_[next_++]);
    }
    if (onFrame_) onFrame_(frame_, false);
    timer.callback(timer.user);
    if (onFrame_) onFrame_(frame_, true);
    handset_->Media().Pump();
    return StepResult::kFrame;
}

bool Stepper::RunFrame() {
    for (;;) {
        const StepResult result = Step();
        if (result == StepResult::kFrame) return true;
        if (result == StepResult::kNothingDue) return false;
    }
}

}  // namespace zvsim
