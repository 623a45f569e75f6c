// The exported GL and EGL forwarders. Each one reads the installed interface,
// takes entry N of its table (entries count from 1; 1 to 3 are the base entries)
// and calls it with its own arguments unchanged, returning its result unchanged.
// Nothing is validated, cached or logged: this sits under every draw call.
// GLboolean arguments are one byte wide because the standard signatures say so.
#include "host/GlEntry.h"

#include "platform/ModuleExport.h"

namespace {

// Plain module-wide pointers: everything runs on the one applet thread.
IGL* g_gl = nullptr;
IEGL* g_egl = nullptr;

template <int EntryNumber, class Fn, class Interface>
Fn Entry(const Interface* iface) {
    return reinterpret_cast<Fn>(iface->pvt[EntryNumber - 1]);
}

}  // namespace

namespace zv {
void InstallGL(IGL* gl) {
    g_gl = gl;
}
void InstallEGL(IEGL* egl) {
    g_egl = egl;
}
}  // namespace zv

extern "C" {

ZV_EXPORT GL_API void GL_APIENTRY glActiveTexture(GLenum texture) {
    if (auto* gl = g_gl) Entry<4, decltype(&::glActiveTexture)>(gl)(texture);
}

ZV_EXPORT GL_API void GL_APIENTRY glAlphaFuncx(GLenum func, GLfixed ref) {
    if (auto* gl = g_gl) Entry<5, decltype(&::glAlphaFuncx)>(gl)(func, ref);
}

ZV_EXPORT GL_API void GL_APIENTRY glBindTexture(GLenum target, GLuint texture) {
    if (auto* gl = g_gl) Entry<6, decltype(&::glBindTexture)>(gl)(target, texture);
}

ZV_EXPORT GL_API void GL_APIENTRY glBlendFunc(GLenum sfactor, GLenum dfactor) {
    if (auto* gl = g_gl) Entry<7, decltype(&::glBlendFunc)>(gl)(sfactor, dfactor);
}

ZV_EXPORT GL_API void GL_APIENTRY glClear(GLbitfield mask) {
    if (auto* gl = g_gl) Entry<8, decltype(&::glClear)>(gl)(mask);
}

ZV_EXPORT GL_API void GL_APIENTRY glClearColorx(GLfixed red, GLfixed green, GLfixed blue,
                                                GLfixed alpha) {
    if (auto* gl = g_gl) Entry<9, decltype(&::glClearColorx)>(gl)(red, green, blue, alpha);
}

ZV_EXPORT GL_API void GL_APIENTRY glClearDepthx(GLfixed depth) {
    if (auto* gl = g_gl) Entry<10, decltype(&::glClearDepthx)>(gl)(depth);
}

ZV_EXPORT GL_API void GL_APIENTRY glClearStencil(GLint s) {
    if (auto* gl = g_gl) Entry<11, decltype(&::glClearStencil)>(gl)(s);
}

ZV_EXPORT GL_API void GL_APIENTRY glClientActiveTexture(GLenum texture) {
    if (auto* gl = g_gl) Entry<12, decltype(&::glClientActiveTexture)>(gl)(texture);
}

ZV_EXPORT GL_API void GL_APIENTRY glColor4x(GLfixed red, GLfixed green, GLfixed blue,
                                            GLfixed alpha) {
    if (auto* gl = g_gl) Entry<13, decltype(&::glColor4x)>(gl)(red, green, blue, alpha);
}

ZV_EXPORT GL_API void GL_APIENTRY glColorMask(GLboolean red, GLboolean green, GLboolean blue,
                                              GLboolean alpha) {
    if (auto* gl = g_gl) Entry<14, decltype(&::glColorMask)>(gl)(red, green, blue, alpha);
}

ZV_EXPORT GL_API void GL_APIENTRY glColorPointer(GLint size, GLenum type, GLsizei stride,
                                                 const void* pointer) {
    if (auto* gl = g_gl) Entry<15, decltype(&::glColorPointer)>(gl)(size, type, stride, pointer);
}

ZV_EXPORT GL_API void GL_APIENTRY glCompressedTexImage2D(GLenum target, GLint level,
                                                         GLenum internalformat, GLsizei width,
                                                         GLsizei height, GLint border,
                                                         GLsizei imageSize, const void* data) {
    if (auto* gl = g_gl)
        Entry<16, decltype(&::glCompressedTexImage2D)>(gl)(target, level, internalformat, width,
                                                           height, border, imageSize, data);
}

ZV_EXPORT GL_API void GL_APIENTRY glCompressedTexSubImage2D(GLenum target, GLint level,
                                                            GLint xoffset, GLint yoffset,
                                                            GLsizei width, GLsizei height,
                                                            GLenum format, GLsizei imageSize,
                                                            const void* data) {
    if (auto* gl = g_gl)
        Entry<17, decltype(&::glCompressedTexSubImage2D)>(gl)(
            target, level, xoffset, yoffset, width, height, format, imageSize, data);
}

ZV_EXPORT GL_API void GL_APIENTRY glCopyTexImage2D(GLenum target, GLint level,
                                                   GLenum internalformat, GLint x, GLint y,
                                                   GLsizei width, GLsizei height, GLint border) {
    if (auto* gl = g_gl)
        Entry<18, decltype(&::glCopyTexImage2D)>(gl)(target, level, internalformat, x, y, width,
                                                     height, border);
}

ZV_EXPORT GL_API void GL_APIENTRY glCopyTexSubImage2D(GLenum target, GLint level, GLint xoffset,
                                                      GLint yoffset, GLint x, GLint y,
                                                      GLsizei width, GLsizei height) {
    if (auto* gl = g_gl)
        Entry<19, decltype(&::glCopyTexSubImage2D)>(gl)(target, level, xoffset, yoffset, x, y,
                                                        width, height);
}

ZV_EXPORT GL_API void GL_APIENTRY glCullFace(GLenum mode) {
    if (auto* gl = g_gl) Entry<20, decltype(&::glCullFace)>(gl)(mode);
}

ZV_EXPORT GL_API void GL_APIENTRY glDeleteTextures(GLsizei n, const GLuint* textures) {
    if (auto* gl = g_gl) Entry<21, decltype(&::glDeleteTextures)>(gl)(n, textures);
}

ZV_EXPORT GL_API void GL_APIENTRY glDepthFunc(GLenum func) {
    if (auto* gl = g_gl) Entry<22, decltype(&::glDepthFunc)>(gl)(func);
}

ZV_EXPORT GL_API void GL_APIENTRY glDepthMask(GLboolean flag) {
    if (auto* gl = g_gl) Entry<23, decltype(&::glDepthMask)>(gl)(flag);
}

ZV_EXPORT GL_API void GL_APIENTRY glDepthRangex(GLfixed n, GLfixed f) {
    if (auto* gl = g_gl) Entry<24, decltype(&::glDepthRangex)>(gl)(n, f);
}

ZV_EXPORT GL_API void GL_APIENTRY glDisable(GLenum cap) {
    if (auto* gl = g_gl) Entry<25, decltype(&::glDisable)>(gl)(cap);
}

ZV_EXPORT GL_API void GL_APIENTRY glDisableClientState(GLenum array) {
    if (auto* gl = g_gl) Entry<26, decltype(&::glDisableClientState)>(gl)(array);
}

ZV_EXPORT GL_API void GL_APIENTRY glDrawArrays(GLenum mode, GLint first, GLsizei count) {
    if (auto* gl = g_gl) Entry<27, decltype(&::glDrawArrays)>(gl)(mode, first, count);
}

ZV_EXPORT GL_API void GL_APIENTRY glDrawElements(GLenum mode, GLsizei count, GLenum type,
                                                 const void* indices) {
    if (auto* gl = g_gl) Entry<28, decltype(&::glDrawElements)>(gl)(mode, count, type, indices);
}

ZV_EXPORT GL_API void GL_APIENTRY glEnable(GLenum cap) {
    if (auto* gl = g_gl) Entry<29, decltype(&::glEnable)>(gl)(cap);
}

ZV_EXPORT GL_API void GL_APIENTRY glEnableClientState(GLenum array) {
    if (auto* gl = g_gl) Entry<30, decltype(&::glEnableClientState)>(gl)(array);
}

ZV_EXPORT GL_API void GL_APIENTRY glFinish(void) {
    if (auto* gl = g_gl) Entry<31, decltype(&::glFinish)>(gl)();
}

ZV_EXPORT GL_API void GL_APIENTRY glFlush(void) {
    if (auto* gl = g_gl) Entry<32, decltype(&::glFlush)>(gl)();
}

ZV_EXPORT GL_API void GL_APIENTRY glFogx(GLenum pname, GLfixed param) {
    if (auto* gl = g_gl) Entry<33, decltype(&::glFogx)>(gl)(pname, param);
}

ZV_EXPORT GL_API void GL_APIENTRY glFogxv(GLenum pname, const GLfixed* param) {
    if (auto* gl = g_gl) Entry<34, decltype(&::glFogxv)>(gl)(pname, param);
}

ZV_EXPORT GL_API void GL_APIENTRY glFrontFace(GLenum mode) {
    if (auto* gl = g_gl) Entry<35, decltype(&::glFrontFace)>(gl)(mode);
}

ZV_EXPORT GL_API void GL_APIENTRY glFrustumx(GLfixed l, GLfixed r, GLfixed b, GLfixed t, GLfixed n,
                                             GLfixed f) {
    if (auto* gl = g_gl) Entry<36, decltype(&::glFrustumx)>(gl)(l, r, b, t, n, f);
}

ZV_EXPORT GL_API void GL_APIENTRY glGenTextures(GLsizei n, GLuint* textures) {
    if (auto* gl = g_gl) Entry<37, decltype(&::glGenTextures)>(gl)(n, textures);
}

ZV_EXPORT GL_API GLenum GL_APIENTRY glGetError(void) {
    auto* gl = g_gl;
    return gl ? Entry<38, decltype(&::glGetError)>(gl)() : 0;
}

ZV_EXPORT GL_API void GL_APIENTRY glGetIntegerv(GLenum pname, GLint* data) {
    if (auto* gl = g_gl) Entry<39, decltype(&::glGetIntegerv)>(gl)(pname, data);
}

ZV_EXPORT GL_API const GLubyte* GL_APIENTRY glGetString(GLenum name) {
    auto* gl = g_gl;
    return gl ? Entry<40, decltype(&::glGetString)>(gl)(name) : 0;
}

ZV_EXPORT GL_API void GL_APIENTRY glHint(GLenum target, GLenum mode) {
    if (auto* gl = g_gl) Entry<41, decltype(&::glHint)>(gl)(target, mode);
}

ZV_EXPORT GL_API void GL_APIENTRY glLightModelx(GLenum pname, GLfixed param) {
    if (auto* gl = g_gl) Entry<42, decltype(&::glLightModelx)>(gl)(pname, param);
}

ZV_EXPORT GL_API void GL_APIENTRY glLightModelxv(GLenum pname, const GLfixed* param) {
    if (auto* gl = g_gl) Entry<43, decltype(&::glLightModelxv)>(gl)(pname, param);
}

ZV_EXPORT GL_API void GL_APIENTRY glLightx(GLenum light, GLenum pname, GLfixed param) {
    if (auto* gl = g_gl) Entry<44, decltype(&::glLightx)>(gl)(light, pname, param);
}

ZV_EXPORT GL_API void GL_APIENTRY glLightxv(GLenum light, GLenum pname, const GLfixed* params) {
    if (auto* gl = g_gl) Entry<45, decltype(&::glLightxv)>(gl)(light, pname, params);
}

ZV_EXPORT GL_API void GL_APIENTRY glLineWidthx(GLfixed width) {
    if (auto* gl = g_gl) Entry<46, decltype(&::glLineWidthx)>(gl)(width);
}

ZV_EXPORT GL_API void GL_APIENTRY glLoadIdentity(void) {
    if (auto* gl = g_gl) Entry<47, decltype(&::glLoadIdentity)>(gl)();
}

ZV_EXPORT GL_API void GL_APIENTRY glLoadMatrixx(const GLfixed* m) {
    if (auto* gl = g_gl) Entry<48, decltype(&::glLoadMatrixx)>(gl)(m);
}

ZV_EXPORT GL_API void GL_APIENTRY glLogicOp(GLenum opcode) {
    if (auto* gl = g_gl) Entry<49, decltype(&::glLogicOp)>(gl)(opcode);
}

ZV_EXPORT GL_API void GL_APIENTRY glMaterialx(GLenum face, GLenum pname, GLfixed param) {
    if (auto* gl = g_gl) Entry<50, decltype(&::glMaterialx)>(gl)(face, pname, param);
}

ZV_EXPORT GL_API void GL_APIENTRY glMaterialxv(GLenum face, GLenum pname, const GLfixed* param) {
    if (auto* gl = g_gl) Entry<51, decltype(&::glMaterialxv)>(gl)(face, pname, param);
}

ZV_EXPORT GL_API void GL_APIENTRY glMatrixMode(GLenum mode) {
    if (auto* gl = g_gl) Entry<52, decltype(&::glMatrixMode)>(gl)(mode);
}

ZV_EXPORT GL_API void GL_APIENTRY glMultMatrixx(const GLfixed* m) {
    if (auto* gl = g_gl) Entry<53, decltype(&::glMultMatrixx)>(gl)(m);
}

ZV_EXPORT GL_API void GL_APIENTRY glMultiTexCoord4x(GLenum texture, GLfixed s, GLfixed t, GLfixed r,
                                                    GLfixed q) {
    if (auto* gl = g_gl) Entry<54, decltype(&::glMultiTexCoord4x)>(gl)(texture, s, t, r, q);
}

ZV_EXPORT GL_API void GL_APIENTRY glNormal3x(GLfixed nx, GLfixed ny, GLfixed nz) {
    if (auto* gl = g_gl) Entry<55, decltype(&::glNormal3x)>(gl)(nx, ny, nz);
}

ZV_EXPORT GL_API void GL_APIENTRY glNormalPointer(GLenum type, GLsizei stride,
                                                  const void* pointer) {
    if (auto* gl = g_gl) Entry<56, decltype(&::glNormalPointer)>(gl)(type, stride, pointer);
}

ZV_EXPORT GL_API void GL_APIENTRY glOrthox(GLfixed l, GLfixed r, GLfixed b, GLfixed t, GLfixed n,
                                           GLfixed f) {
    if (auto* gl = g_gl) Entry<57, decltype(&::glOrthox)>(gl)(l, r, b, t, n, f);
}

ZV_EXPORT GL_API void GL_APIENTRY glPixelStorei(GLenum pname, GLint param) {
    if (auto* gl = g_gl) Entry<58, decltype(&::glPixelStorei)>(gl)(pname, param);
}

ZV_EXPORT GL_API void GL_APIENTRY glPointSizex(GLfixed size) {
    if (auto* gl = g_gl) Entry<59, decltype(&::glPointSizex)>(gl)(size);
}

ZV_EXPORT GL_API void GL_APIENTRY glPolygonOffsetx(GLfixed factor, GLfixed units) {
    if (auto* gl = g_gl) Entry<60, decltype(&::glPolygonOffsetx)>(gl)(factor, units);
}

ZV_EXPORT GL_API void GL_APIENTRY glPopMatrix(void) {
    if (auto* gl = g_gl) Entry<61, decltype(&::glPopMatrix)>(gl)();
}

ZV_EXPORT GL_API void GL_APIENTRY glPushMatrix(void) {
    if (auto* gl = g_gl) Entry<62, decltype(&::glPushMatrix)>(gl)();
}

ZV_EXPORT GL_API void GL_APIENTRY glReadPixels(GLint x, GLint y, GLsizei width, GLsizei height,
                                               GLenum format, GLenum type, void* pixels) {
    if (auto* gl = g_gl)
        Entry<63, decltype(&::glReadPixels)>(gl)(x, y, width, height, format, type, pixels);
}

ZV_EXPORT GL_API void GL_APIENTRY glRotatex(GLfixed angle, GLfixed x, GLfixed y, GLfixed z) {
    if (auto* gl = g_gl) Entry<64, decltype(&::glRotatex)>(gl)(angle, x, y, z);
}

ZV_EXPORT GL_API void GL_APIENTRY glSampleCoveragex(GLclampx value, GLboolean invert) {
    if (auto* gl = g_gl) Entry<65, decltype(&::glSampleCoveragex)>(gl)(value, invert);
}

ZV_EXPORT GL_API void GL_APIENTRY glScalex(GLfixed x, GLfixed y, GLfixed z) {
    if (auto* gl = g_gl) Entry<66, decltype(&::glScalex)>(gl)(x, y, z);
}

ZV_EXPORT GL_API void GL_APIENTRY glScissor(GLint x, GLint y, GLsizei width, GLsizei height) {
    if (auto* gl = g_gl) Entry<67, decltype(&::glScissor)>(gl)(x, y, width, height);
}

ZV_EXPORT GL_API void GL_APIENTRY glShadeModel(GLenum mode) {
    if (auto* gl = g_gl) Entry<68, decltype(&::glShadeModel)>(gl)(mode);
}

ZV_EXPORT GL_API void GL_APIENTRY glStencilFunc(GLenum func, GLint ref, GLuint mask) {
    if (auto* gl = g_gl) Entry<69, decltype(&::glStencilFunc)>(gl)(func, ref, mask);
}

ZV_EXPORT GL_API void GL_APIENTRY glStencilMask(GLuint mask) {
    if (auto* gl = g_gl) Entry<70, decltype(&::glStencilMask)>(gl)(mask);
}

ZV_EXPORT GL_API void GL_APIENTRY glStencilOp(GLenum fail, GLenum zfail, GLenum zpass) {
    if (auto* gl = g_gl) Entry<71, decltype(&::glStencilOp)>(gl)(fail, zfail, zpass);
}

ZV_EXPORT GL_API void GL_APIENTRY glTexCoordPointer(GLint size, GLenum type, GLsizei stride,
                                                    const void* pointer) {
    if (auto* gl = g_gl) Entry<72, decltype(&::glTexCoordPointer)>(gl)(size, type, stride, pointer);
}

ZV_EXPORT GL_API void GL_APIENTRY glTexEnvx(GLenum target, GLenum pname, GLfixed param) {
    if (auto* gl = g_gl) Entry<73, decltype(&::glTexEnvx)>(gl)(target, pname, param);
}

ZV_EXPORT GL_API void GL_APIENTRY glTexEnvxv(GLenum target, GLenum pname, const GLfixed* params) {
    if (auto* gl = g_gl) Entry<74, decltype(&::glTexEnvxv)>(gl)(target, pname, params);
}

ZV_EXPORT GL_API void GL_APIENTRY glTexImage2D(GLenum target, GLint level, GLint internalformat,
                                               GLsizei width, GLsizei height, GLint border,
                                               GLenum format, GLenum type, const void* pixels) {
    if (auto* gl = g_gl)
        Entry<75, decltype(&::glTexImage2D)>(gl)(target, level, internalformat, width, height,
                                                 border, format, type, pixels);
}

ZV_EXPORT GL_API void GL_APIENTRY glTexParameterx(GLenum target, GLenum pname, GLfixed param) {
    if (auto* gl = g_gl) Entry<76, decltype(&::glTexParameterx)>(gl)(target, pname, param);
}

ZV_EXPORT GL_API void GL_APIENTRY glTexSubImage2D(GLenum target, GLint level, GLint xoffset,
                                                  GLint yoffset, GLsizei width, GLsizei height,
                                                  GLenum format, GLenum type, const void* pixels) {
    if (auto* gl = g_gl)
        Entry<77, decltype(&::glTexSubImage2D)>(gl)(target, level, xoffset, yoffset, width, height,
                                                    format, type, pixels);
}

ZV_EXPORT GL_API void GL_APIENTRY glTranslatex(GLfixed x, GLfixed y, GLfixed z) {
    if (auto* gl = g_gl) Entry<78, decltype(&::glTranslatex)>(gl)(x, y, z);
}

ZV_EXPORT GL_API void GL_APIENTRY glVertexPointer(GLint size, GLenum type, GLsizei stride,
                                                  const void* pointer) {
    if (auto* gl = g_gl) Entry<79, decltype(&::glVertexPointer)>(gl)(size, type, stride, pointer);
}

ZV_EXPORT GL_API void GL_APIENTRY glViewport(GLint x, GLint y, GLsizei width, GLsizei height) {
    if (auto* gl = g_gl) Entry<80, decltype(&::glViewport)>(gl)(x, y, width, height);
}

ZV_EXPORT EGLAPI EGLint EGLAPIENTRY eglGetError(void) {
    auto* egl = g_egl;
    return egl ? Entry<4, decltype(&::eglGetError)>(egl)() : 0;
}

ZV_EXPORT EGLAPI EGLDisplay EGLAPIENTRY eglGetDisplay(EGLNativeDisplayType display_id) {
    auto* egl = g_egl;
    return egl ? Entry<5, decltype(&::eglGetDisplay)>(egl)(display_id) : 0;
}

ZV_EXPORT EGLAPI EGLBoolean EGLAPIENTRY eglInitialize(EGLDisplay dpy, EGLint* major,
                                                      EGLint* minor) {
    auto* egl = g_egl;
    return egl ? Entry<6, decltype(&::eglInitialize)>(egl)(dpy, major, minor) : 0;
}

ZV_EXPORT EGLAPI EGLBoolean EGLAPIENTRY eglTerminate(EGLDisplay dpy) {
    auto* egl = g_egl;
    return egl ? Entry<7, decltype(&::eglTerminate)>(egl)(dpy) : 0;
}

ZV_EXPORT EGLAPI const char* EGLAPIENTRY eglQueryString(EGLDisplay dpy, EGLint name) {
    auto* egl = g_egl;
    return egl ? Entry<8, decltype(&::eglQueryString)>(egl)(dpy, name) : 0;
}

ZV_EXPORT EGLAPI __eglMustCastToProperFunctionPointerType EGLAPIENTRY
eglGetProcAddress(const char* procname) {
    auto* egl = g_egl;
    return egl ? Entry<9, decltype(&::eglGetProcAddress)>(egl)(procname) : 0;
}

ZV_EXPORT EGLAPI EGLBoolean EGLAPIENTRY eglGetConfigs(EGLDisplay dpy, EGLConfig* configs,
                                                      EGLint config_size, EGLint* num_config) {
    auto* egl = g_egl;
    return egl ? Entry<10, decltype(&::eglGetConfigs)>(egl)(dpy, configs, config_size, num_config)
               : 0;
}

ZV_EXPORT EGLAPI EGLBoolean EGLAPIENTRY eglChooseConfig(EGLDisplay dpy, const EGLint* attrib_list,
                                                        EGLConfig* configs, EGLint config_size,
                                                        EGLint* num_config) {
    auto* egl = g_egl;
    return egl ? Entry<11, decltype(&::eglChooseConfig)>(egl)(dpy, attrib_list, configs,
                                                              config_size, num_config)
               : 0;
}

ZV_EXPORT EGLAPI EGLBoolean EGLAPIENTRY eglGetConfigAttrib(EGLDisplay dpy, EGLConfig config,
                                                           EGLint attribute, EGLint* value) {
    auto* egl = g_egl;
    return egl ? Entry<12, decltype(&::eglGetConfigAttrib)>(egl)(dpy, config, attribute, value) : 0;
}

ZV_EXPORT EGLAPI EGLSurface EGLAPIENTRY eglCreateWindowSurface(EGLDisplay dpy, EGLConfig config,
                                                               EGLNativeWindowType win,
                                                               const EGLint* attrib_list) {
    auto* egl = g_egl;
    return egl ? Entry<13, decltype(&::eglCreateWindowSurface)>(egl)(dpy, config, win, attrib_list)
               : 0;
}

ZV_EXPORT EGLAPI EGLSurface EGLAPIENTRY eglCreatePixmapSurface(EGLDisplay dpy, EGLConfig config,
                                                               EGLNativePixmapType pixmap,
                                                               const EGLint* attrib_list) {
    auto* egl = g_egl;
    return egl ? Entry<14, decltype(&::eglCreatePixmapSurface)>(egl)(dpy, config, pixmap,
                                                                     attrib_list)
               : 0;
}

ZV_EXPORT EGLAPI EGLSurface EGLAPIENTRY eglCreatePbufferSurface(EGLDisplay dpy, EGLConfig config,
                                                                const EGLint* attrib_list) {
    auto* egl = g_egl;
    return egl ? Entry<15, decltype(&::eglCreatePbufferSurface)>(egl)(dpy, config, attrib_list) : 0;
}

ZV_EXPORT EGLAPI EGLBoolean EGLAPIENTRY eglDestroySurface(EGLDisplay dpy, EGLSurface surface) {
    auto* egl = g_egl;
    return egl ? Entry<16, decltype(&::eglDestroySurface)>(egl)(dpy, surface) : 0;
}

ZV_EXPORT EGLAPI EGLBoolean EGLAPIENTRY eglQuerySurface(EGLDisplay dpy, EGLSurface surface,
                                                        EGLint attribute, EGLint* value) {
    auto* egl = g_egl;
    return egl ? Entry<17, decltype(&::eglQuerySurface)>(egl)(dpy, surface, attribute, value) : 0;
}

ZV_EXPORT EGLAPI EGLContext EGLAPIENTRY eglCreateContext(EGLDisplay dpy, EGLConfig config,
                                                         EGLContext share_context,
                                                         const EGLint* attrib_list) {
    auto* egl = g_egl;
    return egl ? Entry<18, decltype(&::eglCreateContext)>(egl)(dpy, config, share_context,
                                                               attrib_list)
               : 0;
}

ZV_EXPORT EGLAPI EGLBoolean EGLAPIENTRY eglDestroyContext(EGLDisplay dpy, EGLContext ctx) {
    auto* egl = g_egl;
    return egl ? Entry<19, decltype(&::eglDestroyContext)>(egl)(dpy, ctx) : 0;
}

ZV_EXPORT EGLAPI EGLBoolean EGLAPIENTRY eglMakeCurrent(EGLDisplay dpy, EGLSurface draw,
                                                       EGLSurface read, EGLContext ctx) {
    auto* egl = g_egl;
    return egl ? Entry<20, decltype(&::eglMakeCurrent)>(egl)(dpy, draw, read, ctx) : 0;
}

ZV_EXPORT EGLAPI EGLContext EGLAPIENTRY eglGetCurrentContext(void) {
    auto* egl = g_egl;
    return egl ? Entry<21, decltype(&::eglGetCurrentContext)>(egl)() : 0;
}

ZV_EXPORT EGLAPI EGLSurface EGLAPIENTRY eglGetCurrentSurface(EGLint readdraw) {
    auto* egl = g_egl;
    return egl ? Entry<22, decltype(&::eglGetCurrentSurface)>(egl)(readdraw) : 0;
}

ZV_EXPORT EGLAPI EGLDisplay EGLAPIENTRY eglGetCurrentDisplay(void) {
    auto* egl = g_egl;
    return egl ? Entry<23, decltype(&::eglGetCurrentDisplay)>(egl)() : 0;
}

ZV_EXPORT EGLAPI EGLBoolean EGLAPIENTRY eglQueryContext(EGLDisplay dpy, EGLContext ctx,
                                                        EGLint attribute, EGLint* value) {
    auto* egl = g_egl;
    return egl ? Entry<24, decltype(&::eglQueryContext)>(egl)(dpy, ctx, attribute, value) : 0;
}

ZV_EXPORT EGLAPI EGLBoolean EGLAPIENTRY eglWaitGL(void) {
    auto* egl = g_egl;
    return egl ? Entry<25, decltype(&::eglWaitGL)>(egl)() : 0;
}

ZV_EXPORT EGLAPI EGLBoolean EGLAPIENTRY eglWaitNative(EGLint engine) {
    auto* egl = g_egl;
    return egl ? Entry<26, decltype(&::eglWaitNative)>(egl)(engine) : 0;
}

ZV_EXPORT EGLAPI EGLBoolean EGLAPIENTRY eglSwapBuffers(EGLDisplay dpy, EGLSurface surface) {
    auto* egl = g_egl;
    return egl ? Entry<27, decltype(&::eglSwapBuffers)>(egl)(dpy, surface) : 0;
}

ZV_EXPORT EGLAPI EGLBoolean EGLAPIENTRY eglCopyBuffers(EGLDisplay dpy, EGLSurface surface,
                                                       EGLNativePixmapType target) {
    auto* egl = g_egl;
    return egl ? Entry<28, decltype(&::eglCopyBuffers)>(egl)(dpy, surface, target) : 0;
}

ZV_EXPORT EGLAPI EGLDisplay EGLAPIENTRY _eglGetDisplay(EGLNativeDisplayType display_id) {
    auto* egl = g_egl;
    return egl ? Entry<5, decltype(&::eglGetDisplay)>(egl)(display_id) : 0;
}

ZV_EXPORT EGLAPI EGLSurface EGLAPIENTRY _eglCreateWindowSurface(EGLDisplay dpy, EGLConfig config,
                                                                EGLNativeWindowType win,
                                                                const EGLint* attrib_list) {
    auto* egl = g_egl;
    return egl ? Entry<13, decltype(&::eglCreateWindowSurface)>(egl)(dpy, config, win, attrib_list)
               : 0;
}

ZV_EXPORT EGLAPI EGLSurface EGLAPIENTRY _eglCreatePixmapSurface(EGLDisplay dpy, EGLConfig config,
                                                                EGLNativePixmapType pixmap,
                                                                const EGLint* attrib_list) {
    auto* egl = g_egl;
    return egl ? Entry<14, decltype(&::eglCreatePixmapSurface)>(egl)(dpy, config, pixmap,
                                                                     attrib_list)
               : 0;
}

ZV_EXPORT EGLAPI EGLBoolean EGLAPIENTRY _eglCopyBuffers(EGLDisplay dpy, EGLSurface surface,
                                                        EGLNativePixmapType target) {
    auto* egl = g_egl;
    return egl ? Entry<28, decltype(&::eglCopyBuffers)>(egl)(dpy, surface, target) : 0;
}

}  // extern "C"
