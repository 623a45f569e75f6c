// SPDX-License-Identifier: MIT
// The lap record file "track1.tim": K, then K times, K x offsets and K y offsets,
// all little-endian 16.16. A file that does not hold exactly one record of the
// loaded track (K = laps * N + 1 and 4 + 12K bytes) of a race the car could have driven
// on it (CheckRecord) is no record: no ghost, and the next finished race replaces it.
#include "ghost/GhostCar.h"
#include "ghost/RecordCheck.h"
#include "host/ModuleHeap.h"
#include "platform/AEEFile.h"
#include "race/RaceScene.h"

namespace {

constexpr const char* kRecordExtension = ".tim";
constexpr int kNameSize = 32;  // base names of up to 27 characters

void RecordName(char (&name)[kNameSize], const char* baseName) {
    const AEEHelperFuncs* helpers = zv::Helpers();
    name[0] = '\0';
    if (zv::StrLen(baseName) + zv::StrLen(kRecordExtension) >= kNameSize) return;
    helpers->strcpy(name, baseName);
    helpers->strcat(name, kRecordExtension);
}

IFileMgr* CreateFileMgr(IShell* shell) {
    void* object = nullptr;
    if (shell->pvt->CreateInstance(shell, AEECLSID_FILEMGR, &object) != AEE_SUCCESS) return nullptr;
    return static_cast<IFileMgr*>(object);
}

// The bytes read, 0 on an error.
uint64_t ReadBytes(IFile* file, void* buffer, uint32_t bytes) {
    const int32_t got = file->pvt->Read(file, buffer, bytes);
    return got > 0 ? static_cast<uint64_t>(got) : 0;
}

// The file holds 32-bit little-endian values; the handset and this host are
// little-endian, so the arrays are read and written as they lie in memory.
static_assert(sizeof(Fixed) == 4, "records store 32-bit values");

// The loaded track, as the record check sees it.
RecordTrack TrackOf(const RaceScene& scene) {
    RecordTrack track;
    track.frames = scene.segmentCount;
    track.positions = scene.pathPositions;
    track.ups = scene.pathUps;
    track.forwards = scene.pathForwards;
    return track;
}

// Reads K from the start of the file; true when it is the count of a record of the
// loaded track, so that count elements can be read.
bool ReadCount(IFile* file, const RaceScene& scene, int32_t* count) {
    *count = 0;
    const bool counted = file->pvt->Read(file, count, 4) == 4;
    return counted && CheckRecordCount(*count, scene.lapCount, TrackOf(scene)).Valid();
}

// Reads the rest of the file into the three arrays of count values; true when the file
// held exactly those and they pass the record check.
bool ReadValues(IFile* file, const RaceScene& scene, int32_t count, Fixed* times,
                Fixed* offsetX, Fixed* offsetY) {
    const uint32_t bytes = static_cast<uint32_t>(count) * 4;
    uint8_t extra = 0;
    uint64_t fileBytes = 4 + ReadBytes(file, times, bytes);
    fileBytes += ReadBytes(file, offsetX, bytes);
    fileBytes += ReadBytes(file, offsetY, bytes);
    fileBytes += ReadBytes(file, &extra, 1);  // one more byte is a longer file
    return CheckRecord(count, fileBytes, scene.lapCount, TrackOf(scene), times, offsetX, offsetY).Valid();
}

// The finish of the record on disk now, when there is a whole one of this track.
bool StoredFinish(IFileMgr* files, const char* name, const RaceScene& scene, Fixed* finish) {
    IFile* file = files->pvt->OpenFile(files, name, _OFM_READ);
    if (!file) return false;
    int32_t count = 0;
    bool whole = ReadCount(file, scene, &count);
    // One block for the three arrays; without the memory the race is saved, as it would
    // have been without the look.
    Fixed* values = whole ? zv::NewArray<Fixed>(3 * static_cast<size_t>(count)) : nullptr;
    whole = values && ReadValues(file, scene, count, values, values + count, values + 2 * count);
    if (whole) *finish = values[count - 1];
    zv::DeleteArray(values);
    file->pvt->Release(file);
    return whole;
}

}  // namespace

bool GhostCar::LoadLapRecord(const char* baseName) {
    char name[kNameSize];
    RecordName(name, baseName);
    IShell* shell = raceScene->GetShell();
    IFileMgr* files = CreateFileMgr(shell);
    if (!files) return false;
    IFile* file = files->pvt->OpenFile(files, name, _OFM_READ);
    files->pvt->Release(files);
    if (!file) return true;  // the first run: no ghost

    // Only a count that matches the loaded track is believed, and only a file that
    // holds exactly that many elements of a race the car could have driven.
    int32_t count = 0;
    if (!ReadCount(file, *raceScene, &count)) {
        file->pvt->Release(file);
        return true;
    }
    recordCount = count;
    const size_t elements = static_cast<size_t>(count);  // expected is at least 1
    recordTimes = zv::NewArray<Fixed>(elements);
    recordOffsetX = zv::NewArray<Fixed>(elements);
    recordOffsetY = zv::NewArray<Fixed>(elements);
    if (!recordTimes || !recordOffsetX || !recordOffsetY) {
        file->pvt->Release(file);
        FreeGhost();
        return false;
    }
    const bool whole = ReadValues(file, *raceScene, count, recordTimes, recordOffsetX, recordOffsetY);
    file->pvt->Release(file);
    if (!whole) {
        zv::DeleteArray(recordTimes);
        zv::DeleteArray(recordOffsetX);
        zv::DeleteArray(recordOffsetY);
        return true;
    }
    recordTimes[0] = 0;
    recordOffsetX[0] = 0;
    recordOffsetY[0] = kFixedOne;  // the replay starts on the start line, 1.0 up
    return true;
}

void RaceScene::SaveLapRecord() {
    const int32_t count = lapCount * segmentCount + 1;
    if (ghost.HasRecord() && raceClock >= ghost.recordTimes[count - 1]) {
        recordSave = RecordSave::kSlowerThanGhost;
        return;
    }
    // A clock stopped at its top measured nothing.
    if (raceClock >= kRaceClockTop) {
        recordSave = RecordSave::kClockStopped;
        return;
    }

    char name[kNameSize];
    RecordName(name, "track1");
    IFileMgr* files = CreateFileMgr(GetShell());
    if (!files) {
        zv::DebugPrint(" ***** Couldn't create IFILEMGR interface.");
        recordSave = RecordSave::kNoFileManager;
        return;
    }
    if (files->pvt->GetFreeSpace(files, nullptr) == 0) {
        zv::DebugPrint(" ***** No freespace left on device ");
    }
    const int mode = files->pvt->Test(files, name) == AEE_SUCCESS ? _OFM_READWRITE : _OFM_CREATE;
    IFile* file = files->pvt->OpenFile(files, name, mode);
    // Another game may have made the file since the test.
    if (!file && mode == _OFM_CREATE) file = files->pvt->OpenFile(files, name, _OFM_READWRITE);
    // Another game may have saved a faster race since this one started: what counts is
    // the record on disk now, read while this open holds off every other writer.
    Fixed stored = 0;
    const bool beaten = file && StoredFinish(files, name, *this, &stored) && raceClock >= stored;
    files->pvt->Release(files);
    if (!file) {
        recordSave = RecordSave::kCannotOpen;
        return;
    }
    if (beaten) {
        file->pvt->Release(file);  // nothing written: the file stays as it is
        recordSave = RecordSave::kSlowerThanStored;
        return;
    }

    const uint32_t bytes = static_cast<uint32_t>(count) * 4;
    file->pvt->Write(file, &count, 4);
    file->pvt->Write(file, splitTimes, bytes);
    file->pvt->Write(file, splitOffsetX, bytes);
    file->pvt->Write(file, splitOffsetY, bytes);
    // An old file that was longer (damaged) must not keep its tail.
    file->pvt->Truncate(file, 4 + 3 * bytes);
    file->pvt->Release(file);
    recordSave = RecordSave::kWritten;
}
