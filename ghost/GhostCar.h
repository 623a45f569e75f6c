// SPDX-License-Identifier: MIT
// The ghost car: replays the best race of the record file in step with the race
// clock, blending between recorded crossings. Without a record it neither moves
// nor is drawn. Record arrays are all present or all absent.
#pragma once

#include <GLES/gl.h>

#include "assets/Mesh.h"
#include "fxmath/Fixed.h"

class RaceScene;

struct GhostCar {
    Vector3 position;
    Vector3 heading;              // a blend of unit vectors, not kept unit
    Mesh mesh;                    // owned arrays
    GLuint texture = 0;           // the race scene loads and deletes it
    Fixed* recordTimes = nullptr;    // owned, recordCount
    Fixed* recordOffsetX = nullptr;  // owned, recordCount
    Fixed* recordOffsetY = nullptr;  // owned, recordCount
    RaceScene* raceScene = nullptr;  // not owned
    int32_t prevIndex = 0;
    int32_t nextIndex = 0;
    int32_t recordCount = 0;
    Vector3 nextKey;
    Vector3 prevKey;

    ~GhostCar() { FreeGhost(); }

    bool HasRecord() const { return recordTimes != nullptr; }
    bool InitGhost(RaceScene* scene);
    void FreeGhost();
    // False only when the file manager cannot be created or memory runs out; a
    // missing or invalid record file is no ghost.
    bool LoadLapRecord(const char* baseName);
    bool UpdateGhost();  // true in the update in which the ghost finishes
    // Translucent, after everything opaque; leaves lighting and blending off, depth
    // writes on and the colour opaque white.
    void DrawGhost();
    Vector3 KeyPosition(int32_t element) const;
};
