// A race scene for the asset tests: built on the counted heap, borrowing the fake
// shell, and counting the Release runs that a failed load triggers.
#pragma once

#include "host/ModuleHeap.h"
#include "race/RaceScene.h"
#include "tests/unit/assets/AssetFakes.h"

namespace assetstest {

class ProbeScene : public RaceScene {
public:
    void Release() override {
        ++releases;
        RaceScene::Release();
    }
    int releases = 0;
};

// Heap, shell and GL first, then the scene (zero-filled as the applet would get it).
struct SceneWorld {
    SceneWorld() {
        scene = zv::NewObject<ProbeScene>();
        scene->shell = shell.Get();
        baseline = heap.Live();
    }
    ~SceneWorld() { zv::DeleteObject(scene); }
    Heap heap;
    Shell shell;
    RecordingGL gl;
    ProbeScene* scene = nullptr;
    size_t baseline = 0;  // live heap blocks with just the scene
};

}  // namespace assetstest
