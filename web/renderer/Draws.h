// SPDX-License-Identifier: MIT
// The draws of the fixed pipeline on WebGL, in the current context (Context.h): client
// arrays in fixed or floating point, bytes or shorts, read as GL reads them and drawn with
// the program of the state's variant (Shaders.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "web/renderer/Context.h"

namespace zvweb {
namespace renderer {

// Bytes of one component of an array of type.
size_t TypeSize(GLenum type);
// Whether GL ES 1.0 takes type for attribute's array.
bool ValidArrayType(int attribute, GLenum type);
// The WebGL buffer holding bytes for key: the cached one when its bytes are the same
// (*fresh false), else one filled now (*fresh true). *entry, when asked, is its record.
GLuint CachedBuffer(const ArrayKey& key, const uint8_t* bytes, size_t length, bool* fresh,
                    CachedArray** entry = nullptr);
bool ValidMode(GLenum mode);
// Draws vertices lo .. lo + vertexCount - 1 of the arrays, through indexCount indices of
// indexType (rebased to lo) when indexed, else in order.
void Draw(GLenum mode, GLint lo, GLint vertexCount, GLsizei indexCount, GLenum indexType,
          bool indexed);

}  // namespace renderer
}  // namespace zvweb
