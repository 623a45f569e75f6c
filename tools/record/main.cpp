// SPDX-License-Identifier: MIT
// zorvane-record FILE [--track FILE] [--map OUT.png]: what a lap record holds (laps, lap
// times, finish crossing), or plainly why the file is not a record of a race on the track
// (the track1.bar of the app folder, or --track .bar or .path); --map also draws the race
// on the track from above. Exit 0 valid, 1 not a record, 2 unreadable input, 3 a map
// that cannot be written.
#include <cstdio>
#include <string>
#include <vector>

#include "common/FileBytes.h"
#include "common/OutputGuard.h"
#include "sim/files/FileSystem.h"
#include "sim/files/GameFiles.h"
#include "sim/files/Tracks.h"
#include "tools/record/Command.h"
#include "tools/record/RaceMap.h"
#include "checks/RecordReport.h"

int main(int argc, char** argv) {
    const zvcli::Command& command = zvrecord::RecordCommand();
    zvcli::Arguments arguments;
    switch (zvcli::Parse(command, ZV_VERSION, argc, argv, &arguments)) {
        case zvcli::Parsed::kRun: break;
        case zvcli::Parsed::kExited: return 0;
        case zvcli::Parsed::kUsage: return 2;
    }
    const char* file = arguments.operands[0].c_str();
    const std::string mapFile = arguments.Value("map");
    std::string trackFile = arguments.Value("track");
    std::vector<uint8_t> bytes;
    std::string error;
    if (!zvsim::ReadInputFile(file, zvsim::InputKind::kRecord, &bytes, &error)) {
        std::fprintf(stderr, "zorvane-record: %s: %s\n", file, error.c_str());
        return 2;
    }
    // The record is checked against the track it would be raced on: the one named, or
    // the one whose folder (DATA/tracks/NAME/) it lies in, or the app folder's own.
    const std::string appDir = zvsim::LocateGameFiles(zvsim::ProgramDir(argv[0])).appDir;
    const std::string record = file;
    const size_t slash = record.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : record.substr(0, slash);
    const size_t up = folder.rfind('/');
    const std::string folderName = up == std::string::npos ? folder : folder.substr(up + 1);
    const std::string tracksDir = up == std::string::npos ? std::string() : folder.substr(0, up);
    const size_t upData = tracksDir.rfind('/');
    const bool inTrackFolder = !tracksDir.empty() &&
        tracksDir.substr(upData == std::string::npos ? 0 : upData + 1) == "tracks";
    const std::string dataDir = inTrackFolder
        ? (upData == std::string::npos ? std::string(".") : tracksDir.substr(0, upData))
        : zvsim::DefaultDataDir();
    const std::vector<zvsim::TrackInfo> tracks = zvsim::ListTracks(appDir, dataDir);
    std::string trackName;
    auto isFile = [](const std::string& t) {
        return t.find('/') != std::string::npos ||
               (t.size() > 4 && (t.compare(t.size() - 4, 4, ".bar") == 0 || t.compare(t.size() - 5, 5, ".path") == 0));
    };
    if (arguments.Has("track") && !isFile(trackFile)) {
        const zvsim::TrackInfo* named = zvsim::FindTrack(tracks, trackFile);
        if (named == nullptr) {
            std::fprintf(stderr, "zorvane-record: --track %s: no such track (zorvane --list-tracks "
                                 "lists them)\n", trackFile.c_str());
            return 2;
        }
        trackName = named->name;
        trackFile = named->file;
    } else if (!arguments.Has("track")) {
        const zvsim::TrackInfo* own = inTrackFolder ? zvsim::FindTrack(tracks, folderName) : nullptr;
        trackFile = own != nullptr ? own->file : appDir + "/track1.bar";
        if (own != nullptr) trackName = own->name;
    }
    const std::string refusal = zvsim::RefuseOverwrites({file, trackFile}, {mapFile});
    if (!refusal.empty()) {
        std::fprintf(stderr, "zorvane-record: %s\n", refusal.c_str());
        return 2;
    }
    std::vector<uint8_t> path;
    zvrecord::TrackFrames track;
    if (!zvrecord::LoadTrackFrames(trackFile, &path, &track, &error)) {
        std::fprintf(stderr, "zorvane-record: %s\n", error.c_str());
        return 2;
    }
    const zvrecord::Report report = zvrecord::ReadRecord(bytes.data(), bytes.size(), track.View());
    if (!report.valid) {
        // A record of another track says which: a ghost is never raced on another path.
        std::string other;
        for (const zvsim::TrackInfo& t : tracks) {
            std::vector<uint8_t> otherPath;
            zvrecord::TrackFrames frames;
            std::string ignored;
            if (t.file == trackFile || !t.problem.empty() ||
                !zvrecord::LoadTrackFrames(t.file, &otherPath, &frames, &ignored)) {
                continue;
            }
            if (zvrecord::ReadRecord(bytes.data(), bytes.size(), frames.View()).valid) {
                other = t.name + " (" + t.title + ")";
                break;
            }
        }
        std::printf("%s: not a valid record: %s\n", file, report.reason.c_str());
        if (!other.empty()) {
            std::printf("%s: it is a record of track %s, not of %s\n", file, other.c_str(),
                        trackName.empty() ? trackFile.c_str() : trackName.c_str());
        }
        return 1;
    }
    std::fputs(zvrecord::Describe(file, report).c_str(), stdout);
    if (arguments.Has("map")) {
        if (!zvrecord::WriteRaceMap(file, bytes, report, path, mapFile, &error)) {
            std::fprintf(stderr, "zorvane-record: %s\n", error.c_str());
            return 3;
        }
        std::printf("map %s\n", mapFile.c_str());
    }
    return 0;
}
