// SPDX-License-Identifier: MIT
// What the game can load, checked before anything is packed: each payload kind is
// validated against the rules its loader relies on, so a bad input stops the build
// instead of a texture, mesh or track failing on the handset.
// Every check returns true, or false with a short reason ("16 bits per sample").
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zvpack {

enum class PayloadKind { Png, Model, Path, Unknown };

// The kind follows the file name's extension: .png, .zmdl, .path.
PayloadKind KindOfFile(const std::string& fileName);

// A PNG the texture loader accepts without transformations: 8 bits per sample, RGB or
// RGBA, not interlaced, power-of-two sides, rows a multiple of 4 bytes, and image data
// that decodes completely.
bool CheckPng(const uint8_t* data, size_t size, std::string* reason);

// A model: uint16 V, V 32-byte vertex records, uint16 I, I uint16 indices, nothing
// after them; V and I at least 1, I a multiple of 3, every index below V.
bool CheckModel(const uint8_t* data, size_t size, std::string* reason);

// A track path: int32 N with 2 <= N and 4 * N <= 65536, then exactly 36 * N bytes of
// positions, up and forward vectors.
bool CheckPath(const uint8_t* data, size_t size, std::string* reason);

bool CheckPayload(PayloadKind kind, const uint8_t* data, size_t size, std::string* reason);

}  // namespace zvpack
