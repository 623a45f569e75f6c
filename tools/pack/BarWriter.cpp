// SPDX-License-Identifier: MIT
// .bar writer. Offsets are 32-bit in the format, so BuildBar's caller keeps the total
// far below 4 GiB (the packer refuses inputs past 256 MiB).
#include "tools/pack/BarWriter.h"

#include <cstring>

#include "common/BarFormat.h"
#include "common/LittleEndian.h"

namespace zvpack {

namespace {

// Builds the container in memory in two passes over the inputs: the first works out the exact
// size, the second fills in index entries and payloads in a buffer that never grows. Both passes
// must align in the same way, or the copies would run past the end.
void PutU32(std::vector<uint8_t>* out, size_t at, uint32_t value) {
    zvsim::PutLe32(out->data() + at, value);
}

// Adding 3 and clearing the low two bits rounds up: 13 becomes 16, while 16 stays 16.
size_t AlignUp4(size_t value) { return (value + 3) & ~static_cast<size_t>(3); }

}  // namespace

std::vector<uint8_t> BuildBar(const std::vector<BarInput>& inputs) {
    size_t total = zvbar::kHeaderSize + zvbar::kEntrySize * inputs.size();
    for (const BarInput& input : inputs) {
        // Padding goes before a payload, never after the last one. With an index ending at 40,
        // payloads of 5 and 3 bytes start at 40 and 48 and the total is 51.
        total = AlignUp4(total) + input.payload.size();
    }
    // The zero fill also supplies the padding bytes between payloads, which nothing writes later.
    std::vector<uint8_t> out(total, 0);
    std::memcpy(out.data(), zvbar::kMagic, sizeof(zvbar::kMagic));
    PutU32(&out, 4, static_cast<uint32_t>(inputs.size()));
    size_t offset = zvbar::kHeaderSize + zvbar::kEntrySize * inputs.size();
    for (size_t i = 0; i < inputs.size(); ++i) {
        const BarInput& input = inputs[i];
        offset = AlignUp4(offset);
        const size_t entry = zvbar::kHeaderSize + zvbar::kEntrySize * i;
        PutU32(&out, entry, input.id);
        PutU32(&out, entry + 4, input.type);
        PutU32(&out, entry + 8, static_cast<uint32_t>(offset));
        PutU32(&out, entry + 12, static_cast<uint32_t>(input.payload.size()));
        // An empty vector may have a null data pointer, which memcpy must not be given; the entry
        // still gets an offset and size 0.
        if (!input.payload.empty()) {
            std::memcpy(out.data() + offset, input.payload.data(), input.payload.size());
        }
        offset += input.payload.size();
    }
    return out;
}

}  // namespace zvpack
