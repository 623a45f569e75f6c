// SPDX-License-Identifier: MIT
#include "RaceFixture.h"

#include <png.h>

#include <algorithm>
#include <cstring>

#include "common/LittleEndian.h"
#include "common/PngMemory.h"
#include "host/GlEntry.h"

namespace racetest {
namespace {

// Plain structs with function tables take the place of the media and file interfaces, and byte
// builders make path, model and image payloads, so the race scene can run without a device or
// asset files. Each fake keeps its interface as first member, which lets a table function cast the
// interface pointer back to the fake. SetUp hooks the fakes into the shell and installs GL before
// it makes the scene; a test then either registers resources and runs Init, or calls PrepareRace
// to set the state by hand. TearDown releases the scene while GL is still installed.
std::vector<uint8_t> PathPayload(const std::vector<Vector3>& positions,
                                 const std::vector<Vector3>& ups,
                                 const std::vector<Vector3>& forwards) {
    std::vector<uint8_t> out;
    // The count comes first, then three whole lists, not frame by frame: nine frames give 4 + 3 *
    // 9 * 12 = 328 bytes. Only the size of positions is stored, so the other lists must be equally
    // long.
    zvsim::AppendLe32(&out, static_cast<int32_t>(positions.size()));
    for (const auto* list : {&positions, &ups, &forwards})
        for (const Vector3& v : *list) {
            zvsim::AppendLe32(&out, v.x);
            zvsim::AppendLe32(&out, v.y);
            zvsim::AppendLe32(&out, v.z);
        }
    return out;
}

// Clips.
uint32_t ClipAddRef(IMedia* self) { return static_cast<uint32_t>(++FakeClip::From(self)->refs); }
// Counts down without freeing: FakeMediaUtil::clips owns the clip, so a test can still read its
// name and count after the last release. A release at zero fails the test and leaves count and log
// unchanged.
uint32_t ClipRelease(IMedia* self) {
    FakeClip* clip = FakeClip::From(self);
    if (clip->refs <= 0) {
        ADD_FAILURE() << "clip " << clip->name << " released once too often";
        return 0;
    }
    clip->log->push_back("release " + clip->name);
    return static_cast<uint32_t>(--clip->refs);
}
int ClipRegisterNotify(IMedia* self, PFNMEDIANOTIFY cb, void* user) {
    FakeClip* clip = FakeClip::From(self);
    clip->notify = cb;
    clip->user = user;
    return 0;
}
int ClipPlay(IMedia* self) {
    FakeClip* clip = FakeClip::From(self);
    clip->log->push_back("play " + clip->name);
    return 0;
}
int ClipStop(IMedia* self) {
    FakeClip* clip = FakeClip::From(self);
    clip->log->push_back("stop " + clip->name);
    return 0;
}
const IMediaVtbl kClipTable = {ClipAddRef, ClipRelease, ClipRegisterNotify, ClipPlay, ClipStop};

// Media utility.
FakeMediaUtil* MediaOf(IMediaUtil* self) { return reinterpret_cast<FakeMediaUtil*>(self); }
uint32_t MediaAddRef(IMediaUtil* self) { return static_cast<uint32_t>(++MediaOf(self)->refs); }
uint32_t MediaRelease(IMediaUtil* self) {
    FakeMediaUtil* util = MediaOf(self);
    if (util->refs <= 0) ADD_FAILURE() << "media utility released once too often";
    return static_cast<uint32_t>(--util->refs);
}
int MediaCreate(IMediaUtil* self, AEEMediaData* data, IMedia** out) {
    FakeMediaUtil* util = MediaOf(self);
    *out = nullptr;
    EXPECT_EQ(data->clsData, MMD_FILE_NAME);
    EXPECT_EQ(data->dwSize, 0u);
    const std::string name = static_cast<const char*>(data->pData);
    if (util->missing.count(name)) return 1;
    // Clips are held by pointer, so the IMedia addresses handed out stay valid when the vector
    // grows. All of them write to this utility's log, which puts the calls on different clips into
    // one order.
    util->clips.emplace_back(new FakeClip(name, &util->log));
    *out = &util->clips.back()->media;
    return 0;
}
const IMediaUtilVtbl kMediaTable = {MediaAddRef, MediaRelease, MediaCreate};

// Files.
struct FakeFile {
    IFile iface;  // first
    FakeFileMgr* owner;
    std::string name;
    std::vector<uint8_t> bytes;
    size_t cursor = 0;
    bool writing;
};
FakeFile* FileOf(IFile* self) { return reinterpret_cast<FakeFile*>(self); }
uint32_t FileAddRef(IFile*) { return 1; }
// Closing is what commits a write: until then the manager's map keeps the old contents. FileAddRef
// keeps no count, so a single release destroys the handle.
uint32_t FileRelease(IFile* self) {
    FakeFile* file = FileOf(self);
    if (file->writing) file->owner->files[file->name] = file->bytes;
    --file->owner->openFiles;
    delete file;
    return 0;
}
int32_t FileRead(IFile* self, void* buffer, uint32_t count) {
    FakeFile* file = FileOf(self);
    // The request is cut to what is left, and 0 comes back at the end. With 10 bytes and the
    // cursor at 8, asking for 4 copies 2.
    const size_t n = std::min<size_t>(count, file->bytes.size() - file->cursor);
    std::memcpy(buffer, file->bytes.data() + file->cursor, n);
    file->cursor += n;
    return static_cast<int32_t>(n);
}
uint32_t FileWrite(IFile* self, const void* buffer, uint32_t count) {
    FakeFile* file = FileOf(self);
    // Grows the file only when the write runs past its end. Three bytes written at the start of a
    // 10-byte file leave 10 bytes, so shorter contents need FileTruncate as well.
    if (file->bytes.size() < file->cursor + count) file->bytes.resize(file->cursor + count);
    std::memcpy(file->bytes.data() + file->cursor, buffer, count);
    file->cursor += count;
    return count;
}
int FileTruncate(IFile* self, uint32_t size) {
    FakeFile* file = FileOf(self);
    if (file->bytes.size() > size) file->bytes.resize(size);
    return 0;
}
const IFileVtbl kFileTable = {FileAddRef, FileRelease, FileRead, FileWrite, FileTruncate};

FakeFileMgr* FilesOf(IFileMgr* self) { return reinterpret_cast<FakeFileMgr*>(self); }
uint32_t FilesAddRef(IFileMgr* self) { return static_cast<uint32_t>(++FilesOf(self)->refs); }
uint32_t FilesRelease(IFileMgr* self) {
    FakeFileMgr* mgr = FilesOf(self);
    if (mgr->refs <= 0) ADD_FAILURE() << "file manager released once too often";
    return static_cast<uint32_t>(--mgr->refs);
}
IFile* FilesOpen(IFileMgr* self, const char* name, int mode) {
    FakeFileMgr* mgr = FilesOf(self);
    auto it = mgr->files.find(name);
    if (mode == _OFM_READ && it == mgr->files.end()) return nullptr;
    // The handle works on its own copy of the bytes and starts at cursor 0, for writing too. A
    // name not yet in the map can be opened in any mode but _OFM_READ; it starts empty and enters
    // the map on release.
    FakeFile* file = new FakeFile{{&kFileTable}, mgr, name, {}, 0, mode != _OFM_READ};
    if (it != mgr->files.end()) file->bytes = it->second;
    ++mgr->openFiles;
    return &file->iface;
}
// Follows the status convention of these interfaces: 0 means the file exists, 1 that it does not.
int FilesTest(IFileMgr* self, const char* name) { return FilesOf(self)->files.count(name) ? 0 : 1; }
uint32_t FilesFreeSpace(IFileMgr* self, uint32_t* total) {
    if (total) *total = 1u << 24;
    return FilesOf(self)->freeSpace;
}
const IFileMgrVtbl kFilesTable = {FilesAddRef, FilesRelease, FilesOpen, FilesTest, FilesFreeSpace};

}  // namespace

FakeClip::FakeClip(const std::string& clipName, std::vector<std::string>* sharedLog)
    : name(clipName), log(sharedLog) {
    media.pvt = &kClipTable;
}

FakeMediaUtil::FakeMediaUtil() { iface.pvt = &kMediaTable; }

int FakeMediaUtil::LiveClips() const {
    int live = 0;
    // Released clips stay in the list, so its size would count them too; the reference count tells
    // which are still held.
    for (const auto& clip : clips) live += clip->refs > 0;
    return live;
}

FakeFileMgr::FakeFileMgr() { iface.pvt = &kFilesTable; }

std::vector<uint8_t> CirclePathPayload(int segments, double radius) {
    std::vector<Vector3> positions, ups, forwards;
    for (int k = 0; k <= segments; ++k) {
        // The last step reuses frame 0 instead of computing the angle 2 pi, so both frames match
        // bit for bit whatever sin and cos round to. With 8 segments and radius 60, k = 2 gives
        // (60, 60, 0) facing +y, and k = 8 gives the origin facing +x.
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
        // Four frames with spacing 10 lie at x = 0, 10, 20 and 0.
        const int f = k == frames - 1 ? 0 : k;
        positions.emplace_back(Fx(spacing * f), 0, 0);
        ups.emplace_back(0, 0, 65536);
        forwards.emplace_back(65536, 0, 0);
    }
    return PathPayload(positions, ups, forwards);
}

std::vector<uint8_t> TriangleModelPayload() {
    std::vector<uint8_t> out;
    zvsim::AppendLe16(&out, 3);
    const Fixed corners[3][3] = {{0, 0, 0}, {65536, 0, 0}, {0, 65536, 0}};
    for (const auto& c : corners) {
        // Eight 16.16 values per corner: its position, the constant (0, 0, 1), then its x and y
        // again. The whole payload is 2 + 3 * 32 + 2 + 3 * 2 = 106 bytes.
        for (Fixed v : {c[0], c[1], c[2], Fixed(0), Fixed(0), Fixed(65536), c[0], c[1]})
            zvsim::AppendLe32(&out, v);
    }
    zvsim::AppendLe16(&out, 3);
    for (uint16_t i : {0, 1, 2}) zvsim::AppendLe16(&out, i);
    return out;
}

std::vector<uint8_t> SolidPng(uint8_t r, uint8_t g, uint8_t b) {
    std::vector<uint8_t> pixels;
    for (int i = 0; i < 16; ++i) pixels.insert(pixels.end(), {r, g, b, 255});
    return zvsim::EncodePngMemory(4, 4, PNG_COLOR_TYPE_RGB_ALPHA, 8, pixels);
}

void RaceTest::SetUp() {
    shell.fileMgr = &files.iface;
    shell.mediaUtil = &media.iface;
    zv::InstallGL(&gl.gl);
    zv::InstallEGL(&gl.egl);
    scene = zv::NewObject<RaceScene>();
    ASSERT_NE(scene, nullptr);
    scene->shell = shell.Shell();
    scene->deviceInfo.cxScreen = shell.width;
    scene->deviceInfo.cyScreen = shell.height;
    scene->keys.ClearAll();
}

void RaceTest::TearDown() {
    // gtest runs TearDown even when an assertion stopped SetUp, and a test may have deleted the
    // scene itself, so the pointer can be null here. Release deletes textures and therefore has to
    // run before GL is uninstalled.
    if (scene) {
        scene->Release();
        zv::DeleteObject(scene);
        scene = nullptr;
    }
    zv::InstallGL(nullptr);
    zv::InstallEGL(nullptr);
}

void RaceTest::AddAllResources(const std::vector<uint8_t>& path) {
    for (uint16_t id : {5005, 5007, 5010}) shell.AddResource("generic.bar", id, TriangleModelPayload());
    // The low byte of the id becomes the red value, so neighbouring images differ: 5001 gives 137
    // and 5012 gives 148.
    for (uint16_t id : {5001, 5002, 5003, 5004, 5006, 5008, 5009, 5011, 5012})
        shell.AddResource("generic.bar", id, SolidPng(static_cast<uint8_t>(id), 100, 200));
    for (uint16_t id = 5001; id <= 5007; ++id)
        shell.AddResource("track1.bar", id, SolidPng(static_cast<uint8_t>(id), 50, 60));
    shell.AddResource("track1.bar", 5008, path);
}

bool RaceTest::InitScene() { return scene->Init(); }

void RaceTest::PrepareRace(const std::vector<uint8_t>& path) {
    RaceScene& s = *scene;
    s.soundStage = kSoundStageNone;
    const int16_t quad[12] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    std::memcpy(s.hudQuad, quad, sizeof quad);
    // These 16.16 values agree with each other: 4.0 back, 2.5 up and 3.0 ahead match a camera at
    // (-4, 0, 3.5) looking at (3, 0, 1). RaceInitTest expects the same position and target from
    // Init, so a change there belongs here too.
    s.cameraBack = 262144;
    s.cameraHeight = 163840;
    s.cameraLookAhead = 196608;
    s.cameraPosition = Vector3(-262144, 0, 229376);
    s.cameraTarget = Vector3(196608, 0, 65536);
    s.titleShown = 1;
    s.raceClock = kRaceStart;
    s.finished = 0;
    s.sineTable.Fill();
    // A failed ASSERT returns from this helper only, and the calling test runs on with a
    // half-prepared scene unless it checks for fatal failures.
    ASSERT_TRUE(s.InitTrackBlock());
    ASSERT_TRUE(s.car.InitCar(scene));
    ASSERT_TRUE(s.ghost.InitGhost(scene));
    s.font.InitFont();

    const int32_t n = zv::ReadLE32(path.data());
    s.segmentCount = n;
    s.pathPositions = zv::NewArray<Vector3>(n);
    s.pathUps = zv::NewArray<Vector3>(n);
    s.pathForwards = zv::NewArray<Vector3>(n);
    ASSERT_TRUE(s.pathPositions && s.pathUps && s.pathForwards);
    // The payload is copied as raw memory, which relies on a 12-byte Vector3 and a little-endian
    // host. For n = 9 the lists start at bytes 4, 112 and 220. They must be filled before
    // BuildTrackMesh runs.
    std::memcpy(s.pathPositions, path.data() + 4, 12 * n);
    std::memcpy(s.pathUps, path.data() + 4 + 12 * n, 12 * n);
    std::memcpy(s.pathForwards, path.data() + 4 + 24 * n, 12 * n);
    ASSERT_TRUE(s.BuildTrackMesh());
}

void RaceTest::StartRacing(Fixed dt) {
    // The key is held for exactly one update and cleared before the countdown frames. dt must be
    // positive, because the loop ends only once raceClock has risen above zero.
    scene->SetKey(0xE035);
    scene->Update(dt);
    scene->ClearKey(0xE035);
    while (scene->raceClock <= 0) scene->Update(dt);
}

void RaceTest::GiveGhostRecord() {
    GhostCar& ghost = scene->ghost;
    // Needs segmentCount, so PrepareRace or a successful Init must come first: a track of 9 frames
    // gives 3 * 9 + 1 = 28 elements. The array pointers are simply overwritten, so the ghost
    // should hold no record yet.
    const int32_t k = 3 * scene->segmentCount + 1;
    ghost.recordCount = k;
    ghost.recordTimes = zv::NewArray<Fixed>(k);
    ghost.recordOffsetX = zv::NewArray<Fixed>(k);
    ghost.recordOffsetY = zv::NewArray<Fixed>(k);
}

}  // namespace racetest
