// SPDX-License-Identifier: MIT
// The exported GL and EGL forwarders, one per line of platform/GlFunctions.def. Each
// one reads the installed interface, takes its entry of the table and calls it with
// its own arguments unchanged, returning its result unchanged; while nothing is
// installed it does nothing and returns 0. Nothing is validated, cached or logged:
// this sits under every draw call. The signatures are the standard ones, so GLboolean
// arguments are one byte wide.
#include "host/GlEntry.h"

#include "platform/ModuleExport.h"

namespace {

// Plain module-wide pointers: everything runs on the one applet thread.
IGL* g_gl = nullptr;
IEGL* g_egl = nullptr;

template <class Fn, class Interface, class EntryNumber>
Fn Entry(const Interface* iface, EntryNumber entry) {
    return reinterpret_cast<Fn>(iface->pvt[TableIndex(entry)]);
}

// What a call answers while nothing is installed: 0, a null handle, or nothing.
template <class Result>
Result Nothing() {
    return Result();
}

}  // namespace

namespace zv {
void InstallGL(IGL* gl) {
    g_gl = gl;
}
void InstallEGL(IEGL* egl) {
    g_egl = egl;
}
}  // namespace zv

extern "C" {

#define ZV_GL_FUNCTION(result, name, params, args)                                         \
    ZV_EXPORT GL_API result GL_APIENTRY name params {                                      \
        const IGL* gl = g_gl;                                                              \
        return gl ? Entry<decltype(&::name)>(gl, GlEntry::name) args : Nothing<result>(); \
    }
#define ZV_EGL_FUNCTION(result, name, params, args)                                  \
    ZV_EXPORT EGLAPI result EGLAPIENTRY name params {                                \
        const IEGL* egl = g_egl;                                                     \
        return egl ? Entry<decltype(&::name)>(egl, EglEntry::name) args              \
                   : Nothing<result>();                                              \
    }
// The twin is the same forwarder under a second name, to the same entry.
#define ZV_EGL_TWINNED_FUNCTION(result, name, params, args)                          \
    ZV_EGL_FUNCTION(result, name, params, args)                                      \
    ZV_EXPORT EGLAPI result EGLAPIENTRY _##name params {                             \
        const IEGL* egl = g_egl;                                                     \
        return egl ? Entry<decltype(&::name)>(egl, EglEntry::name) args              \
                   : Nothing<result>();                                              \
    }
#include "platform/GlFunctions.def"

}  // extern "C"
