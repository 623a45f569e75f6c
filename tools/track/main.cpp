// SPDX-License-Identifier: MIT
// zorvane-track IN [OUT.path] [--map OUT.png]: samples a track description into the path
// payload that the track file stores as resource 5008, and says what it made; --map
// draws the track's shape from above.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/FileBytes.h"
#include "common/FileOutput.h"
#include "tools/track/ShapeMap.h"
#include "tools/track/TrackSampler.h"

namespace {

std::string Usage() {
    return "usage: zorvane-track IN.txt [OUT.path] [--map OUT.png]\n"
           "Samples a track description into the path payload (resource 5008 of\n"
           "track1.bar); --map also draws its shape from above. Exit 0 written, 1 a\n"
           "description it refuses or an output it cannot write, 2 a usage error or an\n"
           "input it cannot read.\n"
           "Every number of a description has its range:\n" +
           zvtrack::LimitsText();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string(argv[1]) == "--help") {
        std::fputs(Usage().c_str(), stdout);
        return 0;
    }
    const char* input = nullptr;
    const char* output = nullptr;
    const char* mapFile = nullptr;
    bool usage = false;
    for (int i = 1; i < argc && !usage; ++i) {
        if (std::strcmp(argv[i], "--map") == 0 && i + 1 < argc && mapFile == nullptr) {
            mapFile = argv[++i];
        } else if (argv[i][0] == '-') {
            usage = true;
        } else if (input == nullptr) {
            input = argv[i];
        } else if (output == nullptr) {
            output = argv[i];
        } else {
            usage = true;
        }
    }
    if (usage || input == nullptr || (output == nullptr && mapFile == nullptr)) {
        std::fputs(Usage().c_str(), stderr);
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
