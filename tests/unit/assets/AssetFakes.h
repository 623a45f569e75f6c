// Fakes for the asset tests: a helper table with a counted heap, a shell that
// serves resource blocks from memory (each an exact-size allocation, so a read
// past one shows under ASan) and a media utility with clips that can be told to
// finish, and a recording IGL that keeps the calls the assets make, with copies of
// the arrays they point at taken when they are drawn.
#pragma once

#include <GLES/gl.h>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/AEEGL.h"
#include "platform/AEEHelpers.h"
#include "platform/AEEMedia.h"
#include "platform/AEEShell.h"

namespace assetstest {

// Each fake installs itself for its lifetime and puts back the one it replaced,
// so a test may nest a fresh set inside a fixture's.

// Installs itself as the module's helper table for its lifetime.
class Heap {
public:
    Heap();
    ~Heap();
    size_t Live() const { return live_.size(); }
    size_t Peak() const { return peak_; }
    void ResetPeak() { peak_ = live_.size(); }
    // The k-th allocation from now (1 = the next) fails; 0 disarms.
    void FailAllocation(int k) { failIn_ = k; }
    int Allocations() const { return allocations_; }
    int StrLenCalls() const { return strlenCalls_; }
    const std::vector<std::string>& Lines() const { return lines_; }
    void ClearLines() { lines_.clear(); }

private:
    static void* Malloc(uint32_t size);
    static void Free(void* block);
    static size_t StrLen(const char* s);
    static void Print(const char* format, ...);

    AEEHelperFuncs table_;
    Heap* previous_;
    const AEEHelperFuncs* previousTable_;
    std::set<void*> live_;
    size_t peak_ = 0;
    int failIn_ = 0;
    int allocations_ = 0;
    int strlenCalls_ = 0;
    std::vector<std::string> lines_;
};

class Shell;

struct Media {
    IMedia base;  // first, so an IMedia* is a Media*
    Shell* owner;
    std::string file;
    int refs = 1;
    PFNMEDIANOTIFY callback = nullptr;
    void* user = nullptr;
    int plays = 0;
    int stops = 0;
};

struct MediaUtil {
    IMediaUtil base;
    Shell* owner;
    int refs = 1;
};

class Shell {
public:
    Shell();
    ~Shell();
    IShell* Get() { return &shell_; }

    // Block = [h][h - 1 filler bytes][payload]; its size is what GetResDataSize says.
    void AddBlock(const std::string& file, uint16_t id, std::vector<uint8_t> block);
    void AddResource(const std::string& file, uint16_t id, int8_t h,
                     const std::vector<uint8_t>& payload);
    int Loads() const { return loads_; }
    int Frees() const { return frees_; }
    size_t LiveBlocks() const { return blocks_.size(); }

    void AddSoundFile(const std::string& file) { soundFiles_.insert(file); }
    void SetMediaUtilAvailable(bool available) { mediaUtilAvailable_ = available; }
    int LiveMediaUtils() const { return liveUtils_; }
    const std::vector<std::unique_ptr<Media>>& Clips() const { return clips_; }
    // Delivers one notification as the media layer would, unless the clip's last
    // reference is gone (which cancels it). True when it was delivered.
    bool Notify(Media* media, int cmd, int status);

private:
    static Shell* From(IShell* self) { return reinterpret_cast<Shell*>(self); }
    static void* LoadResData(IShell* self, const char* file, uint16_t id, int type);
    static void FreeResData(IShell* self, void* block);
    static uint32_t GetResDataSize(IShell* self, const void* block);
    static int CreateInstance(IShell* self, AEECLSID cls, void** out);

    IShell shell_;
    IShellVtbl vtbl_;
    Shell* previous_;
    std::map<std::pair<std::string, uint16_t>, std::vector<uint8_t>> resources_;
    std::map<const void*, uint32_t> blocks_;
    int loads_ = 0;
    int frees_ = 0;
    std::set<std::string> soundFiles_;
    bool mediaUtilAvailable_ = true;
    int liveUtils_ = 0;
    std::vector<std::unique_ptr<MediaUtil>> utils_;
    std::vector<std::unique_ptr<Media>> clips_;

    friend struct MediaCalls;
};

struct GlCall {
    GlCall(std::string n, std::vector<int64_t> a, const void* p = nullptr)
        : name(std::move(n)), args(std::move(a)), pointer(p) {}
    std::string name;
    std::vector<int64_t> args;       // integer arguments in order
    const void* pointer = nullptr;   // the pointer argument, if any
    std::vector<int32_t> data;       // glTexCoordPointer array at draw, or texture pixels
    std::vector<uint8_t> bytes;      // glTexImage2D pixels
};

// Installs a recording IGL through the entry layer for its lifetime.
class RecordingGL {
public:
    RecordingGL();
    ~RecordingGL();
    const std::vector<GlCall>& Calls() const { return calls_; }
    std::vector<GlCall> Named(const std::string& name) const;
    void Clear() { calls_.clear(); }
    GLuint Bound() const { return bound_; }
    std::set<GLuint> LiveTextures() const { return textures_; }

private:
    friend struct GlCalls;
    IGL gl_;
    std::vector<AEEGenericFn> table_;
    RecordingGL* previous_;
    std::vector<GlCall> calls_;
    GLuint nextName_ = 1;
    GLuint bound_ = 0;
    std::set<GLuint> textures_;
    GLint texCoordSize_ = 0;
    const void* texCoords_ = nullptr;
};

// A PNG in memory, written with libpng. colorType is a PNG_COLOR_TYPE_*; the
// samples are given row by row from the top, bitDepth bits each (8 or 16).
std::vector<uint8_t> WritePng(uint32_t width, uint32_t height, int colorType, int bitDepth,
                              const std::vector<uint8_t>& samples, bool interlaced = false);

}  // namespace assetstest
