// SPDX-License-Identifier: MIT
// zorvane-model IN.obj OUT.zmdl: converts a Wavefront OBJ into the game's model payload
// and says what it made (vertex and index counts, bounding box in metres). Exit 2 for
// an input it cannot read or convert, 3 for an output it cannot write.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "common/FileBytes.h"
#include "common/OutputGuard.h"
#include "common/FileOutput.h"
#include "tools/cli/Command.h"
#include "tools/model/ObjModel.h"

namespace {

// Turns one OBJ file into one model file in a straight line: parse the command line, refuse an
// output that is the input, read, convert, encode and write, then report. Each step runs only if
// the one before it succeeded, and a failure prints its reason to stderr and returns at once. The
// tables here feed the parser, and their codes have to match the values main returns.
const zvcli::ExitStatus kExits[] = {
    {0, "OUT.zmdl was written"},
    {2, "a bad command line, an input that cannot be read or a model it cannot convert, or "
        "an output that is its input"},
    {3, "OUT.zmdl could not be written; nothing of it is left"},
};

// The pair 2, 2 is the least and greatest operand count, so a run that gets past parsing has both
// IN.obj and OUT.zmdl. There are no options of its own, hence the null table of length 0.
const zvcli::Command kCommand{
    "zorvane-model", "convert a Wavefront OBJ model into the game's model format",
    "IN.obj OUT.zmdl",
    "Converts a Wavefront OBJ into the game's model payload and says what it made: the "
    "vertex and index counts and the bounding box in metres.",
    nullptr, 0, 2, 2, kExits, sizeof kExits / sizeof kExits[0], nullptr, nullptr,
    "zorvane-pack(6)"};

}  // namespace

int main(int argc, char** argv) {
    zvcli::Arguments arguments;
    switch (zvcli::Parse(kCommand, ZV_VERSION, argc, argv, &arguments)) {
        case zvcli::Parsed::kRun: break;
        case zvcli::Parsed::kExited: return 0;
        case zvcli::Parsed::kUsage: return 2;
    }
    // These point into the strings held by arguments, so arguments has to stay alive and unchanged
    // until the last message is printed.
    const char* in = arguments.operands[0].c_str();
    const char* out = arguments.operands[1].c_str();
    // Checked before anything is read or written, since writing over the input would destroy the
    // source model.
    const std::string refusal = zvsim::RefuseOverwrites({in}, {out});
    if (!refusal.empty()) {
        std::fprintf(stderr, "zorvane-model: %s\n", refusal.c_str());
        return 2;
    }
    std::vector<uint8_t> bytes;
    std::string reason;
    if (!zvsim::ReadInputFile(in, zvsim::InputKind::kObj, &bytes, &reason)) {
        std::fprintf(stderr, "zorvane-model: %s: %s\n", in, reason.c_str());
        return 2;
    }
    zvmodel::Model model;
    if (!zvmodel::ConvertObj(std::string(bytes.begin(), bytes.end()), &model, &reason)) {
        std::fprintf(stderr, "zorvane-model: %s: %s\n", in, reason.c_str());
        return 2;
    }
    if (!zvsim::WriteFileAtomically(out, zvmodel::EncodeModel(model), &reason)) {
        std::fprintf(stderr, "zorvane-model: %s\n", reason.c_str());
        return 3;
    }
    // Each bound starts at the opposite extreme, so the first vertex replaces both and no separate
    // first-vertex case is needed.
    int32_t low[3] = {INT32_MAX, INT32_MAX, INT32_MAX};
    int32_t high[3] = {INT32_MIN, INT32_MIN, INT32_MIN};
    for (const zvmodel::ModelVertex& v : model.vertices) {
        for (int axis = 0; axis < 3; ++axis) {
            low[axis] = std::min(low[axis], v.position[axis]);
            high[axis] = std::max(high[axis], v.position[axis]);
        }
    }
    // Positions are 16.16 fixed point, so raw 98304 / 65536.0 prints as 1.500. Three indices make
    // a triangle: I=36 is 12 triangles.
    std::printf("zorvane-model: %s: V=%zu I=%zu (%zu triangles), box x %.3f..%.3f "
                "y %.3f..%.3f z %.3f..%.3f\n",
                out, model.vertices.size(), model.indices.size(), model.indices.size() / 3,
                low[0] / 65536.0, high[0] / 65536.0, low[1] / 65536.0, high[1] / 65536.0,
                low[2] / 65536.0, high[2] / 65536.0);
    return 0;
}
