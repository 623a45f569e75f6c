// SPDX-License-Identifier: MIT
// The handset the tests that drive races in-process start: the game's screen, null GL,
// no sound, the given app and data folders.
#pragma once

#include <string>

#include "sim/handset/Handset.h"

namespace zvtest {

inline zvsim::HandsetConfig HeadlessConfig(const std::string& appDir, const std::string& dataDir) {
    zvsim::HandsetConfig config;
    config.appDir = appDir;
    config.dataDir = dataDir;
    config.width = 320;
    config.height = 240;
    config.gl = zvsim::GlBackend::kNull;
    config.mute = true;
    return config;
}

}  // namespace zvtest
