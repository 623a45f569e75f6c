// SPDX-License-Identifier: MIT
// The race scene's operations on its assets and its track block: thin calls into
// assets/ and track/ with the scene's shell and fields. A failed model or track load
// runs Release, so the caller only returns; a failed road mesh frees the track block.
#include "assets/Mesh.h"
#include "assets/Sound.h"
#include "assets/Texture.h"
#include "race/RaceScene.h"
#include "track/Track.h"

namespace {

constexpr uint16_t kRoadTextureId = 5007;
// Skybox images in slot order +y, -y, +x, -x, +z, -z; not in id order.
constexpr uint16_t kSkyTextureIds[6] = {5001, 5003, 5002, 5004, 5006, 5005};

}  // namespace

GLuint RaceScene::LoadTexture(const char* file, uint16_t id) {
    return LoadTextureResource(GetShell(), file, id);
}

bool RaceScene::LoadMesh(Mesh& mesh, const char* file, uint16_t id) {
    if (mesh.Load(GetShell(), file, id)) return true;
    Release();
    return false;
}

IMedia* RaceScene::CreateClip(const char* file) { return ::CreateClip(GetShell(), file); }

void RaceScene::PlayClip(IMedia** slot) { ::PlayClip(slot); }

TrackBlock RaceScene::TrackPieces() {
    return TrackBlock{profileCount, profilePoints, pathPositions, pathUps,      pathForwards,
                      trackMesh,    segmentCount,  splitTimes,    splitOffsetX, splitOffsetY,
                      lapCount};
}

bool RaceScene::LoadTrack(const char* file) {
    currentLap = 0;
    raceClock = kRaceStart;

    roadTexture = LoadTexture(file, kRoadTextureId);
    for (int slot = 0; slot < 6; ++slot) skyTextures[slot] = LoadTexture(file, kSkyTextureIds[slot]);

    if (!LoadTrackPath(GetShell(), file, TrackPieces())) {
        Release();
        return false;
    }
    return BuildTrackMesh();
}

const Vector3& RaceScene::GetPathPosition(int32_t index) const {
    return pathPositions[WrapFrame(index, segmentCount)];
}

const Vector3& RaceScene::GetPathUp(int32_t index) const {
    return pathUps[WrapFrame(index, segmentCount)];
}

const Vector3& RaceScene::GetPathForward(int32_t index) const {
    return pathForwards[WrapFrame(index, segmentCount)];
}

bool RaceScene::BuildTrackMesh() {
    if (BuildRoadMesh(TrackPieces())) return true;
    FreeTrack();
    return false;
}

void RaceScene::FreeTrack() { FreeTrackBlock(TrackPieces()); }
