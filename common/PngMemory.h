// SPDX-License-Identifier: MIT
// libpng reading from and writing to bytes in memory, for the tools that check and decode
// PNG data they already hold and for the tests that make small images of every kind.
// Header only; the caller links libpng.
#pragma once

#include <png.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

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

// png_set_write_fn's writer appending to a std::vector<uint8_t>.
inline void AppendPngBytes(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

#ifdef PNG_WRITE_SUPPORTED   // a libpng without writing (the web page's reader) stops here
// A PNG of libpng's colour type (PNG_COLOR_TYPE_*) and bit depth from samples given row
// by row from the top, packed as the file packs them and padded with zeros when short; a
// palette image carries `palette`. Empty when libpng refuses the header.
inline std::vector<uint8_t> EncodePngMemory(uint32_t width, uint32_t height, int colourType,
                                            int bitDepth, const std::vector<uint8_t>& samples,
                                            bool interlaced = false,
                                            const std::vector<png_color>& palette = {}) {
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (png == nullptr || info == nullptr) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, AppendPngBytes, nullptr);
    png_set_IHDR(png, info, width, height, bitDepth, colourType,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!palette.empty()) {
        png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    }
    png_write_info(png, info);
    const size_t rowBytes = png_get_rowbytes(png, info);
    std::vector<uint8_t> padded = samples;
    padded.resize(rowBytes * height);
    std::vector<png_bytep> rows(height);
    for (uint32_t y = 0; y < height; ++y) rows[y] = padded.data() + y * rowBytes;
    if (interlaced) png_set_interlace_handling(png);
    png_write_image(png, rows.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}
#endif

}  // namespace zvsim
