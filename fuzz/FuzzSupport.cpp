// SPDX-License-Identifier: MIT
// Fakes for the fuzz targets: helper table, one-resource shell, memory files, a GL
// that reads uploaded pixels.
#include "fuzz/FuzzSupport.h"

#include <GLES/gl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

#include "host/GlEntry.h"
#include "host/ModuleHeap.h"
#include "platform/AEEGL.h"
#include "race/RaceScene.h"

namespace zvfuzz {
namespace {

// Stands in for the platform under the module's code: a tracked heap, a shell with one resource
// and one file, and a few GL calls. The interface fakes keep their interface as first member, so a
// call's self pointer casts back to the fake and from there to the owning FuzzShell, whose buffers
// serve the data. The heap set and the GL table are shared by the whole process, while resource
// blocks are counted per shell. InstallHelpers has to run before the module allocates, because
// Malloc and Free use the set unchecked.
std::set<void*>* g_blocks = nullptr;

void* Malloc(uint32_t size) {
    // A size of 0 still takes one byte, so the caller gets a distinct block that can be tracked
    // and freed.
    void* p = std::calloc(1, size == 0 ? 1 : size);
    if (p) g_blocks->insert(p);
    return p;
}
void Free(void* block) {
    if (!block) return;
    // Nothing is erased for a double free or a pointer that Malloc did not return, so the abort
    // comes before std::free sees it.
    if (g_blocks->erase(block) != 1) {
        std::fprintf(stderr, "fuzz: free of a block that is not live: %p\n", block);
        std::abort();
    }
    std::free(block);
}
void* HeapMark(void* block, const char*, int) { return block; }
void DbgPrintf(const char*, ...) {}
uint32_t Uptime() { return 0; }

// --- shell
FuzzShell* Owner(IShell* self) { return reinterpret_cast<FuzzShell::Object*>(self)->owner; }
// Reference counts are not kept: the shell lives as long as its FuzzShell, whatever the callers
// release.
uint32_t ShellAddRef(IShell*) { return 1; }
uint32_t ShellRelease(IShell*) { return 1; }
void GetDeviceInfo(IShell*, AEEDeviceInfo* info) {
    info->cxScreen = 320;
    info->cyScreen = 240;
}
// Reports success but drops the callback, so no timer ever fires.
int SetTimer(IShell*, int32_t, PFNNOTIFY, void*) { return 0; }

struct Block {
    uint32_t size;
    uint8_t bytes[1];
};
// Answers only the exact file and id given to Serve. The block comes from std::malloc and is not
// in g_blocks, so it must go back through FreeResData; the helper table's Free would abort on it.
void* LoadResData(IShell* self, const char* file, uint16_t id, int) {
    FuzzShell* s = Owner(self);
    if (s->file != file || s->id != id) return nullptr;
    // A 10-byte payload makes a block of 14 bytes in an allocation of 18.
    const uint32_t size = 4 + static_cast<uint32_t>(s->payload.size());
    // The size sits before the block, so the block itself is exactly its bytes long.
    uint8_t* raw = static_cast<uint8_t*>(std::malloc(sizeof(uint32_t) + size));
    std::memcpy(raw, &size, sizeof size);
    uint8_t* block = raw + sizeof(uint32_t);
    // The block opens with the offset of its payload, 4, followed by three zero bytes.
    block[0] = 4;
    block[1] = block[2] = block[3] = 0;
    if (!s->payload.empty()) std::memcpy(block + 4, s->payload.data(), s->payload.size());
    ++s->liveBlocks;
    return block;
}
void FreeResData(IShell* self, void* block) {
    if (!block) return;
    --Owner(self)->liveBlocks;
    // Steps back over the stored size to the address malloc returned.
    std::free(static_cast<uint8_t*>(block) - sizeof(uint32_t));
}
uint32_t GetResDataSize(IShell*, const void* block) {
    uint32_t size;
    std::memcpy(&size, static_cast<const uint8_t*>(block) - sizeof(uint32_t), sizeof size);
    return size;
}

// --- memory files (read only: what the record loader needs)
struct MemFile {
    IFile iface;
    // Borrowed from the FuzzShell, which must outlive the open file; PutFile changes the contents
    // under it.
    const std::vector<uint8_t>* bytes;
    size_t at;
};
uint32_t FileAddRef(IFile*) { return 1; }
// The first release deletes the file, however often AddRef was called.
uint32_t FileRelease(IFile* self) {
    delete reinterpret_cast<MemFile*>(self);
    return 0;
}
int32_t FileRead(IFile* self, void* buffer, uint32_t count) {
    MemFile* f = reinterpret_cast<MemFile*>(self);
    // Cannot wrap while the bytes stay unchanged, since a read moves the position by at most what
    // is left. With 2 bytes left, a request for 4 returns 2, and the next returns 0.
    const size_t left = f->bytes->size() - f->at;
    const size_t n = count < left ? count : left;
    if (n) std::memcpy(buffer, f->bytes->data() + f->at, n);
    f->at += n;
    return static_cast<int32_t>(n);
}
uint32_t FileWrite(IFile*, const void*, uint32_t) { return 0; }
int FileTruncate(IFile*, uint32_t) { return -1; }
const IFileVtbl kFileVtbl = {FileAddRef, FileRelease, FileRead, FileWrite, FileTruncate};

struct MemFileMgr {
    IFileMgr iface;
    FuzzShell* owner;
};
uint32_t MgrAddRef(IFileMgr*) { return 1; }
uint32_t MgrRelease(IFileMgr* self) {
    delete reinterpret_cast<MemFileMgr*>(self);
    return 0;
}
IFile* OpenFile(IFileMgr* self, const char* name, int mode) {
    FuzzShell* s = reinterpret_cast<MemFileMgr*>(self)->owner;
    if (mode != _OFM_READ || !s->hasFile || s->fileName != name) return nullptr;
    // Each open gets its own position, starting at 0. The file points at the shell's bytes, not at
    // the manager, so the manager may be released first.
    return &(new MemFile{{&kFileVtbl}, &s->fileBytes, 0})->iface;
}
// 0 means the file exists, 1 that it does not.
int Test(IFileMgr* self, const char* name) {
    FuzzShell* s = reinterpret_cast<MemFileMgr*>(self)->owner;
    return s->hasFile && s->fileName == name ? 0 : 1;
}
uint32_t GetFreeSpace(IFileMgr*, uint32_t* total) {
    if (total) *total = 1u << 20;
    return 1u << 20;
}
const IFileMgrVtbl kMgrVtbl = {MgrAddRef, MgrRelease, OpenFile, Test, GetFreeSpace};

int CreateInstance(IShell* self, AEECLSID cls, void** out) {
    *out = nullptr;
    if (cls != AEECLSID_FILEMGR) return 1;
    *out = &(new MemFileMgr{{&kMgrVtbl}, Owner(self)})->iface;
    return 0;
}

// Filled by position, so the order has to follow the members of IShellVtbl.
const IShellVtbl kShellVtbl = {ShellAddRef,  ShellRelease, CreateInstance, GetDeviceInfo,
                               SetTimer,     LoadResData,  FreeResData,    GetResDataSize};

// --- GL
GLuint g_nextTexture = 1;
// Volatile, so the store of the sum, and with it the pixel reads, cannot be optimised away.
volatile uint32_t g_sink = 0;
void GenTextures(GLsizei n, GLuint* names) {
    for (GLsizei i = 0; i < n; ++i) names[i] = g_nextTexture++;
}
void BindTexture(GLenum, GLuint) {}
void TexParameterx(GLenum, GLenum, GLfixed) {}
void DeleteTextures(GLsizei, const GLuint*) {}
void TexImage2D(GLenum, GLint, GLint, GLsizei width, GLsizei height, GLint, GLenum format, GLenum,
                const void* pixels) {
    const size_t channels = format == GL_RGBA ? 4 : 3;
    size_t row = static_cast<size_t>(width) * channels;
    // An RGB image 5 wide has rows of 15 bytes, rounded up to 16; at height 3 the loop reads 48
    // bytes, the last row's padding included.
    row = (row + 3) / 4 * 4;  // GL's default unpack alignment
    const uint8_t* p = static_cast<const uint8_t*>(pixels);
    uint32_t sum = 0;
    for (size_t i = 0; i < row * static_cast<size_t>(height); ++i) sum += p[i];
    g_sink = sum;
}
AEEGenericFn g_table[kGLTableSize] = {};
IGL g_gl = {g_table};

}  // namespace

void InstallHelpers() {
    static AEEHelperFuncs table;
    // The set doubles as the installed flag. Later calls leave it alone, so blocks still live stay
    // counted.
    if (g_blocks) return;
    g_blocks = new std::set<void*>();
    table.memcpy = std::memcpy;
    table.strcpy = std::strcpy;
    table.strcat = std::strcat;
    table.strlen = std::strlen;
    table.malloc = Malloc;
    table.free = Free;
    table.heapMark = HeapMark;
    table.dbgprintf = DbgPrintf;
    table.getUptimeMs = Uptime;
    zv::SetHelpers(&table);
}

long LiveBlocks() { return g_blocks ? static_cast<long>(g_blocks->size()) : 0; }

// The owner pointer is this object's own address; a copied FuzzShell would still lead its callers
// to the source.
FuzzShell::FuzzShell() : object{{&kShellVtbl}, this} {}

// Copies the bytes and replaces the resource served before.
void FuzzShell::Serve(const char* f, uint16_t i, const uint8_t* data, size_t size) {
    file = f;
    id = i;
    payload.assign(data, data + size);
}

void FuzzShell::PutFile(const std::string& name, const uint8_t* data, size_t size) {
    fileName = name;
    fileBytes.assign(data, data + size);
    hasFile = true;
}

void InstallPixelGL(bool on) {
    g_table[TableIndex(GlEntry::glGenTextures)] = reinterpret_cast<AEEGenericFn>(GenTextures);
    g_table[TableIndex(GlEntry::glBindTexture)] = reinterpret_cast<AEEGenericFn>(BindTexture);
    g_table[TableIndex(GlEntry::glTexParameterx)] = reinterpret_cast<AEEGenericFn>(TexParameterx);
    g_table[TableIndex(GlEntry::glTexImage2D)] = reinterpret_cast<AEEGenericFn>(TexImage2D);
    g_table[TableIndex(GlEntry::glDeleteTextures)] = reinterpret_cast<AEEGenericFn>(DeleteTextures);
    // The table is filled either way; only the pointer passed here switches GL on or off.
    zv::InstallGL(on ? &g_gl : nullptr);
}

RaceScene* NewSceneBeforeTrack(IShell* shell) {
    RaceScene* scene = zv::NewObject<RaceScene>();
    scene->shell = shell;
    if (scene) scene->InitTrackBlock();  // the laps and profile as Init sets them
    return scene;
}

}  // namespace zvfuzz
