// SPDX-License-Identifier: MIT
// zorvane-sounds OUTDIR: synthesises the game's six clips and the race's three loops
// into OUTDIR (created if missing) and lists each with its length. When a clip cannot be written, the run
// fails and takes away what it made: its clips in a folder it created, and the folder.
#include <cstdio>
#include <string>
#include <vector>

#include "common/FileOutput.h"
#include "tools/cli/Command.h"
#include "tools/sounds/Synth.h"

namespace {

const zvcli::ExitStatus kExits[] = {
    {0, "every clip was written"},
    {2, "a bad command line"},
    {3, "a clip could not be written; what this run made is taken away again"},
};

const zvcli::Command kCommand{
    "zorvane-sounds", "synthesise the game's sound clips", "OUTDIR",
    "Synthesises the game's clips as 16-bit PCM WAV files into OUTDIR (made when missing) "
    "and lists each with its length.",
    nullptr, 0, 1, 1, kExits, sizeof kExits / sizeof kExits[0], nullptr, nullptr,
    "zorvane(6)"};

}  // namespace

int main(int argc, char** argv) {
    zvcli::Arguments arguments;
    switch (zvcli::Parse(kCommand, ZV_VERSION, argc, argv, &arguments)) {
        case zvcli::Parsed::kRun: break;
        case zvcli::Parsed::kExited: return 0;
        case zvcli::Parsed::kUsage: return 2;
    }
    const std::string directory = arguments.operands[0];
    zvsim::MadeFolders folders;
    std::string error;
    if (!folders.Make(directory, &error)) {
        std::fprintf(stderr, "zorvane-sounds: %s\n", error.c_str());
        return 3;
    }
    std::vector<std::string> written;
    struct Sound {
        std::string name;
        bool loop;
    };
    std::vector<Sound> sounds;
    for (const std::string& name : zvsound::ClipNames()) sounds.push_back({name, false});
    for (const std::string& name : zvsound::LoopNames()) sounds.push_back({name, true});
    for (const Sound& sound : sounds) {
        const std::string& name = sound.name;
        const int rate = sound.loop ? zvsound::kLoopRate : zvsound::kSampleRate;
        const std::vector<double> samples =
            sound.loop ? zvsound::MakeLoop(name) : zvsound::MakeClip(name);
        const std::string path = directory + "/" + name;
        if (!zvsim::WriteFileAtomically(path, zvsound::EncodeWav(samples, rate), &error)) {
            std::fprintf(stderr, "zorvane-sounds: %s\n", error.c_str());
            // A folder made by this run holds nothing but this run's clips.
            if (folders.MadeAny()) {
                for (const std::string& done : written) std::remove(done.c_str());
            }
            folders.RemoveMade();
            return 3;
        }
        written.push_back(path);
        std::printf("zorvane-sounds: %s: %.3f s, %zu samples at %d Hz%s\n", path.c_str(),
                    static_cast<double>(samples.size()) / rate, samples.size(), rate,
                    sound.loop ? ", a loop" : "");
    }
    return 0;
}
