// IGL and IEGL: OpenGL ES 1.0 Common-Lite and EGL 1.0 as interface objects.
// Each table starts with the three base entries (add reference, release, query
// interface); the forwarded functions follow from entry 4 in the orders below, and
// they take exactly the standard function's arguments (no interface pointer).
#pragma once

#include <cstdint>

// Entry numbers count from 1, so entry n is table index n - 1.
typedef void (*AEEGenericFn)();

struct IGL { AEEGenericFn const* pvt; };
struct IEGL { AEEGenericFn const* pvt; };

constexpr int kGLBaseEntries = 3;
constexpr int kGLFunctionCount = 77;
constexpr int kEGLFunctionCount = 25;
constexpr int kGLTableSize = kGLBaseEntries + kGLFunctionCount;    // 80 entries
constexpr int kEGLTableSize = kGLBaseEntries + kEGLFunctionCount;  // 28 entries

typedef uint32_t (*AEEAddRefFn)(void* self);
typedef uint32_t (*AEEReleaseFn)(void* self);
typedef int (*AEEQueryInterfaceFn)(void* self, uint32_t iid, void** out);

// The 77 GL functions in table order (entry 4 first): X(name).
#define ZV_GL_FUNCTIONS(X) \
    X(glActiveTexture) X(glAlphaFuncx) X(glBindTexture) X(glBlendFunc) X(glClear) \
    X(glClearColorx) X(glClearDepthx) X(glClearStencil) X(glClientActiveTexture) \
    X(glColor4x) X(glColorMask) X(glColorPointer) X(glCompressedTexImage2D) \
    X(glCompressedTexSubImage2D) X(glCopyTexImage2D) X(glCopyTexSubImage2D) \
    X(glCullFace) X(glDeleteTextures) X(glDepthFunc) X(glDepthMask) X(glDepthRangex) \
    X(glDisable) X(glDisableClientState) X(glDrawArrays) X(glDrawElements) X(glEnable) \
    X(glEnableClientState) X(glFinish) X(glFlush) X(glFogx) X(glFogxv) X(glFrontFace) \
    X(glFrustumx) X(glGenTextures) X(glGetError) X(glGetIntegerv) X(glGetString) \
    X(glHint) X(glLightModelx) X(glLightModelxv) X(glLightx) X(glLightxv) \
    X(glLineWidthx) X(glLoadIdentity) X(glLoadMatrixx) X(glLogicOp) X(glMaterialx) \
    X(glMaterialxv) X(glMatrixMode) X(glMultMatrixx) X(glMultiTexCoord4x) X(glNormal3x) \
    X(glNormalPointer) X(glOrthox) X(glPixelStorei) X(glPointSizex) X(glPolygonOffsetx) \
    X(glPopMatrix) X(glPushMatrix) X(glReadPixels) X(glRotatex) X(glSampleCoveragex) \
    X(glScalex) X(glScissor) X(glShadeModel) X(glStencilFunc) X(glStencilMask) \
    X(glStencilOp) X(glTexCoordPointer) X(glTexEnvx) X(glTexEnvxv) X(glTexImage2D) \
    X(glTexParameterx) X(glTexSubImage2D) X(glTranslatex) X(glVertexPointer) X(glViewport)

// The 25 EGL functions in table order (entry 4 first): X(name).
#define ZV_EGL_FUNCTIONS(X) \
    X(eglGetError) X(eglGetDisplay) X(eglInitialize) X(eglTerminate) X(eglQueryString) \
    X(eglGetProcAddress) X(eglGetConfigs) X(eglChooseConfig) X(eglGetConfigAttrib) \
    X(eglCreateWindowSurface) X(eglCreatePixmapSurface) X(eglCreatePbufferSurface) \
    X(eglDestroySurface) X(eglQuerySurface) X(eglCreateContext) X(eglDestroyContext) \
    X(eglMakeCurrent) X(eglGetCurrentContext) X(eglGetCurrentSurface) \
    X(eglGetCurrentDisplay) X(eglQueryContext) X(eglWaitGL) X(eglWaitNative) \
    X(eglSwapBuffers) X(eglCopyBuffers)
