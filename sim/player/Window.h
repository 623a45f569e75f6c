// SPDX-License-Identifier: MIT
// The window presenter: an SDL2 window showing the device bitmap at the largest whole
// scale that fits (letterboxed, black bars, at any window size and in full screen),
// keyboard and game-controller input mapped to the handset's keys and the simulator's
// own actions through the key map (defaults, replaced per action by the settings file),
// and the pause overlay over the frozen frame. SDL's software renderer is used on
// purpose: a GL renderer would make its own context current on the loop thread, under
// the module's EGL one.
// A build without SDL (ZV_WITH_SDL=0, headless only) has a window that never opens.
#pragma once

#if ZV_WITH_SDL
#include <SDL.h>
#endif

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "sim/handset/Device.h"
#include "sim/handset/KeyHold.h"
#include "sim/player/Settings.h"

namespace zvsim {

class InputSink {
public:
    virtual void OnKey(uint16_t code, bool press) = 0;
    virtual void OnQuit() = 0;
    // The quit key (Escape); closing the window is OnQuit. A sink may give the key a
    // meaning of its own where quitting is not what the player means.
    virtual void OnQuitKey() { OnQuit(); }
    virtual void OnTogglePause() = 0;
    virtual void OnScreenshot() = 0;
    // Race again at once: a fresh game taken straight into the countdown.
    virtual void OnRestart() = 0;
    // A fresh game at its title screen.
    virtual void OnTitle() {}
    virtual void OnToggleMute() = 0;
    // The window lost the keyboard focus or was minimised.
    virtual void OnFocusLost() = 0;
    // The player asks for the race just finished to go to the board.
    virtual void OnBoardSend() {}

protected:
    ~InputSink() = default;
};

// Checks a key name ([keys]) or a controller button name ([controller]) of the settings
// file against SDL's names: empty when known, else the reason.
std::string CheckInputName(const std::string& section, const std::string& name);

struct WindowConfig {
    uint16_t width = 320;
    uint16_t height = 240;
    int scale = 3;                   // wanted; the window may open smaller to fit
    bool fullscreen = false;
    const Settings* settings = nullptr;   // key map and controller buttons; may be null
};

class WindowPresenter {
public:
    // Opens the window on the desktop's display. *note says how the scale was fitted
    // (empty when it opened as asked), for --verbose.
    bool Init(const WindowConfig& config, std::string* error, std::string* note = nullptr);
    void Release();

    void Present(const DeviceScreen& screen);
    // A picture of the device's size (RGB, top row first): the device's with the overlay.
    void Present(const std::vector<uint8_t>& rgb, int width, int height);
    // Paused: the last frame, dimmed, with the overlay that names the resume key.
    void SetPaused(bool paused);
    // Waits up to timeoutMs (0: only what is queued) and hands every event to sink.
    void Pump(int timeoutMs, InputSink* sink);
    // After each frame: a key tapped within the frame is let go now (KeyHold).
    void FrameRan(InputSink* sink);
    void SetTitle(const std::string& title);
    // A short note in the picture's top-left corner ("THROTTLE HELD"), seen in full
    // screen too, where there is no title; empty for none.
    void SetHint(const std::string& hint);
    void SetFullscreen(bool on);

    int Scale() const { return scale_; }
    bool Fullscreen() const { return fullscreen_; }
    // The first key bound to an action, as SDL names it ("P"), or empty.
    std::string KeyName(Action action) const;

private:
    int width_ = 0;
    int height_ = 0;
    int scale_ = 1;
    bool fullscreen_ = false;
    bool paused_ = false;
    std::string hint_;
#if ZV_WITH_SDL
    void Redraw();
    void Upload();
    void HandleEvent(const SDL_Event& event, InputSink* sink);
    void Act(Action action, int source, bool down, InputSink* sink);
    // Several inputs may hold one handset key; it is pressed by the first and
    // released by the last, and a tap reaches one frame (KeyHold).
    void Hold(uint16_t code, int source, bool down, InputSink* sink);
    void Stick(SDL_JoystickID id, int axis, int value, InputSink* sink);

    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    int savedX_ = 0, savedY_ = 0, savedW_ = 0, savedH_ = 0;   // the window before full screen
    std::vector<uint8_t> frame_;    // the last frame presented (RGB)
    std::vector<uint8_t> shown_;    // what the texture holds (the frame or its overlay)
    std::map<SDL_Keycode, Action> keys_;
    std::map<int, Action> buttons_;
    KeyHold held_;
    std::map<SDL_JoystickID, SDL_GameController*> controllers_;
#endif
};

}  // namespace zvsim
