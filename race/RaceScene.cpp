// SPDX-License-Identifier: MIT
// The race scene record: construction and destruction only. Init and Release,
// Update and Render live in their own files.
#include "race/RaceScene.h"

#include "host/Applet.h"
#include "host/ModuleHeap.h"

GameScene* zv::NewGameScene() { return zv::NewObject<RaceScene>(); }

RaceScene::RaceScene() {
    // The record arrives zero-filled from the module heap; the members with
    // constructors (meshes, vectors, car, ghost) start empty or (0, 0, 0).
    cameraTarget = Vector3();
    cameraPosition = Vector3();
}

// Frees nothing: the applet has run BaseRelease, and so Release, before this.
RaceScene::~RaceScene() = default;
