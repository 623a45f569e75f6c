// The lap record file "track1.tim": K, then K times, K x offsets and K y offsets,
// all little-endian 16.16. A file that does not hold exactly one record of the
// loaded track (K = laps * N + 1 and 4 + 12K bytes) is no record: no ghost, and the
// next finished race replaces it.
#include "ghost/GhostCar.h"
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

bool ReadAll(IFile* file, void* buffer, uint32_t bytes) {
    return file->pvt->Read(file, buffer, bytes) == static_cast<int32_t>(bytes);
}

// The file holds 32-bit little-endian values; the handset and this host are
// little-endian, so the arrays are read and written as they lie in memory.
static_assert(sizeof(Fixed) == 4, "records store 32-bit values");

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

    // Only a count that matches the loaded track is believed, and the file must
    // hold exactly that many elements.
    const int32_t expected = raceScene->lapCount * raceScene->segmentCount + 1;
    int32_t count = 0;
    if (!ReadAll(file, &count, 4) || count != expected || raceScene->segmentCount < 2) {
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
    const uint32_t bytes = static_cast<uint32_t>(count) * 4;
    uint8_t extra = 0;
    const bool whole = ReadAll(file, recordTimes, bytes) && ReadAll(file, recordOffsetX, bytes) &&
                       ReadAll(file, recordOffsetY, bytes) &&
                       file->pvt->Read(file, &extra, 1) <= 0;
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
    if (ghost.HasRecord() && raceClock >= ghost.recordTimes[count - 1]) return;

    char name[kNameSize];
    RecordName(name, "track1");
    IFileMgr* files = CreateFileMgr(GetShell());
    if (!files) {
        zv::DebugPrint(" ***** Couldn't create IFILEMGR interface.");
        return;
    }
    if (files->pvt->GetFreeSpace(files, nullptr) == 0) {
        zv::DebugPrint(" ***** No freespace left on device ");
    }
    const int mode = files->pvt->Test(files, name) == AEE_SUCCESS ? _OFM_READWRITE : _OFM_CREATE;
    IFile* file = files->pvt->OpenFile(files, name, mode);
    files->pvt->Release(files);
    if (!file) return;

    const uint32_t bytes = static_cast<uint32_t>(count) * 4;
    file->pvt->Write(file, &count, 4);
    file->pvt->Write(file, splitTimes, bytes);
    file->pvt->Write(file, splitOffsetX, bytes);
    file->pvt->Write(file, splitOffsetY, bytes);
    // An old file that was longer (damaged) must not keep its tail.
    file->pvt->Truncate(file, 4 + 3 * bytes);
    file->pvt->Release(file);
}
