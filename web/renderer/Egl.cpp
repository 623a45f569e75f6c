// SPDX-License-Identifier: MIT
// IGL and IEGL objects of the page (see WebGraphics.h). EGL's handles are small numbers
// of our own; the context handle is the WebGL context's.
#include "web/renderer/Egl.h"

#include <EGL/egl.h>
#include <GLES/gl.h>
#include <emscripten/html5.h>

#include <cstring>
#include <string>
#include <type_traits>

#include "sim/handset/Graphics.h"
#include "web/renderer/Renderer.h"

namespace zvweb {
namespace {

// Implements EGL for a program in the page on top of a single WebGL canvas, with one display, one
// config, one window surface and one context. All state sits in e, which the W_ entries,
// WebGraphics and the object factories share. WebGraphics::Open supplies the screen and canvas
// first; the program then initialises the display, creates surface and context in either order and
// makes them current, which sets up the renderer the first time. The program reaches the entries
// through function tables held by reference-counted objects, and a swap is passed on to the
// screen.
EGLDisplay const kDisplay = reinterpret_cast<EGLDisplay>(1);
EGLConfig const kConfig = reinterpret_cast<EGLConfig>(1);
EGLSurface const kSurface = reinterpret_cast<EGLSurface>(1);

struct Egl {
    // Not owned: Open sets it and Close clears it, and window surfaces are refused while it is
    // null.
    zvsim::DeviceScreen* screen = nullptr;
    std::string canvas = "#canvas";
    EGLint error = EGL_SUCCESS;
    bool initialized = false;
    bool surface = false;
    EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context = 0;
    // Either 0 or equal to context, since there is no second context to switch to.
    EMSCRIPTEN_WEBGL_CONTEXT_HANDLE current = 0;
    bool attached = false;   // the renderer has been set up for context
    // Counts IGL and IEGL objects together, from their creation to their last Release.
    int liveObjects = 0;
};
Egl e;

// Stores the error for eglGetError and hands back the caller's failure value, so an entry can fail
// in one return statement. A later failure replaces an earlier one.
template <class T>
T Fail(EGLint error, T result) {
    e.error = error;
    return result;
}

// Sets the error itself, so callers just return their own failure value. The handle is checked
// before initialisation, so a wrong display reports EGL_BAD_DISPLAY even before eglInitialize.
bool GoodDisplay(EGLDisplay dpy) {
    if (dpy != kDisplay) return Fail(EGL_BAD_DISPLAY, false);
    if (!e.initialized) return Fail(EGL_NOT_INITIALIZED, false);
    return true;
}

// Handle 0 turns into a null pointer, which is EGL_NO_CONTEXT, so eglGetCurrentContext needs no
// special case when nothing is current.
EGLContext AsContext(EMSCRIPTEN_WEBGL_CONTEXT_HANDLE h) {
    return reinterpret_cast<EGLContext>(static_cast<intptr_t>(h));
}
EMSCRIPTEN_WEBGL_CONTEXT_HANDLE AsHandle(EGLContext c) {
    return static_cast<EMSCRIPTEN_WEBGL_CONTEXT_HANDLE>(reinterpret_cast<intptr_t>(c));
}

EMSCRIPTEN_WEBGL_CONTEXT_HANDLE MakeContext() {
    EmscriptenWebGLContextAttributes attrs;
    // Fills in defaults for the attributes not set below, so it has to come first.
    emscripten_webgl_init_context_attributes(&attrs);
    // Without an alpha channel the canvas is opaque, and alpha values left by the program's
    // blending cannot let the page show through.
    attrs.alpha = false;
    attrs.depth = true;
    attrs.stencil = false;
    attrs.antialias = false;
    attrs.premultipliedAlpha = false;
    // The browser may discard the picture once it has been shown, so a frame cannot count on the
    // pixels of the one before.
    attrs.preserveDrawingBuffer = false;
    attrs.majorVersion = 1;
    attrs.minorVersion = 0;
    attrs.enableExtensionsByDefault = false;
    const EMSCRIPTEN_WEBGL_CONTEXT_HANDLE h = emscripten_webgl_create_context(e.canvas.c_str(), &attrs);
    // Emscripten reports failure as zero or a negative error code; both become 0 so that callers
    // can test the handle as a truth value.
    return h > 0 ? h : 0;
}

// ---- EGL entries --------------------------------------------------------------------

EGLint W_eglGetError() {
    const EGLint error = e.error;
    // Reading clears the error, so a second call in a row returns EGL_SUCCESS.
    e.error = EGL_SUCCESS;
    return error;
}

EGLDisplay W_eglGetDisplay(EGLNativeDisplayType) { return kDisplay; }

EGLBoolean W_eglInitialize(EGLDisplay dpy, EGLint* major, EGLint* minor) {
    if (dpy != kDisplay) return Fail(EGL_BAD_DISPLAY, EGL_FALSE);
    e.initialized = true;
    if (major) *major = 1;
    if (minor) *minor = 0;
    return EGL_TRUE;
}

EGLBoolean W_eglTerminate(EGLDisplay dpy) {
    if (dpy != kDisplay) return Fail(EGL_BAD_DISPLAY, EGL_FALSE);
    e.initialized = false;
    return EGL_TRUE;
}

const char* W_eglQueryString(EGLDisplay dpy, EGLint name) {
    if (!GoodDisplay(dpy)) return nullptr;
    switch (name) {
    case EGL_VENDOR: return "Zorvane";
    case EGL_VERSION: return "1.0 WebGL";
    case EGL_EXTENSIONS: return "";
    default: return Fail(EGL_BAD_PARAMETER, nullptr);
    }
}

__eglMustCastToProperFunctionPointerType W_eglGetProcAddress(const char*) { return nullptr; }

EGLBoolean W_eglGetConfigs(EGLDisplay dpy, EGLConfig* configs, EGLint size, EGLint* num) {
    if (!GoodDisplay(dpy)) return EGL_FALSE;
    if (!num) return Fail(EGL_BAD_PARAMETER, EGL_FALSE);
    *num = 1;
    // Without an array the caller is asking how many configs exist and gets 1. With one, *num is
    // the number written: 0 when size is 0, and never more than 1.
    if (configs) {
        *num = size > 0 ? 1 : 0;
        if (size > 0) configs[0] = kConfig;
    }
    return EGL_TRUE;
}

// The wanted attributes are not looked at: whatever is asked for, the single config is the answer.
// A caller that needs certain sizes has to read them with eglGetConfigAttrib.
EGLBoolean W_eglChooseConfig(EGLDisplay dpy, const EGLint*, EGLConfig* configs, EGLint size,
                             EGLint* num) {
    return W_eglGetConfigs(dpy, configs, size, num);
}

EGLBoolean W_eglGetConfigAttrib(EGLDisplay dpy, EGLConfig config, EGLint attribute, EGLint* value) {
    if (!GoodDisplay(dpy)) return EGL_FALSE;
    if (config != kConfig) return Fail(EGL_BAD_CONFIG, EGL_FALSE);
    if (!value) return Fail(EGL_BAD_PARAMETER, EGL_FALSE);
    switch (attribute) {
    // The sum of the three 8-bit colour channels; alpha is reported as 0, in line with the context
    // made without it.
    case EGL_BUFFER_SIZE: *value = 24; break;
    case EGL_RED_SIZE: case EGL_GREEN_SIZE: case EGL_BLUE_SIZE: *value = 8; break;
    case EGL_ALPHA_SIZE: case EGL_STENCIL_SIZE: case EGL_SAMPLES: case EGL_SAMPLE_BUFFERS:
    case EGL_LEVEL: case EGL_NATIVE_RENDERABLE: case EGL_NATIVE_VISUAL_ID:
    case EGL_NATIVE_VISUAL_TYPE: case EGL_TRANSPARENT_RED_VALUE: case EGL_TRANSPARENT_GREEN_VALUE:
    case EGL_TRANSPARENT_BLUE_VALUE: case EGL_MAX_PBUFFER_WIDTH: case EGL_MAX_PBUFFER_HEIGHT:
    // Zero pbuffer limits agree with eglCreatePbufferSurface, which refuses every request.
    case EGL_MAX_PBUFFER_PIXELS:
        *value = 0;
        break;
    // WebGL promises at least 16 bits when a depth buffer is granted, so this is the lower bound
    // and not a measured value.
    case EGL_DEPTH_SIZE: *value = 16; break;
    case EGL_CONFIG_ID: *value = 1; break;
    case EGL_CONFIG_CAVEAT: case EGL_TRANSPARENT_TYPE: *value = EGL_NONE; break;
    case EGL_SURFACE_TYPE: *value = EGL_WINDOW_BIT; break;
    case EGL_RENDERABLE_TYPE: *value = EGL_OPENGL_ES_BIT; break;
    default: return Fail(EGL_BAD_ATTRIBUTE, EGL_FALSE);
    }
    return EGL_TRUE;
}

EGLSurface W_eglCreateWindowSurface(EGLDisplay dpy, EGLConfig config, EGLNativeWindowType win,
                                    const EGLint*) {
    if (!GoodDisplay(dpy)) return EGL_NO_SURFACE;
    if (config != kConfig) return Fail(EGL_BAD_CONFIG, EGL_NO_SURFACE);
    // The screen decides which window handles are its own. The null test covers calls before Open
    // or after Close.
    if (!e.screen || !e.screen->IsNativeWindow(reinterpret_cast<const void*>(win))) {
        return Fail(EGL_BAD_NATIVE_WINDOW, EGL_NO_SURFACE);
    }
    if (e.surface) return Fail(EGL_BAD_ALLOC, EGL_NO_SURFACE);   // one canvas, one surface
    e.surface = true;
    // Gives the canvas the screen's pixel size, so one pixel of the program's picture is one pixel
    // of the drawing buffer.
    emscripten_set_canvas_element_size(e.canvas.c_str(), e.screen->Width(), e.screen->Height());
    return kSurface;
}

// Always fails, but display errors come first, so a bad or uninitialised display is still reported
// as such.
EGLSurface W_eglCreatePixmapSurface(EGLDisplay dpy, EGLConfig, EGLNativePixmapType, const EGLint*) {
    if (!GoodDisplay(dpy)) return EGL_NO_SURFACE;
    return Fail(EGL_BAD_NATIVE_PIXMAP, EGL_NO_SURFACE);
}

EGLSurface W_eglCreatePbufferSurface(EGLDisplay dpy, EGLConfig, const EGLint*) {
    if (!GoodDisplay(dpy)) return EGL_NO_SURFACE;
    return Fail(EGL_BAD_MATCH, EGL_NO_SURFACE);
}

EGLBoolean W_eglDestroySurface(EGLDisplay dpy, EGLSurface surface) {
    if (!GoodDisplay(dpy)) return EGL_FALSE;
    if (surface != kSurface || !e.surface) return Fail(EGL_BAD_SURFACE, EGL_FALSE);
    // Only the flag changes; clearing it lets eglCreateWindowSurface succeed again.
    e.surface = false;
    return EGL_TRUE;
}

EGLBoolean W_eglQuerySurface(EGLDisplay dpy, EGLSurface surface, EGLint attribute, EGLint* value) {
    if (!GoodDisplay(dpy)) return EGL_FALSE;
    if (surface != kSurface || !e.surface) return Fail(EGL_BAD_SURFACE, EGL_FALSE);
    if (!value) return Fail(EGL_BAD_PARAMETER, EGL_FALSE);
    switch (attribute) {
    case EGL_WIDTH: *value = e.screen->Width(); break;
    case EGL_HEIGHT: *value = e.screen->Height(); break;
    case EGL_CONFIG_ID: *value = 1; break;
    default: return Fail(EGL_BAD_ATTRIBUTE, EGL_FALSE);
    }
    return EGL_TRUE;
}

EGLContext W_eglCreateContext(EGLDisplay dpy, EGLConfig config, EGLContext share, const EGLint*) {
    if (!GoodDisplay(dpy)) return EGL_NO_CONTEXT;
    if (config != kConfig) return Fail(EGL_BAD_CONFIG, EGL_NO_CONTEXT);
    // At most one context exists at a time, so there is never another to share objects with.
    if (share != EGL_NO_CONTEXT) return Fail(EGL_BAD_MATCH, EGL_NO_CONTEXT);
    if (e.context) return Fail(EGL_BAD_ALLOC, EGL_NO_CONTEXT);   // one canvas, one context
    e.context = MakeContext();
    if (!e.context) return Fail(EGL_BAD_ALLOC, EGL_NO_CONTEXT);
    // A new WebGL context starts empty, so the first eglMakeCurrent has to set the renderer up for
    // it.
    e.attached = false;
    return AsContext(e.context);
}

EGLBoolean W_eglDestroyContext(EGLDisplay dpy, EGLContext ctx) {
    if (!GoodDisplay(dpy)) return EGL_FALSE;
    if (!e.context || AsHandle(ctx) != e.context) return Fail(EGL_BAD_CONTEXT, EGL_FALSE);
    // The context is released before it is destroyed, so that current never names a dead handle.
    if (e.current == e.context) {
        emscripten_webgl_make_context_current(0);
        e.current = 0;
    }
    // The renderer is detached only if it was attached; a context that was created but never made
    // current has nothing to undo.
    if (e.attached) FixedFunctionDetach();
    e.attached = false;
    emscripten_webgl_destroy_context(e.context);
    e.context = 0;
    return EGL_TRUE;
}

EGLBoolean W_eglMakeCurrent(EGLDisplay dpy, EGLSurface draw, EGLSurface read, EGLContext ctx) {
    // Accepted without a display check, so a program can let go of the context even after
    // eglTerminate.
    if (dpy == EGL_NO_DISPLAY && draw == EGL_NO_SURFACE && read == EGL_NO_SURFACE &&
        ctx == EGL_NO_CONTEXT) {
        // Releasing the current context.
        if (e.current) emscripten_webgl_make_context_current(0);
        e.current = 0;
        return EGL_TRUE;
    }
    if (!GoodDisplay(dpy)) return EGL_FALSE;
    if (ctx == EGL_NO_CONTEXT) {
        // No context together with a surface is a mismatch; both surfaces must be absent as well.
        if (draw != EGL_NO_SURFACE || read != EGL_NO_SURFACE) return Fail(EGL_BAD_MATCH, EGL_FALSE);
        if (e.current) emscripten_webgl_make_context_current(0);
        e.current = 0;
        return EGL_TRUE;
    }
    if (!e.context || AsHandle(ctx) != e.context) return Fail(EGL_BAD_CONTEXT, EGL_FALSE);
    if (draw != kSurface || read != kSurface || !e.surface) return Fail(EGL_BAD_SURFACE, EGL_FALSE);
    // Tried before e.current changes, so a failure leaves the recorded state as it was.
    if (emscripten_webgl_make_context_current(e.context) != EMSCRIPTEN_RESULT_SUCCESS) {
        return Fail(EGL_BAD_ACCESS, EGL_FALSE);
    }
    e.current = e.context;
    // Runs after the context has become current, so that setup has a WebGL context to work on. The
    // flag limits it to once per context; making the same context current again keeps the
    // renderer's state.
    if (!e.attached) {
        FixedFunctionAttach();
        e.attached = true;
    }
    return EGL_TRUE;
}

EGLContext W_eglGetCurrentContext() { return AsContext(e.current); }
EGLSurface W_eglGetCurrentSurface(EGLint which) {
    if (which != EGL_DRAW && which != EGL_READ) return Fail(EGL_BAD_PARAMETER, EGL_NO_SURFACE);
    // Drawing and reading use the same surface, so both queries have one answer.
    return e.current ? kSurface : EGL_NO_SURFACE;
}
EGLDisplay W_eglGetCurrentDisplay() { return e.current ? kDisplay : EGL_NO_DISPLAY; }

EGLBoolean W_eglQueryContext(EGLDisplay dpy, EGLContext ctx, EGLint attribute, EGLint* value) {
    if (!GoodDisplay(dpy)) return EGL_FALSE;
    if (!e.context || AsHandle(ctx) != e.context) return Fail(EGL_BAD_CONTEXT, EGL_FALSE);
    if (attribute != EGL_CONFIG_ID || !value) return Fail(EGL_BAD_ATTRIBUTE, EGL_FALSE);
    *value = 1;
    return EGL_TRUE;
}

EGLBoolean W_eglWaitGL() { return EGL_TRUE; }
EGLBoolean W_eglWaitNative(EGLint) { return EGL_TRUE; }

EGLBoolean W_eglSwapBuffers(EGLDisplay dpy, EGLSurface surface) {
    if (!GoodDisplay(dpy)) return EGL_FALSE;
    if (surface != kSurface || !e.surface) return Fail(EGL_BAD_SURFACE, EGL_FALSE);
    // There is no WebGL swap call: the browser shows the canvas once control returns to it. The
    // screen is told that a frame is done, unless Close has already dropped it.
    if (e.screen) e.screen->Swapped();
    return EGL_TRUE;
}

EGLBoolean W_eglCopyBuffers(EGLDisplay dpy, EGLSurface, EGLNativePixmapType) {
    if (!GoodDisplay(dpy)) return EGL_FALSE;
    return Fail(EGL_BAD_NATIVE_PIXMAP, EGL_FALSE);
}

// Checks each W_ function against the signature listed in the .def file. The casts in EglTable
// would hide a mismatch, and in WebAssembly an indirect call with the wrong signature traps.
#define ZV_EGL_FUNCTION(result, name, params, args) \
    static_assert(std::is_same<decltype(&W_##name), result(*) params>::value, #name);
#include "platform/GlFunctions.def"

// ---- The objects --------------------------------------------------------------------

struct Object {
    // Has to stay the first member: NewGL and NewEGL hand the object out as an interface pointer,
    // and callers find the function table at its start.
    const AEEGenericFn* pvt;
    uint32_t refs;
};

uint32_t AddRef(void* self) { return ++static_cast<Object*>(self)->refs; }
// Frees the object when the count reaches 0 and returns the references left. The EGL state in e
// stays, so surface and context outlive the object and need their own destroy calls.
uint32_t Release(void* self) {
    auto* object = static_cast<Object*>(self);
    if (--object->refs != 0) return object->refs;
    delete object;
    --e.liveObjects;
    return 0;
}
// Grants no other interface: *out is set to null and the result is 1 for any id.
int QueryInterface(void*, uint32_t, void** out) {
    if (out) *out = nullptr;
    return 1;
}

// Expands the .def file a second time, now into table entries. The three object methods come first
// and the rest follow in the order of the .def file, so reordering it moves the slots callers use.
// The table is static and shared by all IEGL objects.
const AEEGenericFn* EglTable() {
#define ZV_EGL_FUNCTION(result, name, params, args) reinterpret_cast<AEEGenericFn>(&W_##name),
    static const AEEGenericFn table[kEGLTableSize] = {
        reinterpret_cast<AEEGenericFn>(&AddRef), reinterpret_cast<AEEGenericFn>(&Release),
        reinterpret_cast<AEEGenericFn>(&QueryInterface),
#include "platform/GlFunctions.def"
    };
    return table;
}

bool WebGLAvailable() {
    // Uses the live context if there is one; otherwise a trial context is made and destroyed
    // again, leaving e.context at 0 for eglCreateContext.
    const EMSCRIPTEN_WEBGL_CONTEXT_HANDLE h = e.context ? e.context : MakeContext();
    if (!h) return false;
    if (!e.context) emscripten_webgl_destroy_context(h);
    return true;
}

}  // namespace

bool WebGraphics::Open(zvsim::DeviceScreen* screen, std::string* error) {
    e.screen = screen;
    // Set before the check, because MakeContext creates its trial context on this canvas.
    e.canvas = canvas_;
    if (!WebGLAvailable()) {
        *error = "this browser offers no WebGL";
        e.screen = nullptr;
        return false;
    }
    return true;
}

// Drops only the screen pointer; context, surface and live objects remain as they are.
void WebGraphics::Close() { e.screen = nullptr; }

int WebGraphics::LiveObjects() const { return e.liveObjects; }

}  // namespace zvweb

namespace zvsim {

// The object starts with one reference, owned by the caller, who gives it back through Release.
IGL* NewGL() {
    auto* object = new zvweb::Object{
        zvweb::FixedFunctionTable(&zvweb::AddRef, &zvweb::Release, &zvweb::QueryInterface), 1};
    ++zvweb::e.liveObjects;
    return reinterpret_cast<IGL*>(object);
}

IEGL* NewEGL() {
    auto* object = new zvweb::Object{zvweb::EglTable(), 1};
    ++zvweb::e.liveObjects;
    return reinterpret_cast<IEGL*>(object);
}

// A result above 0 means the program still holds IGL or IEGL references.
int LiveGraphicsObjects() { return zvweb::e.liveObjects; }

// WebGL gives no reason a handset would show; the host says "no WebGL" itself.
std::string GraphicsFailure() { return std::string(); }

}  // namespace zvsim
