// SPDX-License-Identifier: MIT
// The abstract scene the applet runs, its EGL/GL context and its key flags.
// BaseInit brings up device info, keys, context and default GL state, then Init;
// Frame clears, updates, renders and swaps; BaseRelease runs Release, then tears
// the context down. Destroying a scene frees nothing: Release has done it.
#pragma once

#include <EGL/egl.h>
#include <GLES/gl.h>

#include <cstddef>

#include "fxmath/Fixed.h"
#include "platform/AEEGL.h"
#include "platform/AEEShell.h"
#include "platform/RaceStatus.h"

// 67 one-byte key-down flags for key codes 0xE020 to 0xE062; codes outside are ignored.
struct KeyState {
    static constexpr uint16_t kFirst = 0xE020;
    static constexpr int kCount = 67;
    uint8_t down[kCount] = {};

    void ClearAll();
    void Set(uint16_t code);
    void Clear(uint16_t code);
    bool IsDown(uint16_t code) const;
};

// Each field is null or 0 while not held; GlContext owns the IGL and IEGL instances.
struct GlContext {
    IGL* gl = nullptr;
    IEGL* egl = nullptr;
    EGLDisplay eglDisplay = EGL_NO_DISPLAY;
    EGLConfig eglConfig = nullptr;
    EGLSurface eglSurface = EGL_NO_SURFACE;
    EGLContext eglContext = EGL_NO_CONTEXT;

    // Any failing step tears down what exists and returns false.
    bool CreateContext(IShell* shell, IDisplay* display);
    // Safe in any state and more than once.
    void DestroyContext();
    void SwapBuffers();
};

class GameScene {
public:
    virtual bool Init() = 0;
    virtual void Update(Fixed dt) = 0;
    virtual void Render() = 0;
    virtual void Release() = 0;
    // Fills the shell's status record (its size already checked); a scene with no race
    // to tell answers false.
    virtual bool FillStatus(RaceStatus* /*status*/) const { return false; }
    virtual ~GameScene() = default;
    // A scene's memory goes back to the module heap (its deleting destructor
    // ends here, not in a C++ runtime).
    static void operator delete(void* block, size_t size);

    bool BaseInit(IShell* shell, IDisplay* display);
    void Frame(Fixed dt);
    void BaseRelease();

    void SetKey(uint16_t code) { keys.Set(code); }
    void ClearKey(uint16_t code) { keys.Clear(code); }
    bool IsKeyDown(uint16_t code) const { return keys.IsDown(code); }

    IShell* GetShell() const { return shell; }
    IDisplay* GetDisplay() const { return display; }
    uint16_t GetScreenWidth() const { return deviceInfo.cxScreen; }
    uint16_t GetScreenHeight() const { return deviceInfo.cyScreen; }

    GlContext glContext;
    IShell* shell = nullptr;      // borrowed from the applet
    IDisplay* display = nullptr;  // borrowed from the applet
    AEEDeviceInfo deviceInfo;
    KeyState keys;
};
