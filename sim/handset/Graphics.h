// SPDX-License-Identifier: MIT
// IGL and IEGL for the module. Mesa: the tables are Mesa's own entries, dlsym'ed from
// libGLESv1_CM.so.1 and libEGL.so.1 opened RTLD_LOCAL (so the module's exports of the
// same names never meet them), except the few calls that take the handset's native
// handles: the display maps to Mesa's surfaceless display, the window to a pbuffer of
// the screen's size, the first config is one a handset would have, and a swap reads
// the frame back into the device bitmap. Null: every entry does nothing and succeeds.
// The EGL entries take no interface pointer, so the backend state is process-wide.
#pragma once

#include <string>

#include "platform/AEEGL.h"
#include "sim/handset/Device.h"

namespace zvsim {

enum class GlBackend { kMesa, kNull };

// Opens the backend for screen. False with a one-line reason when Mesa cannot be used.
bool InitGraphics(GlBackend backend, DeviceScreen* screen, std::string* error);
// Why Mesa failed the game since InitGraphics (no display, no driver), naming the
// package to install; empty when it did not.
std::string GraphicsFailure();
// Drops the backend's state; the instances must have been released.
void ReleaseGraphics();

// New instances with one reference each (the shell's create-instance).
IGL* NewGL();
IEGL* NewEGL();
// IGL and IEGL instances not yet released.
int LiveGraphicsObjects();

// The tables every IGL and IEGL instance points at (kGLTableSize and kEGLTableSize
// entries), as InitGraphics filled them; the GL digest puts its own entries in front.
AEEGenericFn* GlTable();
AEEGenericFn* EglTable();

}  // namespace zvsim
