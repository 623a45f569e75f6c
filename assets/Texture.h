// SPDX-License-Identifier: MIT
// PNG images to GL textures. A texture handle is a GL name; 0 means none, and
// whoever stores a handle deletes it. Decoded pixels never outlive the call.
#pragma once

#include <GLES/gl.h>

#include <cstdint>

#include "platform/AEEShell.h"

struct DecodedImage {
    int32_t channels = 0;       // 3 (RGB) or 4 (RGBA)
    uint32_t width = 0;
    uint32_t height = 0;
    uint8_t* pixels = nullptr;  // bottom image row first, GL's row order
};

// The largest side of a texture the game loads: more than any of its images needs, and
// within what handset GLs take. A larger header is refused before anything is
// allocated for it (16384 x 16384 would ask for 1 GiB).
constexpr uint32_t kMaxTextureSide = 1024;
// The rest of what the loader takes, and so what the packer lets into a resource file:
// 8 bits per sample, and rows a multiple of GL's default unpack alignment.
constexpr int kTextureBitDepth = 8;
constexpr uint32_t kTextureRowAlignment = 4;

// 8-bit RGB or RGBA with rows a multiple of 4 bytes and sides of 1 to kMaxTextureSide,
// else 0; a read past size is a libpng error and gives 0 with nothing left allocated.
GLuint DecodePngTexture(const uint8_t* data, uint32_t size);
// Uploads level 0, clamp-to-edge, linear filters; leaves the texture bound.
GLuint CreateTexture(const DecodedImage& image);
// The texture of image resource id of file, or 0 when it is missing or refused.
GLuint LoadTextureResource(IShell* shell, const char* file, uint16_t id);
