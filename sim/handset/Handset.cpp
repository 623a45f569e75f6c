// SPDX-License-Identifier: MIT
// The handset's set-up and tear-down. The services the shell hands out are created
// here and nowhere else.
#include "sim/handset/Handset.h"

#include "platform/AEEShell.h"
#include "sim/files/FileSystem.h"
#include "sim/handset/Helpers.h"

namespace zvsim {

// The applet and module go first because they may still hold instances from the graphics and media
// backends, which Release then shuts down. Both calls skip whatever is already gone, so an owner
// may have made them earlier.
Handset::~Handset() {
    ReleaseApplet();
    Release();
}

bool Handset::Init(const HandsetConfig& config, MediaBackend* media,
                   GraphicsBackend* graphics, std::string* error) {
    config_ = config;
    media_ = media;
    graphics_ = graphics;
    clock_.Init(config.virtualClock, config.paced);
    // Starts the process-wide heap account afresh, so it has to run before a module allocates
    // anything. The K in failAlloc counts from here.
    InitHelpers(config.failAlloc, [this] { return clock_.UptimeMs(); });
    screen_.Init(config.width, config.height);
    // On this exit neither graphicsUp_ nor mediaOpen_ is set and there is no resource store, so
    // Release has nothing to undo and HasServices answers false.
    if (!graphics_->Open(&screen_, error)) return false;
    graphicsUp_ = true;

    resources_.reset(new ResourceStore(config.appDir, config.trackFile));
    media_->Open([this] { return clock_.Now(); });
    mediaOpen_ = true;
    SimShell::Services services;
    // The callbacks capture this and read config_.dataDir when called, so a folder given later to
    // SetTrack reaches the next file manager without setting up the shell again.
    services.create = [this](AEECLSID cls) -> void* {
        if (cls == AEECLSID_FILEMGR) return CreateFileMgr(config_.dataDir);
        if (cls == AEECLSID_MEDIAUTIL) return media_->CreateMediaUtil();
        return nullptr;
    };
    services.loadResource = [this](const char* file, uint16_t id, int type) {
        return resources_->Load(file, id, type);
    };
    services.freeResource = [this](void* block) { resources_->Free(block); };
    services.resourceSize = [this](const void* block) { return resources_->BlockSize(block); };
    shell_.Init(&clock_, &screen_, services);
    return true;
}

void Handset::SetTrack(const std::string& trackFile, const std::string& dataDir) {
    config_.trackFile = trackFile;
    config_.dataDir = dataDir;
    // Only the store needs telling, since it was built with its own track path; the data folder is
    // looked up in config_ at each creation.
    if (resources_) resources_->SetTrackFile(trackFile);
}

bool Handset::LoadModule(PFNAEEMODLOAD load, std::string* error) {
    // Kept before the outcome is known, so Relaunch can try the same entry point again even after
    // a failed load.
    load_ = load;
    const int loaded = load(shell_.Get(), HelperTable(), &module_);
    // A success code without a module counts as a failure too, and the message then reports code
    // 0.
    if (loaded != AEE_SUCCESS || !module_) {
        *error = "AEEMod_Load failed with " + std::to_string(loaded) +
                 (loaded == ENOMEMORY ? " (no memory for the module object)" : "");
        // Whatever a failed load wrote here must not reach ReleaseApplet, which calls Release
        // through any non-null pointer.
        module_ = nullptr;
        return false;
    }
    return true;
}

bool Handset::CreateApplet(std::string* error) {
    void* object = nullptr;
    // A chosen ghost (--ghost) is the record the game reads while it starts, and only
    // then: its save at the finish meets the player's own file.
    ServeGhost(true);
    // Failures add up across relaunches, so only an increase during this call counts. With
    // failAlloc 5 and the fifth allocation made in CreateInstance, the count goes from 0 to 1, and
    // the error is out of memory even if the game returned another code.
    const uint64_t failuresBefore = GetHeapStats().failures;
    const int created = module_->pvt->CreateInstance(module_, shell_.Get(), AEECLSID_ZORVANE,
                                                     &object);
    // Switched off before the result is examined, so the failure returns below cannot leave the
    // ghost being served.
    ServeGhost(false);
    if (created != AEE_SUCCESS || !object) {
        // An allocation the game was refused is the reason, whatever code it gave back.
        if (created == ENOMEMORY || GetHeapStats().failures > failuresBefore) {
            *error = "the game could not start: out of memory";
            return false;
        }
        *error = "the applet 0xA0000002 could not be created (CreateInstance gave " +
                 std::to_string(created) + ")";
        // A graphics failure may only show once the game starts, after Open has succeeded, so the
        // backend is asked again here for a reason to append.
        const std::string failure = graphics_->Failure();
        if (!failure.empty()) *error += ": " + failure;
        return false;
    }
    applet_ = static_cast<IApplet*>(object);
    return true;
}

void Handset::SendEvent(AEEEvent event, uint16_t word) {
    // Without an applet the event is dropped, which lets Relaunch call Stop after an earlier start
    // failed.
    if (applet_) applet_->pvt->HandleEvent(applet_, event, word, 0);
}

bool Handset::QueryStatus(RaceStatus* status) {
    *status = RaceStatus{};
    // The size is filled in before the call, and the rest is zeroed so that an unanswered query
    // leaves no stale values.
    status->size = sizeof(RaceStatus);
    return applet_ && applet_->pvt->HandleEvent(applet_, EVT_RACE_STATUS, 0,
                                                 reinterpret_cast<AEELongParam>(status));
}

void Handset::ReleaseApplet() {
    // The applet goes before the module that created it, and the timers are cancelled in between,
    // so any the applet sets during its own Release are caught as well. Clearing each pointer
    // makes a second call harmless.
    if (applet_) {
        applet_->pvt->Release(applet_);
        applet_ = nullptr;
    }
    // A released applet's timers must never fire.
    shell_.CancelAllTimers();
    if (module_) {
        module_->pvt->Release(module_);
        module_ = nullptr;
    }
}

bool Handset::Relaunch(std::string* error, std::vector<std::string>* leftovers) {
    Stop();
    ReleaseApplet();
    *leftovers = Leftovers("after the restart");
    if (!load_) {
        *error = "no module to start again";
        return false;
    }
    // The leftovers were collected above, before this load, so the new module's own blocks are not
    // counted. If CreateApplet fails, module_ stays held until the next ReleaseApplet.
    if (!LoadModule(load_, error) || !CreateApplet(error)) return false;
    SendEvent(EVT_APP_START);
    return true;
}

void Handset::Release() {
    if (mediaOpen_ && !mediaReleased_) media_->Release();
    // Copies mediaOpen_ instead of setting true, so a Release before Init does not mark the media
    // as finished. mediaOpen_ itself stays true, and Leftovers can still count media objects
    // afterwards.
    mediaReleased_ = mediaOpen_;
    if (graphicsUp_) graphics_->Close();
    graphicsUp_ = false;
}

std::vector<std::string> Handset::Leftovers(const std::string& when) const {
    std::vector<std::string> lines;
    const HeapStats heap = GetHeapStats();
    if (heap.liveBlocks != 0) {
        // Names at most the four oldest blocks; the totals before them cover all.
        lines.push_back(std::to_string(heap.liveBlocks) + " module blocks (" +
                        std::to_string(heap.liveBytes) + " bytes) still allocated " + when + ": " +
                        DescribeLiveBlocks(4));
    }
    // One reference is the shell's own, so a count of 3 is reported as 2 held by the module.
    if (shell_.References() != 1) {
        lines.push_back("the module holds " + std::to_string(shell_.References() - 1) +
                        " shell references " + when);
    }
    if (screen_.LiveDisplays() != 0 || screen_.BitmapReferences() != 0) {
        lines.push_back("the module holds " + std::to_string(screen_.LiveDisplays()) +
                        " displays and " + std::to_string(screen_.BitmapReferences()) +
                        " bitmap references " + when);
    }
    if (graphics_ && graphics_->LiveObjects() != 0) {
        lines.push_back("the module holds " + std::to_string(graphics_->LiveObjects()) +
                        " IGL/IEGL instances " + when);
    }
    if (resources_ && resources_->LiveBlocks() != 0) {
        lines.push_back(std::to_string(resources_->LiveBlocks()) +
                        " resource blocks not freed " + when);
    }
    if (mediaOpen_ && media_->LiveMedia() != 0) {
        lines.push_back(std::to_string(media_->LiveMedia()) + " media objects alive " + when);
    }
    return lines;
}

}  // namespace zvsim
