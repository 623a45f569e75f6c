// SPDX-License-Identifier: MIT
// Writing a .bar container (layout in common/BarFormat.h): the index first, then each
// payload at a 4-byte aligned offset, in the order given.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zvpack {

struct BarInput {
    uint32_t id;
    uint32_t type;
    std::vector<uint8_t> payload;
};

// The whole file as bytes. Ids are not checked here; the caller refuses duplicates.
std::vector<uint8_t> BuildBar(const std::vector<BarInput>& inputs);

}  // namespace zvpack
