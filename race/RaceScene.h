// SPDX-License-Identifier: MIT
// The race: one record holding all race state, the one concrete GameScene.
// Init loads everything, Release frees everything (safe twice and half-built);
// Update runs title, countdown, racing and finish; Render draws world and HUD.
// The scene owns every sound, texture name, mesh and array reachable from here;
// winnerPosition only points. World coordinates have +z up, path frame 0 at the
// origin facing +x.
#pragma once

#include <GLES/gl.h>

#include "assets/BitmapFont.h"
#include "assets/Mesh.h"
#include "car/Car.h"
#include "fxmath/SineTable.h"
#include "ghost/GhostCar.h"
#include "host/GameScene.h"
#include "platform/AEEMedia.h"
#include "track/Track.h"

// The race clock when the title is left: four seconds of fade, then 3, 2, 1.
constexpr Fixed kRaceStart = -458752;  // -7.0 s

// soundStage counts the race's sounds down as they start: none yet, then 2, 1 and 0
// after the three, the two and the one, then these two.
constexpr int8_t kSoundStageNone = 3;
constexpr int8_t kSoundStageAfterGo = -1;
constexpr int8_t kSoundStageAfterResult = -2;

class RaceScene : public GameScene {
public:
    RaceScene();
    ~RaceScene() override;

    bool Init() override;
    void Update(Fixed dt) override;
    void Render() override;
    void Release() override;
    bool FillStatus(RaceStatus* status) const override;

    // Assets (assets/).
    GLuint LoadTexture(const char* file, uint16_t id);
    bool LoadMesh(Mesh& mesh, const char* file, uint16_t id);  // runs Release on failure
    IMedia* CreateClip(const char* file);
    void PlayClip(IMedia** slot);

    // Track (track/).
    bool LoadTrack(const char* file);
    const Vector3& GetPathPosition(int32_t index) const;
    const Vector3& GetPathUp(int32_t index) const;
    const Vector3& GetPathForward(int32_t index) const;
    bool BuildTrackMesh();
    void FreeTrack();
    TrackBlock TrackPieces();  // the track block's fields, for track/
    // The laps and the road's four-point profile, as Init sets them before the track
    // loads; the path is left as it is. False when the profile's memory fails.
    bool InitTrackBlock();

    // Car controls (car/).
    void HandleInput(Fixed dt);

    // Lap record (ghost/).
    void SaveLapRecord();

    // Race (race/).
    Fixed PlaneDistance(int32_t k, const Vector3& p) const;
    void AdvanceSegment(uint32_t next);
    void CollideWithTrack();
    void DrawRoad();
    void DrawSkybox();
    void DrawHud();
    void DrawHudQuad();
    // Parts of Update and DrawHud.
    int CrossPlanes();       // advances over every plane nextPosition has passed; their count
    void RecordCrossing();   // the split of the segment reached; the finish if it was the last
    void FollowCar();        // the chase camera after the collision committed the car
    void DrawCountdown();    // fade, 3, 2, 1, GO and their sounds

    int8_t soundStage = 0;        // kSoundStageNone .. kSoundStageAfterResult
    IMedia* countdownSounds[4] = {};  // owned: three, two, one, go
    IMedia* resultSound = nullptr;    // owned
    GLuint titleTexture = 0;
    GLuint roadTexture = 0;
    GLuint countdownTexture = 0;
    GLuint speedBarTexture = 0;
    GLuint startLineTexture = 0;
    GLuint resultTexture = 0;
    GLuint skyTextures[6] = {};   // slots +y, -y, +x, -x, +z, -z
    int16_t hudQuad[12] = {};

    // Track block.
    int32_t profileCount = 0;
    Vector3* profilePoints = nullptr;  // owned
    Vector3* pathPositions = nullptr;  // owned, segmentCount
    Vector3* pathUps = nullptr;        // owned, segmentCount
    Vector3* pathForwards = nullptr;   // owned, segmentCount
    Mesh trackMesh;                    // owned arrays
    int32_t segmentCount = 0;          // N, frames of the path
    Fixed* splitTimes = nullptr;       // owned, lapCount * N + 1
    Fixed* splitOffsetX = nullptr;     // owned, lapCount * N + 1
    Fixed* splitOffsetY = nullptr;     // owned, lapCount * N + 1

    int32_t currentSegment = 0;
    int8_t lapCount = 0;
    uint8_t currentLap = 0;
    uint8_t finished = 0;
    Vector3* winnerPosition = nullptr;  // car's or ghost's position; not owned
    Fixed finishTime = 0;
    Fixed raceClock = 0;
    uint8_t titleShown = 0;
    Vector3 cameraTarget;
    Fixed cameraLookAhead = 0;
    Vector3 cameraPosition;
    Fixed cameraBack = 0;
    Fixed cameraHeight = 0;
    // For the shell's status only; the race never reads them.
    uint8_t wallContact = 0;      // a wall pushed the car back in this frame
    RecordSave recordSave = RecordSave::kNone;
    Car car;
    GhostCar ghost;
    BitmapFont font;
    SineTable sineTable;
};
