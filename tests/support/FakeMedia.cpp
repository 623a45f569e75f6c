// SPDX-License-Identifier: MIT
#include "tests/support/FakeMedia.h"

#include <gtest/gtest.h>

namespace zvtest {
namespace {

// Implements the IMedia and IMediaUtil function tables over plain test objects. Each entry casts
// the interface pointer back to the object that holds it, then counts the call or stores its
// arguments there. A clip is made by the utility's create entry and stays in its list, so a test
// can still read it after the last release. Notify plays the platform's part and calls what the
// clip last registered.
FakeMedia* Clip(IMedia* self) { return reinterpret_cast<FakeMedia*>(self); }
FakeMediaUtil* Util(IMediaUtil* self) { return reinterpret_cast<FakeMediaUtil*>(self); }

uint32_t MediaAddRef(IMedia* self) { return static_cast<uint32_t>(++Clip(self)->refs); }
uint32_t MediaRelease(IMedia* self) {
    FakeMedia* clip = Clip(self);
    if (clip->refs <= 0) {
        ADD_FAILURE() << "IMedia " << clip->file << " released more often than referenced";
        return 0;
    }
    return static_cast<uint32_t>(--clip->refs);
}
int MediaRegisterNotify(IMedia* self, PFNMEDIANOTIFY cb, void* user) {
    Clip(self)->callback = cb;
    Clip(self)->user = user;
    return 0;
}
int MediaPlay(IMedia* self) {
    ++Clip(self)->plays;
    return 0;
}
int MediaStop(IMedia* self) {
    ++Clip(self)->stops;
    return 0;
}
const IMediaVtbl kMediaVtbl = {MediaAddRef, MediaRelease, MediaRegisterNotify, MediaPlay,
                               MediaStop};

uint32_t UtilAddRef(IMediaUtil* self) { return static_cast<uint32_t>(++Util(self)->refs); }
uint32_t UtilRelease(IMediaUtil* self) {
    FakeMediaUtil* util = Util(self);
    if (util->refs <= 0) {
        ADD_FAILURE() << "IMediaUtil released more often than referenced";
        return 0;
    }
    return static_cast<uint32_t>(--util->refs);
}
int UtilCreateMedia(IMediaUtil* self, AEEMediaData* data, IMedia** out) {
    FakeMediaUtil* util = Util(self);
    *out = nullptr;
    // The null check comes first because the later tests read through data. On refusal the
    // caller's pointer stays null.
    if (!data || data->clsData != MMD_FILE_NAME || !data->pData || data->dwSize != 0) return 1;
    const std::string name = static_cast<const char*>(data->pData);
    if (util->files.count(name) == 0) return 1;
    // A new clip already has refs at 1, the caller's reference. The unique_ptr keeps &iface valid
    // when the vector grows.
    util->clips.push_back(std::make_unique<FakeMedia>());
    util->clips.back()->file = name;
    *out = &util->clips.back()->iface;
    return 0;
}
const IMediaUtilVtbl kUtilVtbl = {UtilAddRef, UtilRelease, UtilCreateMedia};

}  // namespace

FakeMedia::FakeMedia() { iface.pvt = &kMediaVtbl; }

FakeMediaUtil::FakeMediaUtil() { iface.pvt = &kUtilVtbl; }

bool FakeMediaUtil::Notify(FakeMedia* clip, int cmd, int status) {
    // Release leaves callback stored, so the count must be checked as well.
    if (clip->refs <= 0 || !clip->callback) return false;
    AEEMediaCmdNotify notify = {};
    notify.pIMedia = &clip->iface;
    notify.nCmd = cmd;
    notify.nStatus = status;
    clip->callback(clip->user, &notify);
    return true;
}

}  // namespace zvtest
