// The entry layer: the module exports the 77 GL and 25 EGL functions (and four
// _egl twins) under their standard names, each forwarding to the installed IGL or
// IEGL table entry. While nothing is installed a call does nothing and returns 0.
#pragma once

#include "platform/AEEGL.h"

namespace zv {
void InstallGL(IGL* gl);    // borrowed; GlContext owns it
void InstallEGL(IEGL* egl);
}  // namespace zv
