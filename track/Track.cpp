// SPDX-License-Identifier: MIT
// The track block: loading the path frames of the track file, the wrapped frame
// index and the frame matrix. The loop closes at frame N-1, which lies
// on frame 0, so the lookups wrap with period N-1 and never return frame N-1.
// Everything allocated here is released by FreeTrackBlock (TrackMesh.cpp).
#include "track/Track.h"

#include "assets/Resource.h"
#include "host/ModuleHeap.h"
#include "track/PathCheck.h"

namespace {

constexpr uint16_t kPathResourceId = 5008;
constexpr int32_t kMinFrames = 2;           // the lookups need N-1 >= 1
constexpr int64_t kMaxVertices = 65536;     // 16-bit vertex numbers
constexpr int64_t kProfileVertices = 4;     // vertices per ring
constexpr int64_t kFrameBytes = 36;         // position, up and forward
constexpr uint32_t kCountBytes = 4;

// Reads count vectors of three little-endian int32s.
void ReadVectors(const uint8_t* data, int32_t count, Vector3* out) {
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* p = data + 12 * static_cast<size_t>(i);
        out[i].Set(zv::ReadLE32(p), zv::ReadLE32(p + 4), zv::ReadLE32(p + 8));
    }
}

// A frame count the lookups and the 16-bit mesh can use, with every frame present, and
// no two neighbouring frames, the closing pair included, too far apart for the road's
// planes (track/PathCheck.h).
bool PathFits(const zv::ResourcePayload& payload, int32_t frames) {
    if (frames < kMinFrames) return false;
    if (int64_t{frames} * kProfileVertices > kMaxVertices) return false;
    if (int64_t{payload.size} < kCountBytes + kFrameBytes * int64_t{frames}) return false;
    FrameGap gap;
    return !FindFarFrames(payload.data + kCountBytes, frames, &gap);
}

}  // namespace

Matrix4 FrameMatrix(const Vector3& position, const Vector3& up, const Vector3& forward) {
    Vector3 s = up.Cross(forward);
    s.Normalize();
    const Vector3& u = up;
    const Vector3& f = forward;
    const Vector3& p = position;
    Matrix4 m;
    m.Set(NegFx(s.x), u.x, f.x, p.x,
          NegFx(s.y), u.y, f.y, p.y,
          NegFx(s.z), u.z, f.z, p.z,
          0, 0, 0, kFixedOne);
    return m;
}

bool LoadTrackPath(IShell* shell, const char* file, const TrackBlock& track) {
    zv::ResourcePayload payload;
    void* block = zv::LoadResourceBlock(shell, file, kPathResourceId, &payload);
    if (!block) return false;
    // A damaged path is refused like a missing one rather than read past its end.
    const int32_t frames = payload.size >= kCountBytes ? zv::ReadLE32(payload.data) : 0;
    if (!PathFits(payload, frames)) {
        zv::FreeResourceBlock(shell, block);
        return false;
    }

    if (frames != track.segmentCount || !track.pathPositions || !track.pathUps ||
        !track.pathForwards) {
        track.segmentCount = frames;
        zv::DeleteArray(track.pathPositions);
        zv::DeleteArray(track.pathUps);
        zv::DeleteArray(track.pathForwards);
        track.pathPositions = zv::NewArray<Vector3>(static_cast<size_t>(frames));
        track.pathUps = zv::NewArray<Vector3>(static_cast<size_t>(frames));
        track.pathForwards = zv::NewArray<Vector3>(static_cast<size_t>(frames));
        if (!track.pathPositions || !track.pathUps || !track.pathForwards) {
            zv::FreeResourceBlock(shell, block);
            return false;
        }
    }

    const uint8_t* vectors = payload.data + kCountBytes;
    const size_t arrayBytes = 12 * static_cast<size_t>(frames);
    ReadVectors(vectors, frames, track.pathPositions);
    ReadVectors(vectors + arrayBytes, frames, track.pathUps);
    ReadVectors(vectors + 2 * arrayBytes, frames, track.pathForwards);
    zv::FreeResourceBlock(shell, block);
    return true;
}

// Period N-1: frame N-1 is frame 0 again.
int32_t WrapFrame(int32_t index, int32_t frames) {
    const int32_t period = frames - 1;
    if (index >= period) index %= period;
    return index;
}
