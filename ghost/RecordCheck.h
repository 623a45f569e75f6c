// SPDX-License-Identifier: MIT
// Whether the bytes of a lap record file can come from a real race on the loaded track.
// The one check the game runs at load and the record tool runs on a file: no memory, no
// platform, no GL. A record of L laps over a track of N path frames holds K = L*N + 1
// elements; element 0 (the start) and each lap's closing element (k mod N = N - 1) are
// never recorded, so their contents are not looked at (the loader replaces element 0).
// Beside its shape and order, a record must be drivable: every recorded place on the
// road, and no two crossings closer in time than the car at its top speed could make
// them over the shortest way the road allows between their frames.
#pragma once

#include <cstdint>

#include "fxmath/Fixed.h"

enum class RecordFault : uint8_t {
    kNone,
    kNoCount,          // fewer than 4 bytes
    kNegativeCount,    // K below 0
    kCountNotLaps,     // K is not L*N + 1
    kTooFewFrames,     // N below 2
    kOtherTrack,       // N is not the loaded track's
    kShort,            // fewer than 4 + 12K bytes
    kLong,             // more than 4 + 12K bytes
    kFinishNotAfterStart,  // the finish element is 0 or negative
    kFinishOutOfRange,     // the finish is the race clock's top: a stopped clock, no time
    kBeforeStart,      // a recorded element before 0
    kAfterFinish,      // a recorded element later than the finish
    kBackwards,        // a recorded element earlier than the one recorded before it
    kOffRoad,          // an offset off the road: across beyond the walls, or not on it
    kTooFast,          // two elements closer in time than the car can drive between them
};

struct RecordVerdict {
    RecordFault fault = RecordFault::kNone;
    int32_t element = 0;   // the element at fault (kBeforeStart .. kTooFast)
    int32_t previous = 0;  // kBackwards, kTooFast: the recorded element it is compared with
    int32_t frames = 0;    // N, once K is known to be L*N + 1
    int64_t needed = 0;    // kTooFast: raw 16.16 seconds the car needs from previous to element
    bool Valid() const { return fault == RecordFault::kNone; }
};

// The track a record is checked against: the path frames as the game holds them (the
// lookups' wrap included: frame N-1 is frame 0), N frames each.
struct RecordTrack {
    int32_t frames = 0;
    const Vector3* positions = nullptr;
    const Vector3* ups = nullptr;
    const Vector3* forwards = nullptr;
};

// The race clock stops at this value instead of wrapping (about 9.1 hours).
constexpr Fixed kRaceClockTop = INT32_MAX;
// The road: 8.0 m to either side of the path, and the car held 1.0 m off the walls and
// 1.0 m above the road.
constexpr Fixed kRoadHalfWidth = 524288;
constexpr Fixed kRoadClearance = 65536;
// A recorded place is the car's in the frame before the one that saw the crossing, so
// it may lie a little outside where the car is held: up to the road's half width and
// the clearance across (9.0 m), and within the clearance of its height above the road
// (0 to 2.0 m up).
constexpr Fixed kRecordAcross = kRoadHalfWidth + kRoadClearance;
constexpr Fixed kRecordLowest = 0;
constexpr Fixed kRecordHighest = 2 * kRoadClearance;
// The car settles at 48.6 m/s at full throttle and nothing drives it faster; the check
// allows a tenth more (53.5 m/s) for the way its collision pushes it along the walls.
constexpr Fixed kRecordTopSpeed = FixedFromReal(53.5);
static_assert(kRecordTopSpeed == 3506176, "raw value");
// A crossing's time is known to within a frame (the frame timer runs none of 0.5 s or
// more: a crossing among several in one frame gets a time between its neighbours), so
// two of them may lie up to two frames closer than the car's way between them: 1.0 s.
constexpr Fixed kRecordTimeSlack = 65536;

// The file size of a record of K elements; 64-bit so that no K wraps it.
constexpr uint64_t RecordBytes(int32_t count) {
    return 4 + 12 * static_cast<uint64_t>(count < 0 ? 0 : count);
}

// K alone, before anything is allocated for it.
RecordVerdict CheckRecordCount(int32_t count, int32_t laps);

// K against the loaded track: also kOtherTrack when its N is not track.frames.
RecordVerdict CheckRecordCount(int32_t count, int32_t laps, const RecordTrack& track);

// The whole file on the track: K, the file's size in bytes and, only when that size
// fits K, the three arrays of K values as stored (times, x offsets, y offsets).
// fileBytes below 4 is kNoCount whatever count says.
RecordVerdict CheckRecord(int32_t count, uint64_t fileBytes, int32_t laps, const RecordTrack& track,
                          const Fixed* times, const Fixed* offsetX, const Fixed* offsetY);

// The least time (raw 16.16 s) the car needs from frame `from` to the next frame at its
// top speed, over the shortest of three ways: along the path, or along either line it is
// held to beside the walls.
Fixed LeastSegmentTime(const RecordTrack& track, int32_t from);
