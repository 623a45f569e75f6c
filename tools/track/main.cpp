// SPDX-License-Identifier: MIT
// zorvane-track IN [OUT.path] [--map OUT.png]: samples a track description into the path
// payload that the track file stores as resource 5008, and says what it made; --map
// draws the track's shape from above.
#include <cstdio>
#include <string>
#include <vector>

#include "common/FileBytes.h"
#include "common/OutputGuard.h"
#include "common/FileOutput.h"
#include "tools/track/Command.h"
#include "tools/track/ShapeMap.h"
#include "tools/track/TrackSampler.h"

int main(int argc, char** argv) {
    const zvcli::Command& command = zvtrack::TrackCommand();
    zvcli::Arguments arguments;
    switch (zvcli::Parse(command, ZV_VERSION, argc, argv, &arguments)) {
        case zvcli::Parsed::kRun: break;
        case zvcli::Parsed::kExited: return 0;
        case zvcli::Parsed::kUsage: return 2;
    }
    const char* input = arguments.operands[0].c_str();
    const char* output = arguments.operands.size() > 1 ? arguments.operands[1].c_str() : nullptr;
    const std::string map = arguments.Value("map");
    const char* mapFile = arguments.Has("map") ? map.c_str() : nullptr;
    if (output == nullptr && mapFile == nullptr) {
        return zvcli::UsageError(command, "nothing to write: give OUT.path, --map OUT.png or both");
    }
    const std::string refusal =
        zvsim::RefuseOverwrites({input}, {output ? output : "", mapFile ? mapFile : ""});
    if (!refusal.empty()) {
        std::fprintf(stderr, "zorvane-track: %s\n", refusal.c_str());
        return 2;
    }
    std::vector<uint8_t> text;
    std::string error;
    if (!zvsim::ReadInputFile(input, zvsim::InputKind::kTrackDescription, &text, &error)) {
        std::fprintf(stderr, "zorvane-track: %s: %s\n", input, error.c_str());
        return 2;
    }

    zvtrack::Description description;
    zvtrack::SampledPath path;
    if (!zvtrack::ParseDescription(std::string(text.begin(), text.end()), &description, &error) ||
        !zvtrack::SampleTrack(description, &path, &error)) {
        std::fprintf(stderr, "zorvane-track: %s: %s\n", input, error.c_str());
        return 1;
    }

    if (mapFile != nullptr) {
        if (!zvtrack::WriteShapeMap(input, path, mapFile, &error)) {
            std::fprintf(stderr, "zorvane-track: %s\n", error.c_str());
            return 1;
        }
        std::printf("zorvane-track: drew %s\n", mapFile);
    }
    if (output != nullptr && !zvsim::WriteFileAtomically(output, zvtrack::EncodePath(path), &error)) {
        std::fprintf(stderr, "zorvane-track: %s\n", error.c_str());
        return 1;
    }

    std::printf("zorvane-track: %s: lap %.1f m, N %zu frames (every %.3f m), "
                "smallest radius %.1f m, largest bank %.1f deg, steepest grade %.1f %%\n",
                output != nullptr ? output : input, path.lapLength, path.positions.size(),
                path.frameSpacing, path.minRadius, path.maxBankDegrees, path.maxGradePercent);
    std::printf("zorvane-track: fitted");
    for (double v : path.fitted) std::printf(" %.3f", v);
    std::printf(" (the unfitted loop missed by %.2f m)\n", path.closureBefore);
    return 0;
}
