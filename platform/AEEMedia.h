// SPDX-License-Identifier: MIT
// IMediaUtil and IMedia: sound clips played from files by name.
#pragma once

#include "platform/AEETypes.h"

struct IMedia;
struct IMediaUtil;

struct AEEMediaData {
    int clsData;       // MMD_FILE_NAME: pData is a NUL-terminated file name
    void* pData;
    uint32_t dwSize;   // 0 for a file name
};

// Only pIMedia, nCmd and nStatus are read by the game.
struct AEEMediaCmdNotify {
    IMedia* pIMedia;
    int nCmd;
    int nSubCmd;
    int nStatus;
    void* pCmdData;
    uint32_t dwSize;
};

typedef void (*PFNMEDIANOTIFY)(void* user, AEEMediaCmdNotify* notify);

struct IMediaVtbl {
    uint32_t (*AddRef)(IMedia* self);
    uint32_t (*Release)(IMedia* self);
    // The callback gets one notification (MM_CMD_PLAY, MM_STATUS_DONE) when playback
    // ends, on the applet thread. Releasing the last reference cancels it.
    int (*RegisterNotify)(IMedia* self, PFNMEDIANOTIFY cb, void* user);
    int (*Play)(IMedia* self);
    int (*Stop)(IMedia* self);
};
struct IMedia { const IMediaVtbl* pvt; };

struct IMediaUtilVtbl {
    uint32_t (*AddRef)(IMediaUtil* self);
    uint32_t (*Release)(IMediaUtil* self);
    // 0 and one reference in *out, or non-zero when the data cannot be played.
    int (*CreateMedia)(IMediaUtil* self, AEEMediaData* data, IMedia** out);
};
struct IMediaUtil { const IMediaUtilVtbl* pvt; };
