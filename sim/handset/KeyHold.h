// SPDX-License-Identifier: MIT
// Handset keys held from several sources at once (keyboard keys, pad buttons, the halves
// of a stick, touches): a key goes down when its first source takes it and up when its
// last one lets go. A tap latches: a key let go before any frame ran since it went down
// stays down until one has, so a press shorter than a frame still reaches one frame, as
// on a handset whose keypad the game reads once a frame. The window holds its keys
// here, and a page's host can hold its keys and touches the same way.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>

namespace zvsim {

class KeyHold {
public:
    // Where a key's press (true) or release (false) goes.
    using Send = std::function<void(uint16_t code, bool press)>;

    // source takes (down) or lets go of code.
    void Set(uint16_t code, int source, bool down, const Send& send);
    // A frame ran: the releases latched before it go out now.
    void FrameRan(const Send& send);
    // Every key goes up now, latched ones too (the keys went to another window).
    void ReleaseAll(const Send& send);
    // Whether the game sees code down.
    bool Down(uint16_t code) const;

private:
    struct Key {
        std::set<int> sources;
        bool framed = false;    // a frame ran while it was down
        bool latched = false;   // let go, its release waiting for a frame
    };
    std::map<uint16_t, Key> keys_;
};

}  // namespace zvsim
