// SPDX-License-Identifier: MIT
// Payload validation for the packer. The PNG is decoded in full with libpng (its error
// long jump stays inside CheckPng) so damaged image data is caught here, not at load.
#include "checks/PayloadCheck.h"

#include <png.h>

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include "assets/Texture.h"
#include "common/LittleEndian.h"
#include "common/PngMemory.h"
#include "track/PathCheck.h"

namespace zvpack {

namespace {

using zvsim::ReadLe16;
using zvsim::ReadLe32;

// Compares the tail of the text exactly, so case matters. The length test must come first: with a
// text shorter than the suffix, text.size() - length would wrap to a huge position and compare
// would throw.
bool EndsWith(const std::string& text, const char* suffix) {
    const size_t length = std::strlen(suffix);
    return text.size() >= length && text.compare(text.size() - length, length, suffix) == 0;
}

// A power of two has a single bit set, so clearing the lowest set bit leaves zero: 64 & 63 is 0,
// but 96 & 95 is 64. Zero would pass that test too and is ruled out separately.
bool IsPowerOfTwo(uint32_t value) { return value != 0 && (value & (value - 1)) == 0; }

using MemoryReader = zvsim::PngMemory;

// Shared by the error callback, which fills message and jumps, and by the two read steps, which
// each set jump before calling libpng.
struct PngErrorState {
    std::jmp_buf jump;
    char message[160];
};

// libpng requires that an error handler does not return, so this one ends in the long jump. The
// message is copied first, cut to fit the buffer, because CheckPng reports it after libpng's own
// structures are gone.
void OnPngError(png_structp png, png_const_charp message) {
    PngErrorState* state = static_cast<PngErrorState*>(png_get_error_ptr(png));
    std::snprintf(state->message, sizeof(state->message), "%s", message);
    std::longjmp(state->jump, 1);
}

// Warnings are dropped, so a file that only draws warnings from libpng still passes.
void OnPngWarning(png_structp, png_const_charp) {}

// Only names types that HeaderProblem turns down; RGB and RGBA would fall to the default, but they
// are never asked for.
const char* ColourTypeName(int colourType) {
    switch (colourType) {
        case PNG_COLOR_TYPE_GRAY: return "greyscale";
        case PNG_COLOR_TYPE_PALETTE: return "palette";
        case PNG_COLOR_TYPE_GRAY_ALPHA: return "greyscale with alpha";
        default: return "unknown colour type";
    }
}

// Header rules, checked after png_read_info; empty result means acceptable.
std::string HeaderProblem(uint32_t width, uint32_t height, int depth, int colourType,
                          int interlace, int channels) {
    // The first broken rule is the one reported, so a 16-bit greyscale image is turned down for
    // its depth and not its colour type.
    if (depth != kTextureBitDepth) {
        return std::to_string(depth) + " bits per sample (needs " +
               std::to_string(kTextureBitDepth) + ")";
    }
    if (colourType != PNG_COLOR_TYPE_RGB && colourType != PNG_COLOR_TYPE_RGB_ALPHA) {
        return std::string(ColourTypeName(colourType)) + " image (needs RGB or RGBA)";
    }
    if (width > kMaxTextureSide || height > kMaxTextureSide) {
        return "size " + std::to_string(width) + "x" + std::to_string(height) +
               " is larger than the game loads (" + std::to_string(kMaxTextureSide) +
               " on a side)";
    }
    if (!IsPowerOfTwo(width) || !IsPowerOfTwo(height)) {
        return "size " + std::to_string(width) + "x" + std::to_string(height) +
               " is not a power of two on each side";
    }
    // With power-of-two widths and an alignment of 4, only narrow RGB images fail here: width 2
    // gives 6 bytes a row, width 4 gives 12. An RGBA row is a multiple of 4 at any width.
    const uint64_t rowBytes = static_cast<uint64_t>(width) * static_cast<uint64_t>(channels);
    if (rowBytes % kTextureRowAlignment != 0) {
        return "rows of " + std::to_string(rowBytes) + " bytes are not a multiple of " +
               std::to_string(kTextureRowAlignment);
    }
    if (interlace != PNG_INTERLACE_NONE) {
        return "interlaced image (the loader reads rows in one pass)";
    }
    return std::string();
}

}  // namespace

// The match is case-sensitive, so "a.PNG" is Unknown, which CheckPayload then refuses.
PayloadKind KindOfFile(const std::string& fileName) {
    if (EndsWith(fileName, ".png")) return PayloadKind::Png;
    if (EndsWith(fileName, ".zmdl")) return PayloadKind::Model;
    if (EndsWith(fileName, ".path")) return PayloadKind::Path;
    return PayloadKind::Unknown;
}

namespace {

// The two steps that can long-jump out of libpng keep no C++ objects in their frames,
// so the jump back skips no destructor.
bool ReadHeader(png_structp png, png_infop info, MemoryReader* reader, PngErrorState* state) {
    // setjmp returns 0 when the jump point is set and 1 when OnPngError jumps back, so this branch
    // is the failure exit for both libpng calls below.
    if (setjmp(state->jump) != 0) {
        return false;
    }
    // The source must be set before png_read_info, which already pulls bytes through it.
    png_set_read_fn(png, reader, zvsim::ReadPngMemory);
    png_read_info(png, info);
    return true;
}

// Sets the jump point again instead of relying on ReadHeader's: that function has returned, and
// jumping into a finished frame is undefined.
bool ReadPixels(png_structp png, png_bytepp rows, PngErrorState* state) {
    if (setjmp(state->jump) != 0) {
        return false;
    }
    png_read_image(png, rows);
    // Reads on from the last row to the end chunk, so a file cut off after its pixels is caught as
    // well. The null info means nothing from those later chunks is kept.
    png_read_end(png, nullptr);
    return true;
}

}  // namespace

// Runs in stages: signature, header through ReadHeader, the rules of HeaderProblem, then a full
// decode through ReadPixels. Two results are carried to the end, decoded for libpng failures and
// problem for broken rules, so that one clean-up serves both.
bool CheckPng(const uint8_t* data, size_t size, std::string* reason) {
    // The size test guards the signature comparison, which reads eight bytes.
    if (size < 8 || png_sig_cmp(data, 0, 8) != 0) {
        *reason = "not a PNG file (bad signature)";
        return false;
    }
    // libpng keeps a pointer to this state for its callbacks, so it has to live as long as the
    // read structure.
    PngErrorState state;
    state.message[0] = '\0';
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, OnPngError,
                                             OnPngWarning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    // Covers both failures, since info stays null when png could not be created. The destroy call
    // accepts a null png and frees a png whose info failed.
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        *reason = "libpng could not start";
        return false;
    }
    MemoryReader reader = {data, size, 0};
    bool decoded = ReadHeader(png, info, &reader, &state);
    std::string problem;
    if (decoded) {
        problem = HeaderProblem(png_get_image_width(png, info), png_get_image_height(png, info),
                                png_get_bit_depth(png, info), png_get_color_type(png, info),
                                png_get_interlace_type(png, info), png_get_channels(png, info));
    }
    // Pixels are allocated only once the header has passed, so the side limit bounds the memory
    // that a damaged or huge width and height can ask for.
    if (decoded && problem.empty()) {
        const size_t rowBytes = png_get_rowbytes(png, info);
        const uint32_t height = png_get_image_height(png, info);
        std::vector<uint8_t> pixels(rowBytes * height);
        // png_read_image wants one pointer per row; they all point into the single pixel block.
        std::vector<png_bytep> rows(height);
        for (uint32_t i = 0; i < height; ++i) {
            rows[i] = pixels.data() + static_cast<size_t>(i) * rowBytes;
        }
        decoded = ReadPixels(png, rows.data(), &state);
    }
    // Comes before the returns below so that neither failure path leaks the libpng structures.
    png_destroy_read_struct(&png, &info, nullptr);
    // Tested before problem, which is still empty when the header itself could not be read.
    if (!decoded) {
        *reason = std::string("damaged PNG data: ") + state.message;
        return false;
    }
    if (!problem.empty()) {
        *reason = problem;
        return false;
    }
    return true;
}

// Walks the layout front to back, and each count is read only after the size is known to reach it.
// The order of the tests also decides which message a bad file gets.
bool CheckModel(const uint8_t* data, size_t size, std::string* reason) {
    if (size < 2) {
        *reason = "model too short for its vertex count (" + std::to_string(size) + " bytes)";
        return false;
    }
    const uint32_t vertices = ReadLe16(data);
    // Skips the 2-byte count and 32 bytes per vertex: 3 vertices put the index count at byte 98.
    // With 3 indices the whole file is then 98 + 2 + 6 = 106 bytes.
    const uint64_t indexCountAt = 2 + 32 * static_cast<uint64_t>(vertices);
    if (vertices == 0) {
        *reason = "model has no vertices";
        return false;
    }
    if (indexCountAt + 2 > size) {
        *reason = "vertex count " + std::to_string(vertices) + " exceeds its payload (" +
                  std::to_string(size) + " bytes)";
        return false;
    }
    const uint32_t indices = ReadLe16(data + indexCountAt);
    const uint64_t expected = indexCountAt + 2 + 2 * static_cast<uint64_t>(indices);
    if (expected > size) {
        *reason = "index count " + std::to_string(indices) + " exceeds its payload (" +
                  std::to_string(size) + " bytes for " + std::to_string(vertices) +
                  " vertices)";
        return false;
    }
    // Too short was handled above, so a difference here means extra bytes after the last index.
    if (expected != size) {
        *reason = "model V=" + std::to_string(vertices) + " I=" + std::to_string(indices) +
                  " needs " + std::to_string(expected) + " bytes, file has " +
                  std::to_string(size);
        return false;
    }
    // Zero needs its own test because 0 % 3 is 0.
    if (indices == 0 || indices % 3 != 0) {
        *reason = "model index count " + std::to_string(indices) +
                  " is not a positive multiple of 3";
        return false;
    }
    const uint8_t* index = data + indexCountAt + 2;
    for (uint32_t i = 0; i < indices; ++i) {
        const uint32_t value = ReadLe16(index + 2 * static_cast<size_t>(i));
        if (value >= vertices) {
            *reason = "model index " + std::to_string(i) + " is " + std::to_string(value) +
                      ", past the " + std::to_string(vertices) + " vertices";
            return false;
        }
    }
    return true;
}

bool CheckPath(const uint8_t* data, size_t size, std::string* reason) {
    if (size < 4) {
        *reason = "path too short for its frame count (" + std::to_string(size) + " bytes)";
        return false;
    }
    // Read as signed, so a count with the top bit set turns negative and fails the lower limit.
    const int32_t frames = static_cast<int32_t>(ReadLe32(data));
    // The road mesh has four vertices a frame and 16-bit indices.
    if (frames < 2 || 4 * static_cast<int64_t>(frames) > 65536) {
        *reason = "path frame count " + std::to_string(frames) + " outside 2 to 16384";
        return false;
    }
    // Each frame has three vectors of three 4-byte numbers, 36 bytes; the smallest path, 2 frames,
    // is 76 bytes.
    const uint64_t expected = 4 + 36 * static_cast<uint64_t>(frames);
    if (expected != size) {
        *reason = "path of " + std::to_string(frames) + " frames needs " +
                  std::to_string(expected) + " bytes, file has " + std::to_string(size);
        return false;
    }
    // The game's own rule (track/PathCheck.h).
    FrameGap gap;
    // Positions come first after the count. The exact size test above has to precede this call, so
    // that all the frames it is told about are present.
    if (FindFarFrames(data + 4, frames, &gap)) {
        double squared = 0;
        for (int axis = 0; axis < 3; ++axis) {
            // Recomputes the distance for the message only; the verdict is already made.
            // Subtracting as doubles keeps the difference of two 32-bit coordinates from
            // overflowing, and dividing by 65536 turns raw 16.16 into metres.
            const double d = (static_cast<double>(static_cast<int32_t>(ReadLe32(data + 4 + 12 * gap.to + 4 * axis))) -
                              static_cast<int32_t>(ReadLe32(data + 4 + 12 * gap.from + 4 * axis))) / 65536.0;
            squared += d * d;
        }
        char text[240];
        // A gap that ends at frame 0 is the closing one, so the message names the frame it starts
        // from instead.
        if (gap.to == 0) {
            std::snprintf(text, sizeof(text),
                          "path frame %d lies %.1f m from frame 0, where the lap closes; frames "
                          "must be closer than 164.0 m for the road's collision planes",
                          static_cast<int>(gap.from), std::sqrt(squared));
        } else {
            std::snprintf(text, sizeof(text),
                          "path frame %d lies %.1f m from frame %d; frames must be closer than "
                          "164.0 m for the road's collision planes",
                          static_cast<int>(gap.to), std::sqrt(squared), static_cast<int>(gap.from));
        }
        *reason = text;
        return false;
    }
    return true;
}

bool CheckPayload(PayloadKind kind, const uint8_t* data, size_t size, std::string* reason) {
    switch (kind) {
        case PayloadKind::Png: return CheckPng(data, size, reason);
        case PayloadKind::Model: return CheckModel(data, size, reason);
        case PayloadKind::Path: return CheckPath(data, size, reason);
        // Leaves the switch for the shared refusal below. Without a default label, a compiler that
        // checks enum switches can point out a kind added later.
        case PayloadKind::Unknown: break;
    }
    *reason = "unknown kind of payload (expects .png, .zmdl or .path)";
    return false;
}

}  // namespace zvpack
