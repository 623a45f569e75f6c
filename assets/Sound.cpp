// SPDX-License-Identifier: MIT
// Sound clips: a file name through the media utility becomes an IMedia in a scene
// slot. A clip plays once; the end-of-playback notification (command 4, status 2)
// stops and releases it and empties the slot it was played from.
#include "assets/Sound.h"

#include "host/ModuleHeap.h"

IMedia* CreateClip(IShell* shell, const char* file) {
    if (!shell) return nullptr;
    void* instance = nullptr;
    if (shell->pvt->CreateInstance(shell, AEECLSID_MEDIAUTIL, &instance) != AEE_SUCCESS ||
        !instance) {
        return nullptr;
    }
    IMediaUtil* util = static_cast<IMediaUtil*>(instance);
    AEEMediaData data;
    data.clsData = MMD_FILE_NAME;
    data.pData = const_cast<char*>(file);
    data.dwSize = 0;
    IMedia* media = nullptr;
    if (util->pvt->CreateMedia(util, &data, &media) != AEE_SUCCESS) media = nullptr;
    util->pvt->Release(util);
    return media;
}

void PlayClip(IMedia** slot) {
    if (!slot || !*slot) return;
    IMedia* media = *slot;
    media->pvt->RegisterNotify(media, OnClipNotify, slot);
    media->pvt->Play(media);  // a clip that does not start simply stays silent
    zv::DebugPrint("starting playback");
}

void OnClipNotify(void* user, AEEMediaCmdNotify* notify) {
    if (notify->nCmd != MM_CMD_PLAY || notify->nStatus != MM_STATUS_DONE) return;
    IMedia* media = notify->pIMedia;
    media->pvt->Stop(media);
    media->pvt->Release(media);
    if (user) *static_cast<IMedia**>(user) = nullptr;
    zv::DebugPrint("stopping playback");
}

void ReleaseClip(IMedia** slot) {
    if (!*slot) return;
    (*slot)->pvt->Release(*slot);
    *slot = nullptr;
}
