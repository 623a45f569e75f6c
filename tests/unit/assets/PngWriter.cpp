// SPDX-License-Identifier: MIT
#include "tests/unit/assets/PngWriter.h"

#include <string>

namespace assetstest {

size_t EndOfImageData(const std::vector<uint8_t>& png) {
    // Chunks start after the 8-byte signature; without an IDAT the result stays 0.
    size_t at = 8, end = 0;
    while (at + 8 <= png.size()) {
        const uint32_t length = (uint32_t{png[at]} << 24) | (uint32_t{png[at + 1]} << 16) |
                                (uint32_t{png[at + 2]} << 8) | png[at + 3];
        const std::string type(reinterpret_cast<const char*>(&png[at + 4]), 4);
        // The 12 covers length, type and CRC: a 13-byte IHDR at 8 leads to 33.
        at += 12 + length;
        if (type == "IDAT") end = at;
    }
    return end;
}

}  // namespace assetstest
