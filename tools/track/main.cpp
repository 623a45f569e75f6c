// zorvane-track IN [OUT.path] [--map OUT.png]: samples a track description into the path
// payload that the track file stores as resource 5008, and says what it made; --map
// draws the track's shape from above.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "tools/track/ShapeMap.h"
#include "tools/track/TrackSampler.h"

int main(int argc, char** argv) {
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
        std::fprintf(stderr, "usage: zorvane-track IN.txt [OUT.path] [--map OUT.png]\n");
        return 2;
    }
    std::ifstream in(input);
    if (!in) {
        std::fprintf(stderr, "zorvane-track: %s: cannot open\n", input);
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();

    zvtrack::Description description;
    zvtrack::SampledPath path;
    std::string error;
    if (!zvtrack::ParseDescription(text.str(), &description, &error) ||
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
    if (output != nullptr) {
        const std::vector<uint8_t> bytes = zvtrack::EncodePath(path);
        std::ofstream out(output, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out) {
            std::fprintf(stderr, "zorvane-track: %s: cannot write\n", output);
            return 1;
        }
    }

    std::printf("zorvane-track: %s: lap %.1f m, N %zu frames (every %.3f m), "
                "smallest radius %.1f m, largest bank %.1f deg, steepest grade %.1f %%\n",
                output != nullptr ? output : input, path.lapLength, path.positions.size(), path.frameSpacing,
                path.minRadius, path.maxBankDegrees, path.maxGradePercent);
    std::printf("zorvane-track: fitted");
    for (double v : path.fitted) std::printf(" %.3f", v);
    std::printf(" (the unfitted loop missed by %.2f m)\n", path.closureBefore);
    return 0;
}
