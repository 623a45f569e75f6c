// SPDX-License-Identifier: MIT
// The .bar resource container, written by the content packer and read by the
// simulator. Little-endian throughout:
//   0   4   magic "ZBAR"
//   4   4   uint32 entry count C
//   8   16C index entries: uint32 id, uint32 type, uint32 offset (from file start), uint32 size
//   ... payloads
// Ids are unique within a file; every payload lies inside the file.
#pragma once

#include <cstdint>

namespace zvbar {

constexpr char kMagic[4] = {'Z', 'B', 'A', 'R'};
constexpr uint32_t kHeaderSize = 8;
constexpr uint32_t kEntrySize = 16;
constexpr uint32_t kMaxEntries = 4096;

struct Entry {
    uint32_t id;
    uint32_t type;
    uint32_t offset;
    uint32_t size;
};

}  // namespace zvbar
