// SPDX-License-Identifier: MIT
// zorvane-sounds OUTDIR: synthesises the game's six clips into OUTDIR (created if
// missing) and lists each with its length. When a clip cannot be written, the run
// fails and takes away what it made: its clips in a folder it created, and the folder.
#include <cstdio>
#include <string>
#include <vector>

#include "common/FileOutput.h"
#include "tools/sounds/Synth.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: zorvane-sounds OUTDIR\n");
        return 2;
    }
    const std::string directory = argv[1];
    zvsim::MadeFolders folders;
    std::string error;
    if (!folders.Make(directory, &error)) {
        std::fprintf(stderr, "zorvane-sounds: %s\n", error.c_str());
        return 1;
    }
    std::vector<std::string> written;
    for (const std::string& name : zvsound::ClipNames()) {
        const std::vector<double> samples = zvsound::MakeClip(name);
        const std::string path = directory + "/" + name;
        if (!zvsim::WriteFileAtomically(path, zvsound::EncodeWav(samples), &error)) {
            std::fprintf(stderr, "zorvane-sounds: %s\n", error.c_str());
            // A folder made by this run holds nothing but this run's clips.
            if (folders.MadeAny()) {
                for (const std::string& done : written) std::remove(done.c_str());
            }
            folders.RemoveMade();
            return 1;
        }
        written.push_back(path);
        std::printf("zorvane-sounds: %s: %.3f s, %zu samples at %d Hz\n", path.c_str(),
                    static_cast<double>(samples.size()) / zvsound::kSampleRate, samples.size(),
                    zvsound::kSampleRate);
    }
    return 0;
}
