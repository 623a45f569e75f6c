// The track block as the race scene's Init leaves it before LoadTrack: three laps and
// the four-point road profile (left wall top, left edge, right edge, right wall top).
#pragma once

class RaceScene;

namespace zvtest {

// Sets lapCount 3 and profileCount 4 and allocates the profile from the module heap;
// false when that allocation fails.
bool PrepareTrackBlock(RaceScene* scene);

}  // namespace zvtest
