// SPDX-License-Identifier: MIT
// Whether the bytes of a lap record file can come from a real race. The one check the
// game runs at load and the record tool runs on a file: no memory, no platform, no GL.
// A record of L laps over a track of N path frames holds K = L*N + 1 elements; element
// 0 (the start) and each lap's closing element (k mod N = N - 1) are never recorded,
// so their contents are not looked at (the loader replaces element 0).
#pragma once

#include <cstdint>

#include "fxmath/Fixed.h"

enum class RecordFault : uint8_t {
    kNone,
    kNoCount,          // fewer than 4 bytes
    kNegativeCount,    // K below 0
    kCountNotLaps,     // K is not L*N + 1
    kTooFewFrames,     // N below 2
    kShort,            // fewer than 4 + 12K bytes
    kLong,             // more than 4 + 12K bytes
    kFinishNotAfterStart,  // the finish element is 0 or negative
    kFinishOutOfRange,     // the finish is the race clock's top: a stopped clock, no time
    kBeforeStart,      // a recorded element before 0
    kAfterFinish,      // a recorded element later than the finish
    kBackwards,        // a recorded element earlier than the one recorded before it
    kOutOfReach,       // an offset no car on the road can have
};

struct RecordVerdict {
    RecordFault fault = RecordFault::kNone;
    int32_t element = 0;   // the element at fault (kBeforeStart .. kOutOfReach)
    int32_t previous = 0;  // for kBackwards: the recorded element before it
    int32_t frames = 0;    // N, once K is known to be L*N + 1
    bool Valid() const { return fault == RecordFault::kNone; }
};

// The race clock stops at this value instead of wrapping (about 9.1 hours).
constexpr Fixed kRaceClockTop = INT32_MAX;
// No car on the road is this far (32.0 m) from the path across or above a frame; the road
// is 16.0 m wide.
constexpr Fixed kRecordReach = 2097152;

// The file size of a record of K elements; 64-bit so that no K wraps it.
constexpr uint64_t RecordBytes(int32_t count) {
    return 4 + 12 * static_cast<uint64_t>(count < 0 ? 0 : count);
}

// K alone, before anything is allocated for it.
RecordVerdict CheckRecordCount(int32_t count, int32_t laps);

// The whole file: K, the file's size in bytes and, only when that size fits K, the three
// arrays of K values as stored (times, x offsets, y offsets). fileBytes below 4 is
// kNoCount whatever count says.
RecordVerdict CheckRecord(int32_t count, uint64_t fileBytes, int32_t laps, const Fixed* times,
                          const Fixed* offsetX, const Fixed* offsetY);
