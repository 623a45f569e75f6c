// SPDX-License-Identifier: MIT
// The race read from its status. Laps are told by the lap counter moving on, with the
// lap line's crossing the applet recorded; gaps by the last plane crossed, car and
// ghost at the same plane.
#include "sim/player/RaceFeed.h"

#include <cstdio>

namespace zvsim {
namespace {

// Compares each status snapshot with the one kept from the frame before and turns the differences
// into queued events, lap times, a gap and a result. Update does this and calls Finish once per
// race; TakeEvents then hands the queue to the caller. The finished and record flags latch until
// Reset, so each new race needs a Reset first. The free functions at the end put save codes and
// raw 16.16 times into words.
RaceEvent MakeEvent(RaceEvent::Kind kind, uint32_t frame) {
    RaceEvent event;
    event.kind = kind;
    event.frame = frame;
    return event;
}

}  // namespace

// Assigning a default object also drops events not yet taken, so call TakeEvents first if they
// matter.
void RaceFeed::Reset() { *this = RaceFeed(); }

// Only stores the reason; the result changes at the next Update. An empty reason counts as no
// failure.
void RaceFeed::RecordNotSaved(const std::string& reason) { fileFailure_ = reason; }

void RaceFeed::Update(const RaceStatus& status, uint32_t frame) {
    // Must be read before status_ is overwritten. Until a first status arrives State() answers
    // kTitle, so a feed that starts in the countdown still queues that event.
    const RaceState before = State();
    status_ = status;
    known_ = true;
    const RaceState now = status.state;
    if (before == RaceState::kTitle && now != RaceState::kTitle) {
        events_.push_back(MakeEvent(RaceEvent::Kind::kCountdown, frame));
    }
    // Relies on the order of the RaceState values. A jump from the title straight into racing
    // queues both the countdown and the go.
    if (before < RaceState::kRacing && now >= RaceState::kRacing) {
        events_.push_back(MakeEvent(RaceEvent::Kind::kGo, frame));
    }
    // Once the ghost has won, the gap keeps its last value.
    if (status.ghostRuns && status.splitIndex >= 0 && status.winner != RaceWinner::kGhost) {
        hasGap_ = true;
        gap_ = status.splitTime - status.ghostSplitTime;
    }
    while (static_cast<int>(laps_.size()) < status.lap) {
        // Only the lap just ended has its line in the status; a status missed over a
        // whole lap (never, at one a frame) would show that lap as the last one's time.
        const int32_t time = status.lapLineTime - lapLine_;
        // Lap line times count from the race's start, so the previous one is kept to subtract:
        // lines at 30 s and 62 s give laps of 30 s and 32 s.
        lapLine_ = status.lapLineTime;
        laps_.push_back(time);
        const int index = static_cast<int>(laps_.size()) - 1;
        // Strictly less, so a tie leaves the earlier lap as the best.
        const bool best = bestLap_ < 0 || time < laps_[static_cast<size_t>(bestLap_)];
        if (best) bestLap_ = index;
        lapEndedFrame_ = frame;
        RaceEvent lap = MakeEvent(RaceEvent::Kind::kLap, frame);
        lap.lap = index + 1;
        lap.time = time;
        lap.best = best;
        events_.push_back(lap);
        if (status.ghostRuns) {
            RaceEvent gap = MakeEvent(RaceEvent::Kind::kLapGap, frame);
            gap.lap = index + 1;
            // Compares both at the line since the start, not the two durations of this lap.
            gap.gap = status.lapLineTime - status.ghostLapLineTime;
            events_.push_back(gap);
        }
    }
    // Runs after the lap loop, so the last lap's events come before the finish in the queue.
    if (now == RaceState::kFinished && !finished_) Finish(frame);
    // The file system says a failed save when the file is closed, which the applet does
    // within the finishing frame; an earlier or later word is taken as it comes.
    if (finished_ && !recordTold_ && result_.carFinished) {
        recordTold_ = true;
        RaceEvent record = MakeEvent(RaceEvent::Kind::kRecord, frame);
        // A file system failure outranks the applet's own word, even when that says kWritten.
        record.saved = status.recordSave == RecordSave::kWritten && fileFailure_.empty();
        record.reason = !fileFailure_.empty() ? fileFailure_ : RecordSaveReason(status.recordSave);
        events_.push_back(record);
        if (!record.saved) {
            result_.outcome = RaceOutcome::kNotSaved;
            result_.notSaved = record.reason;
        }
    } else if (finished_ && recordTold_ && !fileFailure_.empty() &&
               result_.outcome != RaceOutcome::kNotSaved && result_.carFinished) {
        // A failure reported after the record event changes only the result; no second event is
        // queued.
        result_.outcome = RaceOutcome::kNotSaved;
        result_.notSaved = fileFailure_;
    }
}

void RaceFeed::Finish(uint32_t frame) {
    finished_ = true;
    const RaceStatus& s = status_;
    result_.carFinished = s.winner == RaceWinner::kCar;
    result_.ghostFinish = s.ghostRuns ? s.ghostFinish : 0;
    if (result_.carFinished) {
        result_.yourTime = s.finishTime;
        result_.crossing = s.finishCrossing;
        // Positive when the car won: a ghost at 64.5 s and a car at 63 s give 1.5 s, raw 98304.
        result_.margin = s.ghostRuns ? s.ghostFinish - s.finishCrossing : 0;
        // Provisional: Update turns it into kNotSaved in the same call if the save failed.
        result_.outcome = s.ghostRuns ? RaceOutcome::kGhostBeaten : RaceOutcome::kFirstRecord;
        RaceEvent finish = MakeEvent(RaceEvent::Kind::kFinish, frame);
        finish.time = s.finishTime;
        finish.crossing = s.finishCrossing;
        events_.push_back(finish);
    } else {
        result_.outcome = RaceOutcome::kGhostWon;
        result_.ghostTime = s.finishTime;
        // Car minus ghost here, the reverse of the winning case; 0 if the status has no split.
        result_.margin = s.splitIndex >= 0 ? s.splitTime - s.ghostSplitTime : 0;
        RaceEvent ghost = MakeEvent(RaceEvent::Kind::kGhostFinish, frame);
        ghost.time = s.finishTime;
        ghost.crossing = s.ghostFinish;
        events_.push_back(ghost);
        RaceEvent record = MakeEvent(RaceEvent::Kind::kRecord, frame);
        record.reason = "the ghost finished first";
        events_.push_back(record);
        recordTold_ = true;
    }
}

std::vector<RaceEvent> RaceFeed::TakeEvents() {
    std::vector<RaceEvent> out;
    // The swap empties the queue, so each event is handed out once.
    out.swap(events_);
    return out;
}

std::string RecordSaveReason(RecordSave save) {
    switch (save) {
        case RecordSave::kWritten: return "";
        case RecordSave::kNone: return "no record was written";
        case RecordSave::kSlowerThanGhost: return "not faster than the ghost's record";
        case RecordSave::kSlowerThanStored: return "not faster than the record saved meanwhile";
        case RecordSave::kClockStopped: return "the race clock stopped at its top";
        case RecordSave::kNoFileManager: return "the file manager could not be created";
        case RecordSave::kCannotOpen: return "the record file could not be opened for writing";
    }
    return "no record was written";
}

std::string FormatGap(int32_t raw) {
    // Widened before negating, because the lowest int32_t has no positive counterpart in 32 bits.
    const int64_t magnitude = raw < 0 ? -static_cast<int64_t>(raw) : raw;
    // Multiplying before the shift keeps the fraction, and the magnitude rounds towards zero: raw
    // 81000 becomes 123, shown as "+1.23".
    const int64_t hundredths = magnitude * 100 >> 16;
    char text[32];
    // A gap that truncates to zero gets no sign, so raw -600 reads "0.00".
    std::snprintf(text, sizeof text, "%s%lld.%02lld", hundredths == 0 ? "" : raw < 0 ? "-" : "+",
                  static_cast<long long>(hundredths / 100), static_cast<long long>(hundredths % 100));
    return text;
}

std::string FormatRaceTime(int32_t raw) {
    const bool negative = raw < 0;
    const int64_t magnitude = negative ? -static_cast<int64_t>(raw) : raw;
    const int64_t seconds = magnitude >> 16;
    // Raw 4112384 is 62 s and a fraction of 49152, which makes 750 ms: "1:02:750".
    const int64_t ms = ((magnitude & 0xFFFF) * 1000) >> 16;
    char text[40];
    std::snprintf(text, sizeof text, "%s%lld:%02lld:%03lld", negative ? "-" : "",
                  static_cast<long long>(seconds / 60), static_cast<long long>(seconds % 60),
                  static_cast<long long>(ms));
    return text;
}

}  // namespace zvsim
