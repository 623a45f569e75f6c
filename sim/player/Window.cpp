// SPDX-License-Identifier: MIT
// SDL2 window, renderer and input translation.
#include "sim/player/Window.h"

#include <algorithm>
#include <cstdlib>

#include "platform/AEETypes.h"
#include "sim/player/Overlay.h"
#include "sim/player/WindowFit.h"

#if ZV_WITH_SDL
namespace zvsim {
namespace {

// A stick must lean past a quarter of its travel before it counts as a press.
constexpr int kStickDeadZone = 8192;

// Sources of held keys: keyboard scancodes below 4096, controller inputs above.
int ControllerSource(SDL_JoystickID id, int input) { return 4096 + id * 64 + input; }

// Names are packed to the front of each array, because Init stops at the first null. A full array
// has no null and is bounded by its length, as with the three keys of kSelect.
struct DefaultBinding {
    Action action;
    const char* keys[3];
    const char* buttons[2];
};

// The default map; the settings file replaces an action's keys or buttons as a whole.
const DefaultBinding kDefaults[] = {
    {Action::kUp, {"Up", "W", nullptr}, {"dpup", nullptr}},
    {Action::kDown, {"Down", "S", nullptr}, {"dpdown", nullptr}},
    {Action::kLeft, {"Left", "A", nullptr}, {"dpleft", nullptr}},
    {Action::kRight, {"Right", "D", nullptr}, {"dpright", nullptr}},
    {Action::kSelect, {"Return", "Space", "Keypad Enter"}, {"a", "start"}},
    {Action::kPause, {"P", nullptr, nullptr}, {"back", nullptr}},
    {Action::kRestart, {"R", nullptr, nullptr}, {nullptr, nullptr}},
    {Action::kTitle, {"T", nullptr, nullptr}, {nullptr, nullptr}},
    {Action::kMute, {"M", nullptr, nullptr}, {nullptr, nullptr}},
    {Action::kFullscreen, {"F11", nullptr, nullptr}, {nullptr, nullptr}},
    {Action::kScreenshot, {"F12", nullptr, nullptr}, {nullptr, nullptr}},
    {Action::kQuit, {"Escape", nullptr, nullptr}, {nullptr, nullptr}},
    {Action::kSend, {"B", nullptr, nullptr}, {nullptr, nullptr}},
};

// The handset key an action holds, or 0 for the simulator's own actions.
uint16_t HandsetKey(Action action) {
    // Act relies on the 0 from the default branch to tell the simulator's own actions from handset
    // keys, so each action that is to be held like a key needs a case here.
    switch (action) {
    case Action::kUp: return AVK_UP;
    case Action::kDown: return AVK_DOWN;
    case Action::kLeft: return AVK_LEFT;
    case Action::kRight: return AVK_RIGHT;
    case Action::kSelect: return AVK_SELECT;
    default: return 0;
    }
}

// What the desktop offers, for the error line: the display the window was meant for.
std::string DisplayName() {
    // An empty variable counts as unset, and X11 is named before Wayland, the same order in which
    // Init lists the drivers.
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (x11 && *x11) return std::string("display '") + x11 + "'";
    if (wayland && *wayland) return std::string("Wayland display '") + wayland + "'";
    return "a display (DISPLAY and WAYLAND_DISPLAY are not set)";
}

// With DISPLAY=:0 the text reads "cannot open a window on display ':0': " followed by the reason
// and the advice to use --headless.
std::string WindowError(const std::string& reason) {
    return "cannot open a window on " + DisplayName() + ": " + reason +
           "; use --headless to play without a display";
}

}  // namespace

// Any section other than "keys" is checked as controller buttons. The lookups are the same SDL
// ones Init uses to fill its maps, so a name accepted here is one Init can bind.
std::string CheckInputName(const std::string& section, const std::string& name) {
    if (section == "keys") {
        if (SDL_GetKeyFromName(name.c_str()) == SDLK_UNKNOWN) {
            return "unknown key '" + name + "' (key names as SDL spells them: Up, W, Space, "
                   "Return, F1, Keypad Enter, ...)";
        }
        return std::string();
    }
    if (SDL_GameControllerGetButtonFromString(name.c_str()) == SDL_CONTROLLER_BUTTON_INVALID) {
        return "unknown controller button '" + name + "' (a, b, x, y, back, start, "
               "leftshoulder, rightshoulder, dpup, dpdown, dpleft, dpright, ...)";
    }
    return std::string();
}

// Builds the input maps, chooses a video driver, fits and shows the window, then makes the
// renderer and texture. error must not be null, note may be. A failure from window creation
// onwards is undone through Release; the earlier failures return with no video subsystem left
// running.
bool WindowPresenter::Init(const WindowConfig& config, std::string* error, std::string* note) {
    if (note) note->clear();
    width_ = config.width;
    height_ = config.height;
    keys_.clear();
    buttons_.clear();
    for (const DefaultBinding& d : kDefaults) {
        // Keys and buttons are replaced independently: settings that list only keys for an action
        // leave its default buttons in place. An action listed with no names at all loses its
        // defaults and gets nothing instead.
        const bool ownKeys = config.settings && config.settings->keys.count(d.action);
        const bool ownButtons = config.settings && config.settings->buttons.count(d.action);
        for (int i = 0; i < 3 && d.keys[i] && !ownKeys; ++i) {
            keys_[SDL_GetKeyFromName(d.keys[i])] = d.action;
        }
        for (int i = 0; i < 2 && d.buttons[i] && !ownButtons; ++i) {
            buttons_[SDL_GameControllerGetButtonFromString(d.buttons[i])] = d.action;
        }
    }
    // The file's own bindings win over any default that used the same key.
    if (config.settings) {
        // If the settings give P to kMute and say nothing of kPause, the loop above first maps P
        // to kPause and this one overwrites it with kMute. kPause then has no key, which KeyName
        // reports as an empty string.
        for (const auto& entry : config.settings->keys) {
            for (const std::string& name : entry.second) {
                const SDL_Keycode key = SDL_GetKeyFromName(name.c_str());
                // A name SDL does not know is skipped, so it cannot create an entry under the
                // shared "unknown" keycode.
                if (key != SDLK_UNKNOWN) keys_[key] = entry.first;
            }
        }
        for (const auto& entry : config.settings->buttons) {
            for (const std::string& name : entry.second) {
                const int button = SDL_GameControllerGetButtonFromString(name.c_str());
                if (button != SDL_CONTROLLER_BUTTON_INVALID) buttons_[button] = entry.first;
            }
        }
    }

    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    // Else SDL backs the window's framebuffer with a GL texture, and the GLX context it
    // makes current would shut the module's EGL context out of this thread.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // A full-screen game that loses the focus pauses; it does not also minimise.
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    // A non-empty SDL_VIDEODRIVER is taken as a deliberate choice: it skips both the driver list
    // below and the later check for a real desktop.
    const char* chosen = std::getenv("SDL_VIDEODRIVER");
    if (!chosen || !*chosen) {
        // Only the desktop the environment names is tried: no probing of others, whose
        // libraries print their own complaints, and no fall-back to an off-screen one.
        const char* x11 = std::getenv("DISPLAY");
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        // With both variables set the list becomes "x11,wayland", which SDL tries in that order;
        // with only WAYLAND_DISPLAY set it is "wayland".
        std::string drivers = x11 && *x11 ? "x11" : "";
        if (wayland && *wayland) drivers += drivers.empty() ? "wayland" : ",wayland";
        if (drivers.empty()) {
            *error = WindowError("there is no desktop session here");
            return false;
        }
        // The hint is read when the video subsystem starts, so it has to be set before
        // SDL_InitSubSystem.
        SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        *error = WindowError(std::string("no server answers there (") + SDL_GetError() + ")");
        return false;
    }
    // Unless a driver was asked for by name, only a real desktop counts: SDL would
    // otherwise fall back to an off-screen driver and play an invisible game.
    const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    if ((!chosen || !*chosen) && driver != "x11" && driver != "wayland") {
        // This path does not go through Release, so it stops the subsystems itself. The driver
        // name was copied into a std::string beforehand and can still be quoted in the error.
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        *error = WindowError("no X11 or Wayland server answers" +
                             (driver.empty() ? std::string() : " (SDL offered only '" + driver + "')"));
        return false;
    }
    // Controllers are optional: without the subsystem the keyboard still works.
    SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);

    // Made hidden first: the window manager may say how wide its frame is, and the window
    // and that frame together must fit the desktop without its panels.
    window_ = SDL_CreateWindow("Zorvane", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               width_, height_, SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN);
    if (!window_) {
        *error = WindowError(SDL_GetError());
        // Release copes with a half-finished Init, since it skips whichever of texture, renderer
        // and window are still null.
        Release();
        return false;
    }
    WindowFrame frame;
    // SDL fills the borders in the order top, left, bottom, right. A failed call, or borders that
    // add up to nothing, means the frame is not known, and a typical one is used so that room is
    // still left for it.
    if (SDL_GetWindowBordersSize(window_, &frame.top, &frame.left, &frame.bottom,
                                 &frame.right) != 0 ||
        frame.top + frame.left + frame.bottom + frame.right <= 0) {
        frame = TypicalFrame();
    }
    // This value stands only when the usable desktop cannot be read: the wanted scale, or 3 if
    // none was asked for. Otherwise FitScale replaces it below.
    scale_ = config.scale > 0 ? config.scale : 3;
    SDL_Rect usable{};
    // The display index is negative on failure; the first display is then used.
    const int display = std::max(0, SDL_GetWindowDisplayIndex(window_));
    if (SDL_GetDisplayUsableBounds(display, &usable) == 0 && usable.w > 0 && usable.h > 0) {
        const int frameW = frame.left + frame.right, frameH = frame.top + frame.bottom;
        scale_ = FitScale(width_, height_, config.scale, usable.w, usable.h, frameW, frameH);
        const std::string desktop = "the usable desktop of " + std::to_string(usable.w) + "x" +
                                    std::to_string(usable.h) + " with the window's frame (" +
                                    std::to_string(frameW) + "x" + std::to_string(frameH) + ")";
        const std::string opens = "the window opens at scale " + std::to_string(scale_) + " (" +
                                  std::to_string(width_ * scale_) + "x" +
                                  std::to_string(height_ * scale_) + ")";
        // A scale of 0 or less means the caller left the choice open, so the note tells what was
        // picked. For a 320x240 device asked for 4 and fitted at 3, the other branch reports
        // 1280x960 as not fitting and 960x720 as opened. When the wanted scale was kept, the note
        // stays empty.
        if (note && config.scale <= 0) {
            *note = opens + ", the largest that fits " + desktop;
        } else if (note && scale_ != config.scale) {
            *note = "scale " + std::to_string(config.scale) + " (" +
                    std::to_string(width_ * config.scale) + "x" +
                    std::to_string(height_ * config.scale) + ") does not fit " + desktop + "; " +
                    opens;
        }
        SDL_SetWindowSize(window_, width_ * scale_, height_ * scale_);
        const PictureRect at = PlaceWindow(width_ * scale_, height_ * scale_, usable.x, usable.y,
                                           usable.w, usable.h, frame);
        SDL_SetWindowPosition(window_, at.x, at.y);
    } else {
        // Without usable bounds there is nothing to fit against, so the size is taken unchecked
        // and SDL centres the window.
        SDL_SetWindowSize(window_, width_ * scale_, height_ * scale_);
        SDL_SetWindowPosition(window_, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    }
    // Shown only now that size and place are settled, so the player does not see the window jump.
    SDL_ShowWindow(window_);
    // The smallest window has one screen unit for each device pixel.
    SDL_SetWindowMinimumSize(window_, width_, height_);
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer_) {
        *error = std::string("cannot draw in the window: ") + SDL_GetError();
        Release();
        return false;
    }
    // The texture has the device's own size and is enlarged only when Redraw copies it. RGB24
    // matches the three bytes per pixel of frame_, and streaming access suits a picture replaced
    // every frame.
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING,
                                 width_, height_);
    if (!texture_) {
        *error = std::string("cannot draw in the window: ") + SDL_GetError();
        Release();
        return false;
    }
    // A black picture, 320 * 240 * 3 = 230400 bytes for the default size, gives Upload a full
    // buffer before the first Present.
    frame_.assign(static_cast<size_t>(width_) * height_ * 3, 0);
    paused_ = false;
    // Must be reset before SetFullscreen, which does nothing when the wanted state equals this
    // flag.
    fullscreen_ = false;
    if (config.fullscreen) SetFullscreen(true);
    Upload();
    return true;
}

// Lets go of everything Init and the controller events opened, dependants first: pads before their
// subsystem, then texture, renderer and window. The pointers are nulled so that Upload, Redraw and
// SetFullscreen become no-ops until the next Init.
void WindowPresenter::Release() {
    for (auto& entry : controllers_) SDL_GameControllerClose(entry.second);
    controllers_.clear();
    // Held keys are forgotten without a release being sent, as there is no sink here to receive
    // it.
    held_ = KeyHold();
    if (texture_) SDL_DestroyTexture(texture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    texture_ = nullptr;
    renderer_ = nullptr;
    window_ = nullptr;
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

// A screen of another size is ignored and the last picture stays, because the texture and the row
// length in Upload are fixed to width_ and height_.
void WindowPresenter::Present(const DeviceScreen& screen) {
    if (!texture_ || screen.Width() != width_ || screen.Height() != height_) return;
    frame_ = screen.Pixels();
    Upload();
}

// Only the stated dimensions are checked, so rgb must really hold width * height * 3 bytes; Upload
// reads that many. While paused the new picture is stored too and appears under the overlay.
void WindowPresenter::Present(const std::vector<uint8_t>& rgb, int width, int height) {
    if (!texture_ || width != width_ || height != height_) return;
    frame_ = rgb;
    Upload();
}

// The overlay is drawn on a copy in Upload, so resuming brings back the untouched frame_ without a
// new Present.
void WindowPresenter::SetPaused(bool paused) {
    if (paused == paused_) return;
    paused_ = paused;
    Upload();
}

// Starts from a fresh copy of frame_ each time, so overlays and hints do not pile up on one
// another. Needed after any change to the frame, the pause state or the hint; Redraw alone only
// repeats what the texture already holds.
void WindowPresenter::Upload() {
    if (!texture_) return;
    shown_ = frame_;
    // The pause overlay takes precedence: a hint is kept in hint_ but not drawn until the pause
    // ends.
    if (paused_) {
        std::string key = KeyName(Action::kPause);
        DrawPauseOverlay(shown_.data(), width_, height_, key.empty() ? "the pause key" : key);
    } else if (!hint_.empty()) {
        // The text grows with the picture: a height of 240 gives 1, 480 gives 2, and anything
        // below 240 is raised from 0 to 1. The margin of 4 pixels grows with it.
        const int scale = std::max(1, height_ / 240);
        DrawText(shown_.data(), width_, height_, 4 * scale, 4 * scale, hint_, scale, 255, 214, 90);
    }
    SDL_UpdateTexture(texture_, nullptr, shown_.data(), width_ * 3);
    Redraw();
}

// Paints the current texture without touching its contents, so it also serves for exposed and
// resized windows when no new frame has come.
void WindowPresenter::Redraw() {
    if (!renderer_) return;
    int outW = 0, outH = 0;
    // Asked on every call, since the window may have been resized or switched to full screen since
    // the last one.
    SDL_GetRendererOutputSize(renderer_, &outW, &outH);
    const PictureRect place = PlacePicture(width_, height_, outW, outH);
    const SDL_Rect target{place.x, place.y, place.w, place.h};
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    // Clearing to black first produces the bars around the picture and wipes whatever an earlier,
    // different placement left there.
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, &target);
    SDL_RenderPresent(renderer_);
}

void WindowPresenter::SetTitle(const std::string& title) {
    if (window_) SDL_SetWindowTitle(window_, title.c_str());
}

// With no window open the text is still stored, and the Upload at the end of Init draws it.
void WindowPresenter::SetHint(const std::string& hint) {
    if (hint == hint_) return;
    hint_ = hint;
    Upload();
}

void WindowPresenter::SetFullscreen(bool on) {
    if (!window_ || on == fullscreen_) return;
    if (on) {
        // The position and size must be saved before the window is stretched over the desktop
        // below, or leaving full screen would restore the desktop's size.
        SDL_GetWindowPosition(window_, &savedX_, &savedY_);
        SDL_GetWindowSize(window_, &savedW_, &savedH_);
        // Without a window manager nobody acts on the full-screen request, yet SDL takes
        // the window for desktop-sized and draws cropped; covering the desktop first
        // makes that true, and a window manager then does the rest.
        SDL_Rect bounds{};
        if (SDL_GetDisplayBounds(std::max(SDL_GetWindowDisplayIndex(window_), 0), &bounds) == 0) {
            SDL_SetWindowPosition(window_, bounds.x, bounds.y);
            SDL_SetWindowSize(window_, bounds.w, bounds.h);
        }
    }
    SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    // SDL was told the desktop's size as the window's own, so the earlier geometry is put back by
    // hand, after full screen has been left. A width of 0 means nothing was ever saved.
    if (!on && savedW_ > 0) {
        SDL_SetWindowSize(window_, savedW_, savedH_);
        SDL_SetWindowPosition(window_, savedX_, savedY_);
    }
    fullscreen_ = on;
    Redraw();
}

// keys_ is sorted by SDL keycode, so the answer is the lowest code, not the first name in the
// binding. With the defaults kUp gives "W" (code 119), because the arrow keys have far higher
// codes.
std::string WindowPresenter::KeyName(Action action) const {
    for (const auto& entry : keys_) {
        if (entry.second == action) return SDL_GetKeyName(entry.first);
    }
    return std::string();
}

// Waits for one event at most, then drains the queue without waiting. It can therefore return well
// before timeoutMs, as soon as some event has been handled, and callers cannot use it as an exact
// delay.
void WindowPresenter::Pump(int timeoutMs, InputSink* sink) {
    SDL_Event event;
    if (timeoutMs > 0) {
        if (!SDL_WaitEventTimeout(&event, timeoutMs)) return;
        HandleEvent(event, sink);
    }
    while (SDL_PollEvent(&event)) HandleEvent(event, sink);
}

namespace {

// Adapts the sink to the callback KeyHold takes. Only the pointer is captured, so the sink must
// stay alive for as long as the callback may be used.
KeyHold::Send SendTo(InputSink* sink) {
    return [sink](uint16_t code, bool press) { sink->OnKey(code, press); };
}

}  // namespace

void WindowPresenter::Hold(uint16_t code, int source, bool down, InputSink* sink) {
    held_.Set(code, source, down, SendTo(sink));
}

void WindowPresenter::FrameRan(InputSink* sink) { held_.FrameRan(SendTo(sink)); }

// Shared by keyboard and controller buttons. Handset keys need both press and release, so they go
// to Hold together with their source; the simulator's own actions fire once on the press and
// ignore the release.
void WindowPresenter::Act(Action action, int source, bool down, InputSink* sink) {
    const uint16_t code = HandsetKey(action);
    if (code) {
        Hold(code, source, down, sink);
        return;
    }
    if (!down) return;
    switch (action) {
    case Action::kPause: sink->OnTogglePause(); break;
    case Action::kRestart: sink->OnRestart(); break;
    case Action::kTitle: sink->OnTitle(); break;
    case Action::kMute: sink->OnToggleMute(); break;
    // The one action carried out here rather than by the sink, since full screen is the window's
    // own state.
    case Action::kFullscreen: SetFullscreen(!fullscreen_); break;
    case Action::kScreenshot: sink->OnScreenshot(); break;
    case Action::kQuit: sink->OnQuitKey(); break;
    case Action::kSend: sink->OnBoardSend(); break;
    default: break;
    }
}

// Expects the left stick's X or Y axis only: anything but X is treated as vertical. Negative
// values are left and up.
void WindowPresenter::Stick(SDL_JoystickID id, int axis, int value, InputSink* sink) {
    const uint16_t negative = axis == SDL_CONTROLLER_AXIS_LEFTX ? AVK_LEFT : AVK_UP;
    const uint16_t positive = axis == SDL_CONTROLLER_AXIS_LEFTX ? AVK_RIGHT : AVK_DOWN;
    // Each direction gets its own source number after the real buttons: X uses the offsets 0 and
    // 1, Y uses 2 and 3. The removal loop in HandleEvent counts on exactly these four, and all
    // inputs must stay below the 64 numbers ControllerSource sets aside for a pad.
    const int base = ControllerSource(id, SDL_CONTROLLER_BUTTON_MAX + axis * 2);
    // Both directions are reported on every movement, so a stick flung from one side to the other
    // releases the old key as well. At -20000 left is held and right is let go; at exactly 8192 or
    // -8192 neither is held.
    Hold(negative, base, value < -kStickDeadZone, sink);
    Hold(positive, base + 1, value > kStickDeadZone, sink);
}

void WindowPresenter::HandleEvent(const SDL_Event& event, InputSink* sink) {
    switch (event.type) {
    case SDL_QUIT: sink->OnQuit(); break;
    case SDL_WINDOWEVENT:
        switch (event.window.event) {
        // The picture's place depends on the window size and its contents may have been lost, so
        // it is painted again at once, even while paused.
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESIZED:
            Redraw();
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_HIDDEN:
            // Whatever was held is let go: its release goes to another window.
            held_.ReleaseAll(SendTo(sink));
            // Sent after the releases, so the sink has already seen the keys go up when it reacts
            // to the lost focus.
            sink->OnFocusLost();
            break;
        default: break;
        }
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        const bool down = event.type == SDL_KEYDOWN;
        if (down && event.key.repeat) break;   // a held key is one press
        // The action is looked up by keycode, which follows the keyboard layout, while the
        // scancode passed to Act identifies the physical key. Up and W thus count as two sources
        // of one handset key, and letting go of one does not release the other.
        auto found = keys_.find(event.key.keysym.sym);
        if (found != keys_.end()) {
            Act(found->second, static_cast<int>(event.key.keysym.scancode), down, sink);
        }
        break;
    }
    case SDL_CONTROLLERDEVICEADDED:
        // For an added device "which" is an index into the current device list; the removal,
        // button and axis events carry the lasting instance id instead. The pad is therefore
        // stored under the id read from its joystick.
        if (SDL_GameController* pad = SDL_GameControllerOpen(event.cdevice.which)) {
            const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad));
            // SDL counts repeated opens of one controller, so this close only takes back the extra
            // open and leaves the stored handle valid.
            if (controllers_.count(id)) SDL_GameControllerClose(pad);   // already open
            else controllers_[id] = pad;
        }
        break;
    case SDL_CONTROLLERDEVICEREMOVED: {
        const SDL_JoystickID id = event.cdevice.which;
        // Whatever the pad held is let go.
        for (int input = 0; input < SDL_CONTROLLER_BUTTON_MAX + 4; ++input) {
            // Which code each input held is not recorded here, so every pairing is released. This
            // relies on the four arrow codes and select all lying between AVK_UP and AVK_SELECT.
            // Keys held by the keyboard or another pad have other sources and stay down.
            for (uint16_t code = AVK_UP; code <= AVK_SELECT; ++code) {
                Hold(code, ControllerSource(id, input), false, sink);
            }
        }
        auto it = controllers_.find(id);
        // The id may be missing, for example when the controller could not be opened.
        if (it != controllers_.end()) {
            SDL_GameControllerClose(it->second);
            controllers_.erase(it);
        }
        break;
    }
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
        auto found = buttons_.find(event.cbutton.button);
        if (found != buttons_.end()) {
            // Pad and button together form the source, so the same button on two pads counts as
            // two holders, and a release matches its own press.
            Act(found->second, ControllerSource(event.cbutton.which, event.cbutton.button),
                event.type == SDL_CONTROLLERBUTTONDOWN, sink);
        }
        break;
    }
    case SDL_CONTROLLERAXISMOTION:
        // Movement of the right stick and the triggers is ignored.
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

// Without SDL there are no names to compare with, so every name is accepted and a settings file
// with bindings still passes.
std::string CheckInputName(const std::string&, const std::string&) { return std::string(); }

// Fails on every call, with a reason that points to --headless; note is cleared just as in the SDL
// build.
bool WindowPresenter::Init(const WindowConfig&, std::string* error, std::string* note) {
    if (note) note->clear();
    *error = "cannot open a window: this zorvane is built without SDL; use --headless";
    return false;
}
// Init cannot succeed in this build, so there is nothing to free or draw and the remaining methods
// are empty. The private helpers need no counterparts, as the class declares them only with SDL.
void WindowPresenter::Release() {}
void WindowPresenter::Present(const DeviceScreen&) {}
void WindowPresenter::Present(const std::vector<uint8_t>&, int, int) {}
void WindowPresenter::SetPaused(bool) {}
// Returns at once whatever the timeout, so it gives a loop no pacing.
void WindowPresenter::Pump(int, InputSink*) {}
void WindowPresenter::FrameRan(InputSink*) {}
void WindowPresenter::SetTitle(const std::string&) {}
void WindowPresenter::SetHint(const std::string&) {}
void WindowPresenter::SetFullscreen(bool) {}
// Empty is the same answer the SDL build gives for an action with no key.
std::string WindowPresenter::KeyName(Action) const { return std::string(); }

}  // namespace zvsim
#endif
