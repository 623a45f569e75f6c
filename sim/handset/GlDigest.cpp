// SPDX-License-Identifier: MIT
// GL digest: a wrapper in front of each backend table entry feeds the call's number and
// arguments into the frame's byte stream, then calls the backend. The stream is folded
// into a CRC-32 (zlib's) as it grows. Client arrays are followed as the module sets
// them, so a draw hashes the elements it reads, not where they live.
#include "sim/handset/GlDigest.h"

#include <EGL/egl.h>
#include <GLES/gl.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <type_traits>
#include <vector>

#include "platform/AEEGL.h"
#include "common/FileOutput.h"
#include "sim/handset/Graphics.h"

// Element bytes are hashed as they lie in memory; every target we build for is
// little-endian, so they are the same bytes everywhere.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the digest hashes little-endian data");

namespace zvsim {
namespace {

// One number names any call: a GL function's table index, an EGL function's plus 128.
constexpr int kEglBase = 128;
// Id is constexpr because its result is used as a template argument for Hook and Wrap. The two
// overloads keep the ranges apart: a GL entry with index 5 is call 5, an EGL entry with index 5 is
// call 133.
constexpr int Id(GlEntry entry) { return TableIndex(entry); }
constexpr int Id(EglEntry entry) { return kEglBase + TableIndex(entry); }
// Wrap::Call feeds the number as a single byte, so a table that outgrew its range would make two
// calls share one number.
static_assert(kGLTableSize <= kEglBase && kEglBase + kEGLTableSize <= 256, "call numbers fit a byte");

// One client array as the module last described it.
struct ClientArray {
    // Enabling is separate state from the pointer: the client-state hooks change this flag and
    // SetPointer leaves it alone.
    bool enabled = false;
    GLint size = 0;
    GLenum type = 0;
    // As given to GL, where 0 means tightly packed; Arrays turns it into a byte distance.
    GLsizei stride = 0;
    // Points into the module's memory and is not a copy. It is read at each draw, so the data has
    // to be valid then, which is also GL's own rule for client arrays.
    const void* pointer = nullptr;
};

constexpr int kTextureUnits = 8;

// Kept outside Digest because StartGlDigest opens the file first and then assigns a fresh Digest
// over g_digest; as a member, the open file would be overwritten too.
OutputFile g_digestFile;  // the digest's file while one is written
// Past this many bytes the stream is folded into the CRC.
constexpr size_t kFoldBytes = 1 << 16;

// All the running state sits in one object, so a new digest starts from GL's initial client state
// with a single assignment. One global instance serves every wrapper, since table entries are
// plain functions with no room for a context pointer.
struct Digest {
    bool running = false;
    FILE* out = nullptr;
    std::string path;
    // Set when a line fails to print and kept until StopGlDigest, because EndDigestFrame has no
    // way to report an error.
    bool writeFailed = false;

    // Bytes not yet folded into crc. The hash of the frame so far is the two together, so Fold has
    // to run before crc is read.
    std::vector<uint8_t> bytes;
    uLong crc = 0;
    uint32_t calls = 0;

    ClientArray vertex, color, normal, texcoord[kTextureUnits];
    // Indexes texcoord, so it must stay within 0..kTextureUnits - 1; the glClientActiveTexture
    // hook ignores units outside that range.
    int clientUnit = 0;
    // 4 is GL's initial GL_UNPACK_ALIGNMENT, so uploads made before any glPixelStorei are measured
    // correctly.
    int unpackAlignment = 4;

    // Saved before the wrappers go in. The wrappers call through these copies, and StopGlDigest
    // puts them back.
    AEEGenericFn gl[kGLTableSize];    // the backend's entries
    AEEGenericFn egl[kEGLTableSize];
};
Digest g_digest;

void Fold() {
    // zlib answers a null buffer with the starting CRC, not the running one, so an empty vector is
    // not passed on. Where the stream is cut does not matter: the CRC of a run continued over the
    // next run equals the CRC of both joined.
    if (!g_digest.bytes.empty()) {
        g_digest.crc = crc32(g_digest.crc, g_digest.bytes.data(),
                             static_cast<uInt>(g_digest.bytes.size()));
        g_digest.bytes.clear();
    }
}

void Byte(uint8_t value) { g_digest.bytes.push_back(value); }

void Word(uint32_t value) {
    // Built by shifts, low byte first: 0x84C0 becomes C0 84 00 00, the layout Raw gives a 32-bit
    // value lying in memory.
    const uint8_t le[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                           static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
    g_digest.bytes.insert(g_digest.bytes.end(), le, le + 4);
}

void Raw(const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    g_digest.bytes.insert(g_digest.bytes.end(), p, p + size);
    // The size check sits here because Raw carries the bulk data. Byte and Word merely append;
    // what they add waits for the next Raw or for the end of the frame.
    if (g_digest.bytes.size() >= kFoldBytes) Fold();
}

template <class T>
constexpr bool kAlwaysFalse = false;

// One argument by value. Handles (EGL's void* handles, native windows and pixmaps as
// unsigned long) and other pointers count only as null or not: their values are
// addresses, which differ from machine to machine and backend to backend; what a pointer
// points at is the hooks' business. Strings count by their characters.
template <class T>
void Arg(T value) {
    // This test has to come before the integral one. Where long is 64 bits it would trip the size
    // assertion below, and where it is 32 bits its address would enter the hash.
    if constexpr (std::is_same_v<T, long> || std::is_same_v<T, unsigned long>) {
        Byte(value != 0 ? 1 : 0);
    } else if constexpr (std::is_integral_v<T>) {
        static_assert(sizeof(T) <= 4, "GL and EGL values are 32 bits at most");
        // One-byte types feed one byte and everything wider feeds four, so a GLint of -1 gives FF
        // FF FF FF.
        if constexpr (sizeof(T) == 1) Byte(static_cast<uint8_t>(value));
        else Word(static_cast<uint32_t>(value));
    } else if constexpr (std::is_floating_point_v<T>) {
        // The bit pattern is hashed, not a rounded or printed value: 1.0f is 0x3F800000 and feeds
        // 00 00 80 3F.
        const float f = static_cast<float>(value);
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        Word(bits);
    } else if constexpr (std::is_same_v<T, const char*>) {
        // The terminating zero is included so that a string's end is marked and its last
        // characters cannot be taken for the start of the next item.
        if (value) Raw(value, std::strlen(value) + 1);
        else Byte(0);
    } else if constexpr (std::is_pointer_v<T>) {
        Byte(value != nullptr ? 1 : 0);
    } else {
        // The condition depends on T, so it fires only if this branch is instantiated for some
        // type; a plain false could be rejected even when no call reaches it.
        static_assert(kAlwaysFalse<T>, "an argument type the digest does not know");
    }
}

// The comma fold evaluates left to right, so arguments enter the stream in parameter order.
template <class... A>
void Args(A... values) {
    (Arg(values), ...);
}

// A result of 0 marks a type that is not followed, and Arrays then skips the array.
int ElementBytes(GLenum type) {
    switch (type) {
    case GL_BYTE: case GL_UNSIGNED_BYTE: return 1;
    case GL_SHORT: case GL_UNSIGNED_SHORT: return 2;
    case GL_FIXED: case GL_FLOAT: return 4;
    default: return 0;
    }
}

// Elements first..last (inclusive) of every enabled array, in a fixed order.
void Arrays(uint32_t first, uint32_t last) {
    // The position in this list is the tag hashed before an array's data: 0 vertex, 1 colour, 2
    // normal, 3 and up the texture units. Reordering it changes the digest of the same calls.
    ClientArray* arrays[3 + kTextureUnits] = {&g_digest.vertex, &g_digest.color, &g_digest.normal};
    for (int unit = 0; unit < kTextureUnits; ++unit) arrays[3 + unit] = &g_digest.texcoord[unit];
    for (int k = 0; k < 3 + kTextureUnits; ++k) {
        const ClientArray& a = *arrays[k];
        const int component = ElementBytes(a.type);
        // Arrays that are off, unset or described with unusable values are passed over before any
        // memory is touched.
        if (!a.enabled || !a.pointer || component == 0 || a.size <= 0 || a.stride < 0) continue;
        const size_t element = static_cast<size_t>(a.size) * static_cast<size_t>(component);
        // Three GL_FIXED components make a 12-byte element. With stride 0 the elements lie 12
        // bytes apart; with stride 20 they start at 0, 20, 40 and the 8 bytes between them are
        // left out of the hash.
        const size_t stride = a.stride != 0 ? static_cast<size_t>(a.stride) : element;
        // Without the tag, the same bytes supplied as colours or as normals would hash alike.
        Byte(static_cast<uint8_t>(k));
        const auto* base = static_cast<const uint8_t*>(a.pointer);
        // The 64-bit counter lets the inclusive loop end even if last is the largest 32-bit value,
        // where a 32-bit one would wrap to 0.
        for (uint64_t i = first; i <= last; ++i) Raw(base + i * stride, element);
    }
}

void SetPointer(ClientArray* array, GLint size, GLenum type, GLsizei stride, const void* pointer) {
    array->size = size;
    array->type = type;
    array->stride = stride;
    array->pointer = pointer;
}

ClientArray* ArrayFor(GLenum name) {
    switch (name) {
    case GL_VERTEX_ARRAY: return &g_digest.vertex;
    case GL_COLOR_ARRAY: return &g_digest.color;
    case GL_NORMAL_ARRAY: return &g_digest.normal;
    // Texture coordinates belong to the client unit selected at the time of the call, so this
    // follows the latest glClientActiveTexture.
    case GL_TEXTURE_COORD_ARRAY: return &g_digest.texcoord[g_digest.clientUnit];
    // Other array names are not followed; callers check for null.
    default: return nullptr;
    }
}

// Bytes of one pixel of an upload, or 0 for a combination GLES 1.0 does not have.
int PixelBytes(GLenum format, GLenum type) {
    // The packed types hold a whole pixel in one 16-bit value, so the format does not matter for
    // the size.
    if (type == GL_UNSIGNED_SHORT_5_6_5 || type == GL_UNSIGNED_SHORT_4_4_4_4 ||
        type == GL_UNSIGNED_SHORT_5_5_5_1) {
        return 2;
    }
    if (type != GL_UNSIGNED_BYTE) return 0;
    switch (format) {
    case GL_ALPHA: case GL_LUMINANCE: return 1;
    case GL_LUMINANCE_ALPHA: return 2;
    case GL_RGB: return 3;
    case GL_RGBA: return 4;
    default: return 0;
    }
}

// The rows of an upload without their padding to the unpack alignment.
void Image(GLsizei width, GLsizei height, GLenum format, GLenum type, const void* pixels) {
    const int pixel = PixelBytes(format, type);
    // Null pixels are ordinary for glTexImage2D, which then just allocates the texture; the
    // arguments are all there is to hash.
    if (!pixels || width <= 0 || height <= 0 || pixel == 0) return;
    const size_t row = static_cast<size_t>(width) * static_cast<size_t>(pixel);
    const size_t align = static_cast<size_t>(g_digest.unpackAlignment);
    // Rounds the row up to the unpack alignment. Three GL_RGB pixels take 9 bytes; with alignment
    // 4 that is (9 + 3) / 4 * 4 = 12, so each row starts 12 bytes after the last and the 3 padding
    // bytes, whose content is arbitrary, stay out of the hash.
    const size_t stride = (row + align - 1) / align * align;
    const auto* p = static_cast<const uint8_t*>(pixels);
    for (GLsizei y = 0; y < height; ++y) Raw(p + static_cast<size_t>(y) * stride, row);
}

// Values a GL "v" call reads: four for colours and positions, three for a direction.
int VectorLength(GLenum pname) {
    switch (pname) {
    case GL_AMBIENT: case GL_DIFFUSE: case GL_SPECULAR: case GL_POSITION: case GL_EMISSION:
    case GL_AMBIENT_AND_DIFFUSE: case GL_FOG_COLOR: case GL_LIGHT_MODEL_AMBIENT:
    case GL_TEXTURE_ENV_COLOR:
        return 4;
    case GL_SPOT_DIRECTION:
        return 3;
    default:
        // Scalar parameters such as GL_SHININESS or GL_FOG_DENSITY point at a single value;
        // reading more would run past it.
        return 1;
    }
}

void Values(const GLfixed* values, int count) {
    // Nothing is added for null, since the hook's Args has already recorded that the pointer was
    // null.
    if (!values) return;
    for (int i = 0; i < count; ++i) Word(static_cast<uint32_t>(values[i]));
}

// An EGL attribute list up to and including EGL_NONE.
void Attributes(const EGLint* list) {
    if (!list) return;
    // The list is name and value pairs, and EGL_NONE ends it only in a name's place:
    // EGL_CONFIG_CAVEAT may legitimately have EGL_NONE as its value. EGL_DEPTH_SIZE, 16, EGL_NONE
    // feeds three words. The bound stops the walk after 128 pairs if no terminator turns up.
    for (int i = 0; i < 256; i += 2) {
        Word(static_cast<uint32_t>(list[i]));
        if (list[i] == EGL_NONE) return;
        Word(static_cast<uint32_t>(list[i + 1]));
    }
}

// What a call feeds besides its number: by default its arguments; the hooks below add
// what the call reads through its pointers, or what it hands back that later calls use.
template <int Id>
struct Hook {
    template <class... A>
    static void Before(A... values) { Args(values...); }
    template <class... A>
    static void After(A...) {}
};

// A specialisation replaces the whole primary template, so it must define both Before and After
// even if one is empty, because Wrap calls both. It must also stand ahead of the code that
// instantiates Wrap for that entry.
#define ZV_HOOK(entry) template <> struct Hook<Id(entry)>

ZV_HOOK(GlEntry::glVertexPointer) {
    static void Before(GLint size, GLenum type, GLsizei stride, const void* pointer) {
        Args(size, type, stride, pointer);
        // The array is only noted here. Its contents are hashed at the draw, because the module
        // may still fill or change them between the two calls.
        SetPointer(&g_digest.vertex, size, type, stride, pointer);
    }
    static void After(GLint, GLenum, GLsizei, const void*) {}
};
ZV_HOOK(GlEntry::glColorPointer) {
    static void Before(GLint size, GLenum type, GLsizei stride, const void* pointer) {
        Args(size, type, stride, pointer);
        SetPointer(&g_digest.color, size, type, stride, pointer);
    }
    static void After(GLint, GLenum, GLsizei, const void*) {}
};
ZV_HOOK(GlEntry::glNormalPointer) {
    static void Before(GLenum type, GLsizei stride, const void* pointer) {
        Args(type, stride, pointer);
        // glNormalPointer has no size parameter; a normal is always three components.
        SetPointer(&g_digest.normal, 3, type, stride, pointer);
    }
    static void After(GLenum, GLsizei, const void*) {}
};
ZV_HOOK(GlEntry::glTexCoordPointer) {
    static void Before(GLint size, GLenum type, GLsizei stride, const void* pointer) {
        Args(size, type, stride, pointer);
        SetPointer(&g_digest.texcoord[g_digest.clientUnit], size, type, stride, pointer);
    }
    static void After(GLint, GLenum, GLsizei, const void*) {}
};
ZV_HOOK(GlEntry::glEnableClientState) {
    static void Before(GLenum array) {
        Args(array);
        if (ClientArray* a = ArrayFor(array)) a->enabled = true;
    }
    static void After(GLenum) {}
};
ZV_HOOK(GlEntry::glDisableClientState) {
    static void Before(GLenum array) {
        Args(array);
        if (ClientArray* a = ArrayFor(array)) a->enabled = false;
    }
    static void After(GLenum) {}
};
ZV_HOOK(GlEntry::glClientActiveTexture) {
    static void Before(GLenum texture) {
        Args(texture);
        // GLenum is unsigned, so a value below GL_TEXTURE0 wraps to a huge number and one
        // comparison rejects both ends. GL_TEXTURE0 + 2 gives unit 2; a rejected value leaves the
        // current unit as it was.
        const GLenum unit = texture - GL_TEXTURE0;
        if (unit < static_cast<GLenum>(kTextureUnits)) g_digest.clientUnit = static_cast<int>(unit);
    }
    static void After(GLenum) {}
};
ZV_HOOK(GlEntry::glDrawArrays) {
    static void Before(GLenum mode, GLint first, GLsizei count) {
        Args(mode, first, count);
        if (first >= 0 && count > 0) {
            // The range is inclusive: first 2 with count 3 gives elements 2 to 4. The sum is done
            // unsigned, where two non-negative 32-bit ints cannot overflow.
            Arrays(static_cast<uint32_t>(first), static_cast<uint32_t>(first) +
                                                     static_cast<uint32_t>(count) - 1);
        }
    }
    static void After(GLenum, GLint, GLsizei) {}
};
ZV_HOOK(GlEntry::glDrawElements) {
    static void Before(GLenum mode, GLsizei count, GLenum type, const void* indices) {
        Args(mode, count, type, indices);
        // The index types GLES 1.0 accepts; for others nothing is read through the pointer.
        const int size = type == GL_UNSIGNED_BYTE ? 1 : type == GL_UNSIGNED_SHORT ? 2 : 0;
        if (!indices || count <= 0 || size == 0) return;
        // Finds the span of elements the indices cover. Indices 5, 2, 9 give 2 to 9, and each
        // element in that span is hashed once, however often it is used. The starting values are
        // replaced by the first index, as count is above 0 here.
        uint32_t low = UINT32_MAX, high = 0;
        const auto* p = static_cast<const uint8_t*>(indices);
        for (GLsizei i = 0; i < count; ++i) {
            // Assembled from bytes so the index pointer needs no particular alignment: 34 12 in
            // memory is index 0x1234.
            uint32_t index = p[i * size];
            if (size == 2) index |= static_cast<uint32_t>(p[i * size + 1]) << 8;
            if (index < low) low = index;
            if (index > high) high = index;
        }
        // The indices themselves are hashed too, as the same elements joined in another order draw
        // a different picture.
        Raw(indices, static_cast<size_t>(count) * static_cast<size_t>(size));
        Arrays(low, high);
    }
    static void After(GLenum, GLsizei, GLenum, const void*) {}
};
ZV_HOOK(GlEntry::glPixelStorei) {
    static void Before(GLenum pname, GLint param) {
        Args(pname, param);
        // Mirrors GL, which keeps its old setting when given any other value. It also keeps the
        // divisor in Image from being 0.
        if (pname == GL_UNPACK_ALIGNMENT && (param == 1 || param == 2 || param == 4 || param == 8)) {
            g_digest.unpackAlignment = param;
        }
    }
    static void After(GLenum, GLint) {}
};
ZV_HOOK(GlEntry::glTexImage2D) {
    static void Before(GLenum target, GLint level, GLint internalformat, GLsizei width,
                       GLsizei height, GLint border, GLenum format, GLenum type,
                       const void* pixels) {
        Args(target, level, internalformat, width, height, border, format, type, pixels);
        Image(width, height, format, type, pixels);
    }
    static void After(GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*) {}
};
ZV_HOOK(GlEntry::glTexSubImage2D) {
    static void Before(GLenum target, GLint level, GLint x, GLint y, GLsizei width,
                       GLsizei height, GLenum format, GLenum type, const void* pixels) {
        Args(target, level, x, y, width, height, format, type, pixels);
        Image(width, height, format, type, pixels);
    }
    static void After(GLenum, GLint, GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, const void*) {}
};
ZV_HOOK(GlEntry::glCompressedTexImage2D) {
    static void Before(GLenum target, GLint level, GLenum internalformat, GLsizei width,
                       GLsizei height, GLint border, GLsizei size, const void* data) {
        Args(target, level, internalformat, width, height, border, size, data);
        // Compressed data has no rows or padding to work out; the caller's size says how much the
        // call reads.
        if (data && size > 0) Raw(data, static_cast<size_t>(size));
    }
    static void After(GLenum, GLint, GLenum, GLsizei, GLsizei, GLint, GLsizei, const void*) {}
};
ZV_HOOK(GlEntry::glCompressedTexSubImage2D) {
    static void Before(GLenum target, GLint level, GLint x, GLint y, GLsizei width,
                       GLsizei height, GLenum format, GLsizei size, const void* data) {
        Args(target, level, x, y, width, height, format, size, data);
        if (data && size > 0) Raw(data, static_cast<size_t>(size));
    }
    static void After(GLenum, GLint, GLint, GLint, GLsizei, GLsizei, GLenum, GLsizei, const void*) {}
};
ZV_HOOK(GlEntry::glLoadMatrixx) {
    static void Before(const GLfixed* m) { Args(m); Values(m, 16); }
    static void After(const GLfixed*) {}
};
ZV_HOOK(GlEntry::glMultMatrixx) {
    static void Before(const GLfixed* m) { Args(m); Values(m, 16); }
    static void After(const GLfixed*) {}
};
ZV_HOOK(GlEntry::glLightxv) {
    static void Before(GLenum light, GLenum pname, const GLfixed* params) {
        Args(light, pname, params);
        Values(params, VectorLength(pname));
    }
    static void After(GLenum, GLenum, const GLfixed*) {}
};
ZV_HOOK(GlEntry::glMaterialxv) {
    static void Before(GLenum face, GLenum pname, const GLfixed* params) {
        Args(face, pname, params);
        Values(params, VectorLength(pname));
    }
    static void After(GLenum, GLenum, const GLfixed*) {}
};
ZV_HOOK(GlEntry::glLightModelxv) {
    static void Before(GLenum pname, const GLfixed* params) {
        Args(pname, params);
        Values(params, VectorLength(pname));
    }
    static void After(GLenum, const GLfixed*) {}
};
ZV_HOOK(GlEntry::glFogxv) {
    static void Before(GLenum pname, const GLfixed* params) {
        Args(pname, params);
        Values(params, VectorLength(pname));
    }
    static void After(GLenum, const GLfixed*) {}
};
ZV_HOOK(GlEntry::glTexEnvxv) {
    static void Before(GLenum target, GLenum pname, const GLfixed* params) {
        Args(target, pname, params);
        Values(params, VectorLength(pname));
    }
    static void After(GLenum, GLenum, const GLfixed*) {}
};
ZV_HOOK(GlEntry::glDeleteTextures) {
    static void Before(GLsizei n, const GLuint* textures) {
        Args(n, textures);
        // The loop does not run for a null list or a count of 0 or less.
        for (GLsizei i = 0; textures && i < n; ++i) Word(textures[i]);
    }
    static void After(GLsizei, const GLuint*) {}
};
// The names handed out are what the module binds later.
ZV_HOOK(GlEntry::glGenTextures) {
    static void Before(GLsizei n, GLuint* textures) { Args(n, textures); }
    // Has to be After: the backend fills in the names, and before the call the memory holds
    // whatever was there.
    static void After(GLsizei n, GLuint* textures) {
        for (GLsizei i = 0; textures && i < n; ++i) Word(textures[i]);
    }
};
// Where the pixels go is no part of the call's meaning.
ZV_HOOK(GlEntry::glReadPixels) {
    static void Before(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format,
                       GLenum type, void* pixels) {
        Args(x, y, width, height, format, type, static_cast<const void*>(pixels));
    }
    static void After(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*) {}
};
ZV_HOOK(EglEntry::eglChooseConfig) {
    static void Before(EGLDisplay display, const EGLint* list, EGLConfig* configs, EGLint size,
                       EGLint* count) {
        // configs and count are outputs, so they enter only as null or not; the attribute list is
        // the part the call reads.
        Args(display, list, configs, size, count);
        Attributes(list);
    }
    static void After(EGLDisplay, const EGLint*, EGLConfig*, EGLint, EGLint*) {}
};
ZV_HOOK(EglEntry::eglCreateWindowSurface) {
    static void Before(EGLDisplay display, EGLConfig config, EGLNativeWindowType window,
                       const EGLint* list) {
        Args(display, config, window, list);
        Attributes(list);
    }
    static void After(EGLDisplay, EGLConfig, EGLNativeWindowType, const EGLint*) {}
};
ZV_HOOK(EglEntry::eglCreatePixmapSurface) {
    static void Before(EGLDisplay display, EGLConfig config, EGLNativePixmapType pixmap,
                       const EGLint* list) {
        Args(display, config, pixmap, list);
        Attributes(list);
    }
    static void After(EGLDisplay, EGLConfig, EGLNativePixmapType, const EGLint*) {}
};
ZV_HOOK(EglEntry::eglCreatePbufferSurface) {
    static void Before(EGLDisplay display, EGLConfig config, const EGLint* list) {
        Args(display, config, list);
        Attributes(list);
    }
    static void After(EGLDisplay, EGLConfig, const EGLint*) {}
};
ZV_HOOK(EglEntry::eglCreateContext) {
    static void Before(EGLDisplay display, EGLConfig config, EGLContext share, const EGLint* list) {
        Args(display, config, share, list);
        Attributes(list);
    }
    static void After(EGLDisplay, EGLConfig, EGLContext, const EGLint*) {}
};

#undef ZV_HOOK

AEEGenericFn Backend(int id) {
    // Uses the saved entries, not the live table. While the digest runs, the live table holds the
    // wrappers, and going through it would call the wrapper again without end.
    return id >= kEglBase ? g_digest.egl[id - kEglBase] : g_digest.gl[id];
}

template <int Id, class F>
struct Wrap;
template <int Id, class R, class... A>
struct Wrap<Id, R (*)(A...)> {
    // Has exactly the signature of the entry it replaces, so the module calls it as if it were the
    // backend. The call's number is a template parameter, giving each entry its own function that
    // knows which call it is.
    static R Call(A... values) {
        ++g_digest.calls;
        // The number goes in ahead of the arguments, so two calls with equal arguments still
        // differ.
        Byte(static_cast<uint8_t>(Id));
        // Runs before the backend so the inputs are hashed as the module passed them, and so that
        // array state is up to date for later draws.
        Hook<Id>::Before(values...);
        const auto backend = reinterpret_cast<R (*)(A...)>(Backend(Id));
        if constexpr (std::is_void_v<R>) {
            backend(values...);
            Hook<Id>::After(values...);
        } else {
            // The result is handed back but not hashed; for EGL it may be a handle whose value
            // differs from run to run.
            const R result = backend(values...);
            Hook<Id>::After(values...);
            return result;
        }
    }
};

template <class F>
AEEGenericFn Entry(F fn) {
    return reinterpret_cast<AEEGenericFn>(fn);
}

void WriteLine(const std::string& label) {
    // Bytes still waiting belong to this frame, so they must reach the CRC before it is printed.
    Fold();
    if (g_digest.out &&
        std::fprintf(g_digest.out, "%s %u %08lx\n", label.c_str(), g_digest.calls,
                     static_cast<unsigned long>(g_digest.crc & 0xFFFFFFFFu)) < 0) {
        g_digest.writeFailed = true;
    }
    // Only the CRC and the count start afresh. Client arrays, client unit and unpack alignment
    // carry over, as they do in GL. A frame with no calls therefore prints count 0 and CRC
    // 00000000.
    g_digest.crc = crc32(0, Z_NULL, 0);
    g_digest.calls = 0;
}

}  // namespace

bool StartGlDigest(const std::string& file, std::string* error) {
    if (g_digest.running) {
        *error = file + ": a GL digest is already being written";
        return false;
    }
    // Into a temporary renamed into place at the end: a run that fails leaves no partial
    // digest to compare.
    if (!g_digestFile.Open(file, error)) return false;
    FILE* out = g_digestFile.Stream();
    std::fprintf(out, "# zorvane GL digest: FRAME CALLS CRC32 of the GL and EGL calls of each "
                      "frame ('start': creation, 'end': release)\n");
    g_digest = Digest();
    g_digest.running = true;
    g_digest.out = out;
    g_digest.path = file;
    g_digest.crc = crc32(0, Z_NULL, 0);
    AEEGenericFn* gl = GlTable();
    AEEGenericFn* egl = EglTable();
    // The backend's entries must be saved before the lines below overwrite them; InitGraphics has
    // to have filled the tables by now.
    std::copy(gl, gl + kGLTableSize, g_digest.gl);
    std::copy(egl, egl + kEGLTableSize, g_digest.egl);
// The function list expands to one assignment per function. Entries are replaced inside the
// tables, and objects from NewGL and NewEGL point at those tables, so existing objects are covered
// as well. The three base entries are left alone, so reference counting is not part of the digest.
#define ZV_GL_FUNCTION(result, name, params, args) \
    gl[TableIndex(GlEntry::name)] = Entry(&Wrap<Id(GlEntry::name), result(*) params>::Call);
#define ZV_EGL_FUNCTION(result, name, params, args) \
    egl[TableIndex(EglEntry::name)] = Entry(&Wrap<Id(EglEntry::name), result(*) params>::Call);
#include "platform/GlFunctions.def"
    return true;
}

void EndDigestFrame(const std::string& label) {
    // Does nothing when no digest runs, so callers need not check.
    if (g_digest.running) WriteLine(label);
}

bool StopGlDigest(std::string* error) {
    if (!g_digest.running) return true;
    // Once the backend's entries are back, calls no longer reach the wrappers and stop adding to
    // the stream. Calls made since the last EndDigestFrame get no line.
    std::copy(g_digest.gl, g_digest.gl + kGLTableSize, GlTable());
    std::copy(g_digest.egl, g_digest.egl + kEGLTableSize, EglTable());
    g_digest.running = false;
    // The stream belongs to g_digestFile, so this pointer is dropped before the file is committed.
    g_digest.out = nullptr;
    if (g_digest.writeFailed) g_digestFile.Fail(std::string("cannot write: ") + std::strerror(errno));
    return g_digestFile.Commit(error);
}

DigestFrame PeekDigestFrame() {
    // Folding early does not disturb the frame: neither CRC nor count is reset, and the line
    // written later is the same as without the peek.
    Fold();
    return DigestFrame{g_digest.calls, static_cast<uint32_t>(g_digest.crc & 0xFFFFFFFFu)};
}

}  // namespace zvsim
