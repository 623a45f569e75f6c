// SPDX-License-Identifier: MIT
// .bar index validation and payload description. All arithmetic on offsets is 64-bit,
// so no entry can wrap its way back inside the file.
#include "common/BarFile.h"

#include <cstring>
#include <set>

#include "common/LittleEndian.h"

namespace zvbar {

namespace {

// PNG stores its numbers big-endian, unlike the container around it. Each byte is widened to
// uint32_t before the shift, since a top byte of 0x80 or more shifted left by 24 would not fit a
// signed int.
uint32_t ReadU32BE(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
           static_cast<uint32_t>(p[2]) << 8 | static_cast<uint32_t>(p[3]);
}

std::string EntryName(size_t index, uint32_t id) {
    return "entry " + std::to_string(index) + " (id " + std::to_string(id) + ")";
}

}  // namespace

namespace {

// Entries are appended as they pass, so a failure at entry 3 leaves the first three in the vector;
// ParseIndex clears them. The reason is written only on failure.
bool CheckIndex(const uint8_t* data, size_t size, std::vector<Entry>* entries,
                std::string* reason) {
    if (size < kHeaderSize) {
        *reason = "truncated header (" + std::to_string(size) + " bytes)";
        return false;
    }
    if (std::memcmp(data, kMagic, sizeof(kMagic)) != 0) {
        *reason = "bad magic (not a .bar file)";
        return false;
    }
    const uint32_t count = zvsim::ReadLe32(data + 4);
    if (count > kMaxEntries) {
        *reason = "entry count " + std::to_string(count) + " exceeds " +
                  std::to_string(kMaxEntries);
        return false;
    }
    // With 2 entries the index ends at 8 + 2 * 16 = 40. Proving that this fits the file before the
    // loop keeps each 16-byte read below in bounds.
    const uint64_t indexEnd = kHeaderSize + static_cast<uint64_t>(count) * kEntrySize;
    if (indexEnd > size) {
        *reason = "truncated index (" + std::to_string(count) + " entries need " +
                  std::to_string(indexEnd) + " bytes, file has " + std::to_string(size) + ")";
        return false;
    }
    std::set<uint32_t> ids;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* raw = data + kHeaderSize + static_cast<size_t>(i) * kEntrySize;
        const Entry entry = {zvsim::ReadLe32(raw), zvsim::ReadLe32(raw + 4), zvsim::ReadLe32(raw + 8), zvsim::ReadLe32(raw + 12)};
        // In 32 bits, offset 0xFFFFFFF0 plus size 0x20 would wrap to 0x10 and pass the end test;
        // the 64-bit sum stays above 4 GiB and is compared as it is.
        const uint64_t end = static_cast<uint64_t>(entry.offset) + entry.size;
        if (entry.offset < indexEnd) {
            *reason = EntryName(i, entry.id) + ": payload at " + std::to_string(entry.offset) +
                      " overlaps the index (" + std::to_string(indexEnd) + " bytes)";
            return false;
        }
        if (end > size) {
            *reason = EntryName(i, entry.id) + ": payload " + std::to_string(entry.offset) +
                      "+" + std::to_string(entry.size) + " ends past the file (" +
                      std::to_string(size) + " bytes)";
            return false;
        }
        // insert() reports false in second when the id is already in the set, so the later of two
        // equal ids is the one named.
        if (!ids.insert(entry.id).second) {
            *reason = EntryName(i, entry.id) + ": id appears twice";
            return false;
        }
        entries->push_back(entry);
    }
    return true;
}

}  // namespace

bool ParseIndex(const uint8_t* data, size_t size, std::vector<Entry>* entries,
                std::string* reason) {
    entries->clear();
    if (!CheckIndex(data, size, entries, reason)) {
        entries->clear();   // a damaged index yields nothing, not its first entries
        return false;
    }
    return true;
}

// Formats are tried in order: PNG by signature, then model, then path, the last two only by
// whether their counts account for the exact size. Four zero bytes fit both and are reported as
// "model V=0 I=0".
std::string DescribePayload(const uint8_t* payload, size_t size) {
    static const uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (size >= 8 && std::memcmp(payload, kPngSignature, 8) == 0) {
        // The IHDR chunk comes first: length 13, "IHDR", width, height, depth, colour type.
        if (size < 8 + 8 + 13 || std::memcmp(payload + 12, "IHDR", 4) != 0) {
            return "PNG (no header chunk)";
        }
        // Width follows the 8-byte signature, the chunk length and the chunk type, hence offset
        // 16. The 29 bytes required above also cover the depth and colour bytes.
        const uint32_t width = ReadU32BE(payload + 16);
        const uint32_t height = ReadU32BE(payload + 20);
        const int depth = payload[24];
        const int colour = payload[25];
        std::string kind;
        switch (colour) {
            case 0: kind = "grey"; break;
            case 2: kind = "RGB"; break;
            case 3: kind = "palette"; break;
            case 4: kind = "grey+alpha"; break;
            case 6: kind = "RGBA"; break;
            default: kind = "colour type " + std::to_string(colour); break;
        }
        std::string text = "PNG " + std::to_string(width) + "x" + std::to_string(height) + " " +
                           kind;
        // Only a depth other than 8 is spelled out, as in "PNG 64x64 RGB 16-bit".
        if (depth != 8) {
            text += " " + std::to_string(depth) + "-bit";
        }
        return text;
    }
    if (size >= 4) {
        const uint64_t vertices = zvsim::ReadLe16(payload);
        // A vertex takes 32 bytes and an index 2: for V=120 and I=360 the index count sits at 3842
        // and the payload must be 3842 + 2 + 720 = 4564 bytes.
        const uint64_t indexAt = 2 + 32 * vertices;
        if (indexAt + 2 <= size) {
            const uint64_t indices = zvsim::ReadLe16(payload + indexAt);
            if (indexAt + 2 + 2 * indices == size) {
                return "model V=" + std::to_string(vertices) + " I=" + std::to_string(indices);
            }
        }
        // The count is read as signed and a negative one is refused before the widening cast. Each
        // frame takes 36 bytes, so N=64 needs 4 + 2304 = 2308.
        const int32_t frames = static_cast<int32_t>(zvsim::ReadLe32(payload));
        if (frames >= 0 && 4 + 36 * static_cast<uint64_t>(frames) == size) {
            return "path N=" + std::to_string(frames);
        }
    }
    return "data";
}

}  // namespace zvbar
