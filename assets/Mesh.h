// SPDX-License-Identifier: MIT
// The indexed triangle mesh of the car, the ghost and the road. A new Mesh is
// empty; Load fills it and Free empties it again (its owner's free operation runs it,
// and so does the next Load).
#pragma once

#include <GLES/gl.h>

#include "fxmath/Fixed.h"
#include "platform/AEEShell.h"

struct Mesh {
    Vector3* positions = nullptr;  // owned, V elements
    Vector3* normals = nullptr;    // owned, V elements
    Fixed* texCoords = nullptr;    // owned, 2V: u then v per vertex
    uint16_t* indices = nullptr;   // owned, three per triangle
    int32_t triangleCount = 0;

    // Reads model resource id of file, first freeing what the mesh held. False when
    // the block is missing, its counts do not fit its payload or memory runs out; the
    // block is handed back either way, and what was allocated stays for Free.
    bool Load(IShell* shell, const char* file, uint16_t id);
    // Releases indices, positions, normals, texCoords (each where present) and marks
    // each absent; triangleCount keeps its value. Safe twice.
    void Free();
};

// Binds texture, points the three arrays at the mesh and draws 3 * triangleCount
// indices; the caller sets lighting, blending, culling and depth writes around it.
void DrawMesh(const Mesh& mesh, GLuint texture);
