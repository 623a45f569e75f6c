// SPDX-License-Identifier: MIT
// A stand-in game module for the simulator's own tests (never shipped): the same
// platform contract as libzorvane.so (AEEMod_Load, module, applet, 33 ms frame timer
// with the 500 ms rule, the EGL bring-up order) and a scene anyone can check by eye or
// by pixel: the clear colour's red channel is the frame number (mod 256), a green
// marker sits in GL's bottom-left corner, and every held key lights its own square.
// Key events and the stop are printed through the debug print, for the tests to read.
// TESTMOD_LEAK=1 leaves one block allocated, to see the simulator's leak report.
// TESTMOD_SAVE=NAME: each press of select writes "saved" to NAME in the data folder.
#include <EGL/egl.h>
#include <GLES/gl.h>

#include <cstdlib>

#include "platform/AEEFile.h"
#include "platform/AEEGL.h"
#include "platform/AEEModule.h"
#include "platform/ModuleExport.h"

namespace {


// AEEMod_Load sets this before anything else runs; allocation, printing and the clock all go
// through it.
const AEEHelperFuncs* g_helpers = nullptr;
// g_gl and g_egl each own a reference from CreateContext until DestroyContext. They are global
// because the macros below call through them, so one applet at a time can have a context.
IGL* g_gl = nullptr;
IEGL* g_egl = nullptr;

#define GL(name) reinterpret_cast<decltype(&::name)>(g_gl->pvt[TableIndex(GlEntry::name)])
#define EGL(name) reinterpret_cast<decltype(&::name)>(g_egl->pvt[TableIndex(EglEntry::name)])

// The block is used as T without a constructor, which works because the helper's malloc fills it
// with zeros. A failed allocation passes through heapMark as null, so callers test the result.
template <class T>
T* Allocate() {
    void* block = g_helpers->malloc(sizeof(T));
    return static_cast<T*>(g_helpers->heapMark(block, "testmodule", __LINE__));
}

// base must stay first: the methods cast the IApplet pointer they get straight to Applet.
// Zero-filled memory gives null handles, no held keys and a frame count of 0.
struct Applet {
    IApplet base;
    uint32_t refs;
    IShell* shell;
    IModule* module;
    IDisplay* display;
    EGLDisplay eglDisplay;
    EGLSurface surface;
    EGLContext context;
    uint32_t lastUptime;
    // Counts frames drawn; a dropped one leaves it unchanged.
    uint32_t frames;
    uint16_t width, height;
    bool keys[5];   // up, down, left, right, select
    void* leak;
};

// As in Applet, base comes first so that an IModule pointer can be cast to Module.
struct Module {
    IModule base;
    uint32_t refs;
    IShell* shell;
};

// Works from any stage of a bring-up, as each handle is tested before use. All are cleared
// afterwards, so a second call does nothing; that happens when CreateContext fails and
// AppletRelease then cleans up again.
void DestroyContext(Applet* a) {
    if (g_egl) EGL(eglMakeCurrent)(EGL_NO_DISPLAY, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (a->context) EGL(eglDestroyContext)(a->eglDisplay, a->context);
    if (a->surface) EGL(eglDestroySurface)(a->eglDisplay, a->surface);
    if (a->eglDisplay) EGL(eglTerminate)(a->eglDisplay);
    a->context = EGL_NO_CONTEXT;
    a->surface = EGL_NO_SURFACE;
    a->eglDisplay = EGL_NO_DISPLAY;
    // The tables are released after the EGL calls above, because the macros reach the functions
    // through them.
    if (g_egl) reinterpret_cast<AEEReleaseFn>(g_egl->pvt[TableIndex(EglEntry::kRelease)])(g_egl);
    if (g_gl) reinterpret_cast<AEEReleaseFn>(g_gl->pvt[TableIndex(GlEntry::kRelease)])(g_gl);
    g_egl = nullptr;
    g_gl = nullptr;
}

bool CreateContext(Applet* a) {
    IShell* shell = a->shell;
    if (shell->pvt->CreateInstance(shell, AEECLSID_GL, reinterpret_cast<void**>(&g_gl)) != 0 ||
        shell->pvt->CreateInstance(shell, AEECLSID_EGL, reinterpret_cast<void**>(&g_egl)) != 0) {
        DestroyContext(a);
        return false;
    }
    a->eglDisplay = EGL(eglGetDisplay)(reinterpret_cast<EGLNativeDisplayType>(a->display));
    EGLint major = 0, minor = 0;
    EGLConfig config = nullptr;
    EGLint count = 1;
    IBitmap* bitmap = nullptr;
    void* window = nullptr;
    // The order of the tests matters: the display must be valid before it is initialised, and
    // initialised before its configs are read. The first failure skips the rest.
    if (!a->eglDisplay || !EGL(eglInitialize)(a->eglDisplay, &major, &minor) ||
        !EGL(eglGetConfigs)(a->eglDisplay, &config, 1, &count) ||
        a->display->pvt->GetDeviceBitmap(a->display, &bitmap) != 0) {
        DestroyContext(a);
        return false;
    }
    g_helpers->dbgprintf("testmod: EGL %d.%d", major, minor);
    if (bitmap->pvt->QueryInterface(bitmap, AEEIID_NATIVEWINDOW, &window) != 0) {
        bitmap->pvt->Release(bitmap);
        DestroyContext(a);
        return false;
    }
    a->surface = EGL(eglCreateWindowSurface)(a->eglDisplay, config,
                                             reinterpret_cast<EGLNativeWindowType>(window),
                                             nullptr);
    // Both references are dropped whether or not the surface was made, so the failure paths below
    // have no bitmap to release.
    static_cast<IBitmap*>(window)->pvt->Release(static_cast<IBitmap*>(window));
    bitmap->pvt->Release(bitmap);
    if (!a->surface) {
        // The error is read before DestroyContext, whose own EGL calls would replace it.
        g_helpers->dbgprintf("testmod: eglCreateWindowSurface failed: 0x%04X", EGL(eglGetError)());
        DestroyContext(a);
        return false;
    }
    a->context = EGL(eglCreateContext)(a->eglDisplay, config, EGL_NO_CONTEXT, nullptr);
    if (!a->context || !EGL(eglMakeCurrent)(a->eglDisplay, a->surface, a->surface, a->context)) {
        g_helpers->dbgprintf("testmod: context not made current: 0x%04X", EGL(eglGetError)());
        DestroyContext(a);
        return false;
    }
    return true;
}

// A solid square of side s (pixels) with its lower-left corner at (x, y) in GL pixels.
void Square(int x, int y, int s, GLfixed r, GLfixed g, GLfixed b) {
    // Drawn with scissor and clear alone, so no vertices or matrices are involved. The scissor
    // test must already be on, as Frame sees to, or the clear would fill the whole screen.
    GL(glScissor)(x, y, s, s);
    GL(glClearColorx)(r, g, b, 0x10000);
    GL(glClear)(GL_COLOR_BUFFER_BIT);
}

void Frame(Applet* a) {
    ++a->frames;
    // The last frame left the scissor on; without this the background would fill just the last
    // square.
    GL(glDisable)(GL_SCISSOR_TEST);
    // Dividing by 255 makes the byte read back equal the count: frame 300 gives 44, then 44 *
    // 65536 / 255 = 11308, which rounds to 44 of 255. The count is raised first, so the first
    // frame shows 1.
    GL(glClearColorx)(static_cast<GLfixed>((a->frames % 256) * 0x10000 / 255), 0x4040, 0x8080,
                      0x10000);
    GL(glClear)(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    GL(glEnable)(GL_SCISSOR_TEST);
    // At 320x240 s is 30, so the marker is 15 pixels wide and the up square is centred on (160,
    // 180). GL's y grows upwards, which puts up at three quarters of the height.
    const int w = a->width, h = a->height, s = h / 8;
    Square(0, 0, s / 2, 0, 0x10000, 0);   // marks GL's bottom-left
    const int spots[5][2] = {{w / 2, h * 3 / 4}, {w / 2, h / 4}, {w / 4, h / 2},
                             {w * 3 / 4, h / 2}, {w / 2, h / 2}};
    for (int k = 0; k < 5; ++k) {
        if (a->keys[k]) Square(spots[k][0] - s / 2, spots[k][1] - s / 2, s, 0x10000, 0x10000, 0x10000);
    }
    EGL(eglSwapBuffers)(a->eglDisplay, a->surface);
}

// Saves a file the way the game saves its record, results untested as the game's are.
void Save(Applet* a) {
    const char* name = std::getenv("TESTMOD_SAVE");
    if (!name || !*name) return;
    void* object = nullptr;
    if (a->shell->pvt->CreateInstance(a->shell, AEECLSID_FILEMGR, &object) != 0 || !object) {
        g_helpers->dbgprintf("testmod: no file manager");
        return;
    }
    IFileMgr* files = static_cast<IFileMgr*>(object);
    IFile* file = files->pvt->OpenFile(files, name, _OFM_CREATE);
    // The manager is let go before the write, so the open file has to live on its own reference.
    files->pvt->Release(files);
    if (!file) return;
    file->pvt->Write(file, "saved", 5);
    file->pvt->Release(file);
}

void OnTimer(void* user);

// Timers fire once, so each expiry must arm the next or the frames stop.
void Arm(Applet* a) {
    if (a->shell->pvt->SetTimer(a->shell, 33, OnTimer, a) != 0) {
        g_helpers->dbgprintf(" *** SetTimer failed");
    }
}

void OnTimer(void* user) {
    Applet* a = static_cast<Applet*>(user);
    const uint32_t now = g_helpers->getUptimeMs();
    // The unsigned difference stays right when the clock wraps: from 0xFFFFFFFB to 5 is 10 ms.
    const int32_t elapsed = static_cast<int32_t>(now - a->lastUptime);
    a->lastUptime = g_helpers->getUptimeMs();
    // A gap of 499 ms still draws, one of 500 ms does not. The timer is armed either way, so the
    // next expiry, measured from now, can draw again.
    if (elapsed < 500) Frame(a);
    else g_helpers->dbgprintf("testmod: dropped a frame after %d ms", elapsed);
    Arm(a);
}

uint32_t AppletAddRef(IApplet* self) { return ++reinterpret_cast<Applet*>(self)->refs; }

uint32_t AppletRelease(IApplet* self) {
    Applet* a = reinterpret_cast<Applet*>(self);
    if (--a->refs) return a->refs;
    DestroyContext(a);
    if (a->display) a->display->pvt->Release(a->display);
    a->module->pvt->Release(a->module);
    IShell* shell = a->shell;
    // The shell pointer is copied out first because the applet's memory is gone by the time the
    // shell is released. The display is released after DestroyContext, as EGL uses it as its
    // native display.
    g_helpers->free(a);
    shell->pvt->Release(shell);
    return 0;
}

boolean AppletHandleEvent(IApplet* self, AEEEvent code, uint16_t key, AEELongParam) {
    Applet* a = reinterpret_cast<Applet*>(self);
    switch (code) {
    case EVT_APP_START:
        a->lastUptime = g_helpers->getUptimeMs();  // the first expiry measures from here
        Arm(a);
        return 1;
    case EVT_APP_STOP:
        g_helpers->dbgprintf("testmod: stop after %u frames at %u ms", a->frames,
                             g_helpers->getUptimeMs());
        return 1;
    case EVT_APP_SUSPEND:
    case EVT_APP_RESUME:
        g_helpers->dbgprintf("testmod: %s after %u frames at %u ms",
                             code == EVT_APP_SUSPEND ? "suspend" : "resume", a->frames,
                             g_helpers->getUptimeMs());
        return 1;
    case EVT_KEY_PRESS:
    case EVT_KEY_RELEASE:
        g_helpers->dbgprintf("testmod: after frame %u %s 0x%04X", a->frames,
                             code == EVT_KEY_PRESS ? "press" : "release", key);
        // The range test keeps the index within the five entries: 0xE033 - 0xE031 = 2, which is
        // left. Other keys are printed and nothing more.
        if (key >= AVK_UP && key <= AVK_SELECT) a->keys[key - AVK_UP] = code == EVT_KEY_PRESS;
        if (key == AVK_SELECT && code == EVT_KEY_PRESS) Save(a);
        return 1;
    default: return 0;
    }
}

const IAppletVtbl kAppletVtbl = {AppletAddRef, AppletRelease, AppletHandleEvent};

uint32_t ModuleAddRef(IModule* self) { return ++reinterpret_cast<Module*>(self)->refs; }
// The shell is released while m can still be read, then the block is freed.
uint32_t ModuleRelease(IModule* self) {
    Module* m = reinterpret_cast<Module*>(self);
    if (--m->refs) return m->refs;
    m->shell->pvt->Release(m->shell);
    g_helpers->free(m);
    return 0;
}

int ModuleCreateInstance(IModule* self, IShell* shell, AEECLSID cls, void** out) {
    *out = nullptr;
    if (cls != AEECLSID_ZORVANE) return 1;
    Applet* a = Allocate<Applet>();
    if (!a) return 1;
    a->base.pvt = &kAppletVtbl;
    a->refs = 1;
    a->shell = shell;
    a->module = self;
    // The display is fetched before any reference is taken, so a failure here has just the block
    // to free. Later failures go through AppletRelease, which also returns the shell and module
    // references.
    if (shell->pvt->CreateInstance(shell, AEECLSID_DISPLAY, reinterpret_cast<void**>(&a->display))) {
        g_helpers->free(a);
        return 1;
    }
    shell->pvt->AddRef(shell);
    self->pvt->AddRef(self);
    AEEDeviceInfo info{};
    info.wStructSize = 64;
    shell->pvt->GetDeviceInfo(shell, &info);
    a->width = info.cxScreen;
    a->height = info.cyScreen;
    const char* leak = std::getenv("TESTMOD_LEAK");
    if (leak && *leak == '1') a->leak = Allocate<Module>();
    // Needs the shell and the display set above. The viewport call after it needs a current
    // context.
    if (!CreateContext(a)) {
        AppletRelease(&a->base);
        return 1;
    }
    GL(glViewport)(0, 0, a->width, a->height);
    *out = a;
    return 0;
}

void ModuleFreeResources(IModule*) {}

const IModuleVtbl kModuleVtbl = {ModuleAddRef, ModuleRelease, ModuleCreateInstance,
                                 ModuleFreeResources};

}  // namespace

// extern "C" keeps the name unmangled so that a loader can look it up. Returns 1 for a missing
// argument and 2 when memory runs out; the caller owns the one reference in *out.
extern "C" ZV_EXPORT int AEEMod_Load(IShell* shell, const AEEHelperFuncs* helpers, IModule** out) {
    if (!out || !shell || !helpers) return 1;
    *out = nullptr;
    // Must come before Allocate, which already calls through the table.
    g_helpers = helpers;
    Module* m = Allocate<Module>();
    if (!m) return 2;
    m->base.pvt = &kModuleVtbl;
    m->refs = 1;
    m->shell = shell;
    shell->pvt->AddRef(shell);
    *out = &m->base;
    return 0;
}
