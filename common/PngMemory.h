// SPDX-License-Identifier: MIT
// libpng reading from bytes in memory, for the tools that check and decode PNG data they
// already hold. Header only; the caller includes png.h and links libpng.
#pragma once

#include <png.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace zvsim {

struct PngMemory {
    const uint8_t* data;
    size_t size;
    size_t cursor;
};

// png_set_read_fn's reader over a PngMemory. Reading past the end is a libpng error, so
// a truncated file is refused.
inline void ReadPngMemory(png_structp png, png_bytep out, png_size_t length) {
    PngMemory* in = static_cast<PngMemory*>(png_get_io_ptr(png));
    if (length > in->size - in->cursor) png_error(png, "unexpected end of data");
    std::memcpy(out, in->data + in->cursor, length);
    in->cursor += length;
}

}  // namespace zvsim
