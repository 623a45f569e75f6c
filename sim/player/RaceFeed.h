// SPDX-License-Identifier: MIT
// What the shell makes of the applet's race status, frame after frame: the gap to the
// ghost at each plane the car crosses, each lap's time as the lap ends and the best of
// them, the result of the race (your time, the ghost's, whether the record was saved
// and why not), and the moments a race log writes down. Plain data in, plain data out:
// no window, no file, no clock of its own, so the desktop, the headless runs and the
// web page all read the race the same way.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/RaceStatus.h"

namespace zvsim {

// How a finished race turned out for the player.
enum class RaceOutcome {
    kNone,          // not finished
    kGhostBeaten,   // a ghost ran and the car finished first; the record was saved
    kFirstRecord,   // no ghost ran; the record was saved
    kNotSaved,      // the car finished first, but no record was saved (the reason says why)
    kGhostWon,      // the ghost finished first
};

// One moment of the race, in the order they happen. Times are raw 16.16 seconds.
struct RaceEvent {
    enum class Kind { kCountdown, kGo, kLap, kLapGap, kFinish, kGhostFinish, kRecord };
    Kind kind = Kind::kCountdown;
    uint32_t frame = 0;
    int lap = 0;            // kLap, kLapGap: 1-based
    int32_t time = 0;       // kLap: the lap's time; kFinish, kGhostFinish: the finish screen's
    int32_t crossing = 0;   // kFinish, kGhostFinish: the winner's crossing of the line
    int32_t gap = 0;        // kLapGap: car minus ghost at the lap line (negative: ahead)
    bool best = false;      // kLap: the best lap so far
    bool saved = false;     // kRecord
    std::string reason;     // kRecord: why not, in words
};

struct RaceResult {
    RaceOutcome outcome = RaceOutcome::kNone;
    bool carFinished = false;
    int32_t yourTime = 0;      // the finish screen's time, when the car finished
    int32_t crossing = 0;      // the car's crossing of the line, when the car finished
    int32_t ghostFinish = 0;   // the ghost's finish crossing, when a ghost ran
    int32_t ghostTime = 0;     // the finish screen's time, when the ghost finished first
    // The ghost beaten by (ghost minus car at the line), or, when the ghost won, how far
    // behind the car was at the last plane both had crossed when it finished.
    int32_t margin = 0;
    std::string notSaved;      // why no record was saved, when it was not
};

class RaceFeed {
public:
    // A fresh applet: the title, nothing known yet.
    void Reset();
    // After each frame, the status the applet gave.
    void Update(const RaceStatus& status, uint32_t frame);
    // The file system could not put the record in place (a full disk, a read-only
    // folder): the race's record is not saved, for this reason.
    void RecordNotSaved(const std::string& reason);

    const RaceStatus& Status() const { return status_; }
    bool Known() const { return known_; }
    RaceState State() const { return known_ ? status_.state : RaceState::kTitle; }
    // The gap at the last plane crossed, car minus ghost (negative: ahead), while a
    // ghost runs and the car has crossed a plane.
    bool HasGap() const { return hasGap_; }
    int32_t Gap() const { return gap_; }
    // The laps done, in order; the index of the best (-1 before the first).
    const std::vector<int32_t>& Laps() const { return laps_; }
    int BestLap() const { return bestLap_; }
    // The frame the last lap ended in (0: none yet), for showing it a while.
    uint32_t LapEndedFrame() const { return lapEndedFrame_; }
    const RaceResult& Result() const { return result_; }

    // The moments since the last call.
    std::vector<RaceEvent> TakeEvents();

private:
    void Finish(uint32_t frame);

    RaceStatus status_{};
    bool known_ = false;
    bool hasGap_ = false;
    int32_t gap_ = 0;
    std::vector<int32_t> laps_;
    int bestLap_ = -1;
    int32_t lapLine_ = 0;
    uint32_t lapEndedFrame_ = 0;
    bool finished_ = false;
    bool recordTold_ = false;
    std::string fileFailure_;
    RaceResult result_;
    std::vector<RaceEvent> events_;
};

// "why not" in words for a record the applet did not save ("" for a saved one).
std::string RecordSaveReason(RecordSave save);

// 16.16 seconds as a signed gap in hundredths: "+1.23", "-0.05", "0.00".
std::string FormatGap(int32_t raw);
// 16.16 seconds as the finish screen writes them, m:ss:mmm (milliseconds truncated).
std::string FormatRaceTime(int32_t raw);

}  // namespace zvsim
