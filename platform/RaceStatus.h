// SPDX-License-Identifier: MIT
// The race as the applet tells it to its shell. The shell sends EVT_RACE_STATUS with the
// address of a RaceStatus in the long parameter and its size in `size`; the applet fills
// it and answers true (false, leaving it untouched, for a null address or another size).
// Asking changes nothing in the race, so a shell may ask after every frame. Times are
// 16.16 seconds of the race clock, which starts at -7.0 when the title is left.
#pragma once

#include <cstdint>

#include "platform/AEETypes.h"

constexpr AEEEvent EVT_RACE_STATUS = EVT_USER + 0x0001;

enum class RaceState : uint8_t { kTitle = 0, kCountdown = 1, kRacing = 2, kFinished = 3 };

enum class RaceWinner : uint8_t { kNone = 0, kCar = 1, kGhost = 2 };

// What became of the finished race's record, as far as the applet knows (a write that
// fails when the file is closed is the file system's to tell).
enum class RecordSave : uint8_t {
    kNone = 0,          // no race finished by the car yet
    kWritten = 1,       // written in full
    kSlowerThanGhost = 2,   // the ghost's record is as fast or faster
    kSlowerThanStored = 3,  // a record saved meanwhile (another game) is as fast or faster
    kClockStopped = 4,  // the clock stood at its top: nothing measured
    kNoFileManager = 5, // the file manager could not be created
    kCannotOpen = 6,    // the record file could not be opened for writing
};

struct RaceStatus {
    uint32_t size;            // set by the shell: sizeof(RaceStatus)
    RaceState state;
    RaceWinner winner;        // who finished first, once finished
    RecordSave recordSave;
    uint8_t wallContact;      // 1 when a wall pushed the car back in this frame
    uint8_t lap;              // laps completed, 0 to lapCount
    uint8_t lapCount;
    uint8_t gear;             // 0 is first
    uint8_t ghostRuns;        // 1 when a ghost record is replayed
    int8_t steering;          // -1 left, 0 none, 1 right: the steering keys held
    uint8_t reserved[3];      // 0
    int32_t segment;          // the path frame the car has reached in this lap
    int32_t segmentCount;     // N, frames of the path
    int32_t raceClock;
    int32_t speed;            // m/s
    int32_t rpm;
    int32_t throttle;         // 0 to 1.0
    // The last path plane the car crossed: its record element (lap * N + segment; -1
    // before the first), the car's time there and the ghost's in its record (0 without).
    int32_t splitIndex;
    int32_t splitTime;
    int32_t ghostSplitTime;
    // The lap line that began the current lap (or ended the race): the car's crossing and
    // the ghost's; 0 before the first lap is done.
    int32_t lapLineTime;
    int32_t ghostLapLineTime;
    // Once finished: the race clock of the frame that ended it (the finish screen's
    // time), the car's own crossing of the finish line when the car won (0 otherwise),
    // and the ghost's recorded finish crossing when a ghost runs (0 otherwise).
    int32_t finishTime;
    int32_t finishCrossing;
    int32_t ghostFinish;
};
