// SPDX-License-Identifier: MIT
// zv_bare_scene: the yardstick for the game's whole-frame rate. A scene of the game's
// size drawn straight through Mesa's GLES1 and EGL, with no module, no forwarders and
// no simulator: surfaceless pbuffer 320x240 with a 16-bit depth buffer, a lit textured
// road of 1,200 triangles, two lit textured cars of 300 triangles, a sky of 6 textured
// quads drawn last without depth writes, 20 blended HUD quads, glReadPixels every frame.
// Prints one line of figures: frames, seconds, fps, and the cost of the read-back alone.
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES/gl.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr GLfixed kOne = 65536;

// Rounds to the nearest 16.16 step where a bare cast would cut toward zero: Fx(0.1) is 6553.6, so
// 6554 and not 6553. The value must stay within about -32768 to 32768 to fit; the largest one used
// here is the far plane, 1000.
GLfixed Fx(double value) { return static_cast<GLfixed>(std::lround(value * 65536.0)); }

using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

// An indexed, lit, textured triangle mesh in the game's vertex formats (16.16 arrays,
// 16-bit indices).
struct Mesh {
    // Parallel arrays: three positions, three normal components and two texture coordinates per
    // vertex. They grow together in Vertex, so one index picks the same vertex in each.
    std::vector<GLfixed> positions, normals, texCoords;
    std::vector<GLushort> indices;

    void Vertex(double x, double y, double z, double nx, double ny, double nz, double s,
                double t) {
        positions.insert(positions.end(), {Fx(x), Fx(y), Fx(z)});
        normals.insert(normals.end(), {Fx(nx), Fx(ny), Fx(nz)});
        texCoords.insert(texCoords.end(), {Fx(s), Fx(t)});
    }
    GLushort Next() const { return static_cast<GLushort>(positions.size() / 3); }
    int Triangles() const { return static_cast<int>(indices.size() / 3); }

    // No buffer object is bound, so GL reads these vectors straight from memory during the draw
    // call. The pointers stay set afterwards, so whatever is drawn next must set its own.
    void Draw() const {
        glVertexPointer(3, GL_FIXED, 0, positions.data());
        glNormalPointer(GL_FIXED, 0, normals.data());
        glTexCoordPointer(2, GL_FIXED, 0, texCoords.data());
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(indices.size()), GL_UNSIGNED_SHORT,
                       indices.data());
    }
};

// A road that bends left and climbs, 100 rows of 6 quads across (road and two walls):
// 1,200 triangles, like the part of the track the chase camera sees.
Mesh MakeRoad() {
    Mesh road;
    // The cross-section from right to left as sideways offset and height: wall top, foot, three
    // points of road, foot, wall top. A wall's top and foot share an offset and therefore the same
    // s coordinate.
    const double across[7][2] = {{-6, 1}, {-6, 0}, {-5, 0}, {0, 0}, {5, 0}, {6, 0}, {6, 1}};
    double x = -10, y = 0, heading = 0;
    for (int row = 0; row <= 100; ++row) {
        // Height follows a sine: it peaks near 4 around row 52 and is back to about 0.56 at row
        // 100.
        const double z = 4.0 * std::sin(row * 0.03);
        const double sideX = -std::sin(heading), sideY = std::cos(heading);
        for (const auto& p : across) {
            road.Vertex(x + sideX * p[0], y + sideY * p[0], z + p[1], 0, 0, 1, p[0] / 12.0 + 0.5,
                        row * 0.25);
        }
        // Each row steps 2 units along the heading before the heading turns by 0.012 rad, so the
        // whole road bends 1.2 rad, about 69 degrees. It starts at x = -10, behind the camera at x
        // = -4, so its near edge stays out of view.
        x += 2.0 * std::cos(heading);
        y += 2.0 * std::sin(heading);
        heading += 0.012;
    }
    for (int row = 0; row < 100; ++row) {
        for (int q = 0; q < 6; ++q) {
            // With 7 vertices per row, a and b are neighbours in this row and c and d the same
            // pair one row on; quad 2 of row 1 is 9, 10, 16, 17. The order a, d, b and a, c, d is
            // counter-clockwise seen from above, and seen from the road for the walls, which
            // back-face culling needs. The highest index is 706, well inside 16 bits.
            const GLushort a = static_cast<GLushort>(row * 7 + q), b = static_cast<GLushort>(a + 1);
            const GLushort c = static_cast<GLushort>(a + 7), d = static_cast<GLushort>(a + 8);
            road.indices.insert(road.indices.end(), {a, d, b, a, c, d});
        }
    }
    return road;
}

// A car-sized ellipsoid of 10 x 15 quads: 300 triangles.
Mesh MakeCar() {
    Mesh car;
    constexpr int kRings = 10, kSectors = 15;
    // Both loops include their end, giving 11 x 16 = 176 vertices. The last sector repeats the
    // first one's position with s = 1, so the texture closes without running backwards across the
    // final quad.
    for (int r = 0; r <= kRings; ++r) {
        const double phi = M_PI * r / kRings;
        for (int s = 0; s <= kSectors; ++s) {
            const double theta = 2 * M_PI * s / kSectors;
            const double nx = std::sin(phi) * std::cos(theta), ny = std::sin(phi) * std::sin(theta);
            const double nz = std::cos(phi);
            // The normal is the direction on the unit sphere, already of length 1, as GL_NORMALIZE
            // is never enabled. Raising z by 0.6, the vertical half-axis, puts the lowest point at
            // height 0.
            car.Vertex(2.2 * nx, 0.9 * ny, 0.6 * nz + 0.6, nx, ny, nz,
                       static_cast<double>(s) / kSectors, static_cast<double>(r) / kRings);
        }
    }
    for (int r = 0; r < kRings; ++r) {
        for (int s = 0; s < kSectors; ++s) {
            // The order a, c, b and b, c, d is counter-clockwise from outside, so culling keeps
            // the outer faces. At each pole one triangle of every quad collapses to no area: 30 of
            // the 300 are submitted but fill no pixels.
            const GLushort a = static_cast<GLushort>(r * (kSectors + 1) + s);
            const GLushort b = static_cast<GLushort>(a + 1);
            const GLushort c = static_cast<GLushort>(a + kSectors + 1);
            const GLushort d = static_cast<GLushort>(c + 1);
            car.indices.insert(car.indices.end(), {a, c, b, b, c, d});
        }
    }
    return car;
}

// Makes a gradient with a checker of 16-pixel squares, tinted by the seed; sums above 255 wrap
// round in the byte. Four channels add stripes of alpha 96 and 255, giving the HUD something to
// blend. Rows must be a multiple of 4 bytes, GL's default unpack alignment, as 512 x 3 = 1536 is.
GLuint MakeTexture(int width, int height, int channels, int seed) {
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * channels);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * channels];
            p[0] = static_cast<uint8_t>(x * 255 / width + seed * 40);
            p[1] = static_cast<uint8_t>(y * 255 / height);
            p[2] = static_cast<uint8_t>(((x / 16 + y / 16) & 1) * 128 + seed * 20);
            if (channels == 4) p[3] = static_cast<uint8_t>(((x / 8) & 1) ? 255 : 96);
        }
    }
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameterx(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameterx(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexParameterx(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // Only level 0 is uploaded, and the default minifying filter expects mipmaps. Without this
    // setting the texture would be incomplete and GL would draw as if texturing were off.
    glTexParameterx(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    const GLenum format = channels == 4 ? GL_RGBA : GL_RGB;
    glTexImage2D(GL_TEXTURE_2D, 0, format, width, height, 0, format, GL_UNSIGNED_BYTE,
                 pixels.data());
    return name;
}

// The handset's config: RGB 8-8-8 without alpha, depth 16, no stencil, no multisampling,
// GLES1 and pbuffers; the closest Mesa offers otherwise.
EGLConfig PickConfig(EGLDisplay display) {
    // EGL treats the colour and depth sizes as minimums, so configs with more depth, or with
    // alpha, stencil or samples not asked for, also come back. The costs below sort those out.
    const EGLint wanted[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE,
                             EGL_OPENGL_ES_BIT, EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8,
                             EGL_BLUE_SIZE, 8, EGL_DEPTH_SIZE, 16, EGL_NONE};
    EGLConfig configs[256];
    EGLint count = 0;
    if (!eglChooseConfig(display, wanted, configs, 256, &count) || count == 0) return nullptr;
    int best = 0, bestCost = 1 << 30;
    for (int i = 0; i < count; ++i) {
        auto attrib = [&](EGLint name) {
            EGLint value = 0;
            eglGetConfigAttrib(display, configs[i], name, &value);
            return value;
        };
        // Multisampling (40) outweighs the other three together (35), and a wrong depth (20)
        // outweighs alpha and stencil (15). A config with alpha and 24-bit depth costs 30 and
        // still beats an otherwise exact multisampled one. On a tie the earlier config stays.
        const int cost = (attrib(EGL_ALPHA_SIZE) != 0) * 10 + (attrib(EGL_DEPTH_SIZE) != 16) * 20 +
                         (attrib(EGL_STENCIL_SIZE) != 0) * 5 + (attrib(EGL_SAMPLES) != 0) * 40;
        if (cost < bestCost) {
            best = i;
            bestCost = cost;
        }
    }
    return configs[best];
}

// Multiplies the model-view matrix by a look-at from the eye to the target, +z up.
void LookAt(double ex, double ey, double ez, double tx, double ty, double tz) {
    // The eye must differ from the target and must not look straight up or down: either length
    // below would be 0 and the divisions would fail.
    double f[3] = {tx - ex, ty - ey, tz - ez};
    const double fl = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
    for (double& c : f) c /= fl;
    double side[3] = {f[1], -f[0], 0};  // f x (0, 0, 1)
    const double sl = std::sqrt(side[0] * side[0] + side[1] * side[1]);
    side[0] /= sl;
    side[1] /= sl;
    const double up[3] = {side[1] * f[2] - side[2] * f[1], side[2] * f[0] - side[0] * f[2],
                          side[0] * f[1] - side[1] * f[0]};
    // GL takes matrices by column, so each source row here is one column. The view direction is
    // negated because GL looks along -z.
    const GLfixed m[16] = {Fx(side[0]), Fx(up[0]), Fx(-f[0]), 0,
                           Fx(side[1]), Fx(up[1]), Fx(-f[1]), 0,
                           Fx(side[2]), Fx(up[2]), Fx(-f[2]), 0,
                           0,           0,         0,         kOne};
    glMultMatrixx(m);
    // Issued after the rotation, so it applies to vertices first: the world moves to put the eye
    // at the origin, then turns.
    glTranslatex(Fx(-ex), Fx(-ey), Fx(-ez));
}

// Needs a current GL context. Init runs once and leaves state that Frame relies on and restores;
// ReadBack then copies the finished picture into readBack, which also feeds the PPM.
struct Scene {
    Mesh road, car;
    GLuint sky[6] = {}, roadTexture = 0, carTexture = 0, fontTexture = 0;
    std::vector<uint8_t> readBack = std::vector<uint8_t>(kWidth * kHeight * 4);

    void Init() {
        road = MakeRoad();
        car = MakeCar();
        for (int i = 0; i < 6; ++i) sky[i] = MakeTexture(512, 512, 3, i);
        roadTexture = MakeTexture(512, 256, 3, 7);
        carTexture = MakeTexture(512, 512, 3, 8);
        fontTexture = MakeTexture(256, 256, 4, 9);

        glViewport(0, 0, kWidth, kHeight);
        glClearColorx(0, 0, 0, kOne);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glEnable(GL_CULL_FACE);
        glShadeModel(GL_SMOOTH);
        // Lights other than GL_LIGHT0 start with a black diffuse colour, so the diffuse setting
        // below is what makes this one shine. Lighting itself is switched on and off within Frame.
        glEnable(GL_LIGHT1);
        const GLfixed ambient[4] = {Fx(0.4), Fx(0.4), Fx(0.4), kOne};
        const GLfixed diffuse[4] = {Fx(0.7), Fx(0.7), Fx(0.7), kOne};
        glLightxv(GL_LIGHT1, GL_AMBIENT, ambient);
        glLightxv(GL_LIGHT1, GL_DIFFUSE, diffuse);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        // 60 degrees vertically, 0.5 m to 1,000 m.
        const double top = 0.5 * std::tan(M_PI / 6);
        glFrustumx(Fx(-top * kWidth / kHeight), Fx(top * kWidth / kHeight), Fx(-top), Fx(top),
                   Fx(0.5), Fx(1000));
        // Frame expects to start in model-view mode with the identity loaded, and ends the same
        // way.
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
    }

    // Works on top of the camera matrix already loaded: the car turns about its own vertical axis,
    // then moves to its place. The push and pop keep one car's placement out of the next.
    void DrawCarAt(double x, double y, double z, double degrees) {
        glPushMatrix();
        glTranslatex(Fx(x), Fx(y), Fx(z));
        glRotatex(Fx(degrees), 0, 0, kOne);
        car.Draw();
        glPopMatrix();
    }

    // The picture depends only on the frame number, so every loop in main that starts from 0 draws
    // the same sequence. Matrix pushes and state changes must balance, as the next call starts
    // from what this one leaves.
    void Frame(int frame) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_TEXTURE_2D);
        glPushMatrix();
        // The chase camera: 4 m behind and 2.5 m above the car, looking 3 m ahead.
        LookAt(-4, std::sin(frame * 0.01) * 0.5, 2.5, 3, 0, 1);

        // A fourth component of 0 makes this a direction, not a place. GL transforms it by the
        // model-view matrix current at the call, so setting it after the camera keeps the light
        // fixed in the world while the eye sways.
        const GLfixed light[4] = {kOne, Fx(-0.2), Fx(0.1), 0};
        glLightxv(GL_LIGHT1, GL_POSITION, light);
        glEnable(GL_LIGHTING);
        glEnableClientState(GL_NORMAL_ARRAY);
        glBindTexture(GL_TEXTURE_2D, roadTexture);
        road.Draw();
        glBindTexture(GL_TEXTURE_2D, carTexture);
        DrawCarAt(0, 0, 0, 0);
        DrawCarAt(12 + std::sin(frame * 0.02) * 2, 1.5, 0, 3);
        glDisableClientState(GL_NORMAL_ARRAY);
        glDisable(GL_LIGHTING);

        // The sky cube round the eye, filling what the world left empty.
        static const GLfixed s = Fx(300);
        static const GLfixed faces[6][12] = {
            {-s, s, -s, s, s, -s, s, s, s, -s, s, s},     {s, -s, -s, -s, -s, -s, -s, -s, s, s, -s, s},
            {-s, s, s, s, s, s, s, -s, s, -s, -s, s},     {s, -s, -s, s, s, -s, -s, s, -s, -s, -s, -s},
            {s, s, -s, s, -s, -s, s, -s, s, s, s, s},     {-s, -s, -s, -s, s, -s, -s, s, s, -s, -s, s},
        };
        static const GLfixed quadTex[8] = {0, 0, kOne, 0, kOne, kOne, 0, kOne};
        glDepthMask(GL_FALSE);
        // The cube is seen from inside, so culling is off and the winding of the faces does not
        // matter.
        glDisable(GL_CULL_FACE);
        glPushMatrix();
        // Must match the eye passed to LookAt above. The two translations then cancel, leaving
        // only the camera's rotation, so the sky never gets nearer.
        glTranslatex(Fx(-4), Fx(std::sin(frame * 0.01) * 0.5), Fx(2.5));
        glTexCoordPointer(2, GL_FIXED, 0, quadTex);
        for (int f = 0; f < 6; ++f) {
            glBindTexture(GL_TEXTURE_2D, sky[f]);
            glVertexPointer(3, GL_FIXED, 0, faces[f]);
            glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
        }
        glPopMatrix();
        // glClear obeys the depth mask too: left off, the next frame's clear would keep the old
        // depths.
        glDepthMask(GL_TRUE);
        glEnable(GL_CULL_FACE);
        // Back to the identity from Init, so the HUD's coordinates go through its orthographic
        // projection alone.
        glPopMatrix();

        // The HUD: 300 x 200 units over the screen, 20 blended quads (clock and speed
        // digits, labels, two bars).
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glLoadIdentity();
        glOrthox(Fx(-150), Fx(150), Fx(-100), Fx(100), -kOne, kOne);
        glMatrixMode(GL_MODELVIEW);
        glDisable(GL_DEPTH_TEST);
        glEnable(GL_BLEND);
        glBindTexture(GL_TEXTURE_2D, fontTexture);
        for (int q = 0; q < 20; ++q) {
            double x = -140 + (q % 10) * 14, y = q < 10 ? 80 : -95, w = 12, h = 16;
            // This bar grows with the frame number and starts again every 100 frames: at frame 50
            // it is 170 x 0.5 = 85 units high, and at frame 100 it has no height.
            if (q == 18) x = -145, y = -80, w = 12, h = 170 * ((frame % 100) / 100.0);
            if (q == 19) x = 133, y = -80, w = 12, h = 120;
            const GLfixed quad[12] = {Fx(x), Fx(y), 0, Fx(x + w), Fx(y), 0,
                                      Fx(x + w), Fx(y + h), 0, Fx(x), Fx(y + h), 0};
            // The texture is treated as cells, 10 across and 4 down. The integer division picks
            // the row: quad 13 gets u = 0.3 and v = 0.25.
            const GLfixed u = Fx((q % 10) / 10.0), v = Fx((q / 10) / 4.0);
            const GLfixed tex[8] = {u, v, u + Fx(0.1), v, u + Fx(0.1), v + Fx(0.25), u,
                                    v + Fx(0.25)};
            glVertexPointer(3, GL_FIXED, 0, quad);
            glTexCoordPointer(2, GL_FIXED, 0, tex);
            glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
        }
        // Undoes the HUD's state and brings back the perspective projection, which the next frame
        // uses without setting it again.
        glDisable(GL_BLEND);
        glEnable(GL_DEPTH_TEST);
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
    }

    // glReadPixels returns only once the pixels are in memory, so it waits for pending drawing.
    // Rows arrive bottom first.
    void ReadBack() {
        glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, readBack.data());
    }
};

int Fail(const char* what) {
    std::fprintf(stderr, "zv_bare_scene: %s failed (EGL error 0x%x)\n", what, eglGetError());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    int frames = 3000;
    const char* picture = nullptr;  // a PPM of the last frame, to see what was drawn
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--frames") == 0) frames = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--picture") == 0) picture = argv[i + 1];
        else frames = 0;
    }
    // Options come in name and value pairs, so with the program name argc must be odd. A count
    // that atoi cannot read becomes 0 and ends here as well.
    if (frames < 1 || argc % 2 == 0) {
        std::fprintf(stderr, "usage: zv_bare_scene [--frames N] [--picture FILE.ppm]\n");
        return 2;
    }
    auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
        eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getPlatformDisplay) return Fail("eglGetPlatformDisplayEXT");
    EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY,
                                            nullptr);
    EGLint major = 0, minor = 0;
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor)) {
        return Fail("the surfaceless display");
    }
    EGLConfig config = PickConfig(display);
    if (!config) return Fail("eglChooseConfig");
    const EGLint size[] = {EGL_WIDTH, kWidth, EGL_HEIGHT, kHeight, EGL_NONE};
    EGLSurface surface = eglCreatePbufferSurface(display, config, size);
    if (surface == EGL_NO_SURFACE) return Fail("eglCreatePbufferSurface");
    // Without attributes EGL creates an OpenGL ES 1 context, the version with the fixed-point
    // calls and matrix stacks used here.
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, nullptr);
    if (context == EGL_NO_CONTEXT) return Fail("eglCreateContext");
    if (!eglMakeCurrent(display, surface, surface, context)) return Fail("eglMakeCurrent");

    Scene scene;
    scene.Init();
    for (int i = 0; i < 60; ++i) {  // warm up: shader variants compiled, caches filled
        scene.Frame(i);
        scene.ReadBack();
        eglSwapBuffers(display, surface);
    }

    // Each pass ends with a read-back that waits for its drawing, so the clock covers finished
    // frames and not just queued commands.
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < frames; ++i) {
        scene.Frame(i);
        scene.ReadBack();
        eglSwapBuffers(display, surface);
    }
    const double seconds = Seconds(start, Clock::now());

    // The read-back alone: the frame finished first, so only the copy is timed.
    constexpr int kReadBacks = 200;
    double readSeconds = 0;
    for (int i = 0; i < kReadBacks; ++i) {
        scene.Frame(i);
        // Without this the driver could still be drawing when the clock starts, and that work
        // would count as read-back time.
        glFinish();
        const Clock::time_point t = Clock::now();
        scene.ReadBack();
        readSeconds += Seconds(t, Clock::now());
        eglSwapBuffers(display, surface);
    }
    // Mesa's llvmpipe takes its thread count from this variable. It is only reported here, so that
    // figures from different runs can be compared.
    const char* threads = std::getenv("LP_NUM_THREADS");
    std::printf("bare_scene triangles=%d frames=%d seconds=%.3f fps=%.1f readpixels_ms=%.3f "
                "lp_num_threads=%s\n",
                scene.road.Triangles() + 2 * scene.car.Triangles() + 6 * 2 + 20 * 2, frames,
                seconds, frames / seconds, readSeconds * 1000.0 / kReadBacks,
                threads ? threads : "default");

    // The buffer now holds frame 199, the last of the read-back loop, whatever --frames was.
    if (picture) {
        FILE* out = std::fopen(picture, "wb");
        if (!out) return Fail(picture);
        std::fprintf(out, "P6\n%d %d\n255\n", kWidth, kHeight);
        // PPM stores the top row first and GL the bottom one, so rows are written in reverse.
        // Three of each pixel's four bytes are written, dropping alpha.
        for (int y = kHeight - 1; y >= 0; --y) {
            for (int x = 0; x < kWidth; ++x) std::fwrite(&scene.readBack[(y * kWidth + x) * 4], 1, 3, out);
        }
        std::fclose(out);
    }
    // EGL puts off destroying a context or surface that is still current, so both are released
    // first.
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(display, context);
    eglDestroySurface(display, surface);
    eglTerminate(display);
    return 0;
}
