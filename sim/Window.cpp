// SDL2 window, renderer and input translation.
#include "sim/Window.h"

#include "platform/AEETypes.h"

#if ZV_WITH_SDL
namespace zvsim {
namespace {

// A stick must lean past a quarter of its travel before it counts as a press.
constexpr int kStickDeadZone = 8192;

// Sources of held keys: keyboard scancodes below 4096, controller inputs above.
int ControllerSource(SDL_JoystickID id, int input) { return 4096 + id * 64 + input; }

// Maps by key symbol, so it follows the keyboard layout, while HandleEvent identifies the held key
// by its scancode. Two keys with one code, such as Up and W, therefore count as two sources in
// Hold. 0 means the key has no handset meaning and the caller drops it.
uint16_t KeyCodeFor(SDL_Keycode key) {
    switch (key) {
    case SDLK_UP: case SDLK_w: return AVK_UP;
    case SDLK_DOWN: case SDLK_s: return AVK_DOWN;
    case SDLK_LEFT: case SDLK_a: return AVK_LEFT;
    case SDLK_RIGHT: case SDLK_d: return AVK_RIGHT;
    case SDLK_RETURN: case SDLK_KP_ENTER: case SDLK_SPACE: return AVK_SELECT;
    default: return 0;
    }
}

uint16_t ButtonCodeFor(int button) {
    switch (button) {
    case SDL_CONTROLLER_BUTTON_DPAD_UP: return AVK_UP;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return AVK_DOWN;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return AVK_LEFT;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return AVK_RIGHT;
    case SDL_CONTROLLER_BUTTON_A: case SDL_CONTROLLER_BUTTON_START: return AVK_SELECT;
    default: return 0;
    }
}

}  // namespace

// On failure *error holds the reason, and whatever was already created is freed through Release.
// The first failure returns without Release because no subsystem has been started yet for it to
// quit.
bool WindowPresenter::Init(uint16_t width, uint16_t height, int scale, std::string* error) {
    // Hints are read when the window and renderer are made, so both must be set before those
    // calls.
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    // Else SDL backs the window's framebuffer with a GL texture, and the GLX context it
    // makes current would shut the module's EGL context out of this thread.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        *error = std::string("cannot open a window: ") + SDL_GetError();
        return false;
    }
    // Controllers are optional: without the subsystem the keyboard still works.
    SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
    window_ = SDL_CreateWindow("Zorvane", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               width * scale, height * scale, SDL_WINDOW_RESIZABLE);
    if (!window_) {
        *error = std::string("cannot open a window: ") + SDL_GetError();
        Release();
        return false;
    }
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer_) {
        *error = std::string("cannot draw in the window: ") + SDL_GetError();
        Release();
        return false;
    }
    // Drawing is in device pixels from here on, and SDL picks the largest whole enlargement that
    // fits. A 320x240 screen in a 1000x800 window is shown three times larger, at 960x720, with
    // borders of 20 pixels at the sides and 40 above and below.
    SDL_RenderSetLogicalSize(renderer_, width, height);
    SDL_RenderSetIntegerScale(renderer_, SDL_TRUE);
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING,
                                 width, height);
    if (!texture_) {
        *error = std::string("cannot draw in the window: ") + SDL_GetError();
        Release();
        return false;
    }
    Redraw();
    return true;
}

// Also cleans up after an Init that stopped halfway, hence the null checks. The order matters:
// destroying a renderer frees its textures, so the texture goes first, and pads are closed before
// their subsystem quits. The cleared pointers turn later Present and SetTitle calls into no-ops.
void WindowPresenter::Release() {
    for (auto& entry : controllers_) SDL_GameControllerClose(entry.second);
    controllers_.clear();
    if (texture_) SDL_DestroyTexture(texture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    texture_ = nullptr;
    renderer_ = nullptr;
    window_ = nullptr;
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

// The screen must have the size given to Init, since the whole texture is replaced. Rows are
// packed RGB without padding: 320 pixels make a pitch of 960 bytes.
void WindowPresenter::Present(const DeviceScreen& screen) {
    if (!texture_) return;
    SDL_UpdateTexture(texture_, nullptr, screen.Pixels().data(), screen.Width() * 3);
    Redraw();
}

// Draws from the texture, which keeps the last frame, so an exposed or resized window can be
// repainted without a new one. Clearing first blackens the borders around the picture.
void WindowPresenter::Redraw() {
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    SDL_RenderPresent(renderer_);
}

void WindowPresenter::SetTitle(const std::string& title) {
    if (window_) SDL_SetWindowTitle(window_, title.c_str());
}

// Only the first event is waited for; whatever else is queued is then drained without blocking.
// The sink is called from inside this function, on the caller's thread.
void WindowPresenter::Pump(int timeoutMs, InputSink* sink) {
    SDL_Event event;
    if (timeoutMs > 0) {
        if (!SDL_WaitEventTimeout(&event, timeoutMs)) return;
        HandleEvent(event, sink);
    }
    while (SDL_PollEvent(&event)) HandleEvent(event, sink);
}

// Reports only changes between no source and some source. With Up pressed, W pressed, Up released,
// W released, the sink hears a press at the first step and a release at the last. Inserting a
// source twice or erasing an absent one changes nothing, which Stick and the removal of a pad rely
// on.
void WindowPresenter::Hold(uint16_t code, int source, bool down, InputSink* sink) {
    std::set<int>& sources = held_[code];
    const bool wasDown = !sources.empty();
    if (down) sources.insert(source);
    else sources.erase(source);
    if (wasDown != !sources.empty()) sink->OnKey(code, !sources.empty());
}

void WindowPresenter::Stick(SDL_JoystickID id, int axis, int value, InputSink* sink) {
    const uint16_t negative = axis == SDL_CONTROLLER_AXIS_LEFTX ? AVK_LEFT : AVK_UP;
    const uint16_t positive = axis == SDL_CONTROLLER_AXIS_LEFTX ? AVK_RIGHT : AVK_DOWN;
    // Stick directions are numbered after the buttons, two per axis: left and right take offsets 0
    // and 1, up and down 2 and 3. They thus never share a source with the d-pad.
    const int base = ControllerSource(id, SDL_CONTROLLER_BUTTON_MAX + axis * 2);
    // Both directions are updated on each motion, so a jump from full left to full right releases
    // one key before pressing the other. The comparison is strict: 8192 is still at rest, 8193 is
    // a press.
    Hold(negative, base, value < -kStickDeadZone, sink);
    Hold(positive, base + 1, value > kStickDeadZone, sink);
}

void WindowPresenter::HandleEvent(const SDL_Event& event, InputSink* sink) {
    switch (event.type) {
    case SDL_QUIT: sink->OnQuit(); break;
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
            event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
            Redraw();
        }
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        const bool down = event.type == SDL_KEYDOWN;
        const SDL_Keycode key = event.key.keysym.sym;
        if (down && event.key.repeat) break;   // a held key is one press
        // These keys act on the press alone. Their releases fall through to KeyCodeFor, which
        // gives 0 for them.
        if (down) {
            if (key == SDLK_ESCAPE) { sink->OnQuit(); break; }
            if (key == SDLK_p) { sink->OnTogglePause(); break; }
            if (key == SDLK_F12) { sink->OnScreenshot(); break; }
            if (key == SDLK_F11) {
                fullscreen_ = !fullscreen_;
                SDL_SetWindowFullscreen(window_, fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
                Redraw();
                break;
            }
        }
        const uint16_t code = KeyCodeFor(key);
        if (code) Hold(code, static_cast<int>(event.key.keysym.scancode), down, sink);
        break;
    }
    case SDL_CONTROLLERDEVICEADDED:
        // Here the event carries a device index, but removal, button and axis events carry an
        // instance id, so the map is keyed by the latter.
        if (SDL_GameController* pad = SDL_GameControllerOpen(event.cdevice.which)) {
            controllers_[SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad))] = pad;
        }
        break;
    case SDL_CONTROLLERDEVICEREMOVED: {
        const SDL_JoystickID id = event.cdevice.which;
        // Whatever the pad held is let go.
        for (int input = 0; input < SDL_CONTROLLER_BUTTON_MAX + 4; ++input) {
            // Inputs are not recorded with their codes, so each pairing is tried and Hold ignores
            // those not held. The four inputs past the buttons are the stick directions. The range
            // must take in each code the mapping functions return. A key also held on the keyboard
            // stays pressed.
            for (uint16_t code = AVK_UP; code <= AVK_SELECT; ++code) {
                Hold(code, ControllerSource(id, input), false, sink);
            }
        }
        auto it = controllers_.find(id);
        if (it != controllers_.end()) {
            SDL_GameControllerClose(it->second);
            controllers_.erase(it);
        }
        break;
    }
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
        const uint16_t code = ButtonCodeFor(event.cbutton.button);
        if (code) {
            Hold(code, ControllerSource(event.cbutton.which, event.cbutton.button),
                 event.type == SDL_CONTROLLERBUTTONDOWN, sink);
        }
        break;
    }
    case SDL_CONTROLLERAXISMOTION:
        if (event.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX ||
            event.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY) {
            Stick(event.caxis.which, event.caxis.axis, event.caxis.value, sink);
        }
        break;
    default: break;
    }
}

}  // namespace zvsim
#else
namespace zvsim {

bool WindowPresenter::Init(uint16_t, uint16_t, int, std::string* error) {
    *error = "cannot open a window: this zorvane is built without SDL";
    return false;
}
void WindowPresenter::Release() {}
void WindowPresenter::Present(const DeviceScreen&) {}
void WindowPresenter::Pump(int, InputSink*) {}
void WindowPresenter::SetTitle(const std::string&) {}

}  // namespace zvsim
#endif
