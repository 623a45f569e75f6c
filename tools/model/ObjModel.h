// SPDX-License-Identifier: MIT
// Wavefront OBJ to the game's model payload: uint16 V, V vertex records of eight
// little-endian 16.16 values (position xyz, normal xyz, u, v), uint16 I, I uint16
// indices. Faces keep the OBJ's counter-clockwise winding; polygons become fans.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zvmodel {

// One vertex record, in the payload's 16.16 units.
struct ModelVertex {
    int32_t position[3];
    int32_t normal[3];
    int32_t uv[2];
};

struct Model {
    std::vector<ModelVertex> vertices;
    std::vector<uint16_t> indices;
};

// Parses OBJ text (v, vt, vn, f with v, v/t, v//n or v/t/n corners and negative
// references; other statements are ignored). A corner without a normal takes its face's
// normal, one without texture coordinates takes (0, 0). Corners whose records come out
// equal share one vertex. Fails with "line 12: ..." when a statement is malformed, a
// reference is out of range, a value does not fit 16.16, or V or I pass 65535.
bool ConvertObj(const std::string& text, Model* model, std::string* reason);

// The payload bytes of a model.
std::vector<uint8_t> EncodeModel(const Model& model);

// 16.16 of a value known to fit (|value| < 32768), rounded to nearest.
int32_t ToFixed(double value);

}  // namespace zvmodel
