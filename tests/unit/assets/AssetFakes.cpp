/*
 * Stands in for the platform's helper table, shell, media utility and IGL, and builds PNG images
 * in memory. The code under test reaches the fakes through C function tables, whose static entries
 * find the live object through one file-level pointer per kind. A constructor fills its table,
 * saves the current pointer and takes its place; the destructor puts the saved one back, so fakes
 * of one kind must be destroyed in reverse order of construction. Misuse such as a double free or
 * one release too many aborts the process instead of failing a single assertion.
 */
#include "tests/unit/assets/AssetFakes.h"

#include <png.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/GlEntry.h"
#include "host/ModuleHeap.h"

namespace assetstest {
namespace {

// The helper-table functions get no context argument, so they can reach their object only through
// these. They are null while no fake exists, and the table functions use them unchecked.
Heap* g_heap = nullptr;
Shell* g_shell = nullptr;
RecordingGL* g_gl = nullptr;

}  // namespace

// ---- Heap ----

Heap::Heap() {
    table_ = {};
    table_.memcpy = [](void* d, const void* s, size_t n) { return std::memcpy(d, s, n); };
    table_.strcpy = [](char* d, const char* s) { return std::strcpy(d, s); };
    table_.strcat = [](char* d, const char* s) { return std::strcat(d, s); };
    table_.strlen = &Heap::StrLen;
    table_.malloc = &Heap::Malloc;
    table_.free = &Heap::Free;
    table_.heapMark = [](void* block, const char*, int) { return block; };
    table_.dbgprintf = &Heap::Print;
    // The clock stands still at 0, so code that measures elapsed time through the table sees none
    // pass.
    table_.getUptimeMs = []() -> uint32_t { return 0; };
    previous_ = g_heap;
    previousTable_ = zv::Helpers();
    g_heap = this;
    zv::SetHelpers(&table_);
}

// Blocks still live are freed here without complaint, so a leak shows only if a test checks
// Live(). The loop calls std::free directly because Free would erase from live_ while it is being
// walked.
Heap::~Heap() {
    zv::SetHelpers(previousTable_);
    for (void* block : live_) std::free(block);
    g_heap = previous_;
}

// Counts the attempt before deciding whether it fails, so Allocations() includes failed ones.
// After FailAllocation(2) the first call takes failIn_ from 2 to 1 and succeeds; the second takes
// it to 0, returns null and leaves the failure disarmed.
void* Heap::Malloc(uint32_t size) {
    Heap& h = *g_heap;
    ++h.allocations_;
    if (h.failIn_ > 0 && --h.failIn_ == 0) return nullptr;
    // Memory comes zeroed, and a request for 0 bytes gets 1 byte so that it still yields a block
    // of its own to track.
    void* block = std::calloc(1, size == 0 ? 1 : size);
    h.live_.insert(block);
    if (h.live_.size() > h.peak_) h.peak_ = h.live_.size();
    return block;
}

// Null is ignored. The set is consulted first, so a second free of the same pointer stops the run
// before std::free sees it.
void Heap::Free(void* block) {
    if (!block) return;
    Heap& h = *g_heap;
    if (h.live_.erase(block) == 0) {
        std::fprintf(stderr, "assetstest: free of a block that is not live\n");
        std::abort();
    }
    std::free(block);
}

size_t Heap::StrLen(const char* s) {
    ++g_heap->strlenCalls_;
    return std::strlen(s);
}

void Heap::Print(const char* format, ...) {
    // Longer messages are cut to 511 characters plus the terminator. One call makes one entry in
    // lines_, whatever line breaks it holds.
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    g_heap->lines_.push_back(line);
}

// ---- Shell and media ----

struct MediaCalls {
    // Matches by the address of base and aborts on a pointer that no clip owns. Clips stay in
    // clips_ for the shell's whole life, so one released to 0 is still found and its counters can
    // still be read.
    static Media* Find(IMedia* self) {
        for (const auto& m : g_shell->clips_) {
            if (&m->base == self) return m.get();
        }
        std::abort();
    }
    static MediaUtil* FindUtil(IMediaUtil* self) {
        for (const auto& u : g_shell->utils_) {
            if (&u->base == self) return u.get();
        }
        std::abort();
    }
    static uint32_t AddRef(IMedia* self) { return ++Find(self)->refs; }
    static uint32_t Release(IMedia* self) {
        Media* m = Find(self);
        if (m->refs <= 0) std::abort();  // released more often than referenced
        return --m->refs;
    }
    // A clip has one callback slot: registering again replaces the former callback and user, and
    // registering null stops Shell::Notify from delivering.
    static int RegisterNotify(IMedia* self, PFNMEDIANOTIFY cb, void* user) {
        Media* m = Find(self);
        m->callback = cb;
        m->user = user;
        return AEE_SUCCESS;
    }
    static int Play(IMedia* self) {
        ++Find(self)->plays;
        return AEE_SUCCESS;
    }
    static int Stop(IMedia* self) {
        ++Find(self)->stops;
        return AEE_SUCCESS;
    }
    static uint32_t UtilAddRef(IMediaUtil* self) { return ++FindUtil(self)->refs; }
    static uint32_t UtilRelease(IMediaUtil* self) {
        MediaUtil* u = FindUtil(self);
        if (u->refs <= 0) std::abort();
        // Only the step from 1 to 0 lowers liveUtils_, which pairs with the increment in
        // Shell::CreateInstance.
        if (--u->refs == 0) --g_shell->liveUtils_;
        return u->refs;
    }
    static int CreateMedia(IMediaUtil* self, AEEMediaData* data, IMedia** out) {
        // Called only for its check that self is a known utility; the result is not needed.
        FindUtil(self);
        *out = nullptr;
        // A clip is made only from a file name with dwSize 0 that AddSoundFile registered in
        // exactly this spelling. Otherwise the caller gets EFAILED and a null out.
        if (data->clsData != MMD_FILE_NAME || data->dwSize != 0) return EFAILED;
        const std::string file = static_cast<const char*>(data->pData);
        if (g_shell->soundFiles_.count(file) == 0) return EFAILED;
        auto media = std::make_unique<Media>();
        media->base.pvt = &kMediaVtbl;
        media->owner = g_shell;
        media->file = file;
        *out = &media->base;
        // The move empties media but leaves the object where it is, so the address already stored
        // in out stays valid even when clips_ grows.
        g_shell->clips_.push_back(std::move(media));
        return AEE_SUCCESS;
    }
    static const IMediaVtbl kMediaVtbl;
    static const IMediaUtilVtbl kUtilVtbl;
};

// The entries are positional, so they must follow the member order of IMediaVtbl.
const IMediaVtbl MediaCalls::kMediaVtbl = {&MediaCalls::AddRef, &MediaCalls::Release,
                                           &MediaCalls::RegisterNotify, &MediaCalls::Play,
                                           &MediaCalls::Stop};
const IMediaUtilVtbl MediaCalls::kUtilVtbl = {&MediaCalls::UtilAddRef, &MediaCalls::UtilRelease,
                                              &MediaCalls::CreateMedia};

Shell::Shell() {
    vtbl_ = {};
    // References to the shell are not counted; it lives as long as the C++ object does.
    vtbl_.AddRef = [](IShell*) -> uint32_t { return 1; };
    vtbl_.Release = [](IShell*) -> uint32_t { return 1; };
    vtbl_.CreateInstance = &Shell::CreateInstance;
    vtbl_.LoadResData = &Shell::LoadResData;
    vtbl_.FreeResData = &Shell::FreeResData;
    vtbl_.GetResDataSize = &Shell::GetResDataSize;
    shell_.pvt = &vtbl_;
    previous_ = g_shell;
    g_shell = this;
}

Shell::~Shell() {
    for (const auto& block : blocks_) std::free(const_cast<void*>(block.first));
    g_shell = previous_;
}

void Shell::AddBlock(const std::string& file, uint16_t id, std::vector<uint8_t> block) {
    resources_[{file, id}] = std::move(block);
}

// The first byte is the offset of the payload: h = 3 with payload {7} gives 03 EE EE 07. With h =
// 1, 0 or below no filler is added, so a test can also store a header byte that does not match the
// layout.
void Shell::AddResource(const std::string& file, uint16_t id, int8_t h,
                        const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> block(1, static_cast<uint8_t>(h));
    for (int i = 1; i < h; ++i) block.push_back(0xEE);
    block.insert(block.end(), payload.begin(), payload.end());
    AddBlock(file, id, std::move(block));
}

void* Shell::LoadResData(IShell*, const char* file, uint16_t id, int type) {
    Shell& s = *g_shell;
    // Counted before the checks, so Loads() includes requests that fail while Frees() counts only
    // real frees. To look for leaks use LiveBlocks(), not the difference of the two.
    ++s.loads_;
    if (type != RESTYPE_IMAGE) return nullptr;
    const auto it = s.resources_.find({file, id});
    if (it == s.resources_.end()) return nullptr;
    const std::vector<uint8_t>& bytes = it->second;
    void* block = std::malloc(bytes.empty() ? 1 : bytes.size());
    if (!bytes.empty()) std::memcpy(block, bytes.data(), bytes.size());
    // Records the true length, so an empty resource reports size 0 although 1 byte was allocated
    // for it.
    s.blocks_[block] = static_cast<uint32_t>(bytes.size());
    return block;
}

void Shell::FreeResData(IShell*, void* block) {
    Shell& s = *g_shell;
    if (s.blocks_.erase(block) == 0) std::abort();  // not a live block
    ++s.frees_;
    std::free(block);
}

uint32_t Shell::GetResDataSize(IShell*, const void* block) {
    const auto it = g_shell->blocks_.find(block);
    if (it == g_shell->blocks_.end()) std::abort();
    return it->second;
}

int Shell::CreateInstance(IShell*, AEECLSID cls, void** out) {
    Shell& s = *g_shell;
    *out = nullptr;
    // SetMediaUtilAvailable(false) makes this fail as if the device had no media utility; any
    // other class fails too.
    if (cls != AEECLSID_MEDIAUTIL || !s.mediaUtilAvailable_) return EFAILED;
    auto util = std::make_unique<MediaUtil>();
    util->base.pvt = &MediaCalls::kUtilVtbl;
    util->owner = &s;
    *out = &util->base;
    s.utils_.push_back(std::move(util));
    ++s.liveUtils_;
    return AEE_SUCCESS;
}

// The callback runs synchronously, before this returns, and notify lives only for that call. The
// callback may drop the clip's last reference, because clips_ still holds the object.
bool Shell::Notify(Media* media, int cmd, int status) {
    if (media->refs <= 0 || !media->callback) return false;
    AEEMediaCmdNotify notify = {};
    notify.pIMedia = &media->base;
    notify.nCmd = cmd;
    notify.nStatus = status;
    media->callback(media->user, &notify);
    return true;
}

// ---- Recording GL ----

struct GlCalls {
    // Only the call list is emptied by Clear(); the bound name and the live texture set carry on
    // across it.
    static void Add(GlCall call) { g_gl->calls_.push_back(std::move(call)); }
    static void GL_APIENTRY BindTexture(GLenum target, GLuint name) {
        g_gl->bound_ = name;
        Add({"glBindTexture", {target, name}});
    }
    static void GL_APIENTRY GenTextures(GLsizei n, GLuint* names) {
        // Names count up from 1 and deleted ones are not handed out again, so a stale name cannot
        // match a newer texture. The recorded call holds just n.
        for (GLsizei i = 0; i < n; ++i) {
            names[i] = g_gl->nextName_++;
            g_gl->textures_.insert(names[i]);
        }
        Add({"glGenTextures", {n}});
    }
    static void GL_APIENTRY DeleteTextures(GLsizei n, const GLuint* names) {
        // The names follow the count in args: deleting 5 and 6 records {2, 5, 6}.
        GlCall call{"glDeleteTextures", {n}};
        for (GLsizei i = 0; i < n; ++i) {
            call.args.push_back(names[i]);
            g_gl->textures_.erase(names[i]);
        }
        Add(call);
    }
    static void GL_APIENTRY TexParameterx(GLenum target, GLenum pname, GLfixed value) {
        Add({"glTexParameterx", {target, pname, value}});
    }
    static void GL_APIENTRY TexImage2D(GLenum target, GLint level, GLint internal, GLsizei w,
                                       GLsizei h, GLint border, GLenum format, GLenum type,
                                       const void* pixels) {
        GlCall call{"glTexImage2D", {target, level, internal, w, h, border, format, type}, pixels};
        // Any format but GL_RGBA counts as 3 channels, at one byte each with no row padding, so a
        // 2 x 2 GL_RGB image copies 12 bytes. The copy lets the caller free its pixels after the
        // upload; null pixels leave bytes empty.
        const size_t channels = format == GL_RGBA ? 4 : 3;
        const uint8_t* p = static_cast<const uint8_t*>(pixels);
        if (p) call.bytes.assign(p, p + static_cast<size_t>(w) * h * channels);
        Add(call);
    }
    static void GL_APIENTRY VertexPointer(GLint size, GLenum type, GLsizei stride,
                                          const void* p) {
        Add({"glVertexPointer", {size, type, stride}, p});
    }
    static void GL_APIENTRY TexCoordPointer(GLint size, GLenum type, GLsizei stride,
                                            const void* p) {
        // Kept for DrawArrays, which reads the array later as tightly packed GLfixed values,
        // without regard to type or stride.
        g_gl->texCoordSize_ = size;
        g_gl->texCoords_ = p;
        Add({"glTexCoordPointer", {size, type, stride}, p});
    }
    static void GL_APIENTRY NormalPointer(GLenum type, GLsizei stride, const void* p) {
        Add({"glNormalPointer", {type, stride}, p});
    }
    static void GL_APIENTRY DrawElements(GLenum mode, GLsizei count, GLenum type,
                                         const void* indices) {
        Add({"glDrawElements", {mode, count, type}, indices});
    }
    static void GL_APIENTRY DrawArrays(GLenum mode, GLint first, GLsizei count) {
        // Client arrays are read at the draw: keep the texture coordinates it saw.
        GlCall call{"glDrawArrays", {mode, first, count}, g_gl->texCoords_};
        // With size 2, first 4 and count 4 this copies values 8 to 15. The array must still be
        // alive at the draw; if no pointer was set, data stays empty.
        const GLfixed* t = static_cast<const GLfixed*>(g_gl->texCoords_);
        if (t) call.data.assign(t + first * g_gl->texCoordSize_,
                                t + (first + count) * g_gl->texCoordSize_);
        Add(call);
    }
    static void GL_APIENTRY PushMatrix() { Add({"glPushMatrix", {}}); }
    static void GL_APIENTRY PopMatrix() { Add({"glPopMatrix", {}}); }
    static void GL_APIENTRY Translatex(GLfixed x, GLfixed y, GLfixed z) {
        Add({"glTranslatex", {x, y, z}});
    }
};

namespace {
// Makes one enumerator per listed function, numbered in list order, so kIndex_ plus a name is that
// function's place after the base entries.
#define ZV_TEST_INDEX(name) kIndex_##name,
enum GlIndex { ZV_GL_FUNCTIONS(ZV_TEST_INDEX) };
#undef ZV_TEST_INDEX

// The cast drops the signature, so fn must have exactly the type under which the slot is later
// called; the compiler cannot check it.
template <class F>
void Put(std::vector<AEEGenericFn>& table, int index, F fn) {
    table[kGLBaseEntries + index] = reinterpret_cast<AEEGenericFn>(fn);
}
}  // namespace

// Slots not filled below stay null. gl_ points into table_, so the vector must not be resized
// afterwards.
RecordingGL::RecordingGL() : table_(kGLTableSize, nullptr) {
    Put(table_, kIndex_glBindTexture, &GlCalls::BindTexture);
    Put(table_, kIndex_glGenTextures, &GlCalls::GenTextures);
    Put(table_, kIndex_glDeleteTextures, &GlCalls::DeleteTextures);
    Put(table_, kIndex_glTexParameterx, &GlCalls::TexParameterx);
    Put(table_, kIndex_glTexImage2D, &GlCalls::TexImage2D);
    Put(table_, kIndex_glVertexPointer, &GlCalls::VertexPointer);
    Put(table_, kIndex_glTexCoordPointer, &GlCalls::TexCoordPointer);
    Put(table_, kIndex_glNormalPointer, &GlCalls::NormalPointer);
    Put(table_, kIndex_glDrawElements, &GlCalls::DrawElements);
    Put(table_, kIndex_glDrawArrays, &GlCalls::DrawArrays);
    Put(table_, kIndex_glPushMatrix, &GlCalls::PushMatrix);
    Put(table_, kIndex_glPopMatrix, &GlCalls::PopMatrix);
    Put(table_, kIndex_glTranslatex, &GlCalls::Translatex);
    gl_.pvt = table_.data();
    previous_ = g_gl;
    g_gl = this;
    zv::InstallGL(&gl_);
}

RecordingGL::~RecordingGL() {
    // Hands the entry layer back to the enclosing recorder, or clears it when this was the
    // outermost one.
    zv::InstallGL(previous_ ? &previous_->gl_ : nullptr);
    g_gl = previous_;
}

// Returns copies in call order, so the result outlives a later Clear().
std::vector<GlCall> RecordingGL::Named(const std::string& name) const {
    std::vector<GlCall> out;
    for (const GlCall& c : calls_) {
        if (c.name == name) out.push_back(c);
    }
    return out;
}

// ---- PNG writer ----

std::vector<uint8_t> WritePng(uint32_t width, uint32_t height, int colorType, int bitDepth,
                              const std::vector<uint8_t>& samples, bool interlaced) {
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back here, and the caller then gets an empty vector.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t length) {
            auto* sink = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
            sink->insert(sink->end(), data, data + length);
        },
        nullptr);
    png_set_IHDR(png, info, width, height, bitDepth, colorType,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Palette images have four fixed colours: samples 0 to 3 mean black, red, green and blue. The
    // palette has to be set before png_write_info writes the header chunks.
    if (colorType == PNG_COLOR_TYPE_PALETTE) {
        png_color palette[4] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
        png_set_PLTE(png, info, palette, 4);
    }
    png_write_info(png, info);
    const size_t rowBytes = png_get_rowbytes(png, info);
    std::vector<uint8_t> copy = samples;
    // Pads short samples with zeros and cuts long ones, so each row pointer has rowBytes valid
    // bytes behind it. A row of 3 RGB pixels takes 9 bytes at 8 bits and 18 at 16 bits.
    copy.resize(rowBytes * height);
    std::vector<png_bytep> rows(height);
    for (uint32_t y = 0; y < height; ++y) rows[y] = copy.data() + y * rowBytes;
    // Adam7 goes over the image in seven passes, which is why the rows are all laid out in memory
    // before writing.
    if (interlaced) png_set_interlace_handling(png);
    png_write_image(png, rows.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

}  // namespace assetstest
