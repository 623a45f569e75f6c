// SPDX-License-Identifier: MIT
// PNG resources to GL textures. The decoder reads from memory through libpng with
// no transformations, so only 8-bit RGB and RGBA with 4-byte rows are taken. The
// one long jump of the module lives here: libpng's error path lands in ReadImage,
// and DecodePngTexture frees whatever had been allocated by then.
#include "assets/Texture.h"

#include <png.h>

#include <csetjmp>

#include "assets/Resource.h"
#include "host/ModuleHeap.h"

namespace {

constexpr uint32_t kSignatureBytes = 4;  // compared by hand, then skipped by libpng

// The PNG bytes and how far libpng has read; a read past the end is a libpng error.
struct MemoryReader {
    const uint8_t* data;
    uint32_t size;
    uint32_t cursor;
};

// What the decode has allocated so far, kept outside ReadImage's frame so that it
// is still known after a long jump out of libpng.
struct Decoding {
    DecodedImage* image = nullptr;
    png_bytep* rows = nullptr;
};

void ReadFromMemory(png_structp png, png_bytep out, png_size_t length) {
    MemoryReader* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
    if (length > reader->size - reader->cursor) png_error(png, "read past the end of the data");
    zv::MemCopy(out, reader->data + reader->cursor, length);
    reader->cursor += static_cast<uint32_t>(length);
}

// Failures give texture 0 and print nothing, so libpng's own messages are dropped.
void OnPngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void OnPngWarning(png_structp, png_const_charp) {}

// Header, checks, buffers, pixels. False on a refused image, an allocation failure
// or any libpng error; what was allocated is left in *d for the caller to free.
bool ReadImage(png_structp png, png_infop info, MemoryReader* reader, Decoding* d) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_read_fn(png, reader, ReadFromMemory);
    png_set_sig_bytes(png, kSignatureBytes);
    png_read_info(png, info);

    const uint32_t width = png_get_image_width(png, info);
    const uint32_t height = png_get_image_height(png, info);
    const int channels = png_get_channels(png, info);
    if (width == 0 || height == 0 || width > kMaxTextureSide || height > kMaxTextureSide) return false;
    if (png_get_bit_depth(png, info) != kTextureBitDepth) return false;
    if (channels != 3 && channels != 4) return false;
    const size_t stride = static_cast<size_t>(width) * static_cast<size_t>(channels);
    if (stride % kTextureRowAlignment != 0) return false;

    d->image = zv::NewObject<DecodedImage>();
    if (!d->image) return false;
    d->image->channels = channels;
    d->image->width = width;
    d->image->height = height;
    d->image->pixels = zv::NewArray<uint8_t>(png_get_rowbytes(png, info) * height);
    d->rows = zv::NewArray<png_bytep>(height);
    if (!d->image->pixels || !d->rows) return false;
    // The PNG's top row goes last: GL wants the bottom row first.
    for (uint32_t i = 0; i < height; ++i) {
        d->rows[i] = d->image->pixels + static_cast<size_t>(height - 1 - i) * stride;
    }
    png_read_image(png, d->rows);
    return true;
}

void FreeImage(DecodedImage*& image) {
    if (!image) return;
    zv::DeleteArray(image->pixels);
    zv::DeleteObject(image);
    image = nullptr;
}

}  // namespace

GLuint DecodePngTexture(const uint8_t* data, uint32_t size) {
    if (!data || size < kSignatureBytes) return 0;
    if (png_sig_cmp(data, 0, kSignatureBytes) != 0) return 0;
    MemoryReader reader = {data, size, kSignatureBytes};

    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnPngError, OnPngWarning);
    if (!png) return 0;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return 0;
    }
    Decoding d;
    const bool decoded = ReadImage(png, info, &reader, &d);
    zv::DeleteArray(d.rows);
    png_destroy_read_struct(&png, &info, nullptr);
    if (!decoded) {
        FreeImage(d.image);
        return 0;
    }
    const GLuint name = CreateTexture(*d.image);
    FreeImage(d.image);
    return name;
}

GLuint CreateTexture(const DecodedImage& image) {
    const GLenum format = image.channels == 4 ? GL_RGBA : GL_RGB;
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameterx(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameterx(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameterx(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameterx(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), static_cast<GLsizei>(image.width),
                 static_cast<GLsizei>(image.height), 0, format, GL_UNSIGNED_BYTE, image.pixels);
    return name;
}

GLuint LoadTextureResource(IShell* shell, const char* file, uint16_t id) {
    zv::ResourcePayload payload;
    void* block = zv::LoadResourceBlock(shell, file, id, &payload);
    if (!block) return 0;
    const GLuint name = DecodePngTexture(payload.data, payload.size);
    zv::FreeResourceBlock(shell, block);
    return name;
}
