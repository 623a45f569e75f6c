// SPDX-License-Identifier: MIT
// Resource access: a block from the shell's load-resource-data, whose first byte is
// the offset of its payload, read in place and handed back before the loading call
// returns. Every loader gets the payload's size too, so no count inside a damaged
// resource can make it read past the block.
#pragma once

#include <cstdint>

#include "platform/AEEShell.h"

namespace zv {

struct ResourcePayload {
    const uint8_t* data = nullptr;
    uint32_t size = 0;  // bytes from data to the end of the block
};

// The block for (file, id, type 6), or null when it is missing or its payload offset
// lies outside the block. On success *payload names the payload.
void* LoadResourceBlock(IShell* shell, const char* file, uint16_t id, ResourcePayload* payload);
void FreeResourceBlock(IShell* shell, void* block);

inline uint16_t ReadLE16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline int32_t ReadLE32(const uint8_t* p) {
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                                (static_cast<uint32_t>(p[2]) << 16) |
                                (static_cast<uint32_t>(p[3]) << 24));
}

}  // namespace zv
