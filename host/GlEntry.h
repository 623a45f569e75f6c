// SPDX-License-Identifier: MIT
// The entry layer: the module exports the 77 GL and 25 EGL functions (and four
// _egl twins) under their standard names, each forwarding to the installed IGL or
// IEGL table entry. While nothing is installed a call does nothing and returns 0.
// The layer only borrows the instances; GlContext owns them and uninstalls them
// before releasing them.
#pragma once

#include <EGL/egl.h>
#include <GLES/gl.h>

#include "platform/AEEGL.h"

namespace zv {
void InstallGL(IGL* gl);    // borrowed; GlContext owns it; null uninstalls
void InstallEGL(IEGL* egl);
}  // namespace zv

// The twins of the four EGL functions that take a native display, window or
// pixmap: the same forwarders as the plain names, to the same entries.
extern "C" {
#define ZV_EGL_TWINNED_FUNCTION(result, name, params, args) \
    EGLAPI result EGLAPIENTRY _##name params;
#include "platform/GlFunctions.def"
}
