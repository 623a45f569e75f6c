// zorvane-track IN OUT.path: samples a track description into the path payload that
// the track file stores as resource 5008, and says what it made.
#include <cstdio>
#include <fstream>
#include <sstream>

#include "tools/track/TrackSampler.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: zorvane-track IN.txt OUT.path\n");
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::fprintf(stderr, "zorvane-track: %s: cannot open\n", argv[1]);
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();

    zvtrack::Description description;
    zvtrack::SampledPath path;
    std::string error;
    if (!zvtrack::ParseDescription(text.str(), &description, &error) ||
        !zvtrack::SampleTrack(description, &path, &error)) {
        std::fprintf(stderr, "zorvane-track: %s: %s\n", argv[1], error.c_str());
        return 1;
    }

    const std::vector<uint8_t> bytes = zvtrack::EncodePath(path);
    std::ofstream out(argv[2], std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "zorvane-track: %s: cannot write\n", argv[2]);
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
