// SPDX-License-Identifier: MIT
// A race scene for the asset tests on the shared fakes: built on the counted heap
// (zero-filled, as the applet gets it), borrowing a FakeShell with a media utility
// plugged in and its RecordingGL installed, and counting the Release runs that a
// failed load triggers.
#pragma once

#include "host/GlEntry.h"
#include "host/ModuleHeap.h"
#include "race/RaceScene.h"
#include "tests/support/FakeHelpers.h"
#include "tests/support/FakeMedia.h"
#include "tests/support/FakeShell.h"

namespace assetstest {

class ProbeScene : public RaceScene {
public:
    void Release() override {
        ++releases;
        RaceScene::Release();
    }
    int releases = 0;
};

struct SceneWorld {
    SceneWorld() {
        zv::InstallGL(&shell.gl.gl);
        shell.mediaUtil = &media.iface;
        scene = zv::NewObject<ProbeScene>();
        scene->shell = shell.Shell();
        baseline = helpers.LiveBlocks();
    }
    ~SceneWorld() {
        zv::DeleteObject(scene);
        zv::InstallGL(nullptr);
    }
    zvtest::FakeHelpers helpers;
    zvtest::FakeShell shell;
    zvtest::FakeMediaUtil media;
    ProbeScene* scene = nullptr;
    int baseline = 0;  // live heap blocks with just the scene
};

}  // namespace assetstest
