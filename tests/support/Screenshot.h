// SPDX-License-Identifier: MIT
// A screenshot as the tests look at it: 8-bit RGB, top row first, read with the
// simulator's own PNG reader (link zvsim_core). Header only.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/Png.h"

namespace zvtest {

struct Screenshot {
    std::vector<uint8_t> rgb;
    int width = 0;
    int height = 0;
    const uint8_t* At(int x, int y) const {
        return &rgb[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3];
    }
};

// Failure with the reader's reason when path is no readable PNG.
inline ::testing::AssertionResult LoadScreenshot(const std::string& path, Screenshot* image) {
    std::string error;
    if (!zvsim::ReadPng(path, &image->rgb, &image->width, &image->height, &error)) {
        return ::testing::AssertionFailure() << error;
    }
    return ::testing::AssertionSuccess();
}

}  // namespace zvtest
