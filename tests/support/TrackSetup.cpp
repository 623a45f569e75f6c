// SPDX-License-Identifier: MIT
#include "tests/support/TrackSetup.h"

#include "race/RaceScene.h"

namespace zvtest {

bool PrepareTrackBlock(RaceScene* scene) { return scene->InitTrackBlock(); }

}  // namespace zvtest
