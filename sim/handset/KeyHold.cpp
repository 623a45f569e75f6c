// SPDX-License-Identifier: MIT
#include "sim/handset/KeyHold.h"

namespace zvsim {

// Tracks the holders of each key as a set of sources and sends a press or release only when the
// game's view of the key changes. Set sends at once or latches the release; FrameRan, to be called
// after each frame, sends what was latched.
void KeyHold::Set(uint16_t code, int source, bool down, const Send& send) {
    Key& key = keys_[code];
    const bool wasDown = !key.sources.empty() || key.latched;
    if (down) {
        key.sources.insert(source);
        if (key.latched) {
            key.latched = false;   // taken again before its release went out: still down
        } else if (!wasDown) {
            key.framed = false;
            send(code, true);
        }
        return;
    }
    if (key.sources.erase(source) == 0 || !key.sources.empty()) return;
    // A release goes straight out only if FrameRan has seen the key held since its press.
    if (key.framed) send(code, false);
    else key.latched = true;
}

void KeyHold::FrameRan(const Send& send) {
    for (auto& [code, key] : keys_) {
        if (key.latched) {
            key.latched = false;
            send(code, false);
        }
        if (!key.sources.empty()) key.framed = true;
    }
}

void KeyHold::ReleaseAll(const Send& send) {
    for (auto& [code, key] : keys_) {
        if (key.sources.empty() && !key.latched) continue;
        key.sources.clear();
        key.latched = false;
        send(code, false);
    }
}

bool KeyHold::Down(uint16_t code) const {
    auto found = keys_.find(code);
    return found != keys_.end() && (!found->second.sources.empty() || found->second.latched);
}

}  // namespace zvsim
