// SPDX-License-Identifier: MIT
// The record tool's words for the game's record check. Sizes are 64-bit so a huge K
// cannot wrap to a small expected size.
#include "checks/RecordReport.h"

#include <cstdio>
#include <cstring>

#include <algorithm>

#include "common/BarFile.h"
#include "common/FileBytes.h"
#include "common/LittleEndian.h"
#include "race/Hud.h"
#include "track/PathCheck.h"

namespace zvrecord {

namespace {

using zvsim::ReadLeI32;

// Turns raw 16.16 into three decimals, 98304 into "1.500". No unit is added, because callers use
// it for both metres and metres per second.
std::string Metres(int32_t raw) {
    char text[32];
    std::snprintf(text, sizeof(text), "%.3f", raw / 65536.0);
    return text;
}

// Takes 64 bits because callers pass differences of two 32-bit times, which can exceed 32 bits.
std::string Seconds(int64_t raw) {
    char text[32];
    std::snprintf(text, sizeof(text), "%.3f s", static_cast<double>(raw) / 65536.0);
    return text;
}

// Turns a verdict into one sentence. Cases that index times, x or y need those lists filled, and
// ReadRecord fills them only when the size matches the count; cases about the count or size must
// therefore do without them.
std::string Why(const RecordVerdict& v, int32_t count, size_t size, int32_t trackFrames,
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
        case RecordFault::kOtherTrack:
            return "a record of a track of " + std::to_string(v.frames) + " frames (K = " + k +
                   "); this track has " + std::to_string(trackFrames);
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
        // The last element, count - 1, holds the finish time.
        case RecordFault::kAfterFinish:
            return element + " is later than the finish (" + FormatTime(times[v.element]) +
                   " after " + FormatTime(times[count - 1]) + ")";
        // Element 0 stands for the start and is shown as time 0, whatever the file stores there;
        // ReadRecord reads it the same way.
        case RecordFault::kBackwards:
            return "times go backwards at element " + std::to_string(v.element) + " (" +
                   FormatTime(times[v.element]) + " after " +
                   FormatTime(v.previous == 0 ? 0 : times[v.previous]) + ")";
        case RecordFault::kOffRoad:
            return element + " lies off the road (x " + Metres(x[v.element]) + " m, y " +
                   Metres(y[v.element]) + " m; a car stays within " + Metres(kRecordAcross) +
                   " m of the path across and " + Metres(kRecordLowest) + " to " +
                   Metres(kRecordHighest) + " m above the road)";
        case RecordFault::kTooFast: {
            const Fixed then = v.previous == 0 ? 0 : times[v.previous];
            char metres[32];
            // Both factors are raw 16.16, so their product carries the scale twice and is divided
            // twice: 2.0 s (131072) at 50.0 m/s (3276800) gives 100.0 m. Converting to double
            // first keeps the product from overflowing.
            std::snprintf(metres, sizeof(metres), "%.1f m",
                          static_cast<double>(v.needed) * kRecordTopSpeed / 65536.0 / 65536.0);
            // Widened before the subtraction, since two 32-bit times can lie further apart than 32
            // bits hold.
            return element + " comes " + Seconds(int64_t{times[v.element]} - then) + " after element " +
                   std::to_string(v.previous) + "; the car needs " + Seconds(v.needed) + " for the " +
                   metres + " between them at its top speed (" + Metres(kRecordTopSpeed) +
                   " m/s), and a record may be " + Seconds(kRecordTimeSlack) + " quicker at most";
        }
    }
    // Reached only by a fault value that no case lists.
    return "not a record";
}

}  // namespace

// Accepts either a resource archive, recognised by its four magic bytes, or a bare path file,
// which is handed over whole. The path's content is not examined here; DecodeTrackFrames does
// that.
bool ReadTrackFrames(const std::string& trackFile, std::vector<uint8_t>* path, std::string* error) {
    std::vector<uint8_t> bytes;
    std::string reason;
    if (!zvsim::ReadInputFile(trackFile, zvsim::InputKind::kBar, &bytes, &reason)) {
        *error = trackFile + ": " + reason;
        return false;
    }
    // The size test keeps the comparison from reading past a file shorter than the magic.
    if (bytes.size() >= 4 && std::equal(bytes.begin(), bytes.begin() + 4, zvbar::kMagic)) {
        std::vector<zvbar::Entry> entries;
        if (!zvbar::ParseIndex(bytes.data(), bytes.size(), &entries, &reason)) {
            *error = trackFile + ": " + reason;
            return false;
        }
        for (const zvbar::Entry& e : entries) {
            // The first entry with this id and type wins. An archive without one is an error and
            // is not retried as a bare path.
            if (e.id == 5008u && e.type == 6u) {
                path->assign(bytes.begin() + e.offset, bytes.begin() + e.offset + e.size);
                return true;
            }
        }
        *error = trackFile + ": no track path (resource 5008)";
        return false;
    }
    *path = std::move(bytes);
    return true;
}

// The view borrows the three lists without copying them, so it holds only while this TrackFrames
// lives and its lists are not resized. The frame count comes from positions; DecodeTrackFrames
// gives all three lists the same length.
RecordTrack TrackFrames::View() const {
    RecordTrack track;
    track.frames = static_cast<int32_t>(positions.size());
    track.positions = positions.data();
    track.ups = ups.data();
    track.forwards = forwards.data();
    return track;
}

// Runs every check before writing to track, so a failed call leaves the caller's frames as they
// were.
bool DecodeTrackFrames(const std::vector<uint8_t>& path, TrackFrames* track, std::string* reason) {
    // A path too short to hold a count gets 0, which the range test below turns down.
    const int32_t frames = path.size() >= 4 ? ReadLeI32(path.data()) : 0;
    if (frames < 2 || frames > 16384) {
        *reason = "track path frame count " + std::to_string(frames) + " outside 2 to 16384";
        return false;
    }
    const size_t n = static_cast<size_t>(frames);
    // Only a short path fails; bytes after the last frame are ignored. The range test has already
    // bounded n, so the product stays small.
    if (path.size() < 4 + 36 * n) {
        *reason = "track path of " + std::to_string(frames) + " frames needs " +
                  std::to_string(4 + 36 * n) + " bytes, has " + std::to_string(path.size());
        return false;
    }
    FrameGap gap;
    if (FindFarFrames(path.data() + 4, frames, &gap)) {
        *reason = "track path frames " + std::to_string(gap.from) + " and " + std::to_string(gap.to) +
                  " lie 164.0 m or more apart";
        return false;
    }
    // This order must match the file, which stores all positions, then all up vectors, then all
    // forward vectors.
    std::vector<Vector3>* lists[] = {&track->positions, &track->ups, &track->forwards};
    for (size_t list = 0; list < 3; ++list) {
        lists[list]->resize(n);
        for (size_t i = 0; i < n; ++i) {
            // Skips the count, the complete lists before this one and i vectors of 12 bytes. With
            // 10 frames, the second up vector (list 1, i 1) starts at 4 + 12 * 11 = 136.
            const uint8_t* p = path.data() + 4 + 12 * (list * n + i);
            (*lists[list])[i] = Vector3(ReadLeI32(p), ReadLeI32(p + 4), ReadLeI32(p + 8));
        }
    }
    return true;
}

// Only a decoding failure gets the file name put in front here; ReadTrackFrames already includes
// it in its own errors. After a decoding failure, path still holds the bytes read.
bool LoadTrackFrames(const std::string& trackFile, std::vector<uint8_t>* path, TrackFrames* track,
                     std::string* error) {
    if (!ReadTrackFrames(trackFile, path, error)) return false;
    std::string reason;
    if (DecodeTrackFrames(*path, track, &reason)) return true;
    *error = trackFile + ": " + reason;
    return false;
}

// Unpacks the file, lets CheckRecord judge it, then either words the fault through Why or works
// out the lap times. An invalid report carries just the verdict and the reason.
Report ReadRecord(const uint8_t* data, size_t size, const RecordTrack& track) {
    Report report;
    const int32_t count = size >= 4 ? ReadLeI32(data) : 0;
    std::vector<Fixed> times, x, y;
    // The lists are sized from the file's own count, so that count must first agree exactly with
    // the file size; a tiny file claiming a huge K allocates nothing. Four elements need 4 + 12 *
    // 4 = 52 bytes.
    const bool fits = size >= 4 && count > 0 && size == RecordBytes(count);
    if (fits) {
        const size_t n = static_cast<size_t>(count);
        times.resize(n);
        x.resize(n);
        y.resize(n);
        for (size_t k = 0; k < n; ++k) {
            // The file holds three whole arrays one after another, not triples. With n = 4, times
            // start at byte 4, x at 20 and y at 36.
            times[k] = ReadLeI32(data + 4 + 4 * k);
            x[k] = ReadLeI32(data + 4 + 4 * (n + k));
            y[k] = ReadLeI32(data + 4 + 4 * (2 * n + k));
        }
    }
    // Called even when the lists are empty, because count and size are what it takes to name a bad
    // count or length. Null pointers stand in for lists that were not filled.
    report.verdict = CheckRecord(count, size, kLaps, track, fits ? times.data() : nullptr,
                                 fits ? x.data() : nullptr, fits ? y.data() : nullptr);
    if (!report.verdict.Valid()) {
        report.reason = Why(report.verdict, count, size, track.frames, times, x, y);
        return report;
    }
    const int32_t segments = report.verdict.frames;
    // The race starts at clock 0, so element 0 counts as 0 and its stored value is not used.
    auto time = [&](int32_t k) { return k == 0 ? 0 : times[static_cast<size_t>(k)]; };
    report.valid = true;
    report.count = count;
    report.segments = segments;
    // A valid record has one element per frame passed plus the start, so this is the last one: 3
    // laps over 10 frames give index 30 of 31 elements.
    report.finish = time(kLaps * segments);
    for (int32_t lap = 0; lap < kLaps; ++lap) {
        // Laps are differences between crossings of the line. Over 10 frames the second lap is
        // element 20 minus element 10, and the first is element 10 minus 0.
        report.lapTimes.push_back(time((lap + 1) * segments) - time(lap * segments));
    }
    return report;
}

std::string FormatTime(int32_t raw) {
    // The HUD writes times from the start on; one before it gets a '-' in front.
    const bool negative = raw < 0;
    // INT32_MIN has no positive counterpart in 32 bits, so it is shown one raw unit short instead
    // of overflowing.
    const Fixed magnitude = negative ? (raw == INT32_MIN ? INT32_MAX : -raw) : raw;
    // The HUD has one digit for the minutes; whole tens of minutes are taken off first and
    // written in front, so seconds and milliseconds come out exactly as the HUD's.
    constexpr Fixed kTenMinutes = 600 * 65536;
    // For 754.5 s, tens is 1 and 154.5 s goes to the HUD's formatter, whose minutes digit is 2;
    // the 1 in front makes that 12 minutes. The remainder is below ten minutes, so one digit is
    // enough.
    const int tens = magnitude / kTenMinutes;
    char text[9];
    FormatFinishTime(magnitude - tens * kTenMinutes, text);
    std::string minutes = text;
    // Added only when there are tens, so a shorter time reads just as on the HUD, with no leading
    // zero.
    if (tens > 0) minutes = std::to_string(tens) + minutes;
    return (negative ? "-" : "") + minutes;
}

// Meant for a valid report: ReadRecord sets the count, segments and lap times only then. Each
// line, the last included, ends with a newline.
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
