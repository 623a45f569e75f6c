// zorvane-track IN OUT.path: samples a track description into the path payload that
// the track file stores as resource 5008, and says what it made.
#include <cstdio>
#include <string>
#include <vector>

#include "sim/FileBytes.h"
#include "sim/FileOutput.h"
#include "tools/track/TrackSampler.h"

namespace {

std::string Usage() {
    return "usage: zorvane-track IN.txt OUT.path\n"
           "Samples a track description into the path payload (resource 5008 of\n"
           "track1.bar). Exit 0 written, 1 a description it refuses or an output it\n"
           "cannot write, 2 a usage error or an input it cannot read.\n"
           "Every number of a description has its range:\n" +
           zvtrack::LimitsText();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string(argv[1]) == "--help") {
        std::fputs(Usage().c_str(), stdout);
        return 0;
    }
    if (argc != 3) {
        std::fputs(Usage().c_str(), stderr);
        return 2;
    }
    std::vector<uint8_t> text;
    std::string error;
    if (!zvsim::ReadInputFile(argv[1], zvsim::InputKind::kTrackDescription, &text, &error)) {
        std::fprintf(stderr, "zorvane-track: %s: %s\n", argv[1], error.c_str());
        return 2;
    }

    zvtrack::Description description;
    zvtrack::SampledPath path;
    if (!zvtrack::ParseDescription(std::string(text.begin(), text.end()), &description, &error) ||
        !zvtrack::SampleTrack(description, &path, &error)) {
        std::fprintf(stderr, "zorvane-track: %s: %s\n", argv[1], error.c_str());
        return 1;
    }

    if (!zvsim::WriteFileAtomically(argv[2], zvtrack::EncodePath(path), &error)) {
        std::fprintf(stderr, "zorvane-track: %s\n", error.c_str());
        return 1;
    }

    std::printf("zorvane-track: %s: lap %.1f m, N %zu frames (every %.3f m), "
                "smallest radius %.1f m, largest bank %.1f deg, steepest grade %.1f %%\n",
                argv[2], path.lapLength, path.positions.size(), path.frameSpacing,
                path.minRadius, path.maxBankDegrees, path.maxGradePercent);
    std::printf("zorvane-track: fitted");
    for (double v : path.fitted) std::printf(" %.3f", v);
    std::printf(" (the unfitted loop missed by %.2f m)\n", path.closureBefore);
    return 0;
}
