// SPDX-License-Identifier: MIT
// Small PNG files made in memory with libpng, for the decoder tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace assetstest {

// colorType is a PNG_COLOR_TYPE_*; samples are given row by row from the top,
// bitDepth bits each (8 or 16), and padded with zeros when short. A palette image
// gets a four-colour palette.
std::vector<uint8_t> WritePng(uint32_t width, uint32_t height, int colorType, int bitDepth,
                              const std::vector<uint8_t>& samples, bool interlaced = false);

// Offset just past the last IDAT chunk (length, type, data, CRC): the decoder
// reads nothing after it, as it does not read the end of the file.
size_t EndOfImageData(const std::vector<uint8_t>& png);

}  // namespace assetstest
