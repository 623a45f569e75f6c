// SPDX-License-Identifier: MIT
// The race status the shell asks for (platform/RaceStatus.h): read from the race as it
// stands after the last frame; nothing here writes to the race.
#include "platform/AEETypes.h"
#include "race/RaceScene.h"

namespace {

// The order of the tests matters. In the title the clock stands at its negative start, which would
// read as a countdown, and after the finish it keeps running above 0. A clock of exactly 0 still
// counts as countdown, as in Update.
RaceState StateOf(const RaceScene& scene) {
    if (scene.titleShown) return RaceState::kTitle;
    if (scene.finished) return RaceState::kFinished;
    return scene.raceClock > 0 ? RaceState::kRacing : RaceState::kCountdown;
}

}  // namespace

bool RaceScene::FillStatus(RaceStatus* status) const {
    const RaceState state = StateOf(*this);
    const bool ghostRuns = ghost.HasRecord();
    const int32_t n = segmentCount;
    // The element of the last plane crossed; element 0 is the start, crossed by nobody.
    const int32_t element = currentLap * n + currentSegment;
    const bool crossed = element > 0 && splitTimes;
    // Gives 0 for an element the record does not hold, so the index stays inside recordTimes.
    auto ghostTime = [&](int32_t i) {
        return ghostRuns && i > 0 && i < ghost.recordCount ? ghost.recordTimes[i] : 0;
    };

    status->state = state;
    status->winner = RaceWinner::kNone;
    if (finished) {
        // The winner is told by address: winnerPosition points at the position of the car or of
        // the ghost.
        status->winner = winnerPosition == &ghost.position ? RaceWinner::kGhost : RaceWinner::kCar;
    }
    status->recordSave = recordSave;
    status->wallContact = state == RaceState::kRacing ? wallContact : 0;
    status->lap = currentLap;
    status->lapCount = static_cast<uint8_t>(lapCount);
    status->gear = car.gear;
    status->ghostRuns = ghostRuns ? 1 : 0;
    // Left and right held together cancel to 0.
    int8_t steering = 0;
    if (state == RaceState::kRacing) {
        if (IsKeyDown(AVK_LEFT)) steering = static_cast<int8_t>(steering - 1);
        if (IsKeyDown(AVK_RIGHT)) steering = static_cast<int8_t>(steering + 1);
    }
    status->steering = steering;
    status->reserved[0] = status->reserved[1] = status->reserved[2] = 0;
    status->segment = currentSegment;
    status->segmentCount = n;
    status->raceClock = raceClock;
    status->speed = car.speed;
    status->rpm = car.rpm;
    status->throttle = car.throttle;
    status->splitIndex = crossed ? element : -1;
    status->splitTime = crossed ? splitTimes[element] : 0;
    status->ghostSplitTime = crossed ? ghostTime(element) : 0;
    // Segment 0 of the current lap: with n = 100, lap 2 gives element 200.
    const int32_t lapLine = currentLap * n;
    const bool lapDone = currentLap > 0 && splitTimes;
    status->lapLineTime = lapDone ? splitTimes[lapLine] : 0;
    status->ghostLapLineTime = lapDone ? ghostTime(lapLine) : 0;
    status->finishTime = finished ? finishTime : 0;
    const bool carWon = status->winner == RaceWinner::kCar;
    // The last split element, whereas finishTime is the clock of the whole finishing frame.
    status->finishCrossing = carWon ? splitTimes[lapCount * n] : 0;
    status->ghostFinish = ghostRuns ? ghost.recordTimes[ghost.recordCount - 1] : 0;
    return true;
}
