// SPDX-License-Identifier: MIT
#include "tests/ghost/RaceFixture.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "host/GlEntry.h"
#include "host/ModuleHeap.h"
#include "sim/files/FileSystem.h"
#include "tests/support/TrackSetup.h"

namespace zvtest {

RaceFixture::RaceFixture() {
    // mkdtemp writes the unique name over the X characters, so this has to be a writable array.
    char pattern[] = "/tmp/zv-ghost-XXXXXX";
    dataDir = mkdtemp(pattern);
    shell.fileMgr = zvsim::CreateFileMgr(dataDir);
    zv::InstallGL(&shell.gl.gl);
    scene = zv::NewObject<RaceScene>();
    scene->shell = shell.Shell();
    scene->lapCount = 3;
    scene->car.InitCar(scene);
    scene->ghost.InitGhost(scene);
}

RaceFixture::~RaceFixture() {
    scene->ghost.FreeGhost();
    scene->car.FreeCar();
    scene->FreeTrack();
    zv::DeleteObject(scene);
    // The recording GL dies with this fixture, so the installed pointer is cleared first.
    zv::InstallGL(nullptr);
    if (shell.fileMgr) shell.fileMgr->pvt->Release(shell.fileMgr);
    std::filesystem::remove_all(dataDir);
}

void RaceFixture::StraightPath(int n, Fixed spacing) {
    // Frees the path of an earlier call, so a test may lay a new one.
    zv::DeleteArray(scene->pathPositions);
    zv::DeleteArray(scene->pathUps);
    zv::DeleteArray(scene->pathForwards);
    scene->segmentCount = n;
    scene->pathPositions = zv::NewArray<Vector3>(n);
    scene->pathUps = zv::NewArray<Vector3>(n);
    scene->pathForwards = zv::NewArray<Vector3>(n);
    for (int k = 0; k < n; ++k) {
        // A raw fixed-point value times a plain integer needs no shift: spacing 10.0 and k = 3
        // give 30.0.
        scene->pathPositions[k] = Vector3(spacing * k, 0, 0);
        scene->pathUps[k] = Vector3(0, 0, kOne);
        scene->pathForwards[k] = Vector3(kOne, 0, 0);
    }
}

// StraightPath must have run, and k must be from 0 to segmentCount - 1.
void RaceFixture::SetFrame(int k, Vector3 position) { scene->pathPositions[k] = position; }

void RaceFixture::BuildMesh() {
    // A failed assertion leaves only this function, so the caller carries on with the test marked
    // as failed.
    ASSERT_TRUE(PrepareTrackBlock(scene));
    ASSERT_TRUE(scene->BuildTrackMesh());
}

}  // namespace zvtest
