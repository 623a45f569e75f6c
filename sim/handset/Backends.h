// SPDX-License-Identifier: MIT
// What a handset is built from that differs from host to host: the media layer behind
// the shell's media utility, the GL behind IGL and IEGL, and how the frame loop comes to
// a due time. The handset and its stepper see only these; the desktop's backends are in
// DesktopBackends.h (SDL_mixer or none; Mesa or null GL; a window's wait or none), a web
// page brings its own.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/AEEMedia.h"
#include "sim/handset/Device.h"

namespace zvsim {

class MediaBackend {
public:
    virtual ~MediaBackend() = default;
    // Starts the layer on the handset's uptime (milliseconds); before the module loads.
    virtual void Open(std::function<uint64_t()> uptimeMs) = 0;
    // A media utility with one reference (the shell's create-instance), or null.
    virtual IMediaUtil* CreateMediaUtil() = 0;
    // Uptime at which the next clip ends, or false when none is playing.
    virtual bool NextDueMs(uint64_t* dueMs) const = 0;
    // Ends the clips now due and hands their notifications to the module; on the loop's
    // thread, outside any module call.
    virtual void Pump() = 0;
    // Media objects the module holds.
    virtual int LiveMedia() const = 0;
    // Finishes what the layer writes and stops its sound; after the applet is released.
    // Safe twice.
    virtual void Release() = 0;
};

class GraphicsBackend {
public:
    virtual ~GraphicsBackend() = default;
    // Opens the GL that the shell's IGL and IEGL instances reach, drawing for screen.
    // False with a one-line reason.
    virtual bool Open(DeviceScreen* screen, std::string* error) = 0;
    // After every instance was released. Safe twice.
    virtual void Close() = 0;
    // IGL and IEGL instances not yet released.
    virtual int LiveObjects() const = 0;
    // Why the GL failed the game (no display, no driver), when it can say; else empty.
    virtual std::string Failure() const { return std::string(); }
};

// How the loop comes to the time the next thing is due: a window waits in real time
// with its events live, a page returns to the browser until its next tick. Without one
// the virtual clock jumps there.
class FrameTimer {
public:
    // Brings the real clock to dueMs (UINT64_MAX: nothing is due), or gives up this
    // pass (false: paused, quitting, not yet time).
    virtual bool WaitUntil(uint64_t dueMs) = 0;

protected:
    ~FrameTimer() = default;
};

}  // namespace zvsim
