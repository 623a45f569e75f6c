// SPDX-License-Identifier: MIT
// The path frames of the app folder's track1.bar, for tests that check records against
// the shipped track as the game and zorvane-record do. Header only: a test that includes
// it links zvrecord_report and zvcommon.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/BarFile.h"
#include "tools/record/RecordReport.h"

namespace zvtest {

// The frames of appDir/track1.bar (read once); empty, with a test failure, when it has none.
inline const zvrecord::TrackFrames& ShippedTrackFrames(const std::string& appDir) {
    static const zvrecord::TrackFrames frames = [&] {
        zvrecord::TrackFrames track;
        std::ifstream in(appDir + "/track1.bar", std::ios::binary);
        const std::vector<uint8_t> bar((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<zvbar::Entry> entries;
        std::string reason;
        if (!zvbar::ParseIndex(bar.data(), bar.size(), &entries, &reason)) {
            ADD_FAILURE() << appDir << "/track1.bar: " << reason;
            return track;
        }
        for (const zvbar::Entry& e : entries) {
            if (e.id != 5008) continue;
            const std::vector<uint8_t> path(bar.begin() + e.offset, bar.begin() + e.offset + e.size);
            if (!zvrecord::DecodeTrackFrames(path, &track, &reason)) ADD_FAILURE() << reason;
            return track;
        }
        ADD_FAILURE() << appDir << "/track1.bar: no path";
        return track;
    }();
    return frames;
}

}  // namespace zvtest
