// SPDX-License-Identifier: MIT
// Where the image data of a PNG made in memory ends, for the decoder tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace assetstest {

// Offset just past the last IDAT chunk (length, type, data, CRC): the decoder
// reads nothing after it, as it does not read the end of the file.
size_t EndOfImageData(const std::vector<uint8_t>& png);

}  // namespace assetstest
