// SPDX-License-Identifier: MIT
// The path frames of the app folder's track1.bar, for tests that check records against
// the shipped track as the game and zorvane-record do. Header only: a test that includes
// it links zvrecord_report.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "checks/RecordReport.h"

namespace zvtest {

// The frames of appDir/track1.bar (read once); empty, with a test failure, when it has none.
inline const zvrecord::TrackFrames& ShippedTrackFrames(const std::string& appDir) {
    static const zvrecord::TrackFrames frames = [&] {
        zvrecord::TrackFrames track;
        std::vector<uint8_t> path;
        std::string error;
        if (!zvrecord::LoadTrackFrames(appDir + "/track1.bar", &path, &track, &error)) ADD_FAILURE() << error;
        return track;
    }();
    return frames;
}

}  // namespace zvtest
