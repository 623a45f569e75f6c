// SPDX-License-Identifier: MIT
// The one export macro of the module: everything else in libzorvane.so is hidden.
#pragma once

#define ZV_EXPORT __attribute__((visibility("default")))
