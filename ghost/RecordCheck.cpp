// SPDX-License-Identifier: MIT
// The record check, in the order a reader meets the bytes: count, size, finish, then
// every recorded element in order, its place and then its time.
#include "ghost/RecordCheck.h"

namespace {

// Also builds the passing verdict, kNone with frames set, so N reaches the caller.
RecordVerdict Fault(RecordFault fault, int32_t element = 0, int32_t frames = 0) {
    RecordVerdict verdict;
    verdict.fault = fault;
    verdict.element = element;
    verdict.frames = frames;
    return verdict;
}

bool OnTheRoad(Fixed x, Fixed y) {
    return x >= -kRecordAcross && x <= kRecordAcross && y >= kRecordLowest && y <= kRecordHighest;
}

// Frame index as the game's lookups give it: frame N-1 is frame 0.
int32_t Wrapped(const RecordTrack& track, int32_t frame) {
    return frame >= track.frames - 1 ? 0 : frame;
}

// Where the car rides at offset `across` of a frame: on its right axis, the clearance up.
Vector3 RidingPoint(const RecordTrack& track, int32_t frame, Fixed across) {
    const Vector3& up = track.ups[frame];
    Vector3 side = up.Cross(track.forwards[frame]);  // the left; the right is its negative
    side.Normalize();
    return track.positions[frame] - side * across + up * kRoadClearance;
}

}  // namespace

Fixed LeastSegmentTime(const RecordTrack& track, int32_t from) {
    const int32_t to = Wrapped(track, from + 1);
    constexpr Fixed kHeld = kRoadHalfWidth - kRoadClearance;  // 7.0 m: beside a wall
    const Fixed ways[3] = {NegFx(kHeld), 0, kHeld};
    Fixed shortest = INT32_MAX;
    for (Fixed across : ways) {
        const Fixed length = (RidingPoint(track, to, across) - RidingPoint(track, from, across)).Length();
        if (length < shortest) shortest = length;
    }
    return DivFx(shortest, kRecordTopSpeed);
}

RecordVerdict CheckRecordCount(int32_t count, int32_t laps) {
    if (count < 0) return Fault(RecordFault::kNegativeCount);
    // Testing laps first keeps the remainder from dividing by zero. With 3 laps, 31 passes (30 / 3
    // = 10 frames) and 32 fails.
    if (laps < 1 || count < 1 || (count - 1) % laps != 0) return Fault(RecordFault::kCountNotLaps);
    const int32_t frames = (count - 1) / laps;
    // With one frame, k % 1 == 0 would match the closing-element test in CheckRecord and skip
    // every element.
    if (frames < 2) return Fault(RecordFault::kTooFewFrames, 0, frames);
    return Fault(RecordFault::kNone, 0, frames);
}

RecordVerdict CheckRecordCount(int32_t count, int32_t laps, const RecordTrack& track) {
    const RecordVerdict verdict = CheckRecordCount(count, laps);
    if (verdict.Valid() && verdict.frames != track.frames) {
        return Fault(RecordFault::kOtherTrack, 0, verdict.frames);
    }
    return verdict;
}

RecordVerdict CheckRecord(int32_t count, uint64_t fileBytes, int32_t laps, const RecordTrack& track,
                          const Fixed* times, const Fixed* offsetX, const Fixed* offsetY) {
    if (fileBytes < 4) return Fault(RecordFault::kNoCount);
    RecordVerdict verdict = CheckRecordCount(count, laps);
    if (!verdict.Valid()) return verdict;
    const int32_t frames = verdict.frames;
    if (fileBytes < RecordBytes(count)) return Fault(RecordFault::kShort, 0, frames);
    if (fileBytes > RecordBytes(count)) return Fault(RecordFault::kLong, 0, frames);
    verdict = CheckRecordCount(count, laps, track);
    if (!verdict.Valid()) return verdict;

    const int32_t last = count - 1;
    const Fixed finish = times[last];
    if (finish <= 0) return Fault(RecordFault::kFinishNotAfterStart, last, frames);
    if (finish >= kRaceClockTop) return Fault(RecordFault::kFinishOutOfRange, last, frames);
    int32_t previous = 0;  // element 0, the start at time 0
    // The least time from the start to the element at the car's top speed, and the
    // recorded element that had the most of it left over (least - time at its lowest):
    // the pair of elements closest in time for their distance ends at the current one.
    int64_t least = 0;
    int64_t spareLowest = 0;
    int32_t spareElement = 0;
    for (int32_t k = 1; k < count; ++k) {
        const int32_t s = k % frames;
        if (s != 0) least += LeastSegmentTime(track, s - 1);  // s = N-1: the closing segment
        if (s == frames - 1) continue;
        if (!OnTheRoad(offsetX[k], offsetY[k])) return Fault(RecordFault::kOffRoad, k, frames);
        if (times[k] < 0) return Fault(RecordFault::kBeforeStart, k, frames);
        if (times[k] > finish) return Fault(RecordFault::kAfterFinish, k, frames);
        if (times[k] < (previous == 0 ? 0 : times[previous])) {
            verdict = Fault(RecordFault::kBackwards, k, frames);
            verdict.previous = previous;
            return verdict;
        }
        const int64_t spare = least - times[k];
        if (spare > spareLowest + kRecordTimeSlack) {
            verdict = Fault(RecordFault::kTooFast, k, frames);
            verdict.previous = spareElement;
            const int64_t then = spareElement == 0 ? 0 : times[spareElement];
            verdict.needed = spare - spareLowest + (times[k] - then);  // least(k) - least(then)
            return verdict;
        }
        if (spare < spareLowest) {
            spareLowest = spare;
            spareElement = k;
        }
        previous = k;
    }
    return Fault(RecordFault::kNone, 0, frames);
}
