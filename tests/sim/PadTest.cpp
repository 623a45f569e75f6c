// SPDX-License-Identifier: MIT
// Game controllers in the window, driven through SDL's virtual joystick on a real X
// server: the d-pad and the left stick steer and work the throttle, A and Start select,
// Back pauses, the settings file can move any of them, and a pad unplugged while held
// lets its keys go.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "platform/AEETypes.h"
#include "sim/player/Window.h"
#include "tests/sim/RecordingSink.h"
#include "tests/sim/XServer.h"

namespace zvsim {
namespace {

using Keys = std::vector<std::pair<uint16_t, bool>>;

using Sink = RecordingSink;

class Pad : public ::testing::Test {
protected:
    void SetUp() override {
        if (!x_.Start()) GTEST_SKIP() << "Xvfb is not available";
        setenv("DISPLAY", x_.Display().c_str(), 1);
        unsetenv("SDL_VIDEODRIVER");
    }
    void TearDown() override {
        if (stick_) SDL_JoystickClose(stick_);
        if (device_ >= 0) SDL_JoystickDetachVirtual(device_);
        window_.Release();
    }

    // Opens the window, then plugs a virtual controller in and waits until the window
    // has taken it.
    void Open(const Settings* settings) {
        WindowConfig config;
        config.width = 64;
        config.height = 48;
        config.scale = 1;
        config.settings = settings;
        std::string error;
        ASSERT_TRUE(window_.Init(config, &error)) << error;
        device_ = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER,
                                            SDL_CONTROLLER_AXIS_MAX, SDL_CONTROLLER_BUTTON_MAX, 0);
        ASSERT_GE(device_, 0) << SDL_GetError();
        stick_ = SDL_JoystickOpen(device_);
        ASSERT_NE(stick_, nullptr) << SDL_GetError();
        ASSERT_TRUE(SDL_IsGameController(device_)) << "no controller mapping for the virtual pad";
        window_.Pump(0, &sink_);
        Take();
    }
    // What was queued, and a frame after it (a tap is let go after the frame).
    Keys Take() {
        window_.Pump(0, &sink_);
        window_.FrameRan(&sink_);
        Keys keys = sink_.keys;
        sink_.keys.clear();
        return keys;
    }
    void Button(SDL_GameControllerButton button, bool down) {
        SDL_JoystickSetVirtualButton(stick_, button, down ? 1 : 0);
    }
    void Axis(SDL_GameControllerAxis axis, int value) {
        SDL_JoystickSetVirtualAxis(stick_, axis, static_cast<Sint16>(value));
    }

    zvtest::XServer x_;
    WindowPresenter window_;
    Sink sink_;
    int device_ = -1;
    SDL_Joystick* stick_ = nullptr;
};

TEST_F(Pad, DpadStickAndButtonsDriveTheHandsetKeys) {
    Open(nullptr);
    // Throttle and steering on the d-pad.
    Button(SDL_CONTROLLER_BUTTON_DPAD_UP, true);
    EXPECT_EQ(Take(), (Keys{{AVK_UP, true}}));
    Button(SDL_CONTROLLER_BUTTON_DPAD_LEFT, true);
    EXPECT_EQ(Take(), (Keys{{AVK_LEFT, true}}));
    Button(SDL_CONTROLLER_BUTTON_DPAD_UP, false);
    EXPECT_EQ(Take(), (Keys{{AVK_UP, false}}));
    Button(SDL_CONTROLLER_BUTTON_DPAD_LEFT, false);
    EXPECT_EQ(Take(), (Keys{{AVK_LEFT, false}}));
    // The left stick past its dead zone, the same keys.
    Axis(SDL_CONTROLLER_AXIS_LEFTX, 4000);
    EXPECT_TRUE(Take().empty());
    Axis(SDL_CONTROLLER_AXIS_LEFTX, 30000);
    EXPECT_EQ(Take(), (Keys{{AVK_RIGHT, true}}));
    Axis(SDL_CONTROLLER_AXIS_LEFTX, 0);
    Axis(SDL_CONTROLLER_AXIS_LEFTY, -30000);   // pushed forward: throttle
    EXPECT_EQ(Take(), (Keys{{AVK_RIGHT, false}, {AVK_UP, true}}));
    Axis(SDL_CONTROLLER_AXIS_LEFTY, 0);
    EXPECT_EQ(Take(), (Keys{{AVK_UP, false}}));
    // A and Start both select (a pad's state is read once a pump, so one change a pump);
    // Back pauses.
    Keys selects;
    for (SDL_GameControllerButton button : {SDL_CONTROLLER_BUTTON_A, SDL_CONTROLLER_BUTTON_START}) {
        Button(button, true);
        for (const auto& key : Take()) selects.push_back(key);
        Button(button, false);
        for (const auto& key : Take()) selects.push_back(key);
    }
    EXPECT_EQ(selects, (Keys{{AVK_SELECT, true}, {AVK_SELECT, false}, {AVK_SELECT, true},
                             {AVK_SELECT, false}}));
    Button(SDL_CONTROLLER_BUTTON_BACK, true);
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(sink_.pauses, 1);
    // Unplugged while steering: the key is let go.
    Button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true);
    EXPECT_EQ(Take(), (Keys{{AVK_RIGHT, true}}));
    SDL_JoystickClose(stick_);
    stick_ = nullptr;
    SDL_JoystickDetachVirtual(device_);
    device_ = -1;
    EXPECT_EQ(Take(), (Keys{{AVK_RIGHT, false}}));
}

TEST_F(Pad, TheSettingsFileMovesControllerButtons) {
    Settings settings;
    settings.buttons[Action::kSelect] = {"b"};
    settings.buttons[Action::kUp] = {"rightshoulder"};
    settings.buttons[Action::kRestart] = {"y"};
    settings.buttons[Action::kPause] = {};
    Open(&settings);
    Button(SDL_CONTROLLER_BUTTON_A, true);        // no longer select
    Button(SDL_CONTROLLER_BUTTON_B, true);
    Button(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, true);
    Button(SDL_CONTROLLER_BUTTON_DPAD_UP, true);   // up's default went with the remap
    Button(SDL_CONTROLLER_BUTTON_BACK, true);      // pause has no button now
    Button(SDL_CONTROLLER_BUTTON_Y, true);
    EXPECT_EQ(Take(), (Keys{{AVK_SELECT, true}, {AVK_UP, true}}));
    EXPECT_EQ(sink_.pauses, 0);
    EXPECT_EQ(sink_.restarts, 1);
    // Start still selects: only what the file names changes.
    Button(SDL_CONTROLLER_BUTTON_B, false);
    Button(SDL_CONTROLLER_BUTTON_START, true);
    EXPECT_EQ(Take(), (Keys{{AVK_SELECT, false}}));
}

}  // namespace
}  // namespace zvsim
