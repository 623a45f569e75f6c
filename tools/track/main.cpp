// SPDX-License-Identifier: MIT
// zorvane-track IN [OUT.path] [--map OUT.png]: samples a track description into the path
// payload that the track file stores as resource 5008, and says what it made; --map
// draws the track's shape from above.
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/FileBytes.h"
#include "common/OutputGuard.h"
#include "common/FileOutput.h"
#include "tools/track/Command.h"
#include "tools/track/ShapeMap.h"
#include "tools/track/TrackSampler.h"
#include "common/BarFile.h"
#include "sim/files/GameFiles.h"
#include "tools/pack/BarWriter.h"
#include "checks/PayloadCheck.h"

namespace {

// Turns one description into up to three outputs, written in this order: the map, the bare path
// payload, the track file. Usage errors and outputs that would overwrite an input are refused
// before the description is read, and sampling must succeed before the first write. A later
// failure leaves the earlier outputs in place. The track file combines the sampled path with seven
// pictures, which ReadLook gathers from a directory or from another track file. Exit code 2 stands
// for bad usage or input, 3 for a failed write.
constexpr uint32_t kResourceType = 6;
// The road and the six sky faces of a track file, and the files zorvane-images names them by.
const struct {
    // Serves both ways: the number searched for in the source track file and the number the
    // picture gets in the new one.
    uint16_t id;
    // Joined to the --images directory; a look taken from a track file goes by id alone.
    const char* file;
} kLook[] = {{5001, "sky_py.png"}, {5002, "sky_px.png"}, {5003, "sky_ny.png"}, {5004, "sky_nx.png"},
             {5005, "sky_nz.png"}, {5006, "sky_pz.png"}, {5007, "road.png"}};

// Compares device and inode rather than text, so two spellings, a symbolic link or a hard link of
// one file count as the same. If either path cannot be examined, for instance an output that does
// not exist yet, the answer is false.
bool SameFile(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// The track file the look is taken from: a .bar file, a shipped track's name, or by
// default the first track.
std::string LookFile(const std::string& look, const std::string& appDir) {
    if (look.empty()) return appDir + "/track1.bar";
    // A slash or a .bar ending marks a path: "oval" becomes appDir/tracks/oval.bar, while
    // "oval.bar" and "./oval" stay as typed. The size test must come first, because size() - 4
    // would wrap around for a shorter string and compare would throw.
    if (look.find('/') == std::string::npos &&
        (look.size() < 4 || look.compare(look.size() - 4, 4, ".bar") != 0)) {
        return appDir + "/tracks/" + look + ".bar";  // a shipped track's name
    }
    return look;
}

// The seven pictures of the look, each checked; false with *error naming the file.
bool ReadLook(const std::string& look, const std::string& images, const std::string& appDir,
              std::vector<zvpack::BarInput>* inputs, std::string* error) {
    // A picture directory wins and look is then ignored; main refuses the two together. On failure
    // the pictures already appended stay in *inputs, so the caller has to drop the list, as main
    // does.
    if (!images.empty()) {
        for (const auto& picture : kLook) {
            const std::string path = images + "/" + picture.file;
            std::vector<uint8_t> png;
            std::string reason;
            if (!zvsim::ReadInputFile(path, zvsim::InputKind::kPng, &png, &reason) ||
                !zvpack::CheckPng(png.data(), png.size(), &reason)) {
                *error = path + ": " + reason;
                return false;
            }
            inputs->push_back({picture.id, kResourceType, png});
        }
        return true;
    }
    // The same LookFile call as in main's list of reads, so the file guarded against overwriting
    // is the file opened here.
    const std::string file = LookFile(look, appDir);
    std::vector<uint8_t> bar;
    std::vector<zvbar::Entry> entries;
    std::string reason;
    if (!zvsim::ReadInputFile(file, zvsim::InputKind::kBar, &bar, &reason) ||
        !zvbar::ParseIndex(bar.data(), bar.size(), &entries, &reason)) {
        *error = file + ": " + reason;
        return false;
    }
    for (const auto& picture : kLook) {
        const zvbar::Entry* found = nullptr;
        for (const zvbar::Entry& e : entries) {
            // The type must match as well as the id. The loop runs on after a match, so of
            // duplicate entries the last one counts.
            if (e.id == picture.id && e.type == kResourceType) found = &e;
        }
        if (found == nullptr) {
            *error = file + ": no resource " + std::to_string(picture.id) + " (its road or sky)";
            return false;
        }
        // The offset counts from the start of the whole file, index included, so the slice is cut
        // from bar itself.
        std::vector<uint8_t> png(bar.begin() + found->offset, bar.begin() + found->offset + found->size);
        if (!zvpack::CheckPng(png.data(), png.size(), &reason)) {
            *error = file + ": resource " + std::to_string(picture.id) + " (image): " + reason;
            return false;
        }
        inputs->push_back({picture.id, kResourceType, png});
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const zvcli::Command& command = zvtrack::TrackCommand();
    zvcli::Arguments arguments;
    switch (zvcli::Parse(command, ZV_VERSION, argc, argv, &arguments)) {
        case zvcli::Parsed::kRun: break;
        case zvcli::Parsed::kExited: return 0;
        case zvcli::Parsed::kUsage: return 2;
    }
    // Operand 0 is taken without a count check, so the command's definition has to require it.
    // Both pointers reach into arguments, which must stay unchanged while they are used.
    const char* input = arguments.operands[0].c_str();
    const char* output = arguments.operands.size() > 1 ? arguments.operands[1].c_str() : nullptr;
    // Kept as a named string because mapFile points into it until the end of main.
    const std::string map = arguments.Value("map");
    const char* mapFile = arguments.Has("map") ? map.c_str() : nullptr;
    const std::string barFile = arguments.Value("bar");
    const std::string look = arguments.Value("look"), images = arguments.Value("images");
    // An empty --bar value counts as no track file, here and in every later test of barFile.
    if (output == nullptr && mapFile == nullptr && barFile.empty()) {
        return zvcli::UsageError(command,
                                 "nothing to write: give OUT.path, --map OUT.png or --bar OUT.bar");
    }
    if ((arguments.Has("look") || arguments.Has("images")) && barFile.empty()) {
        return zvcli::UsageError(command, "--look and --images go with --bar");
    }
    if (arguments.Has("look") && arguments.Has("images")) {
        return zvcli::UsageError(command, "--look or --images, not both");
    }
    if (!barFile.empty()) {
        // An output never replaces what this run reads.
        for (const std::string& read : {std::string(input), look}) {
            // Here look is compared as typed; a bare track name is resolved to its file only for
            // the list of reads below.
            if (!read.empty() && SameFile(barFile, read)) {
                std::fprintf(stderr, "zorvane-track: %s: the output is an input of this run; "
                                     "nothing written\n", barFile.c_str());
                return 2;
            }
        }
    }
    // What the run reads: the description, and for a track file its look's pictures or
    // the track file they come from.
    const std::string appDir = zvsim::LocateGameFiles(zvsim::ProgramDir(argv[0])).appDir;
    std::vector<std::string> reads = {input};
    if (!barFile.empty() && !images.empty()) {
        for (const auto& picture : kLook) reads.push_back(images + "/" + picture.file);
    } else if (!barFile.empty()) {
        reads.push_back(LookFile(look, appDir));
    }
    // Outputs that were not asked for are passed as empty strings; an empty result means there is
    // no objection.
    const std::string refusal =
        zvsim::RefuseOverwrites(reads, {output ? output : "", mapFile ? mapFile : "", barFile});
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
    // Sampling runs only on a description that parsed; whichever step fails has set error.
    if (!zvtrack::ParseDescription(std::string(text.begin(), text.end()), &description, &error) ||
        !zvtrack::SampleTrack(description, &path, &error)) {
        std::fprintf(stderr, "zorvane-track: %s: %s\n", input, error.c_str());
        return 2;
    }

    if (mapFile != nullptr) {
        if (!zvtrack::WriteShapeMap(input, path, mapFile, &error)) {
            std::fprintf(stderr, "zorvane-track: %s\n", error.c_str());
            return 3;
        }
        std::printf("zorvane-track: drew %s\n", mapFile);
    }
    if (output != nullptr && !zvsim::WriteFileAtomically(output, zvtrack::EncodePath(path), &error)) {
        std::fprintf(stderr, "zorvane-track: %s\n", error.c_str());
        return 3;
    }
    if (!barFile.empty()) {
        std::vector<zvpack::BarInput> inputs;
        if (!ReadLook(look, images, appDir, &inputs, &error)) {
            std::fprintf(stderr, "zorvane-track: %s\n", error.c_str());
            return 2;
        }
        // The description's name, for the menu (the game itself never loads it).
        if (!description.name.empty()) {
            // Stored as the bare bytes, with no terminator or length prefix; without a name the
            // resource is left out.
            inputs.push_back({zvtrack::kNameId, kResourceType,
                              std::vector<uint8_t>(description.name.begin(), description.name.end())});
        }
        // Must be the last input added, since the next line picks it up with back(). Its size is 4
        // + 36 * N bytes: 1000 frames make 36004.
        inputs.push_back({5008, kResourceType, zvtrack::EncodePath(path)});
        // A reference into inputs: adding another entry while it is in use could move the storage
        // and leave it dangling.
        const std::vector<uint8_t>& pathBytes = inputs.back().payload;
        // Tests the very bytes to be stored, before the write, so a rejected path leaves the track
        // file unwritten.
        if (!zvpack::CheckPath(pathBytes.data(), pathBytes.size(), &error)) {
            std::fprintf(stderr, "zorvane-track: %s: the path: %s\n", input, error.c_str());
            return 2;
        }
        if (!zvsim::WriteFileAtomically(barFile, zvpack::BuildBar(inputs), &error)) {
            std::fprintf(stderr, "zorvane-track: %s\n", error.c_str());
            return 3;
        }
        std::printf("zorvane-track: wrote %s (its road and sky from %s)\n", barFile.c_str(),
                    !images.empty() ? images.c_str() : look.empty() ? "the first track" : look.c_str());
    }

    // Names the first of path file, track file and description that applies; a run with only --map
    // therefore shows the input.
    std::printf("zorvane-track: %s: lap %.1f m, N %zu frames (every %.3f m), "
                "smallest radius %.1f m, largest bank %.1f deg, steepest grade %.1f %%\n",
                output != nullptr ? output : !barFile.empty() ? barFile.c_str() : input, path.lapLength, path.positions.size(),
                path.frameSpacing, path.minRadius, path.maxBankDegrees, path.maxGradePercent);
    // Values come in piece order and without a unit, as one may be a length and another a grade.
    // With no fit pieces the list is simply empty.
    std::printf("zorvane-track: fitted");
    for (double v : path.fitted) std::printf(" %.3f", v);
    std::printf(" (the unfitted loop missed by %.2f m)\n", path.closureBefore);
    return 0;
}
