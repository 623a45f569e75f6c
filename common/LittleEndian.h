// SPDX-License-Identifier: MIT
// Little-endian fields of the formats the simulator, the tools and the tests read and
// write (.bar, WAV, records, the model and path payloads). Header only, for tools that
// link nothing else.
#pragma once

#include <cstdint>
#include <vector>

namespace zvsim {

inline uint16_t ReadLe16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

inline uint32_t ReadLe32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// A signed field (a record's times and offsets, a count that may be damaged).
inline int32_t ReadLeI32(const uint8_t* p) { return static_cast<int32_t>(ReadLe32(p)); }

// The same fields in bytes held as characters (a file read into a string).
inline uint16_t ReadLe16(const char* p) { return ReadLe16(reinterpret_cast<const uint8_t*>(p)); }
inline uint32_t ReadLe32(const char* p) { return ReadLe32(reinterpret_cast<const uint8_t*>(p)); }
inline int32_t ReadLeI32(const char* p) { return ReadLeI32(reinterpret_cast<const uint8_t*>(p)); }

inline void PutLe16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

inline void PutLe32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

inline void AppendLe16(std::vector<uint8_t>* out, uint16_t v) {
    out->push_back(static_cast<uint8_t>(v));
    out->push_back(static_cast<uint8_t>(v >> 8));
}

inline void AppendLe32(std::vector<uint8_t>* out, uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8) out->push_back(static_cast<uint8_t>(v >> shift));
}

}  // namespace zvsim
