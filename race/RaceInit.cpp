// SPDX-License-Identifier: MIT
// Race scene set-up and tear-down. Init loads every sound, texture, model, the
// track and the stored record, and leaves the scene in the title state; on the
// first failing step it returns false with everything it acquired freed. Release
// frees it all again and is safe on a half-built scene and when run twice.
#include "assets/Sound.h"
#include "ghost/RecordCheck.h"
#include "host/ModuleHeap.h"
#include "race/RaceScene.h"

namespace {

constexpr int8_t kLapCount = 3;
constexpr int32_t kProfileCount = 4;
constexpr Fixed kCameraBack = 262144;       // 4.0 m behind the car
constexpr Fixed kCameraHeight = 163840;     // 2.5 m above it along the path's up
constexpr Fixed kCameraLookAhead = 196608;  // 3.0 m ahead of it
constexpr Fixed kFieldOfView = 3932160;     // 60.0 degrees
constexpr Fixed kNearPlane = 131072;        // 2.0 m
constexpr Fixed kFarPlane = 58982400;       // 900.0 m: the sky cube's corners stay inside

// The road's cross-section in frame coordinates: left wall top, left road edge,
// right road edge, right wall top. The collision relies on this order.
constexpr Vector3 kProfile[kProfileCount] = {
    Vector3(-524288, 65536, 0),  // (-8.0, 1.0, 0)
    Vector3(-524288, 0, 0),      // (-8.0, 0, 0)
    Vector3(524288, 0, 0),       // (8.0, 0, 0)
    Vector3(524288, 65536, 0),   // (8.0, 1.0, 0)
};
// The record check knows the same road.
static_assert(kProfile[2].x == kRoadHalfWidth && kProfile[3].y == kRoadClearance, "road profile");

constexpr int16_t kHudQuad[12] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};

constexpr GLfixed kLightAmbient[4] = {65536, 65536, 65536, 65536};  // white
constexpr GLfixed kLightDiffuse[4] = {65536, 45875, 0, 65536};      // (1.0, 0.7, 0): warm

void DeleteTexture(GLuint& name) {
    glDeleteTextures(1, &name);
    name = 0;
}

}  // namespace

bool RaceScene::Init() {
    soundStage = kSoundStageNone;
    resultSound = nullptr;
    // A clip that cannot be created stays null: the countdown then runs silently.
    countdownSounds[0] = CreateClip("assets/3.wav");
    countdownSounds[1] = CreateClip("assets/2.wav");
    countdownSounds[2] = CreateClip("assets/1.wav");
    countdownSounds[3] = CreateClip("assets/go.wav");

    for (int i = 0; i < 12; ++i) hudQuad[i] = kHudQuad[i];

    cameraBack = kCameraBack;
    cameraHeight = kCameraHeight;
    cameraLookAhead = kCameraLookAhead;
    cameraPosition = Vector3(NegFx(cameraBack), 0, AddFx(cameraHeight, kFixedOne));
    cameraTarget = Vector3(cameraLookAhead, 0, kFixedOne);

    segmentCount = 0;
    pathPositions = nullptr;
    pathUps = nullptr;
    pathForwards = nullptr;
    trackMesh = Mesh();
    splitTimes = nullptr;
    splitOffsetX = nullptr;
    splitOffsetY = nullptr;
    currentSegment = 0;

    titleShown = 1;
    currentLap = 0;
    raceClock = kRaceStart;
    finished = 0;

    sineTable.Fill();

    if (!InitTrackBlock()) {
        Release();
        return false;
    }

    if (!car.InitCar(this)) {
        Release();
        return false;
    }
    // The mesh loader has run Release itself when it fails.
    if (!LoadMesh(car.bodyMesh, "generic.bar", 5005)) return false;
    if (!LoadMesh(car.throttleMesh, "generic.bar", 5010)) return false;
    if (!ghost.InitGhost(this)) {
        Release();
        return false;
    }
    if (!LoadMesh(ghost.mesh, "generic.bar", 5007)) return false;

    font.InitFont();

    // A texture that cannot be made is name 0 and draws untextured; not a failure.
    titleTexture = LoadTexture("generic.bar", 5012);
    countdownTexture = LoadTexture("generic.bar", 5004);
    startLineTexture = LoadTexture("generic.bar", 5003);
    speedBarTexture = LoadTexture("generic.bar", 5001);
    font.texture = LoadTexture("generic.bar", 5002);
    resultTexture = 0;  // loaded when the race ends
    car.throttleTexture = LoadTexture("generic.bar", 5009);
    car.bodyTexture = LoadTexture("generic.bar", 5006);
    ghost.texture = LoadTexture("generic.bar", 5008);

    if (!LoadTrack("track1.bar")) {
        Release();
        return false;
    }
    // A missing record file is the first run: no ghost, but no failure either.
    if (!ghost.LoadLapRecord("track1")) {
        Release();
        return false;
    }

    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // width.0 / height.0 is the same quotient as the plain pixel counts divided,
    // and the plain counts cannot overflow on the way.
    const Fixed aspect = DivFx(GetScreenWidth(), GetScreenHeight());
    Fixed projection[16];
    PerspectiveMatrixFx(projection, kFieldOfView, aspect, kNearPlane, kFarPlane);
    glLoadMatrixx(projection);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();

    // Lighting itself stays off; Render switches it on around the world and sets
    // the light's position there, after the camera.
    glLightxv(GL_LIGHT1, GL_AMBIENT, kLightAmbient);
    glLightxv(GL_LIGHT1, GL_DIFFUSE, kLightDiffuse);
    glEnable(GL_LIGHT1);

    // Blending stays off; the car and the HUD switch it on for translucent things.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    return true;
}

bool RaceScene::InitTrackBlock() {
    lapCount = kLapCount;
    profileCount = kProfileCount;
    profilePoints = zv::NewArray<Vector3>(static_cast<size_t>(profileCount));
    if (!profilePoints) return false;
    for (int32_t m = 0; m < profileCount; ++m) profilePoints[m] = kProfile[m];
    return true;
}

void RaceScene::Release() {
    for (IMedia*& slot : countdownSounds) ReleaseClip(&slot);
    ReleaseClip(&resultSound);

    // GL ignores names that are 0; clearing each name keeps a second Release from
    // deleting a name GL may have handed out again in between.
    glDeleteTextures(6, skyTextures);
    for (GLuint& name : skyTextures) name = 0;
    DeleteTexture(roadTexture);
    DeleteTexture(countdownTexture);
    DeleteTexture(speedBarTexture);
    DeleteTexture(startLineTexture);
    DeleteTexture(resultTexture);
    DeleteTexture(car.bodyTexture);
    DeleteTexture(car.throttleTexture);
    DeleteTexture(ghost.texture);
    DeleteTexture(titleTexture);

    font.ReleaseFont();
    car.FreeCar();
    ghost.FreeGhost();
    FreeTrack();
}
