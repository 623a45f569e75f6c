// SPDX-License-Identifier: MIT
// The scene base: key flags, the EGL/GL bring-up and tear-down, and the three
// steps the applet drives. The orders below are the platform contract; the
// teardown tests every field, so it serves a half-built context and a second call.
#include "host/GameScene.h"

#include <type_traits>

#include "host/GlEntry.h"
#include "host/ModuleHeap.h"

void GameScene::operator delete(void* block, size_t) { zv::FreeObject(block); }

namespace {

// EGL's native handles are pointers on most platforms and 32-bit integers on some
// (the web's): the platform object's address goes in either way.
template <class Handle, class Object>
Handle NativeHandle(Object* object) {
    if constexpr (std::is_pointer<Handle>::value) {
        return reinterpret_cast<Handle>(object);
    } else {
        return static_cast<Handle>(reinterpret_cast<uintptr_t>(object));
    }
}

}  // namespace

void KeyState::ClearAll() {
    for (int i = 0; i < kCount; ++i) down[i] = 0;
}

// Codes below kFirst wrap to large indices, so one comparison covers both ends.
void KeyState::Set(uint16_t code) {
    const unsigned index = static_cast<unsigned>(code) - kFirst;
    if (index < static_cast<unsigned>(kCount)) down[index] = 1;
}

void KeyState::Clear(uint16_t code) {
    const unsigned index = static_cast<unsigned>(code) - kFirst;
    if (index < static_cast<unsigned>(kCount)) down[index] = 0;
}

bool KeyState::IsDown(uint16_t code) const {
    const unsigned index = static_cast<unsigned>(code) - kFirst;
    return index < static_cast<unsigned>(kCount) && down[index] != 0;
}

bool GlContext::CreateContext(IShell* shell, IDisplay* display) {
    if (shell->pvt->CreateInstance(shell, AEECLSID_GL, reinterpret_cast<void**>(&gl)) != 0) {
        DestroyContext();
        return false;
    }
    if (shell->pvt->CreateInstance(shell, AEECLSID_EGL, reinterpret_cast<void**>(&egl)) != 0) {
        DestroyContext();
        return false;
    }
    zv::InstallGL(gl);
    zv::InstallEGL(egl);

    eglDisplay = eglGetDisplay(NativeHandle<EGLNativeDisplayType>(display));
    if (eglDisplay == EGL_NO_DISPLAY) {
        DestroyContext();
        return false;
    }
    EGLint major = 0;
    EGLint minor = 0;
    if (eglInitialize(eglDisplay, &major, &minor) == EGL_FALSE) {
        DestroyContext();
        return false;
    }
    zv::DebugPrint(" *** ES version %d.%d", major, minor);

    // No attribute list: the first configuration the implementation reports is the one.
    EGLint count = 1;
    if (eglGetConfigs(eglDisplay, &eglConfig, 1, &count) == EGL_FALSE) {
        DestroyContext();
        return false;
    }

    IBitmap* bitmap = nullptr;
    if (display->pvt->GetDeviceBitmap(display, &bitmap) != 0) {
        DestroyContext();
        return false;
    }
    IBitmap* window = nullptr;
    if (bitmap->pvt->QueryInterface(bitmap, AEEIID_NATIVEWINDOW,
                                    reinterpret_cast<void**>(&window)) != 0) {
        bitmap->pvt->Release(bitmap);
        DestroyContext();
        return false;
    }
    eglSurface = eglCreateWindowSurface(eglDisplay, eglConfig,
                                        NativeHandle<EGLNativeWindowType>(window), nullptr);
    // The surface holds what it needs of the window; our references go either way.
    window->pvt->Release(window);
    bitmap->pvt->Release(bitmap);
    if (eglSurface == EGL_NO_SURFACE) {
        DestroyContext();
        return false;
    }

    eglContext = eglCreateContext(eglDisplay, eglConfig, EGL_NO_CONTEXT, nullptr);
    if (eglContext == EGL_NO_CONTEXT) {
        DestroyContext();
        return false;
    }
    if (eglMakeCurrent(eglDisplay, eglSurface, eglSurface, eglContext) == EGL_FALSE) {
        DestroyContext();
        return false;
    }
    return true;
}

void GlContext::DestroyContext() {
    eglMakeCurrent(EGL_NO_DISPLAY, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (eglContext != EGL_NO_CONTEXT) {
        eglDestroyContext(eglDisplay, eglContext);
        eglContext = EGL_NO_CONTEXT;
    }
    if (eglSurface != EGL_NO_SURFACE) {
        eglDestroySurface(eglDisplay, eglSurface);
        eglSurface = EGL_NO_SURFACE;
    }
    if (eglDisplay != EGL_NO_DISPLAY) {
        eglTerminate(eglDisplay);
        eglDisplay = EGL_NO_DISPLAY;
    }
    if (egl) {
        reinterpret_cast<AEEReleaseFn>(egl->pvt[TableIndex(EglEntry::kRelease)])(egl);
        egl = nullptr;
    }
    if (gl) {
        reinterpret_cast<AEEReleaseFn>(gl->pvt[TableIndex(GlEntry::kRelease)])(gl);
        gl = nullptr;
    }
    // No later GL or EGL call may reach a released instance.
    zv::InstallGL(nullptr);
    zv::InstallEGL(nullptr);
}

void GlContext::SwapBuffers() { eglSwapBuffers(eglDisplay, eglSurface); }

bool GameScene::BaseInit(IShell* shellIn, IDisplay* displayIn) {
    shell = shellIn;
    display = displayIn;
    deviceInfo.wStructSize = 64;
    shell->pvt->GetDeviceInfo(shell, &deviceInfo);
    keys.ClearAll();
    if (!glContext.CreateContext(shell, display)) return false;

    glEnable(GL_DEPTH_TEST);
    glViewport(0, 0, GetScreenWidth(), GetScreenHeight());
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glDisable(GL_BLEND);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glShadeModel(GL_SMOOTH);
    glDepthFunc(GL_LEQUAL);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    glCullFace(GL_BACK);
    glEnable(GL_CULL_FACE);
    glColor4x(65536, 65536, 65536, 65536);  // opaque white (1.0 each)
    return Init();
}

void GameScene::Frame(Fixed dt) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    Update(dt);
    Render();
    glContext.SwapBuffers();
}

void GameScene::BaseRelease() {
    Release();
    glContext.DestroyContext();
}
