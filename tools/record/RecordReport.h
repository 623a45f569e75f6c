// Reading a lap record file (track1.tim) for people: element count K, laps, lap times and
// the finish time, or the reason the bytes are not a record. Layout, little-endian:
// int32 K, then K times, K x offsets, K y offsets, each a 16.16 fixed-point number.
// A record of 3 laps over a track of N frames has K = 3*N + 1 elements.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zvrecord {

constexpr int kLaps = 3;

struct Report {
    bool valid = false;
    std::string reason;          // why it is not a record, when !valid
    int32_t count = 0;           // K
    int32_t segments = 0;        // N
    std::vector<int32_t> lapTimes;   // raw 16.16 seconds, one per lap
    int32_t finish = 0;          // raw 16.16 seconds, element 3*N
};

Report ReadRecord(const uint8_t* data, size_t size);

// 16.16 seconds as m:ss.mmm, rounded to the nearest millisecond.
std::string FormatTime(int64_t raw);

// The text the tool prints for a valid report.
std::string Describe(const std::string& fileName, const Report& report);

}  // namespace zvrecord
