// SPDX-License-Identifier: MIT
// libpng's reading calls over stb_image (see png.h). The stream is pulled chunk by chunk
// through the caller's read function up to IEND, so a short stream fails inside the read
// function as it would with libpng; the header fields come from IHDR as libpng reports
// them (palette and grey images keep their own channel count); stb_image inflates and
// unfilters the whole image at png_read_image.
#include "web/png/png.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_NO_FAILURE_STRINGS
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>

namespace {

const png_byte kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
// libpng's default limits on a user's image, and a bound on the stream we keep.
constexpr uint32_t kMaxSide = 1000000;
constexpr size_t kMaxStream = 64u << 20;

// Each byte is widened to uint32_t before its shift, so a top byte of 128 or more cannot overflow
// a signed int. Bytes 0, 0, 1, 0 give 256.
uint32_t BigEndian32(const png_byte* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

}  // namespace

// The fields are filled while the header is still being checked; valid turns true only after every
// check has passed, and the getters answer 0 until then.
struct png_info_def {
    bool valid = false;
    uint32_t width = 0;
    uint32_t height = 0;
    png_byte bitDepth = 0;
    png_byte colorType = 0;
    png_byte interlace = 0;
    png_byte channels = 0;
};

struct png_struct_def {
    jmp_buf jump;
    png_error_ptr errorFn = nullptr;
    png_voidp errorPtr = nullptr;
    png_voidp ioPtr = nullptr;
    png_rw_ptr readFn = nullptr;
    int sigBytes = 0;
    // Borrowed: the caller's info, kept by png_read_info because png_read_image is given no info
    // of its own. It must outlive the decoding.
    png_info_def* info = nullptr;
    // As a member it survives a long-jump out of a read and is released by
    // png_destroy_read_struct.
    std::vector<png_byte> stream;   // signature and every chunk, as read
};

// The count is cut to what is left of the signature: start 4 with 8 asked compares 4 bytes. A
// start past the last byte gives -1, and a count of 0 matches.
int png_sig_cmp(png_const_bytep sig, size_t start, size_t num_to_check) {
    if (start > 7) return -1;
    if (num_to_check > 8 - start) num_to_check = 8 - start;
    return std::memcmp(sig, kSignature + start, num_to_check) == 0 ? 0 : 1;
}

// The version and the warning function are ignored. A failed allocation returns null without
// calling error_fn, as there is no struct to jump through yet.
png_structp png_create_read_struct(png_const_charp, png_voidp error_ptr, png_error_ptr error_fn,
                                   png_error_ptr) {
    png_structp png = new (std::nothrow) png_struct_def;
    if (png) {
        png->errorFn = error_fn;
        png->errorPtr = error_ptr;
    }
    return png;
}

png_infop png_create_info_struct(png_structp png) {
    if (!png) return nullptr;
    return new (std::nothrow) png_info_def;
}

// Null handles are skipped and freed ones are set to null, so a second call with the same handles
// does nothing.
void png_destroy_read_struct(png_structpp png, png_infopp info, png_infopp end_info) {
    if (info && *info) {
        delete *info;
        *info = nullptr;
    }
    if (end_info && *end_info) {
        delete *end_info;
        *end_info = nullptr;
    }
    if (png && *png) {
        delete *png;
        *png = nullptr;
    }
}

void png_set_read_fn(png_structp png, png_voidp io_ptr, png_rw_ptr read_data_fn) {
    png->ioPtr = io_ptr;
    png->readFn = read_data_fn;
}

png_voidp png_get_io_ptr(png_structp png) { return png ? png->ioPtr : nullptr; }
png_voidp png_get_error_ptr(png_structp png) { return png ? png->errorPtr : nullptr; }

// Clamped to 0..8 because png_read_info copies this many bytes from kSignature and pulls 8 minus
// this many.
void png_set_sig_bytes(png_structp png, int num_bytes) {
    png->sigBytes = num_bytes < 0 ? 0 : num_bytes > 8 ? 8 : num_bytes;
}

jmp_buf* zv_png_jmpbuf(png_structp png) { return &png->jump; }

void png_longjmp(png_structp png, int value) { std::longjmp(png->jump, value); }

// The error function may leave by a jump of its own; if it returns, the jump here does. Either way
// the caller's setjmp must already have filled the buffer, and its frame must still be active.
void png_error(png_structp png, png_const_charp message) {
    if (png->errorFn) png->errorFn(png, message);
    png_longjmp(png, 1);
}

namespace {

// Appends count bytes to the stream. Growing it may move the buffer, so pointers into it from
// before the call must not be used afterwards.
void Pull(png_structp png, size_t count) {
    if (!png->readFn) png_error(png, "no read function");
    // Subtracting from the limit, rather than adding to the size, avoids overflow; the stream
    // never exceeds kMaxStream, so the difference cannot wrap.
    if (count > kMaxStream - png->stream.size()) png_error(png, "stream too long");
    const size_t at = png->stream.size();
    png->stream.resize(at + count);
    if (count > 0) png->readFn(png, png->stream.data() + at, count);
}

}  // namespace

void png_read_info(png_structp png, png_infop info) {
    png->stream.assign(kSignature, kSignature + png->sigBytes);
    Pull(png, 8 - static_cast<size_t>(png->sigBytes));
    if (std::memcmp(png->stream.data(), kSignature, 8) != 0) png_error(png, "not a PNG file");
    bool first = true;
    for (;;) {
        const size_t at = png->stream.size();
        Pull(png, 8);
        const uint32_t length = BigEndian32(&png->stream[at]);
        // With this bound, adding the 4 CRC bytes below cannot wrap even a 32-bit size_t.
        if (length > 0x7fffffffu) png_error(png, "chunk length too large");
        const png_byte* type = &png->stream[at + 4];
        // Both tests are settled before the next Pull, which may leave type dangling.
        const bool ihdr = std::memcmp(type, "IHDR", 4) == 0;
        const bool iend = std::memcmp(type, "IEND", 4) == 0;
        // The first comparison rejects a stream that opens with another chunk as well as a second
        // IHDR later on. The length of 13 makes h[12] below the last data byte.
        if (first != ihdr || (ihdr && length != 13)) png_error(png, "missing or bad IHDR");
        Pull(png, size_t{length} + 4);   // data and CRC
        if (ihdr) {
            // Skips the 4 length and 4 type bytes, and is taken only after the Pull that brought
            // the data in.
            const png_byte* h = &png->stream[at + 8];
            info->width = BigEndian32(h);
            info->height = BigEndian32(h + 4);
            info->bitDepth = h[8];
            info->colorType = h[9];
            info->interlace = h[12];
        }
        first = false;
        if (iend) break;
    }
    if (info->width == 0 || info->height == 0 || info->width > kMaxSide || info->height > kMaxSide) {
        png_error(png, "bad image size");
    }
    switch (info->colorType) {
    case 0: info->channels = 1; break;   // grey
    case 2: info->channels = 3; break;   // RGB
    case 3: info->channels = 1; break;   // palette
    case 4: info->channels = 2; break;   // grey and alpha
    case 6: info->channels = 4; break;   // RGBA
    default: png_error(png, "bad colour type");
    }
    const png_byte d = info->bitDepth;
    if (d != 1 && d != 2 && d != 4 && d != 8 && d != 16) png_error(png, "bad bit depth");
    info->valid = true;
    png->info = info;
}

png_uint_32 png_get_image_width(png_structp, png_infop info) { return info->valid ? info->width : 0; }
png_uint_32 png_get_image_height(png_structp, png_infop info) { return info->valid ? info->height : 0; }
png_byte png_get_bit_depth(png_structp, png_infop info) { return info->valid ? info->bitDepth : 0; }
png_byte png_get_channels(png_structp, png_infop info) { return info->valid ? info->channels : 0; }
png_byte png_get_color_type(png_structp, png_infop info) { return info->valid ? info->colorType : 0; }
png_byte png_get_interlace_type(png_structp, png_infop info) { return info->valid ? info->interlace : 0; }

size_t png_get_rowbytes(png_structp, png_infop info) {
    if (!info->valid) return 0;
    // Rounds up to whole bytes: 10 grey pixels at 1 bit give (10 + 7) / 8 = 2. At the largest
    // accepted width, with 4 channels of 16 bits, the sum is 64000007 and still fits 32 bits.
    return (size_t{info->width} * info->channels * info->bitDepth + 7) / 8;
}

void png_read_image(png_structp png, png_bytepp rows) {
    png_info_def* info = png->info;
    if (!info || !info->valid) png_error(png, "png_read_info was not called");
    // stb_image gives 8 bits a sample in the channels asked for; only the 8-bit images
    // whose samples are what the header says are taken.
    if (info->bitDepth != 8 || info->colorType == 3) png_error(png, "not an 8-bit direct image");
    // stb_image takes the length as an int, hence the cast below.
    if (png->stream.size() > 0x7fffffffu) png_error(png, "stream too long");
    int w = 0, h = 0, n = 0;
    // Asking for the header's channel count makes the output match the stride used below, whatever
    // count is reported in n.
    stbi_uc* pixels = stbi_load_from_memory(png->stream.data(), static_cast<int>(png->stream.size()),
                                            &w, &h, &n, info->channels);
    if (!pixels) png_error(png, "damaged image data");
    if (static_cast<uint32_t>(w) != info->width || static_cast<uint32_t>(h) != info->height) {
        // Freed before png_error, which does not come back here.
        stbi_image_free(pixels);
        png_error(png, "image size changed");
    }
    const size_t stride = size_t{info->width} * info->channels;
    // The caller supplies one pointer for each row, each with room for stride bytes, which is what
    // png_get_rowbytes gives for these 8-bit images.
    for (uint32_t y = 0; y < info->height; ++y) {
        std::memcpy(rows[y], pixels + y * stride, stride);
    }
    stbi_image_free(pixels);
}

void png_read_end(png_structp, png_infop) {}
