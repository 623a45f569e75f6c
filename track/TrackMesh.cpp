// SPDX-License-Identifier: MIT
// The road mesh: one ring of profile vertices per path frame, each ring joined to the
// next and the last ring back to the first, plus the lap recorder's split arrays.
// Ring l holds vertices P*l .. P*l+P-1; its triangles come left wall, road, right wall,
// which the collision relies on. FreeTrackBlock releases the whole track block.
#include "host/ModuleHeap.h"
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

bool BuildRoadMesh(const TrackBlock& track) {
    Mesh& mesh = track.trackMesh;
    const int32_t p = track.profileCount;
    const int32_t n = track.segmentCount;
    const size_t vertices = static_cast<size_t>(p) * static_cast<size_t>(n);
    const size_t splits = static_cast<size_t>(track.lapCount) * static_cast<size_t>(n) + 1;

    track.splitTimes = zv::NewArray<Fixed>(splits);
    if (!track.splitTimes) return false;
    track.splitOffsetX = zv::NewArray<Fixed>(splits);
    if (!track.splitOffsetX) return false;
    track.splitOffsetY = zv::NewArray<Fixed>(splits);
    if (!track.splitOffsetY) return false;

    mesh.triangleCount = 2 * (p - 1) * n;
    mesh.normals = zv::NewArray<Vector3>(vertices);
    if (!mesh.normals) return false;
    mesh.positions = zv::NewArray<Vector3>(vertices);
    if (!mesh.positions) return false;
    mesh.texCoords = zv::NewArray<Fixed>(2 * vertices);
    if (!mesh.texCoords) return false;
    mesh.indices = zv::NewArray<uint16_t>(3 * static_cast<size_t>(mesh.triangleCount));
    if (!mesh.indices) return false;
    Fixed* d = zv::NewArray<Fixed>(static_cast<size_t>(p));
    if (!d) return false;

    // u: the fraction of the profile's length before each point.
    d[0] = 0;
    for (int32_t m = 1; m < p; ++m) {
        d[m] = AddFx(d[m - 1], (track.profilePoints[m] - track.profilePoints[m - 1]).Length());
    }
    for (int32_t m = 0; m < p; ++m) d[m] = DivFx(d[m], d[p - 1]);

    Fixed v = 0;
    for (int32_t l = 0; l < n; ++l) {
        const Vector3* path = track.pathPositions;
        const Matrix4 frame = FrameMatrix(path[l], track.pathUps[l], track.pathForwards[l]);
        if (l > 0) v = AddFx(v, MulFx((path[l] - path[l - 1]).Length(), kPathToV));
        for (int32_t m = 0; m < p; ++m) {
            const int32_t vertex = p * l + m;
            Vector3 normal = kProfileNormals[m];
            normal.Normalize();
            mesh.normals[vertex] = frame.TransformDirection(normal);
            mesh.positions[vertex] = frame.TransformPoint(track.profilePoints[m]);
            mesh.texCoords[2 * vertex] = d[m];
            mesh.texCoords[2 * vertex + 1] = v;
        }
    }

    for (int32_t l = 0; l < n; ++l) {
        for (int32_t q = 0; q < p - 1; ++q) {
            const int32_t a = p * l + q;
            const int32_t b = a + 1;
            // The last ring joins ring 0: no index names a ring N.
            const int32_t e = l + 1 < n ? p * (l + 1) + q : q;
            const int32_t f = e + 1;
            uint16_t* quad = mesh.indices + 6 * (p - 1) * l + 6 * q;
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

void FreeTrackBlock(const TrackBlock& track) {
    zv::DeleteArray(track.splitTimes);
    zv::DeleteArray(track.splitOffsetX);
    zv::DeleteArray(track.splitOffsetY);
    zv::DeleteArray(track.pathPositions);
    zv::DeleteArray(track.pathUps);
    zv::DeleteArray(track.pathForwards);
    zv::DeleteArray(track.profilePoints);
    track.trackMesh.Free();
}
