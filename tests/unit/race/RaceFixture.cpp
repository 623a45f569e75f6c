#include "RaceFixture.h"

#include <cstring>

#include "host/GlEntry.h"

namespace racetest {
namespace {

void PutLE32(std::vector<uint8_t>& out, int32_t value) {
    const uint32_t v = static_cast<uint32_t>(value);
    for (int b = 0; b < 4; ++b) out.push_back(static_cast<uint8_t>(v >> (8 * b)));
}

void PutLE16(std::vector<uint8_t>& out, uint16_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

std::vector<uint8_t> PathPayload(const std::vector<Vector3>& positions,
                                 const std::vector<Vector3>& ups,
                                 const std::vector<Vector3>& forwards) {
    std::vector<uint8_t> out;
    PutLE32(out, static_cast<int32_t>(positions.size()));
    for (const auto* list : {&positions, &ups, &forwards})
        for (const Vector3& v : *list) {
            PutLE32(out, v.x);
            PutLE32(out, v.y);
            PutLE32(out, v.z);
        }
    return out;
}

uint32_t ClipAddRef(IMedia* self) {
    (void)self;
    return 1;
}
uint32_t ClipRelease(IMedia* self) {
    FakeClip* clip = FakeClip::From(self);
    ++clip->releases;
    clip->log->push_back("release " + clip->name);
    return 0;
}
int ClipRegisterNotify(IMedia* self, PFNMEDIANOTIFY cb, void* user) {
    FakeClip* clip = FakeClip::From(self);
    clip->notify = cb;
    clip->user = user;
    return 0;
}
int ClipPlay(IMedia* self) {
    FakeClip* clip = FakeClip::From(self);
    ++clip->plays;
    clip->log->push_back("play " + clip->name);
    return 0;
}
int ClipStop(IMedia* self) {
    FakeClip* clip = FakeClip::From(self);
    clip->log->push_back("stop " + clip->name);
    return 0;
}
const IMediaVtbl kClipTable = {ClipAddRef, ClipRelease, ClipRegisterNotify, ClipPlay, ClipStop};

}  // namespace

FakeClip::FakeClip(const std::string& clipName, std::vector<std::string>* sharedLog)
    : name(clipName), log(sharedLog) {
    media.pvt = &kClipTable;
}

std::vector<uint8_t> CirclePathPayload(int segments, double radius) {
    std::vector<Vector3> positions, ups, forwards;
    for (int k = 0; k <= segments; ++k) {
        const int f = k == segments ? 0 : k;
        const double angle = 2.0 * M_PI * f / segments;
        positions.emplace_back(Fx(radius * std::sin(angle)), Fx(radius - radius * std::cos(angle)), 0);
        ups.emplace_back(0, 0, 65536);
        forwards.emplace_back(Fx(std::cos(angle)), Fx(std::sin(angle)), 0);
    }
    return PathPayload(positions, ups, forwards);
}

std::vector<uint8_t> StraightPathPayload(int frames, double spacing) {
    std::vector<Vector3> positions, ups, forwards;
    for (int k = 0; k < frames; ++k) {
        const int f = k == frames - 1 ? 0 : k;
        positions.emplace_back(Fx(spacing * f), 0, 0);
        ups.emplace_back(0, 0, 65536);
        forwards.emplace_back(65536, 0, 0);
    }
    return PathPayload(positions, ups, forwards);
}

std::vector<uint8_t> TriangleModelPayload() {
    std::vector<uint8_t> out;
    PutLE16(out, 3);
    const Fixed corners[3][3] = {{0, 0, 0}, {65536, 0, 0}, {0, 65536, 0}};
    for (const auto& c : corners) {
        for (Fixed v : {c[0], c[1], c[2], Fixed(0), Fixed(0), Fixed(65536), c[0], c[1]})
            PutLE32(out, v);
    }
    PutLE16(out, 3);
    for (uint16_t i : {0, 1, 2}) PutLE16(out, i);
    return out;
}

void InstallTrack(RaceScene& scene, const std::vector<uint8_t>& path) {
    const int32_t n = zv::ReadLE32(path.data());
    scene.segmentCount = n;
    scene.pathPositions = zv::NewArray<Vector3>(n);
    scene.pathUps = zv::NewArray<Vector3>(n);
    scene.pathForwards = zv::NewArray<Vector3>(n);
    ASSERT_TRUE(scene.pathPositions && scene.pathUps && scene.pathForwards);
    std::memcpy(scene.pathPositions, path.data() + 4, 12 * n);
    std::memcpy(scene.pathUps, path.data() + 4 + 12 * n, 12 * n);
    std::memcpy(scene.pathForwards, path.data() + 4 + 24 * n, 12 * n);
    ASSERT_TRUE(scene.BuildTrackMesh());
}

void RaceTest::SetUp() {
    zv::InstallGL(&gl.gl);
    zv::InstallEGL(&gl.egl);
    scene = zv::NewObject<RaceScene>();
    ASSERT_NE(scene, nullptr);
    scene->deviceInfo.cxScreen = 320;
    scene->deviceInfo.cyScreen = 240;
    scene->keys.ClearAll();
}

void RaceTest::TearDown() {
    if (scene) {
        scene->Release();
        zv::DeleteObject(scene);
        scene = nullptr;
    }
    zv::InstallGL(nullptr);
    zv::InstallEGL(nullptr);
}

void RaceTest::PrepareRace(const std::vector<uint8_t>& path) {
    RaceScene& s = *scene;
    s.soundStage = 3;
    const int16_t quad[12] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    std::memcpy(s.hudQuad, quad, sizeof quad);
    s.cameraBack = 262144;
    s.cameraHeight = 163840;
    s.cameraLookAhead = 196608;
    s.cameraPosition = Vector3(-262144, 0, 229376);
    s.cameraTarget = Vector3(196608, 0, 65536);
    s.profileCount = 4;
    s.titleShown = 1;
    s.lapCount = 3;
    s.currentLap = 0;
    s.raceClock = -458752;
    s.finished = 0;
    s.sineTable.Fill();
    s.profilePoints = zv::NewArray<Vector3>(4);
    ASSERT_NE(s.profilePoints, nullptr);
    s.profilePoints[0] = Vector3(-524288, 65536, 0);
    s.profilePoints[1] = Vector3(-524288, 0, 0);
    s.profilePoints[2] = Vector3(524288, 0, 0);
    s.profilePoints[3] = Vector3(524288, 65536, 0);
    ASSERT_TRUE(s.car.InitCar(scene));
    ASSERT_TRUE(s.ghost.InitGhost(scene));
    s.font.InitFont();
    InstallTrack(s, path);
}

void RaceTest::StartRacing(Fixed dt) {
    scene->SetKey(0xE035);
    scene->Update(dt);
    scene->ClearKey(0xE035);
    while (scene->raceClock <= 0) scene->Update(dt);
}

}  // namespace racetest
