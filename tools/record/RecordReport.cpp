// SPDX-License-Identifier: MIT
// The record tool's words for the game's record check. Sizes are 64-bit so a huge K
// cannot wrap to a small expected size.
#include "tools/record/RecordReport.h"

#include <cstdio>
#include <cstring>

#include "race/Hud.h"

namespace zvrecord {

namespace {

// Decodes a lap record's bytes into times and offsets, has CheckRecord judge them, and turns the
// verdict into either lap and finish times or a sentence saying what is wrong. ReadRecord drives
// this and calls Why only for a failed verdict; Describe then words a valid report. Times stay raw
// 16.16 seconds throughout and become text only in FormatTime.
int32_t ReadI32(const uint8_t* p) {
    // Each byte is widened to unsigned before shifting, because a top byte of 0x80 or more shifted
    // by 24 would not fit a signed int.
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 |
                                static_cast<uint32_t>(p[3]) << 24);
}

// Converts 16.16 to metres with three decimals: raw 98304 gives "1.500".
std::string Metres(int32_t raw) {
    char text[32];
    std::snprintf(text, sizeof(text), "%.3f", raw / 65536.0);
    return text;
}

// The cases that name an element index the vectors, which are empty unless the file size matched
// K. They therefore rely on CheckRecord reporting count and size faults before any element fault.
std::string Why(const RecordVerdict& v, int32_t count, size_t size,
                const std::vector<Fixed>& times, const std::vector<Fixed>& x,
                const std::vector<Fixed>& y) {
    const std::string k = std::to_string(count);
    const std::string element = "element " + std::to_string(v.element);
    switch (v.fault) {
        case RecordFault::kNone:
            return "";
        case RecordFault::kNoCount:
            return "shorter than 4 bytes (" + std::to_string(size) + "): no element count";
        case RecordFault::kNegativeCount:
            return "negative element count K = " + k;
        case RecordFault::kCountNotLaps:
            return "element count K = " + k + " is not 3*N + 1 (3 laps over N track frames)";
        case RecordFault::kTooFewFrames:
            return "element count K = " + k + " gives N = " + std::to_string(v.frames) +
                   " track frames; a track has at least 2";
        case RecordFault::kShort:
            return "shorter than 4 + 12*K = " + std::to_string(RecordBytes(count)) + " bytes (" +
                   std::to_string(size) + ")";
        case RecordFault::kLong:
            return "longer than 4 + 12*K = " + std::to_string(RecordBytes(count)) + " bytes (" +
                   std::to_string(size) + ")";
        case RecordFault::kFinishNotAfterStart:
            return "finish time " + FormatTime(times[v.element]) + " is not after the start";
        case RecordFault::kFinishOutOfRange:
            return "finish time is the race clock's top (raw " + std::to_string(times[v.element]) +
                   "): a stopped clock, not a race";
        case RecordFault::kBeforeStart:
            return element + " is before the start (" + FormatTime(times[v.element]) + ")";
        case RecordFault::kAfterFinish:
            return element + " is later than the finish (" + FormatTime(times[v.element]) +
                   " after " + FormatTime(times[count - 1]) + ")";
        case RecordFault::kBackwards:
            // Element 0 is shown as time 0 whatever the file stores there, the same rule
            // ReadRecord uses for lap times.
            return "times go backwards at element " + std::to_string(v.element) + " (" +
                   FormatTime(times[v.element]) + " after " +
                   FormatTime(v.previous == 0 ? 0 : times[v.previous]) + ")";
        case RecordFault::kOutOfReach:
            return element + " lies off the track (x " + Metres(x[v.element]) + " m, y " +
                   Metres(y[v.element]) + " m; a car stays within " + Metres(kRecordReach) +
                   " m of the path)";
    }
    // Reached only for a fault value that none of the cases above handles.
    return "not a record";
}

}  // namespace

// On failure only the verdict and reason are filled in; the count, segments and times keep their
// defaults, so callers must look at valid first.
Report ReadRecord(const uint8_t* data, size_t size) {
    Report report;
    const int32_t count = size >= 4 ? ReadI32(data) : 0;
    std::vector<Fixed> times, x, y;
    // Nothing past the count is read unless the size is exactly what K calls for, which keeps the
    // loop below inside data and stops a damaged K from causing a huge allocation.
    const bool fits = size >= 4 && count > 0 && size == RecordBytes(count);
    if (fits) {
        const size_t n = static_cast<size_t>(count);
        times.resize(n);
        x.resize(n);
        y.resize(n);
        // Three arrays of K values follow the count. For K = 7 the times start at byte 4, x at 32
        // and y at 60, and the file ends at 88.
        for (size_t k = 0; k < n; ++k) {
            times[k] = ReadI32(data + 4 + 4 * k);
            x[k] = ReadI32(data + 4 + 4 * (n + k));
            y[k] = ReadI32(data + 4 + 4 * (2 * n + k));
        }
    }
    // CheckRecord is called even when the arrays were not decoded, with null pointers, so that it
    // can name the count or size fault.
    report.verdict = CheckRecord(count, size, kLaps, fits ? times.data() : nullptr,
                                 fits ? x.data() : nullptr, fits ? y.data() : nullptr);
    if (!report.verdict.Valid()) {
        report.reason = Why(report.verdict, count, size, times, x, y);
        return report;
    }
    const int32_t segments = report.verdict.frames;
    // The race starts at time 0, so the stored value of element 0 is ignored.
    auto time = [&](int32_t k) { return k == 0 ? 0 : times[static_cast<size_t>(k)]; };
    report.valid = true;
    report.count = count;
    report.segments = segments;
    report.finish = time(kLaps * segments);
    for (int32_t lap = 0; lap < kLaps; ++lap) {
        // Lap ends are elements N, 2N and 3N. Crossings at 60, 118 and 180 seconds give laps of
        // 60, 58 and 62, which add up to the finish time.
        report.lapTimes.push_back(time((lap + 1) * segments) - time(lap * segments));
    }
    return report;
}

std::string FormatTime(int32_t raw) {
    // The HUD writes times from the start on; one before it gets a '-' in front.
    const bool negative = raw < 0;
    // Negating INT32_MIN would overflow, so it is replaced by INT32_MAX, one raw unit short of its
    // true size.
    const Fixed magnitude = negative ? (raw == INT32_MIN ? INT32_MAX : -raw) : raw;
    // Room for the eight characters of m:ss:mmm and the terminating null.
    char text[9];
    FormatFinishTime(magnitude, text);
    return (negative ? "-" : "") + std::string(text);
}

// Laps are numbered from 1 in the text, though lapTimes is indexed from 0.
std::string Describe(const std::string& fileName, const Report& report) {
    std::string text = fileName + ": " + std::to_string(report.count) + " elements, " +
                       std::to_string(kLaps) + " laps over " + std::to_string(report.segments) +
                       " track frames\n";
    for (size_t lap = 0; lap < report.lapTimes.size(); ++lap) {
        text += "lap " + std::to_string(lap + 1) + "  " + FormatTime(report.lapTimes[lap]) + "\n";
    }
    text += "finish crossing  " + FormatTime(report.finish) + "\n";
    return text;
}

}  // namespace zvrecord
