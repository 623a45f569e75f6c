// SPDX-License-Identifier: MIT
// The track block: the path frames read from the track file, the road mesh built on
// them and the lap recorder's split arrays. The fields live in the race scene; the
// functions here take them as a TrackBlock of references. FrameMatrix maps frame
// coordinates (x right, y up, z forward) to world coordinates (+z up).
#pragma once

#include "assets/Mesh.h"
#include "fxmath/Matrix.h"
#include "platform/AEEShell.h"

// The track block's fields, borrowed from their holder; arrays are owned by it and
// freed by FreeTrackBlock.
struct TrackBlock {
    int32_t& profileCount;
    Vector3*& profilePoints;   // profileCount points of the road's cross-section
    Vector3*& pathPositions;   // segmentCount each
    Vector3*& pathUps;
    Vector3*& pathForwards;
    Mesh& trackMesh;
    int32_t& segmentCount;     // N, frames of the path
    Fixed*& splitTimes;        // lapCount * N + 1 each
    Fixed*& splitOffsetX;
    Fixed*& splitOffsetY;
    int8_t lapCount;
};

// Columns -Normalize(U x F), U, F, P and the last row (0, 0, 0, 1).
Matrix4 FrameMatrix(const Vector3& position, const Vector3& up, const Vector3& forward);

// Reads the path frames of file's path resource into the block (reallocating the
// three arrays when the frame count changes). False when the resource is missing,
// too short for its count or memory runs out; the block is handed back either way.
bool LoadTrackPath(IShell* shell, const char* file, const TrackBlock& track);
// Allocates and fills the road mesh and the split arrays from the path and profile.
// False when memory runs out; what was allocated stays for FreeTrackBlock.
bool BuildRoadMesh(const TrackBlock& track);
// Frees every array of the block and marks it absent.
void FreeTrackBlock(const TrackBlock& track);

// Frame index with period frames - 1: frame N-1 lies on frame 0 and is never returned.
int32_t WrapFrame(int32_t index, int32_t frames);
