// SPDX-License-Identifier: MIT
// A scene for the host tests: counts its four operations, notes what it saw
// when they ran, and marks Update and Render in the GL record (glFinish,
// glFlush) so their place among the host's own calls can be checked.
#pragma once

#include <vector>

#include "host/GameScene.h"
#include "host/ModuleHeap.h"
#include "tests/support/RecordingGL.h"

namespace zvtest {

class ProbeScene : public GameScene {
public:
    static bool initResult;  // what the next Init answers

    bool Init() override {
        ++inits;
        RecordingGL* rec = ActiveRecordingGL();
        callsAtInit = rec ? static_cast<int>(rec->calls.size()) : -1;
        return initResult;
    }
    void Update(Fixed dt) override {
        updates.push_back(dt);
        glFinish();
    }
    void Render() override {
        ++renders;
        glFlush();
    }
    void Release() override {
        ++releases;
        contextUpAtRelease = glContext.eglContext != EGL_NO_CONTEXT;
        if (RecordingGL* rec = ActiveRecordingGL()) callsAtRelease = static_cast<int>(rec->calls.size());
        if (releaseLog) releaseLog->push_back("scene Release");
    }

    static GameScene* Make() { return zv::NewObject<ProbeScene>(); }

    int inits = 0;
    int renders = 0;
    int releases = 0;
    int callsAtInit = -1;
    int callsAtRelease = -1;
    bool contextUpAtRelease = false;
    std::vector<Fixed> updates;
    std::vector<const char*>* releaseLog = nullptr;
};

}  // namespace zvtest
