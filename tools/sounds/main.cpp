// zorvane-sounds OUTDIR: synthesises the game's six clips into OUTDIR (created if
// missing) and lists each with its length.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "tools/pack/BarWriter.h"
#include "tools/sounds/Synth.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: zorvane-sounds OUTDIR\n");
        return 2;
    }
    const std::string directory = argv[1];
    if (mkdir(directory.c_str(), 0755) != 0 && errno != EEXIST) {
        std::perror(("zorvane-sounds: " + directory).c_str());
        return 1;
    }
    for (const std::string& name : zvsound::ClipNames()) {
        const std::vector<double> samples = zvsound::MakeClip(name);
        const std::string path = directory + "/" + name;
        std::string reason;
        if (!zvpack::WriteFileAtomically(path, zvsound::EncodeWav(samples), &reason)) {
            std::fprintf(stderr, "zorvane-sounds: %s: %s\n", path.c_str(), reason.c_str());
            return 1;
        }
        std::printf("zorvane-sounds: %s: %.3f s, %zu samples at %d Hz\n", path.c_str(),
                    static_cast<double>(samples.size()) / zvsound::kSampleRate, samples.size(),
                    zvsound::kSampleRate);
    }
    return 0;
}
