// SPDX-License-Identifier: MIT
// zorvane-model IN.obj OUT.zmdl: converts a Wavefront OBJ into the game's model payload
// and says what it made (vertex and index counts, bounding box in metres). Exit 1 for
// a model it cannot convert or write, 2 for an input it cannot read.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "common/FileBytes.h"
#include "common/OutputGuard.h"
#include "common/FileOutput.h"
#include "tools/model/ObjModel.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: zorvane-model IN.obj OUT.zmdl\n");
        return 2;
    }
    const std::string refusal = zvsim::RefuseOverwrites({argv[1]}, {argv[2]});
    if (!refusal.empty()) {
        std::fprintf(stderr, "zorvane-model: %s\n", refusal.c_str());
        return 2;
    }
    std::vector<uint8_t> bytes;
    std::string reason;
    if (!zvsim::ReadInputFile(argv[1], zvsim::InputKind::kObj, &bytes, &reason)) {
        std::fprintf(stderr, "zorvane-model: %s: %s\n", argv[1], reason.c_str());
        return 2;
    }
    zvmodel::Model model;
    if (!zvmodel::ConvertObj(std::string(bytes.begin(), bytes.end()), &model, &reason)) {
        std::fprintf(stderr, "zorvane-model: %s: %s\n", argv[1], reason.c_str());
        return 1;
    }
    if (!zvsim::WriteFileAtomically(argv[2], zvmodel::EncodeModel(model), &reason)) {
        std::fprintf(stderr, "zorvane-model: %s\n", reason.c_str());
        return 1;
    }
    int32_t low[3] = {INT32_MAX, INT32_MAX, INT32_MAX};
    int32_t high[3] = {INT32_MIN, INT32_MIN, INT32_MIN};
    for (const zvmodel::ModelVertex& v : model.vertices) {
        for (int axis = 0; axis < 3; ++axis) {
            low[axis] = std::min(low[axis], v.position[axis]);
            high[axis] = std::max(high[axis], v.position[axis]);
        }
    }
    std::printf("zorvane-model: %s: V=%zu I=%zu (%zu triangles), box x %.3f..%.3f "
                "y %.3f..%.3f z %.3f..%.3f\n",
                argv[2], model.vertices.size(), model.indices.size(), model.indices.size() / 3,
                low[0] / 65536.0, high[0] / 65536.0, low[1] / 65536.0, high[1] / 65536.0,
                low[2] / 65536.0, high[2] / 65536.0);
    return 0;
}
