// SPDX-License-Identifier: MIT
// The race watch: the status as the applet gave it, and the up key as it was sent.
#include "sim/player/RaceWatch.h"

namespace zvsim {

void RaceWatch::Reset() { *this = RaceWatch(); }

void RaceWatch::OnKey(uint16_t code, bool press) {
    if (code == AVK_UP) up_ = press;
}

void RaceWatch::AfterFrame(const RaceStatus& status) {
    state_ = status.state;
    throttle_ = status.throttle;
}

}  // namespace zvsim
