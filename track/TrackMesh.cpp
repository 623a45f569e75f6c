// The road mesh: one ring of profile vertices per path frame, each ring joined to the
// next and the last ring back to the first, plus the lap recorder's split arrays.
// Ring l holds vertices P*l .. P*l+P-1; its triangles come left wall, road, right wall,
// which the collision relies on. FreeTrack releases the whole track block.
#include "host/ModuleHeap.h"
#include "race/RaceScene.h"
#include "track/Track.h"

namespace {

constexpr Fixed kPathToV = 16384;  // 0.25: the road texture repeats every 4.0 m of path

// Frame-coordinate normals of the four profile points before normalising: the wall
// tops face the road, the road edges lean half inward, half up.
constexpr Vector3 kProfileNormals[4] = {
    Vector3(65536, 0, 0),       // (1.0, 0, 0)
    Vector3(65536, 65536, 0),   // (1.0, 1.0, 0)
    Vector3(-65536, 65536, 0),  // (-1.0, 1.0, 0)
    Vector3(-65536, 0, 0),      // (-1.0, 0, 0)
};

}  // namespace

bool RaceScene::BuildTrackMesh() {
    const int32_t p = profileCount;
    const int32_t n = segmentCount;
    const size_t vertices = static_cast<size_t>(p) * static_cast<size_t>(n);
    const size_t splits = static_cast<size_t>(lapCount) * static_cast<size_t>(n) + 1;

    splitTimes = zv::NewArray<Fixed>(splits);
    if (!splitTimes) { FreeTrack(); return false; }
    splitOffsetX = zv::NewArray<Fixed>(splits);
    if (!splitOffsetX) { FreeTrack(); return false; }
    splitOffsetY = zv::NewArray<Fixed>(splits);
    if (!splitOffsetY) { FreeTrack(); return false; }

    trackMesh.triangleCount = 2 * (p - 1) * n;
    trackMesh.normals = zv::NewArray<Vector3>(vertices);
    if (!trackMesh.normals) { FreeTrack(); return false; }
    trackMesh.positions = zv::NewArray<Vector3>(vertices);
    if (!trackMesh.positions) { FreeTrack(); return false; }
    trackMesh.texCoords = zv::NewArray<Fixed>(2 * vertices);
    if (!trackMesh.texCoords) { FreeTrack(); return false; }
    trackMesh.indices = zv::NewArray<uint16_t>(3 * static_cast<size_t>(trackMesh.triangleCount));
    if (!trackMesh.indices) { FreeTrack(); return false; }
    Fixed* d = zv::NewArray<Fixed>(static_cast<size_t>(p));
    if (!d) { FreeTrack(); return false; }

    // u: the fraction of the profile's length before each point.
    d[0] = 0;
    for (int32_t m = 1; m < p; ++m) {
        d[m] = AddFx(d[m - 1], (profilePoints[m] - profilePoints[m - 1]).Length());
    }
    for (int32_t m = 0; m < p; ++m) d[m] = DivFx(d[m], d[p - 1]);

    Fixed v = 0;
    for (int32_t l = 0; l < n; ++l) {
        const Matrix4 frame = FrameMatrix(pathPositions[l], pathUps[l], pathForwards[l]);
        if (l > 0) v = AddFx(v, MulFx((pathPositions[l] - pathPositions[l - 1]).Length(), kPathToV));
        for (int32_t m = 0; m < p; ++m) {
            const int32_t vertex = p * l + m;
            Vector3 normal = kProfileNormals[m];
            normal.Normalize();
            trackMesh.normals[vertex] = frame.TransformDirection(normal);
            trackMesh.positions[vertex] = frame.TransformPoint(profilePoints[m]);
            trackMesh.texCoords[2 * vertex] = d[m];
            trackMesh.texCoords[2 * vertex + 1] = v;
        }
    }

    for (int32_t l = 0; l < n; ++l) {
        for (int32_t q = 0; q < p - 1; ++q) {
            const int32_t a = p * l + q;
            const int32_t b = a + 1;
            // The last ring joins ring 0: no index names a ring N.
            const int32_t e = l + 1 < n ? p * (l + 1) + q : q;
            const int32_t f = e + 1;
            uint16_t* quad = trackMesh.indices + 6 * (p - 1) * l + 6 * q;
            quad[0] = static_cast<uint16_t>(a);
            quad[1] = static_cast<uint16_t>(b);
            quad[2] = static_cast<uint16_t>(e);
            quad[3] = static_cast<uint16_t>(e);
            quad[4] = static_cast<uint16_t>(b);
            quad[5] = static_cast<uint16_t>(f);
        }
    }

    zv::DeleteArray(d);
    return true;
}

void RaceScene::FreeTrack() {
    zv::DeleteArray(splitTimes);
    zv::DeleteArray(splitOffsetX);
    zv::DeleteArray(splitOffsetY);
    zv::DeleteArray(pathPositions);
    zv::DeleteArray(pathUps);
    zv::DeleteArray(pathForwards);
    zv::DeleteArray(profilePoints);
    trackMesh.FreeArrays();
}
