// SPDX-License-Identifier: MIT
// IFileMgr and IFile: the applet's files, by plain name inside its data folder.
#pragma once

#include "platform/AEETypes.h"

struct IFile;
struct IFileMgr;

struct IFileVtbl {
    uint32_t (*AddRef)(IFile* self);
    uint32_t (*Release)(IFile* self);   // the last release closes the file
    // Sequential from the file start; the bytes transferred, or -1 on error.
    int32_t (*Read)(IFile* self, void* buffer, uint32_t count);
    uint32_t (*Write)(IFile* self, const void* buffer, uint32_t count);
    // Cuts the file at size bytes (a file opened for writing). 0 on success.
    int (*Truncate)(IFile* self, uint32_t size);
};
struct IFile { const IFileVtbl* pvt; };

struct IFileMgrVtbl {
    uint32_t (*AddRef)(IFileMgr* self);
    uint32_t (*Release)(IFileMgr* self);
    // _OFM_READ, _OFM_READWRITE or _OFM_CREATE; null when it cannot be opened.
    IFile* (*OpenFile)(IFileMgr* self, const char* name, int mode);
    int (*Test)(IFileMgr* self, const char* name);   // 0 when the file exists
    uint32_t (*GetFreeSpace)(IFileMgr* self, uint32_t* total);  // free bytes
};
struct IFileMgr { const IFileMgrVtbl* pvt; };
