// SPDX-License-Identifier: MIT
// The record check, in the order a reader meets the bytes: count, size, finish, then
// every recorded element in order.
#include "ghost/RecordCheck.h"

namespace {

RecordVerdict Fault(RecordFault fault, int32_t element = 0, int32_t frames = 0) {
    RecordVerdict verdict;
    verdict.fault = fault;
    verdict.element = element;
    verdict.frames = frames;
    return verdict;
}

bool WithinReach(Fixed value) { return value >= -kRecordReach && value <= kRecordReach; }

}  // namespace

RecordVerdict CheckRecordCount(int32_t count, int32_t laps) {
    if (count < 0) return Fault(RecordFault::kNegativeCount);
    if (laps < 1 || count < 1 || (count - 1) % laps != 0) return Fault(RecordFault::kCountNotLaps);
    const int32_t frames = (count - 1) / laps;
    if (frames < 2) return Fault(RecordFault::kTooFewFrames, 0, frames);
    return Fault(RecordFault::kNone, 0, frames);
}

RecordVerdict CheckRecord(int32_t count, uint64_t fileBytes, int32_t laps, const Fixed* times,
                          const Fixed* offsetX, const Fixed* offsetY) {
    if (fileBytes < 4) return Fault(RecordFault::kNoCount);
    RecordVerdict verdict = CheckRecordCount(count, laps);
    if (!verdict.Valid()) return verdict;
    const int32_t frames = verdict.frames;
    if (fileBytes < RecordBytes(count)) return Fault(RecordFault::kShort, 0, frames);
    if (fileBytes > RecordBytes(count)) return Fault(RecordFault::kLong, 0, frames);

    const int32_t last = count - 1;
    const Fixed finish = times[last];
    if (finish <= 0) return Fault(RecordFault::kFinishNotAfterStart, last, frames);
    if (finish >= kRaceClockTop) return Fault(RecordFault::kFinishOutOfRange, last, frames);
    int32_t previous = 0;  // element 0, the start at time 0
    for (int32_t k = 1; k < count; ++k) {
        if (k % frames == frames - 1) continue;
        if (!WithinReach(offsetX[k]) || !WithinReach(offsetY[k])) {
            return Fault(RecordFault::kOutOfReach, k, frames);
        }
        if (times[k] < 0) return Fault(RecordFault::kBeforeStart, k, frames);
        if (times[k] > finish) return Fault(RecordFault::kAfterFinish, k, frames);
        if (times[k] < (previous == 0 ? 0 : times[previous])) {
            verdict = Fault(RecordFault::kBackwards, k, frames);
            verdict.previous = previous;
            return verdict;
        }
        previous = k;
    }
    return Fault(RecordFault::kNone, 0, frames);
}
