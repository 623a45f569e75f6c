// SPDX-License-Identifier: MIT
// A window's input sink for tests: keeps every key event in order and counts the rest.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "sim/player/Window.h"

namespace zvsim {

struct RecordingSink : InputSink {
    std::vector<std::pair<uint16_t, bool>> keys;  // (code, pressed)
    int quits = 0, pauses = 0, shots = 0, restarts = 0, titles = 0, mutes = 0, focusLosses = 0;
    void OnKey(uint16_t code, bool press) override { keys.emplace_back(code, press); }
    void OnQuit() override { ++quits; }
    void OnTogglePause() override { ++pauses; }
    void OnScreenshot() override { ++shots; }
    void OnRestart() override { ++restarts; }
    void OnTitle() override { ++titles; }
    void OnToggleMute() override { ++mutes; }
    void OnFocusLost() override { ++focusLosses; }
};

}  // namespace zvsim
