// SPDX-License-Identifier: MIT
// Keys held from several sources, and taps shorter than a frame: what the game is sent.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/handset/KeyHold.h"

namespace {

struct Case {
    const char* name;
    // Steps: "+C/S" source S takes key C, "-C/S" lets go, "F" a frame ran, "X" all let go.
    std::vector<std::string> steps;
    // What the game got, in order: "+C" press, "-C" release, "|" where each frame ran.
    std::string sent;
};

std::string Play(const Case& c) {
    zvsim::KeyHold hold;
    std::string sent;
    const zvsim::KeyHold::Send send = [&](uint16_t code, bool press) {
        sent += (press ? "+" : "-") + std::to_string(code);
    };
    for (const std::string& step : c.steps) {
        if (step == "F") {
            sent += "|";
            hold.FrameRan(send);
        } else if (step == "X") {
            hold.ReleaseAll(send);
        } else {
            const size_t slash = step.find('/');
            hold.Set(static_cast<uint16_t>(std::stoi(step.substr(1, slash - 1))),
                     std::stoi(step.substr(slash + 1)), step[0] == '+', send);
        }
    }
    return sent;
}

TEST(KeyHold, SendsWhatTheGameSeesOfKeysHeldFromSeveralSources) {
    const Case cases[] = {
        {"a held key goes up when let go", {"+1/7", "F", "-1/7", "F"}, "+1|-1|"},
        {"a tap within a frame reaches that frame", {"+1/7", "-1/7", "F", "F"}, "+1|-1|"},
        {"a tap taken again before the frame is one press", {"+1/7", "-1/7", "+1/7", "F", "-1/7"},
         "+1|-1"},
        {"the first source presses, the last releases",
         {"+1/7", "+1/8", "F", "-1/7", "F", "-1/8"}, "+1||-1"},
        {"a source that never held lets go of nothing", {"-1/7", "+1/7", "F", "-1/8", "F"},
         "+1||"},
        {"two keys keep their own latches", {"+1/7", "F", "+2/7", "-2/7", "-1/7", "F"},
         "+1|+2-1|-2"},
        {"all let go: held and latched keys up at once, no latch left",
         {"+1/7", "F", "+2/8", "-2/8", "X", "F"}, "+1|+2-1-2|"},
        {"after all let go a key presses again", {"+1/7", "X", "+1/7", "F", "-1/7"}, "+1-1+1|-1"},
    };
    for (const Case& c : cases) EXPECT_EQ(Play(c), c.sent) << c.name;
}

}  // namespace
