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
#include "sim/files/GameFiles.h"
#include "tools/record/Command.h"
#include "tools/record/RaceMap.h"
#include "tools/record/RecordReport.h"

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
    if (!arguments.Has("track")) {
        trackFile = zvsim::LocateGameFiles(zvsim::ProgramDir(argv[0])).appDir + "/track1.bar";
    }
    const std::string refusal = zvsim::RefuseOverwrites({file, trackFile}, {mapFile});
    if (!refusal.empty()) {
        std::fprintf(stderr, "zorvane-record: %s\n", refusal.c_str());
        return 2;
    }
    if (!zvsim::ReadInputFile(file, zvsim::InputKind::kRecord, &bytes, &error)) {
        std::fprintf(stderr, "zorvane-record: %s: %s\n", file, error.c_str());
        return 2;
    }
    // The record is checked against the track it would be raced on.
    std::vector<uint8_t> path;
    zvrecord::TrackFrames track;
    if (!zvrecord::LoadTrackFrames(trackFile, &path, &track, &error)) {
        std::fprintf(stderr, "zorvane-record: %s\n", error.c_str());
        return 2;
    }
    const zvrecord::Report report = zvrecord::ReadRecord(bytes.data(), bytes.size(), track.View());
    if (!report.valid) {
        std::printf("%s: not a valid record: %s\n", file, report.reason.c_str());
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
