// SPDX-License-Identifier: MIT
// The scenes of GlScenes.h. Geometry is generated here; every number is plain, so both
// renderers get exactly the same calls.
#include "tests/web/GlScenes.h"

#include <EGL/egl.h>
#include <GLES/gl.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace zvscenes {
namespace {

// These three handles are shared by CreateContext, DrawScene and DestroyContext. The EGL_NO_
// values mean "not created"; DestroyContext checks them to know what there is to release.
EGLDisplay g_display = EGL_NO_DISPLAY;
EGLSurface g_surface = EGL_NO_SURFACE;
EGLContext g_context = EGL_NO_CONTEXT;

constexpr GLfixed kOne = 65536;
// Converts to 16.16 fixed point, rounding to the nearest step: X(0.3) is 19661, from 19660.8. The
// magnitude of v must stay below 32768, or the result does not fit a GLfixed.
GLfixed X(double v) { return static_cast<GLfixed>(std::lround(v * 65536.0)); }

// Sets a frustum with its near plane at distance 1, so at distance d the view reaches 0.4 d to
// each side and 0.3 d up and down: 2.0 and 1.5 at distance 5. It leaves the modelview matrix
// current and at identity, so a light position set straight afterwards is in eye space.
void Perspective() {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustumx(X(-0.4), X(0.4), X(-0.3), X(0.3), X(1.0), X(50.0));
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

// A 4x4 checker in the given format, one byte per channel.
GLuint Checker(GLenum format) {
    // The last case, one channel, covers both GL_LUMINANCE and GL_ALPHA.
    const int channels = format == GL_RGBA ? 4 : format == GL_RGB ? 3 : format == GL_LUMINANCE_ALPHA ? 2 : 1;
    std::vector<uint8_t> pixels;
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            const bool on = ((x + y) & 1) != 0;
            const uint8_t rgba[4] = {static_cast<uint8_t>(on ? 250 : 40), static_cast<uint8_t>(on ? 200 : 90),
                                     static_cast<uint8_t>(on ? 60 : 220), static_cast<uint8_t>(on ? 255 : 96)};
            // A one-channel texel takes the alpha value (255 or 96) for GL_ALPHA and the green
            // value (200 or 90) for luminance, so both checkers keep their contrast.
            if (channels == 1) pixels.push_back(format == GL_ALPHA ? rgba[3] : rgba[1]);
            if (channels == 2) {
                pixels.push_back(rgba[1]);
                pixels.push_back(rgba[3]);
            }
            // The test on channels stops this loop at once for the one- and two-channel formats,
            // whose bytes were pushed above.
            for (int c = 0; c < channels && channels >= 3; ++c) pixels.push_back(rgba[c]);
        }
    }
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    // The rows are stored without padding. The alignment is context state, so the default of 4 is
    // put back after the upload.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Only level 0 is uploaded. The default minifying filter wants mipmaps and would leave the
    // texture incomplete, which switches texturing off for it.
    glTexParameterx(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameterx(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameterx(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameterx(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    // GL copies the pixels during this call, so the vector may go when the function returns. The
    // caller owns the texture name and has to delete it.
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), 4, 4, 0, format, GL_UNSIGNED_BYTE, pixels.data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    return name;
}

// A bumped sheet of n x n quads with its normals, as float arrays.
void Sheet(int n, std::vector<float>* positions, std::vector<float>* normals, std::vector<uint16_t>* indices) {
    for (int j = 0; j <= n; ++j) {
        for (int i = 0; i <= n; ++i) {
            // The grid has (n + 1) x (n + 1) vertices over -1 to 1. The height is 0.35 cos(2.2u)
            // cos(2.2v), and the normal is (-du, -dv, 1) from its two slopes, divided by its
            // length. At the centre the height is 0.35 and the normal (0, 0, 1).
            const double u = -1.0 + 2.0 * i / n, v = -1.0 + 2.0 * j / n;
            const double h = 0.35 * std::cos(u * 2.2) * std::cos(v * 2.2);
            const double du = -0.35 * 2.2 * std::sin(u * 2.2) * std::cos(v * 2.2);
            const double dv = -0.35 * 2.2 * std::cos(u * 2.2) * std::sin(v * 2.2);
            const double len = std::sqrt(du * du + dv * dv + 1.0);
            positions->insert(positions->end(), {static_cast<float>(u), static_cast<float>(v), static_cast<float>(h)});
            normals->insert(normals->end(), {static_cast<float>(-du / len), static_cast<float>(-dv / len),
                                             static_cast<float>(1.0 / len)});
        }
    }
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            // a and b are neighbours in row j, with c and d above them in row j + 1. For n = 24
            // the first quad is 0, 1, 25, 26 and gives the triangles 0 1 26 and 0 26 25,
            // counter-clockwise seen from +z. Numbering starts at 0, so the output vectors must
            // come in empty, and n may be at most 255 for the indices to fit 16 bits.
            const uint16_t a = static_cast<uint16_t>(j * (n + 1) + i), b = static_cast<uint16_t>(a + 1),
                           c = static_cast<uint16_t>(a + n + 1), d = static_cast<uint16_t>(c + 1);
            indices->insert(indices->end(), {a, b, d, a, d, c});
        }
    }
}

// Lighting: a directional, a positional and a spot light on a bumped sheet with a shiny,
// glowing material; float arrays and 16-bit indices.
void LightScene() {
    Perspective();
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_LIGHTING);
    glEnable(GL_NORMALIZE);
    // The fourth component 0 makes this a direction rather than a place. GL transforms a light
    // position by the modelview matrix current at the call; here that is identity, so this light
    // stays fixed to the eye.
    const GLfixed dirPos[4] = {X(0.3), X(0.5), X(1.0), 0};
    const GLfixed dirDiffuse[4] = {X(0.6), X(0.6), X(0.7), kOne};
    const GLfixed white[4] = {kOne, kOne, kOne, kOne};
    glEnable(GL_LIGHT0);
    glLightxv(GL_LIGHT0, GL_POSITION, dirPos);
    glLightxv(GL_LIGHT0, GL_DIFFUSE, dirDiffuse);
    // Lights other than GL_LIGHT0 start with black specular colour, and the scene leaves it so for
    // the other two: the highlights come from this light alone.
    glLightxv(GL_LIGHT0, GL_SPECULAR, white);
    // From here on the sheet's own transform is in force, so the point and spot lights set below
    // are placed in the sheet's coordinates and tilt with it.
    glTranslatex(0, 0, X(-3.2));
    glRotatex(X(-35), kOne, 0, 0);
    const GLfixed pointPos[4] = {X(-0.6), X(-0.5), X(0.8), kOne};
    const GLfixed pointDiffuse[4] = {X(0.9), X(0.3), X(0.2), kOne};
    glEnable(GL_LIGHT3);
    glLightxv(GL_LIGHT3, GL_POSITION, pointPos);
    glLightxv(GL_LIGHT3, GL_DIFFUSE, pointDiffuse);
    // The constant term keeps its default of 1, so the light falls off as 1 / (1 + 0.6 d): to
    // 0.625 at distance 1.
    glLightx(GL_LIGHT3, GL_LINEAR_ATTENUATION, X(0.6));
    const GLfixed spotPos[4] = {X(0.7), X(0.6), X(1.2), kOne};
    const GLfixed spotDir[3] = {X(-0.2), X(-0.3), X(-1.0)};
    const GLfixed spotDiffuse[4] = {X(0.2), X(0.9), X(0.3), kOne};
    glEnable(GL_LIGHT5);
    glLightxv(GL_LIGHT5, GL_POSITION, spotPos);
    glLightxv(GL_LIGHT5, GL_SPOT_DIRECTION, spotDir);
    glLightxv(GL_LIGHT5, GL_DIFFUSE, spotDiffuse);
    // The cutoff is the half angle of the cone. With exponent 8 the light fades as the eighth
    // power of the cosine, to about 0.32 at the 30 degree rim, and drops to nothing beyond it.
    glLightx(GL_LIGHT5, GL_SPOT_CUTOFF, X(30));
    glLightx(GL_LIGHT5, GL_SPOT_EXPONENT, X(8));
    const GLfixed ambient[4] = {X(0.1), X(0.1), X(0.15), kOne};
    glLightModelxv(GL_LIGHT_MODEL_AMBIENT, ambient);
    const GLfixed matSpecular[4] = {X(0.8), X(0.8), X(0.8), kOne};
    const GLfixed matEmission[4] = {X(0.05), 0, X(0.1), kOne};
    const GLfixed matDiffuse[4] = {X(0.8), X(0.8), X(0.8), kOne};
    glMaterialxv(GL_FRONT_AND_BACK, GL_SPECULAR, matSpecular);
    glMaterialxv(GL_FRONT_AND_BACK, GL_EMISSION, matEmission);
    glMaterialxv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, matDiffuse);
    glMaterialx(GL_FRONT_AND_BACK, GL_SHININESS, X(24));
    std::vector<float> positions, normals;
    std::vector<uint16_t> indices;
    Sheet(24, &positions, &normals, &indices);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    // The pointers refer to the vectors themselves and are read at the draw call, so the vectors
    // must stay alive and unchanged until then.
    glVertexPointer(3, GL_FLOAT, 0, positions.data());
    glNormalPointer(GL_FLOAT, 0, normals.data());
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(indices.size()), GL_UNSIGNED_SHORT, indices.data());
    glDisableClientState(GL_NORMAL_ARRAY);
}

// Every texture environment against RGBA, RGB, luminance and alpha textures, over a colour
// array of unsigned bytes; the texture matrix scales the checker up.
void TextureScene() {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // The view is a grid of 5 by 4 unit cells: a column for each environment mode, a row for each
    // texture format.
    glOrthox(0, X(5), 0, X(4), -kOne, kOne);
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    // Coordinates 0 to 1 become 0 to 1.5, so with GL_REPEAT each cell shows six texels of the
    // checker along each side.
    glScalex(X(1.5), X(1.5), kOne);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    const GLenum formats[4] = {GL_RGBA, GL_RGB, GL_LUMINANCE, GL_ALPHA};
    const GLenum modes[5] = {GL_MODULATE, GL_REPLACE, GL_DECAL, GL_BLEND, GL_ADD};
    const GLfixed envColor[4] = {X(0.1), X(0.8), X(0.9), kOne};
    // Of the five modes, only GL_BLEND reads this colour.
    glTexEnvxv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, envColor);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // Byte texture coordinates are taken as plain numbers, so 1 means 1.0, whereas the unsigned
    // byte colours below are scaled so that 255 means 1.0.
    const GLbyte corners[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    const uint8_t colors[16] = {255, 64, 64, 255, 64, 255, 64, 200, 64, 64, 255, 128, 255, 255, 255, 255};
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glTexCoordPointer(2, GL_BYTE, 0, corners);
    glColorPointer(4, GL_UNSIGNED_BYTE, 0, colors);
    for (int f = 0; f < 4; ++f) {
        const GLuint texture = Checker(formats[f]);
        for (int m = 0; m < 5; ++m) {
            glTexEnvx(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, static_cast<GLfixed>(modes[m]));
            // Mode 2 with format 1 gives the cell from (2, 1) to (3, 2). The array lives for one
            // pass of the loop, so the pointer is set again before each draw.
            const GLshort quad[8] = {static_cast<GLshort>(m), static_cast<GLshort>(f),
                                     static_cast<GLshort>(m + 1), static_cast<GLshort>(f),
                                     static_cast<GLshort>(m + 1), static_cast<GLshort>(f + 1),
                                     static_cast<GLshort>(m), static_cast<GLshort>(f + 1)};
            glVertexPointer(2, GL_SHORT, 0, quad);
            glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
        }
        glDeleteTextures(1, &texture);
    }
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    // The texture matrix goes back to identity, and modelview becomes the current matrix again.
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
}

// Alpha test, additive blending, linear fog down a receding road of fixed-point quads,
// depth against a crossing wall, a line strip and points.
void FogScene() {
    Perspective();
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glEnable(GL_FOG);
    glFogx(GL_FOG_MODE, GL_LINEAR);
    // The fog factor is (20 - d) / 17: no fog up to distance 3, half at 11.5, full from 20 on. The
    // road runs from z = -2 to -22, so it covers the whole range.
    glFogx(GL_FOG_START, X(3));
    glFogx(GL_FOG_END, X(20));
    const GLfixed fogColor[4] = {X(0.7), X(0.75), X(0.8), kOne};
    glFogxv(GL_FOG_COLOR, fogColor);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    std::vector<GLfixed> road, colors;
    // 21 cross rows of two vertices make the 42 vertices of the strip. The shade alternates from
    // row to row, in red on the left edge and in green on the right.
    for (int i = 0; i <= 20; ++i) {
        const double z = -2.0 - i;
        road.insert(road.end(), {X(-1.2), X(-1.0), X(z), X(1.2), X(-1.0), X(z)});
        const GLfixed shade = (i & 1) ? X(0.3) : X(0.8);
        colors.insert(colors.end(), {shade, X(0.5), X(0.2), kOne, X(0.2), shade, X(0.5), kOne});
    }
    glVertexPointer(3, GL_FIXED, 0, road.data());
    glColorPointer(4, GL_FIXED, 0, colors.data());
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 42);
    glDisable(GL_FOG);
    // A wall across the road, half of it cut away by the alpha test.
    const GLfixed wall[12] = {X(-0.8), X(-1.0), X(-6), X(0.8), X(-1.0), X(-6), X(0.8), X(0.6), X(-6),
                              X(-0.8), X(0.6), X(-6)};
    // Alpha is 0 at the two left corners and 1 at the two right ones, so it grows evenly across
    // the wall and passes 0.5 in the middle: the right half remains.
    const GLfixed wallColors[16] = {kOne, 0, 0, 0, kOne, 0, 0, kOne, kOne, kOne, 0, kOne, kOne, kOne, 0, 0};
    glEnable(GL_ALPHA_TEST);
    glAlphaFuncx(GL_GREATER, X(0.5));
    glVertexPointer(3, GL_FIXED, 0, wall);
    glColorPointer(4, GL_FIXED, 0, wallColors);
    glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
    glDisable(GL_ALPHA_TEST);
    glDisableClientState(GL_COLOR_ARRAY);
    // An additive triangle in front of everything, then a line strip and points.
    glEnable(GL_BLEND);
    // The colour is added to what is there: over the bare background of (0.25, 0.25, 0.3) it gives
    // (0.45, 0.35, 0.7). Depth is still tested, but not written.
    glBlendFunc(GL_ONE, GL_ONE);
    glDepthMask(GL_FALSE);
    glColor4x(X(0.2), X(0.1), X(0.4), kOne);
    const GLfloat glow[9] = {-0.5f, -0.2f, -3.0f, 0.6f, -0.3f, -3.0f, 0.0f, 0.5f, -3.0f};
    glVertexPointer(3, GL_FLOAT, 0, glow);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    // The mask also governs glClear, so it has to be on again before the depth buffer is next
    // cleared.
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glColor4x(kOne, kOne, 0, kOne);
    const GLfloat strip[12] = {-1.0f, 0.7f, -4.0f, -0.3f, 0.9f, -4.0f, 0.3f, 0.7f, -4.0f, 1.0f, 0.9f, -4.0f};
    glVertexPointer(3, GL_FLOAT, 0, strip);
    glDrawArrays(GL_LINE_STRIP, 0, 4);
    // The points reuse the four vertices of the line strip, which are still the current array.
    glPointSizex(X(4));
    glDrawArrays(GL_POINTS, 0, 4);
    glColor4x(kOne, kOne, kOne, kOne);
}

// Matrix stacks: a ring of pushed, rotated and scaled cubes lit through colour material,
// indices in bytes, culling of back faces.
void StackScene() {
    Perspective();
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT1);
    // With colour material on, glColor4x sets the ambient and diffuse material, which is how each
    // cube gets its own colour under lighting.
    glEnable(GL_COLOR_MATERIAL);
    // Scaling the cubes by 0.45 would make their normals about 2.2 times too long for the
    // lighting. This corrects it, but only for a scale that is equal on all axes.
    glEnable(GL_RESCALE_NORMAL);
    const GLfixed pos[4] = {X(-0.4), X(0.6), X(1.0), 0};
    const GLfixed diffuse[4] = {X(0.9), X(0.9), X(0.9), kOne};
    glLightxv(GL_LIGHT1, GL_POSITION, pos);
    glLightxv(GL_LIGHT1, GL_DIFFUSE, diffuse);
    // Each face has four vertices of its own, 24 in all, because a corner needs a different normal
    // on each face it belongs to. They run counter-clockwise seen from outside, as the culling of
    // back faces requires.
    static const GLbyte cube[72] = {
        -1, -1, 1, 1, -1, 1, 1, 1, 1, -1, 1, 1,       // +z
        1, -1, -1, -1, -1, -1, -1, 1, -1, 1, 1, -1,   // -z
        1, -1, 1, 1, -1, -1, 1, 1, -1, 1, 1, 1,       // +x
        -1, -1, -1, -1, -1, 1, -1, 1, 1, -1, 1, -1,   // -x
        -1, 1, 1, 1, 1, 1, 1, 1, -1, -1, 1, -1,       // +y
        -1, -1, -1, 1, -1, -1, 1, -1, 1, -1, -1, 1};  // -y
    static const GLbyte normals[72] = {
        0, 0, 127, 0, 0, 127, 0, 0, 127, 0, 0, 127, 0, 0, -127, 0, 0, -127, 0, 0, -127, 0, 0, -127,
        127, 0, 0, 127, 0, 0, 127, 0, 0, 127, 0, 0, -127, 0, 0, -127, 0, 0, -127, 0, 0, -127, 0, 0,
        0, 127, 0, 0, 127, 0, 0, 127, 0, 0, 127, 0, 0, -127, 0, 0, -127, 0, 0, -127, 0, 0, -127, 0};
    std::vector<GLubyte> indices;
    for (GLubyte face = 0; face < 6; ++face) {
        // Face 1 starts at vertex 4 and gives 4 5 6 and 4 6 7. The highest index is 23, well
        // within a byte.
        const GLubyte b = static_cast<GLubyte>(face * 4);
        indices.insert(indices.end(), {b, static_cast<GLubyte>(b + 1), static_cast<GLubyte>(b + 2), b,
                                       static_cast<GLubyte>(b + 2), static_cast<GLubyte>(b + 3)});
    }
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glVertexPointer(3, GL_BYTE, 0, cube);
    glNormalPointer(GL_BYTE, 0, normals);
    glTranslatex(0, 0, X(-6));
    glRotatex(X(20), kOne, 0, 0);
    for (int i = 0; i < 6; ++i) {
        // The transforms act on a vertex in reverse order: shrink, spin about the cube's own
        // diagonal axis, move out by 2, then turn about the y axis to the cube's place in the
        // ring. Cube 1 spins by 33 degrees and stands at 75. The push and pop keep one cube's
        // transforms from carrying over to the next.
        glPushMatrix();
        glRotatex(X(60.0 * i + 15), 0, kOne, 0);
        glTranslatex(X(2.0), 0, 0);
        glRotatex(X(33.0 * i), kOne, kOne, 0);
        glScalex(X(0.45), X(0.45), X(0.45));
        glColor4x(X(0.3 + 0.12 * i), X(0.9 - 0.1 * i), X(0.2 + 0.1 * i), kOne);
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(indices.size()), GL_UNSIGNED_BYTE, indices.data());
        glPopMatrix();
    }
    glDisableClientState(GL_NORMAL_ARRAY);
}

// Depth writes off for a translucent quad, then an opaque quad behind it: with the mask
// off the near quad left the depth buffer alone, so the far one covers it; beside it the
// same pair with the mask on, where the far quad stays hidden. A clear of the depth
// buffer with the mask off clears nothing.
void DepthMaskScene() {
    Perspective();
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glEnableClientState(GL_VERTEX_ARRAY);
    // A quad at depth z covering (x0, y0) to (x1, y1) of the view at distance 1, whose
    // edges are x +-0.4, y +-0.3.
    auto quad = [](double x0, double y0, double x1, double y1, double z) {
        // Multiplying by z cancels the perspective division, so quads given the same x and y cover
        // the same part of the screen at any depth: x = 0.4 at z = 3 becomes 1.2, the edge of the
        // view there.
        const GLfixed corners[12] = {X(x0 * z), X(y0 * z), X(-z), X(x1 * z), X(y0 * z), X(-z),
                                     X(x1 * z), X(y1 * z), X(-z), X(x0 * z), X(y1 * z), X(-z)};
        glVertexPointer(3, GL_FIXED, 0, corners);
        glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
    };
    for (const bool mask : {false, true}) {
        // The pair with the mask off fills the left half of the view, its near quad from -0.37 to
        // -0.03; the offset of 0.4 moves the second pair to the right half, from 0.03 to 0.37.
        const double x = mask ? 0.4 : 0.0;
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glDepthMask(mask ? GL_TRUE : GL_FALSE);
        glColor4x(kOne, X(0.2), X(0.1), X(0.5));
        quad(x - 0.37, -0.2, x - 0.03, 0.2, 3.0);
        // The mask under test applies to the near quad only; the far one is drawn opaque with
        // depth writes on in both passes.
        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);
        glColor4x(X(0.1), X(0.8), X(0.3), kOne);
        // This quad reaches down to -0.27, past the near quad's edge at -0.2, so a piece of it
        // shows even where the rest is hidden.
        quad(x - 0.25, -0.27, x - 0.08, 0.1, 5.0);
    }
    // An opaque strip near the camera, then the depth buffer "cleared" with the mask off:
    // a far band drawn across it after the clear is still hidden behind it.
    glColor4x(X(0.9), X(0.9), X(0.2), kOne);
    quad(-0.15, 0.22, 0.15, 0.27, 2.5);
    glDepthMask(GL_FALSE);
    glClear(GL_DEPTH_BUFFER_BIT);
    glDepthMask(GL_TRUE);
    glColor4x(X(0.2), X(0.3), X(0.9), kOne);
    // The band is wider and taller than the strip, so it shows as a border around it. Had the
    // clear taken effect, the band would cover the strip.
    quad(-0.35, 0.2, 0.35, 0.29, 5.0);
    glDisableClientState(GL_VERTEX_ARRAY);
    glColor4x(kOne, kOne, kOne, kOne);
}

}  // namespace

// Each step needs the one before it, and the first failure returns false with the handles made so
// far still stored; DestroyContext releases those.
bool CreateContext(IDisplay* display) {
    g_display = eglGetDisplay(reinterpret_cast<EGLNativeDisplayType>(display));
    EGLint major = 0, minor = 0;
    if (g_display == EGL_NO_DISPLAY || !eglInitialize(g_display, &major, &minor)) return false;
    EGLConfig config = nullptr;
    EGLint count = 1;
    // Takes the first configuration offered, without choosing by attributes. The call can succeed
    // and still report none, hence the test of count.
    if (!eglGetConfigs(g_display, &config, 1, &count) || count < 1) return false;
    IBitmap* bitmap = nullptr;
    if (display->pvt->GetDeviceBitmap(display, &bitmap) != 0) return false;
    void* window = nullptr;
    const bool haveWindow = bitmap->pvt->QueryInterface(bitmap, AEEIID_NATIVEWINDOW, &window) == 0;
    if (haveWindow) {
        g_surface = eglCreateWindowSurface(g_display, config, reinterpret_cast<EGLNativeWindowType>(window), nullptr);
        // QueryInterface handed out a reference of its own, so the window is released separately
        // from the bitmap.
        static_cast<IBitmap*>(window)->pvt->Release(static_cast<IBitmap*>(window));
    }
    bitmap->pvt->Release(bitmap);
    // Tested after the bitmap is released, so that a bitmap without a native window and a failed
    // surface both give the reference back before returning.
    if (g_surface == EGL_NO_SURFACE) return false;
    g_context = eglCreateContext(g_display, config, EGL_NO_CONTEXT, nullptr);
    if (g_context == EGL_NO_CONTEXT) return false;
    if (!eglMakeCurrent(g_display, g_surface, g_surface, g_context)) return false;
    glViewport(0, 0, kWidth, kHeight);
    return true;
}

// Needs a context made current by CreateContext. The clear comes first for every scene, and any
// number other than 0 to 3 draws the depth mask scene.
void DrawScene(int n) {
    glClearColorx(X(0.25), X(0.25), X(0.3), kOne);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    switch (n) {
    case 0: LightScene(); break;
    case 1: TextureScene(); break;
    case 2: FogScene(); break;
    case 3: StackScene(); break;
    default: DepthMaskScene(); break;
    }
    eglSwapBuffers(g_display, g_surface);
}

// Each handle is tested before it is destroyed, so this also serves after a CreateContext that
// stopped halfway. The display goes last, since the other two calls need it.
void DestroyContext() {
    eglMakeCurrent(EGL_NO_DISPLAY, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (g_context != EGL_NO_CONTEXT) eglDestroyContext(g_display, g_context);
    if (g_surface != EGL_NO_SURFACE) eglDestroySurface(g_display, g_surface);
    if (g_display != EGL_NO_DISPLAY) eglTerminate(g_display);
    // With the handles reset, a second call finds nothing to destroy and CreateContext can start
    // afresh.
    g_context = EGL_NO_CONTEXT;
    g_surface = EGL_NO_SURFACE;
    g_display = EGL_NO_DISPLAY;
}

}  // namespace zvscenes
