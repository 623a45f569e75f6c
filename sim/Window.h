// The window presenter: an SDL2 window showing the device bitmap at an integer scale
// (letterboxed in fullscreen), keyboard and game-controller input mapped to the
// handset's keys, and the simulator's own keys (P pause, F11 fullscreen, F12
// screenshot, Escape quit). SDL's software renderer is used on purpose: a GL renderer
// would make its own context current on the loop thread, under the module's EGL one.
// A build without SDL (ZV_WITH_SDL=0, headless only) has a window that never opens.
#pragma once

#if ZV_WITH_SDL
#include <SDL.h>
#endif

#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "sim/Device.h"

namespace zvsim {

class InputSink {
public:
    virtual void OnKey(uint16_t code, bool press) = 0;
    virtual void OnQuit() = 0;
    virtual void OnTogglePause() = 0;
    virtual void OnScreenshot() = 0;

protected:
    ~InputSink() = default;
};

class WindowPresenter {
public:
    bool Init(uint16_t width, uint16_t height, int scale, std::string* error);
    void Release();

    void Present(const DeviceScreen& screen);
    // Waits up to timeoutMs (0: only what is queued) and hands every event to sink.
    void Pump(int timeoutMs, InputSink* sink);
    void SetTitle(const std::string& title);

private:
#if ZV_WITH_SDL
    void Redraw();
    void HandleEvent(const SDL_Event& event, InputSink* sink);
    // Several inputs may hold one handset key; it is pressed by the first and
    // released by the last.
    void Hold(uint16_t code, int source, bool down, InputSink* sink);
    void Stick(SDL_JoystickID id, int axis, int value, InputSink* sink);

    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    bool fullscreen_ = false;
    std::map<uint16_t, std::set<int>> held_;
    std::map<SDL_JoystickID, SDL_GameController*> controllers_;
#endif
};

}  // namespace zvsim
