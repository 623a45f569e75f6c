#include "tests/support/TrackSetup.h"

#include "host/ModuleHeap.h"
#include "race/RaceScene.h"

namespace zvtest {

bool PrepareTrackBlock(RaceScene* scene) {
    constexpr Fixed kOne = 65536;
    constexpr Fixed kHalfWidth = 8 * kOne;
    scene->lapCount = 3;
    scene->profileCount = 4;
    scene->profilePoints = zv::NewArray<Vector3>(4);
    if (!scene->profilePoints) return false;
    scene->profilePoints[0] = Vector3(-kHalfWidth, kOne, 0);
    scene->profilePoints[1] = Vector3(-kHalfWidth, 0, 0);
    scene->profilePoints[2] = Vector3(kHalfWidth, 0, 0);
    scene->profilePoints[3] = Vector3(kHalfWidth, kOne, 0);
    return true;
}

}  // namespace zvtest
