// SPDX-License-Identifier: MIT
// Reading a lap record file (track1.tim) for people: element count K, laps, lap times and
// the finish crossing, or the reason the bytes are not a record of a race on the track.
// Layout, little-endian:
// int32 K, then K times, K x offsets, K y offsets, each a 16.16 fixed-point number.
// A record of 3 laps over a track of N frames has K = 3*N + 1 elements. Whether a file
// is a record is decided by the game's own check (ghost/RecordCheck.h), and times are
// written by the HUD's own formatting, so the tool and the game never disagree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ghost/RecordCheck.h"

namespace zvrecord {

constexpr int kLaps = 3;

struct Report {
    bool valid = false;
    RecordVerdict verdict;       // the game's verdict on the file
    std::string reason;          // why it is not a record, when !valid
    int32_t count = 0;           // K
    int32_t segments = 0;        // N
    std::vector<int32_t> lapTimes;   // raw 16.16 seconds, one per lap
    int32_t finish = 0;          // raw 16.16 seconds, element 3*N: the finish crossing
};

// The path frames of the track a record is read against.
struct TrackFrames {
    std::vector<Vector3> positions, ups, forwards;
    RecordTrack View() const;
};

// A track path payload (N, then N positions, ups and forwards) as the game's loader
// takes it: 2 to 16384 frames, all present, no neighbouring frames (the lap's closing
// pair included) 164.0 m or more apart. False with *reason.
bool DecodeTrackFrames(const std::vector<uint8_t>& path, TrackFrames* track, std::string* reason);

// The path payload of the track the record was raced on: trackFile is a .bar holding the
// path (resource 5008) or a .path payload. False with *error ("FILE: reason").
bool ReadTrackFrames(const std::string& trackFile, std::vector<uint8_t>* path, std::string* error);

// ReadTrackFrames and DecodeTrackFrames in one: false with *error naming the file.
bool LoadTrackFrames(const std::string& trackFile, std::vector<uint8_t>* path, TrackFrames* track,
                     std::string* error);

// The report on the bytes of a record file, checked against the track.
Report ReadRecord(const uint8_t* data, size_t size, const RecordTrack& track);

// 16.16 seconds as the HUD writes a finish time, m:ss:mmm (milliseconds truncated),
// with a leading '-' for a time before the start.
std::string FormatTime(int32_t raw);

// The text the tool prints for a valid report.
std::string Describe(const std::string& fileName, const Report& report);

}  // namespace zvrecord
