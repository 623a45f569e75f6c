// SPDX-License-Identifier: MIT
// The track block as the race scene's Init leaves it before LoadTrack: three laps and
// the four-point road profile (left wall top, left edge, right edge, right wall top).
#pragma once

class RaceScene;

namespace zvtest {

// The scene's own InitTrackBlock, as Init runs it: lapCount 3, profileCount 4 and the
// profile from the module heap; false when that allocation fails.
bool PrepareTrackBlock(RaceScene* scene);

}  // namespace zvtest
