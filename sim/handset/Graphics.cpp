// SPDX-License-Identifier: MIT
// Both graphics backends. Entry n of a table is index n - 1; entries 1 to 3 are the
// base operations, the functions follow in the order of platform/GlFunctions.def.
#include "sim/handset/Graphics.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES/gl.h>
#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <type_traits>
#include <vector>

namespace zvsim {
namespace {

// ---- instances: a table pointer and a reference count ----

struct Instance {
    AEEGenericFn const* pvt;
    int refs;
};

int g_liveInstances = 0;

uint32_t InstanceAddRef(void* self) { return static_cast<uint32_t>(++static_cast<Instance*>(self)->refs); }

uint32_t InstanceRelease(void* self) {
    auto* instance = static_cast<Instance*>(self);
    if (--instance->refs != 0) return static_cast<uint32_t>(instance->refs);
    delete instance;
    --g_liveInstances;
    return 0;
}

int InstanceQueryInterface(void* self, uint32_t, void** out) {
    (void)self;
    if (out) *out = nullptr;
    return EFAILED;
}

template <class F>
AEEGenericFn Entry(F fn) {
    return reinterpret_cast<AEEGenericFn>(fn);
}

void FillBase(AEEGenericFn* table) {
    table[0] = Entry(InstanceAddRef);
    table[1] = Entry(InstanceRelease);
    table[2] = Entry(InstanceQueryInterface);
}

AEEGenericFn g_glTable[kGLTableSize];
AEEGenericFn g_eglTable[kEGLTableSize];
DeviceScreen* g_screen = nullptr;

// ---- Mesa ----

struct Mesa {
    void* egl = nullptr;
    void* gles = nullptr;
    EGLDisplay display = EGL_NO_DISPLAY;   // the surfaceless display, made on first use
    std::set<EGLSurface> windows;          // pbuffers standing for the device bitmap
    EGLint pendingError = EGL_SUCCESS;     // errors only the adapters know of
    std::string failure;                   // why Mesa could not serve, for the player
    std::vector<uint8_t> readBack;

    PFNEGLGETERRORPROC getError;
    PFNEGLGETPLATFORMDISPLAYPROC getPlatformDisplay;
    PFNEGLGETPLATFORMDISPLAYEXTPROC getPlatformDisplayExt;
    PFNEGLGETCONFIGSPROC getConfigs;
    PFNEGLGETCONFIGATTRIBPROC getConfigAttrib;
    PFNEGLCREATEPBUFFERSURFACEPROC createPbuffer;
    PFNEGLDESTROYSURFACEPROC destroySurface;
    PFNEGLMAKECURRENTPROC makeCurrent;
    PFNEGLSWAPBUFFERSPROC swapBuffers;
    PFNEGLTERMINATEPROC terminate;
    PFNEGLINITIALIZEPROC initialize;
    PFNEGLGETCURRENTSURFACEPROC getCurrentSurface;
    PFNEGLRELEASETHREADPROC releaseThread;
    void (*readPixels)(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*);
};
Mesa g_mesa;

void SetEglError(EGLint error) { g_mesa.pendingError = error; }

EGLint MesaGetError() {
    EGLint mesa = g_mesa.getError();
    if (g_mesa.pendingError != EGL_SUCCESS) {
        mesa = g_mesa.pendingError;
        g_mesa.pendingError = EGL_SUCCESS;
    }
    return mesa;
}

// Every native display (the handset's IDisplay) is the one surfaceless Mesa display.
EGLDisplay MesaGetDisplay(EGLNativeDisplayType) {
    if (g_mesa.display == EGL_NO_DISPLAY) {
        if (g_mesa.getPlatformDisplay) {
            g_mesa.display = g_mesa.getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA,
                                                       EGL_DEFAULT_DISPLAY, nullptr);
        } else if (g_mesa.getPlatformDisplayExt) {
            g_mesa.display = g_mesa.getPlatformDisplayExt(EGL_PLATFORM_SURFACELESS_MESA,
                                                          EGL_DEFAULT_DISPLAY, nullptr);
        }
    }
    if (g_mesa.display == EGL_NO_DISPLAY) {
        g_mesa.failure = "Mesa's EGL gave no surfaceless display; install libegl-mesa0 "
                         "(Mesa's EGL) and libgl1-mesa-dri (its drivers)";
    }
    return g_mesa.display;
}

// How well a config suits a handset: RGB 8-8-8, no alpha, a 16-bit depth buffer, no
// stencil. Lower is better; -1 when it cannot serve at all (no GLES1, no pbuffer).
int ConfigCost(EGLDisplay display, EGLConfig config) {
    auto attrib = [&](EGLint name) {
        EGLint value = 0;
        g_mesa.getConfigAttrib(display, config, name, &value);
        return value;
    };
    if (!(attrib(EGL_RENDERABLE_TYPE) & EGL_OPENGL_ES_BIT)) return -1;
    if (!(attrib(EGL_SURFACE_TYPE) & EGL_PBUFFER_BIT)) return -1;
    if (attrib(EGL_COLOR_BUFFER_TYPE) != EGL_RGB_BUFFER) return -1;
    const EGLint depth = attrib(EGL_DEPTH_SIZE);
    if (depth < 16) return -1;
    int cost = 0;
    if (attrib(EGL_RED_SIZE) != 8 || attrib(EGL_GREEN_SIZE) != 8 || attrib(EGL_BLUE_SIZE) != 8) {
        cost += 100;
    }
    cost += attrib(EGL_ALPHA_SIZE) != 0 ? 10 : 0;
    cost += depth != 16 ? 20 : 0;
    cost += attrib(EGL_STENCIL_SIZE) != 0 ? 5 : 0;
    cost += attrib(EGL_SAMPLES) != 0 ? 40 : 0;
    return cost;
}

// Mesa's list with the config that best suits a handset moved to the front.
EGLBoolean MesaGetConfigs(EGLDisplay display, EGLConfig* configs, EGLint size, EGLint* count) {
    EGLint total = 0;
    if (!g_mesa.getConfigs(display, nullptr, 0, &total)) return EGL_FALSE;
    if (!count) {
        SetEglError(EGL_BAD_PARAMETER);
        return EGL_FALSE;
    }
    if (!configs) {
        *count = total;
        return EGL_TRUE;
    }
    std::vector<EGLConfig> all(static_cast<size_t>(total));
    if (total > 0 && !g_mesa.getConfigs(display, all.data(), total, &total)) return EGL_FALSE;
    all.resize(static_cast<size_t>(total));
    size_t best = all.size();
    int bestCost = 0;
    for (size_t i = 0; i < all.size(); ++i) {
        const int cost = ConfigCost(display, all[i]);
        if (cost >= 0 && (best == all.size() || cost < bestCost)) {
            best = i;
            bestCost = cost;
        }
    }
    if (best != all.size()) std::rotate(all.begin(), all.begin() + static_cast<long>(best),
                                        all.begin() + static_cast<long>(best) + 1);
    const EGLint n = std::min<EGLint>(size, static_cast<EGLint>(all.size()));
    for (EGLint i = 0; i < n; ++i) configs[i] = all[static_cast<size_t>(i)];
    *count = std::max<EGLint>(n, 0);
    return EGL_TRUE;
}

// The device bitmap's window becomes a pbuffer of the screen's size; attributes a
// window surface might carry do not apply to it.
EGLSurface MesaCreateWindowSurface(EGLDisplay display, EGLConfig config,
                                   EGLNativeWindowType window, const EGLint*) {
    if (!g_screen || !g_screen->IsNativeWindow(reinterpret_cast<const void*>(window))) {
        SetEglError(EGL_BAD_NATIVE_WINDOW);
        return EGL_NO_SURFACE;
    }
    const EGLint attributes[] = {EGL_WIDTH, g_screen->Width(), EGL_HEIGHT, g_screen->Height(),
                                 EGL_NONE};
    EGLSurface surface = g_mesa.createPbuffer(display, config, attributes);
    if (surface != EGL_NO_SURFACE) g_mesa.windows.insert(surface);
    return surface;
}

// The handset has no pixmaps.
EGLSurface MesaCreatePixmapSurface(EGLDisplay, EGLConfig, EGLNativePixmapType, const EGLint*) {
    SetEglError(EGL_BAD_NATIVE_PIXMAP);
    return EGL_NO_SURFACE;
}

EGLBoolean MesaCopyBuffers(EGLDisplay, EGLSurface, EGLNativePixmapType) {
    SetEglError(EGL_BAD_NATIVE_PIXMAP);
    return EGL_FALSE;
}

EGLBoolean MesaDestroySurface(EGLDisplay display, EGLSurface surface) {
    g_mesa.windows.erase(surface);
    return g_mesa.destroySurface(display, surface);
}

// EGL 1.0 lets a thread drop its context with a null display; Mesa wants the display,
// or the context would stay current past eglTerminate.
EGLBoolean MesaMakeCurrent(EGLDisplay display, EGLSurface draw, EGLSurface read,
                           EGLContext context) {
    if (display == EGL_NO_DISPLAY && draw == EGL_NO_SURFACE && read == EGL_NO_SURFACE &&
        context == EGL_NO_CONTEXT && g_mesa.display != EGL_NO_DISPLAY) {
        display = g_mesa.display;
    }
    return g_mesa.makeCurrent(display, draw, read, context);
}

// Reads the frame back into the device bitmap (GL's rows run bottom-up) and presents it.
EGLBoolean MesaSwapBuffers(EGLDisplay display, EGLSurface surface) {
    if (g_mesa.windows.count(surface) && g_screen &&
        g_mesa.getCurrentSurface(EGL_DRAW) == surface) {
        const int w = g_screen->Width();
        const int h = g_screen->Height();
        g_mesa.readBack.resize(static_cast<size_t>(w) * h * 4);
        g_mesa.readPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, g_mesa.readBack.data());
        uint8_t* out = g_screen->Pixels().data();
        for (int y = 0; y < h; ++y, out += static_cast<size_t>(w) * 3) {
            const uint8_t* in = g_mesa.readBack.data() + static_cast<size_t>(h - 1 - y) * w * 4;
            // Whole RGBA words, each over the next one's first byte: one load and one
            // store a pixel (the byte-wise copy took twice as long, serially, every
            // frame). The row's last pixel goes byte by byte so nothing is written past
            // the row.
            int x = 0;
            for (; x + 1 < w; ++x) {
                uint32_t pixel;
                std::memcpy(&pixel, in + 4 * x, 4);
                std::memcpy(out + 3 * x, &pixel, 4);
            }
            out[3 * x] = in[4 * x];
            out[3 * x + 1] = in[4 * x + 1];
            out[3 * x + 2] = in[4 * x + 2];
        }
        const EGLBoolean result = g_mesa.swapBuffers(display, surface);
        g_screen->Swapped();
        return result;
    }
    return g_mesa.swapBuffers(display, surface);
}

// Mesa unloads its driver when the display terminates; keeping the driver's libraries
// loaded lets leak checkers name what Mesa keeps for itself and suppress it.
void PinMesaLibraries() {
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            const char* name = info->dlpi_name;
            if (name && (std::strstr(name, "/dri/") || std::strstr(name, "libgallium") ||
                         std::strstr(name, "libLLVM") || std::strstr(name, "libglapi"))) {
                dlopen(name, RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
            }
            return 0;
        },
        nullptr);
}

EGLBoolean MesaInitialize(EGLDisplay display, EGLint* major, EGLint* minor) {
    const EGLBoolean result = g_mesa.initialize(display, major, minor);
    PinMesaLibraries();
    if (!result) {
        // Mostly a missing driver: the software renderer is in Mesa's DRI package.
        g_mesa.failure = "Mesa could not start a graphics driver (eglInitialize failed); "
                         "install libgl1-mesa-dri (Mesa's drivers, with its software renderer)";
    }
    return result;
}

EGLBoolean MesaTerminate(EGLDisplay display) {
    if (display == g_mesa.display) g_mesa.windows.clear();
    return g_mesa.terminate(display);
}

template <class T>
bool Symbol(void* library, const char* name, T* out) {
    *out = reinterpret_cast<T>(dlsym(library, name));
    return *out != nullptr;
}

bool InitMesa(std::string* error) {
    g_mesa = Mesa();
    g_mesa.egl = dlopen("libEGL.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!g_mesa.egl) {
        *error = std::string("libEGL.so.1: cannot open: ") + dlerror();
        return false;
    }
    g_mesa.gles = dlopen("libGLESv1_CM.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!g_mesa.gles) {
        *error = std::string("libGLESv1_CM.so.1: cannot open: ") + dlerror();
        return false;
    }
    FillBase(g_glTable);
    for (int i = 0; i < kGLFunctionCount; ++i) {
        void* fn = dlsym(g_mesa.gles, kGLFunctionNames[i]);
        if (!fn) {
            *error = std::string("libGLESv1_CM.so.1: has no ") + kGLFunctionNames[i];
            return false;
        }
        g_glTable[kGLBaseEntries + i] = reinterpret_cast<AEEGenericFn>(fn);
    }
    FillBase(g_eglTable);
    for (int i = 0; i < kEGLFunctionCount; ++i) {
        void* fn = dlsym(g_mesa.egl, kEGLFunctionNames[i]);
        if (!fn) {
            *error = std::string("libEGL.so.1: has no ") + kEGLFunctionNames[i];
            return false;
        }
        g_eglTable[kGLBaseEntries + i] = reinterpret_cast<AEEGenericFn>(fn);
    }
    bool ok = Symbol(g_mesa.egl, "eglGetError", &g_mesa.getError) &&
              Symbol(g_mesa.egl, "eglGetConfigs", &g_mesa.getConfigs) &&
              Symbol(g_mesa.egl, "eglGetConfigAttrib", &g_mesa.getConfigAttrib) &&
              Symbol(g_mesa.egl, "eglCreatePbufferSurface", &g_mesa.createPbuffer) &&
              Symbol(g_mesa.egl, "eglDestroySurface", &g_mesa.destroySurface) &&
              Symbol(g_mesa.egl, "eglMakeCurrent", &g_mesa.makeCurrent) &&
              Symbol(g_mesa.egl, "eglSwapBuffers", &g_mesa.swapBuffers) &&
              Symbol(g_mesa.egl, "eglTerminate", &g_mesa.terminate) &&
              Symbol(g_mesa.egl, "eglInitialize", &g_mesa.initialize) &&
              Symbol(g_mesa.egl, "eglGetCurrentSurface", &g_mesa.getCurrentSurface) &&
              Symbol(g_mesa.gles, "glReadPixels", &g_mesa.readPixels);
    if (!ok) {
        *error = "libEGL.so.1: lacks an EGL 1.0 entry";
        return false;
    }
    Symbol(g_mesa.egl, "eglReleaseThread", &g_mesa.releaseThread);
    Symbol(g_mesa.egl, "eglGetPlatformDisplay", &g_mesa.getPlatformDisplay);
    if (!g_mesa.getPlatformDisplay) {
        auto getProc = reinterpret_cast<PFNEGLGETPROCADDRESSPROC>(
            dlsym(g_mesa.egl, "eglGetProcAddress"));
        g_mesa.getPlatformDisplayExt = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
            getProc("eglGetPlatformDisplayEXT"));
    }
    if (!g_mesa.getPlatformDisplay && !g_mesa.getPlatformDisplayExt) {
        *error = "libEGL.so.1: offers no platform displays (EGL 1.5 or EGL_EXT_platform_base)";
        return false;
    }
    g_eglTable[TableIndex(EglEntry::eglGetError)] = Entry(MesaGetError);
    g_eglTable[TableIndex(EglEntry::eglGetDisplay)] = Entry(MesaGetDisplay);
    g_eglTable[TableIndex(EglEntry::eglGetConfigs)] = Entry(MesaGetConfigs);
    g_eglTable[TableIndex(EglEntry::eglCreateWindowSurface)] = Entry(MesaCreateWindowSurface);
    g_eglTable[TableIndex(EglEntry::eglCreatePixmapSurface)] = Entry(MesaCreatePixmapSurface);
    g_eglTable[TableIndex(EglEntry::eglCopyBuffers)] = Entry(MesaCopyBuffers);
    g_eglTable[TableIndex(EglEntry::eglDestroySurface)] = Entry(MesaDestroySurface);
    g_eglTable[TableIndex(EglEntry::eglMakeCurrent)] = Entry(MesaMakeCurrent);
    g_eglTable[TableIndex(EglEntry::eglSwapBuffers)] = Entry(MesaSwapBuffers);
    g_eglTable[TableIndex(EglEntry::eglTerminate)] = Entry(MesaTerminate);
    g_eglTable[TableIndex(EglEntry::eglInitialize)] = Entry(MesaInitialize);

    // Mesa must actually serve a surfaceless display, or nothing will draw.
    if (MesaGetDisplay(nullptr) == EGL_NO_DISPLAY) {
        *error = "libEGL.so.1: no surfaceless Mesa display (EGL_MESA_platform_surfaceless)";
        return false;
    }
    return true;
}

// ---- null backend: nothing drawn, every call succeeds ----

template <class F>
struct NullGL;
template <class R, class... A>
struct NullGL<R (*)(A...)> {
    static R Call(A...) { return R(); }
};

GLuint g_nullTextureName = 0;
const GLubyte kNullString[] = "null";

void NullGenTextures(GLsizei n, GLuint* textures) {
    for (GLsizei i = 0; textures && i < n; ++i) textures[i] = ++g_nullTextureName;
}
const GLubyte* NullGetString(GLenum) { return kNullString; }
void NullGetIntegerv(GLenum, GLint* params) {
    if (params) params[0] = 0;
}

// Non-zero handles, so the module's checks for EGL_NO_DISPLAY and friends pass.
const uintptr_t kNullHandle = 1;
// The EGL stand-ins carry the standard names, so the table is filled from the function list
// and each one is checked against the standard signature.
namespace nullegl {
EGLint eglGetError() { return EGL_SUCCESS; }
EGLDisplay eglGetDisplay(EGLNativeDisplayType) { return reinterpret_cast<EGLDisplay>(kNullHandle); }
EGLBoolean eglInitialize(EGLDisplay, EGLint* major, EGLint* minor) {
    if (major) *major = 1;
    if (minor) *minor = 0;
    return EGL_TRUE;
}
EGLBoolean eglTerminate(EGLDisplay) { return EGL_TRUE; }
const char* eglQueryString(EGLDisplay, EGLint) { return "null"; }
__eglMustCastToProperFunctionPointerType eglGetProcAddress(const char*) { return nullptr; }
EGLBoolean eglGetConfigs(EGLDisplay, EGLConfig* configs, EGLint size, EGLint* count) {
    if (configs && size > 0) configs[0] = reinterpret_cast<EGLConfig>(kNullHandle);
    if (count) *count = 1;
    return EGL_TRUE;
}
EGLBoolean eglChooseConfig(EGLDisplay display, const EGLint*, EGLConfig* configs, EGLint size,
                            EGLint* count) {
    return nullegl::eglGetConfigs(display, configs, size, count);
}
EGLBoolean eglGetConfigAttrib(EGLDisplay, EGLConfig, EGLint, EGLint* value) {
    if (value) *value = 0;
    return EGL_TRUE;
}
EGLSurface eglCreateWindowSurface(EGLDisplay, EGLConfig, EGLNativeWindowType, const EGLint*) {
    return reinterpret_cast<EGLSurface>(kNullHandle);
}
EGLSurface eglCreatePixmapSurface(EGLDisplay, EGLConfig, EGLNativePixmapType, const EGLint*) {
    return reinterpret_cast<EGLSurface>(kNullHandle);
}
EGLSurface eglCreatePbufferSurface(EGLDisplay, EGLConfig, const EGLint*) {
    return reinterpret_cast<EGLSurface>(kNullHandle);
}
EGLBoolean eglDestroySurface(EGLDisplay, EGLSurface) { return EGL_TRUE; }
EGLBoolean eglQuerySurface(EGLDisplay, EGLSurface, EGLint attribute, EGLint* value) {
    if (value && g_screen) {
        *value = attribute == EGL_WIDTH ? g_screen->Width()
               : attribute == EGL_HEIGHT ? g_screen->Height() : 0;
    }
    return EGL_TRUE;
}
EGLContext eglCreateContext(EGLDisplay, EGLConfig, EGLContext, const EGLint*) {
    return reinterpret_cast<EGLContext>(kNullHandle);
}
EGLBoolean eglDestroyContext(EGLDisplay, EGLContext) { return EGL_TRUE; }
EGLBoolean eglMakeCurrent(EGLDisplay, EGLSurface, EGLSurface, EGLContext) { return EGL_TRUE; }
EGLContext eglGetCurrentContext() { return reinterpret_cast<EGLContext>(kNullHandle); }
EGLSurface eglGetCurrentSurface(EGLint) { return reinterpret_cast<EGLSurface>(kNullHandle); }
EGLDisplay eglGetCurrentDisplay() { return reinterpret_cast<EGLDisplay>(kNullHandle); }
EGLBoolean eglQueryContext(EGLDisplay, EGLContext, EGLint, EGLint* value) {
    if (value) *value = 0;
    return EGL_TRUE;
}
EGLBoolean eglWaitGL() { return EGL_TRUE; }
EGLBoolean eglWaitNative(EGLint) { return EGL_TRUE; }
// The screen keeps its last (black) picture; the presenter still sees a frame.
EGLBoolean eglSwapBuffers(EGLDisplay, EGLSurface) {
    if (g_screen) g_screen->Swapped();
    return EGL_TRUE;
}
EGLBoolean eglCopyBuffers(EGLDisplay, EGLSurface, EGLNativePixmapType) { return EGL_TRUE; }
}  // namespace nullegl

void InitNull() {
    g_nullTextureName = 0;
    FillBase(g_glTable);
    int i = kGLBaseEntries;
#define ZV_GL_FUNCTION(result, name, params, args) \
    g_glTable[i++] = Entry(&NullGL<decltype(&::name)>::Call);
#include "platform/GlFunctions.def"
    g_glTable[TableIndex(GlEntry::glGenTextures)] = Entry(NullGenTextures);
    g_glTable[TableIndex(GlEntry::glGetString)] = Entry(NullGetString);
    g_glTable[TableIndex(GlEntry::glGetIntegerv)] = Entry(NullGetIntegerv);

    FillBase(g_eglTable);
#define ZV_EGL_FUNCTION(result, name, params, args) \
    g_eglTable[TableIndex(EglEntry::name)] = Entry(static_cast<decltype(&::name)>(&nullegl::name));
#include "platform/GlFunctions.def"
}

}  // namespace

bool InitGraphics(GlBackend backend, DeviceScreen* screen, std::string* error) {
    g_screen = screen;
    if (backend == GlBackend::kNull) {
        InitNull();
        return true;
    }
    return InitMesa(error);
}

void ReleaseGraphics() {
    if (g_mesa.releaseThread) g_mesa.releaseThread();
    // Mesa stays loaded: its libraries register exit handlers that must still find it.
    g_mesa.windows.clear();
    g_screen = nullptr;
}

IGL* NewGL() {
    ++g_liveInstances;
    return reinterpret_cast<IGL*>(new Instance{g_glTable, 1});
}

IEGL* NewEGL() {
    ++g_liveInstances;
    return reinterpret_cast<IEGL*>(new Instance{g_eglTable, 1});
}

int LiveGraphicsObjects() { return g_liveInstances; }

AEEGenericFn* GlTable() { return g_glTable; }
AEEGenericFn* EglTable() { return g_eglTable; }

std::string GraphicsFailure() { return g_mesa.failure; }

}  // namespace zvsim

// What Mesa and LLVM keep until the process ends is theirs, not a leak of ours.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:/dri/\nleak:libgallium\nleak:libLLVM\nleak:libglapi\nleak:libEGL_mesa\n"
           "leak:libGLdispatch\nleak:libGLESv1_CM\nleak:libEGL.so\n"
           // The window: the desktop session libraries SDL talks to.
           "leak:libdbus\nleak:libX11\nleak:libxcb\n";
}
