// SPDX-License-Identifier: MIT
// Where the ghost is drawn in the demo's second race: the shipped demo runs once to
// leave its record, then again on the simulator's own handset with the module linked
// in, and at a few frames of the race the recording GL catches the ghost's draw. The
// ghost's world position (the draw's model-view with the camera taken off) must be the
// record's crossings blended by the race clock, as a reference computed here in
// doubles from the record file and the path frames.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/LittleEndian.h"
#include "host/GlEntry.h"
#include "race/RaceScene.h"
#include "sim/handset/KeyScript.h"
#include "tests/support/RecordingGL.h"
#include "tools/autopilot/Harness.h"

namespace {

const std::string kSim = ZV_SIM_EXE;
const std::string kAppDir = ZV_APP_DIR;

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct Vec {
    double x = 0, y = 0, z = 0;
};
Vec Of(const Vector3& v) { return {v.x / 65536.0, v.y / 65536.0, v.z / 65536.0}; }
Vec Cross(Vec a, Vec b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
Vec Unit(Vec a) {
    const double l = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
    return l > 0 ? Vec{a.x / l, a.y / l, a.z / l} : a;
}

// The inverse of a matrix of GL's layout, by Gauss-Jordan elimination.
zvtest::GlMatrix Inverse(const zvtest::GlMatrix& m) {
    double a[4][8];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            a[r][c] = m[4 * c + r];
            a[r][c + 4] = r == c ? 1 : 0;
        }
    for (int c = 0; c < 4; ++c) {
        int pivot = c;
        for (int r = c + 1; r < 4; ++r)
            if (std::fabs(a[r][c]) > std::fabs(a[pivot][c])) pivot = r;
        for (int k = 0; k < 8; ++k) std::swap(a[c][k], a[pivot][k]);
        const double d = a[c][c];
        for (int k = 0; k < 8; ++k) a[c][k] /= d;
        for (int r = 0; r < 4; ++r) {
            if (r == c) continue;
            const double f = a[r][c];
            for (int k = 0; k < 8; ++k) a[r][k] -= f * a[c][k];
        }
    }
    zvtest::GlMatrix out{};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) out[4 * c + r] = a[r][c + 4];
    return out;
}

// The record file: K times, K x offsets, K y offsets.
struct Record {
    std::vector<double> times, x, y;
};

// Element e of the record placed in its path frame: x along the frame's right axis,
// y along its up (frame coordinates x right, y up, z forward; right = -(up x forward)).
Vec KeyPosition(const RaceScene& scene, const Record& record, size_t e) {
    const int frame = static_cast<int>(e % static_cast<size_t>(scene.segmentCount));
    const Vec p = Of(scene.pathPositions[frame]), u = Of(scene.pathUps[frame]);
    const Vec f = Of(scene.pathForwards[frame]);
    const Vec s = Unit(Cross(u, f));
    const double ox = record.x[e], oy = record.y[e];
    return {p.x - s.x * ox + u.x * oy, p.y - s.y * ox + u.y * oy, p.z - s.z * ox + u.z * oy};
}

// Where the ghost is at race clock t: between the last recorded crossing at or before
// t and the next one, in proportion to the time between them. The closing element of
// each lap is never recorded and is passed over.
Vec GhostAt(const RaceScene& scene, const Record& record, double t) {
    const size_t n = static_cast<size_t>(scene.segmentCount);
    size_t prev = 0, next = 0;
    for (size_t e = 1; e < record.times.size(); ++e) {
        if (e % n == n - 1) continue;
        if (record.times[e] <= t) {
            prev = e;
        } else {
            next = e;
            break;
        }
    }
    const Vec a = KeyPosition(scene, record, prev), b = KeyPosition(scene, record, next);
    const double k = (t - record.times[prev]) / (record.times[next] - record.times[prev]);
    return {a.x + (b.x - a.x) * k, a.y + (b.y - a.y) * k, a.z + (b.z - a.z) * k};
}

TEST(GhostDraw, TheGhostIsDrawnWhereTheRecordPutsIt) {
    const std::string dir = std::string(ZV_TEST_TMP) + "/GhostDraw";
    ASSERT_EQ(std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "/data'").c_str()), 0);
    // The first race leaves the record.
    const std::string first = "'" + kSim + "' --demo --gl null --mute --app-dir '" + kAppDir +
                              "' --data-dir '" + dir + "/data' > '" + dir + "/first.log' 2>&1";
    ASSERT_EQ(std::system(first.c_str()), 0) << Slurp(dir + "/first.log");
    const std::string file = Slurp(dir + "/data/track1.tim");
    ASSERT_GE(file.size(), 4u) << "the first race saved no record";
    const size_t k = static_cast<size_t>(zvsim::ReadLeI32(file.data()));
    ASSERT_EQ(file.size(), 4 + 12 * k);
    Record record;
    for (size_t e = 0; e < k; ++e) {
        record.times.push_back(zvsim::ReadLeI32(file.data() + 4 + 4 * e) / 65536.0);
        record.x.push_back(zvsim::ReadLeI32(file.data() + 4 + 4 * (k + e)) / 65536.0);
        record.y.push_back(zvsim::ReadLeI32(file.data() + 4 + 4 * (2 * k + e)) / 65536.0);
    }

    const std::string keys = Slurp(kAppDir + "/demo.keys");
    zvsim::KeyScript script;
    zvsim::KeyScriptError fault;
    ASSERT_TRUE(zvsim::ParseKeyScript(keys.data(), keys.size(), &script, &fault)) << fault.reason;

    // The second race, against the ghost of the first.
    zvpilot::Harness harness;
    std::string error;
    ASSERT_TRUE(harness.Init(kAppDir, dir + "/data", &error)) << error;
    RaceScene& scene = *harness.Scene();
    ASSERT_TRUE(scene.ghost.HasRecord());
    const double finish = record.times[k - 1];
    std::vector<uint32_t> looks;  // frames in laps 1 to 3, away from the start
    for (int i = 1; i <= 6; ++i) looks.push_back(static_cast<uint32_t>(500 + i * 550));
    size_t next = 0, checked = 0;
    zvtest::RecordingGL rec;
    while (harness.Frames() < looks.back()) {
        const uint32_t frame = harness.Frames() + 1;
        std::vector<zvsim::KeyEvent> events;
        while (next < script.events.size() && script.events[next].frame == frame)
            events.push_back(script.events[next++]);
        const bool look = std::find(looks.begin(), looks.end(), frame) != looks.end();
        if (look) {
            rec.Clear();
            zv::InstallGL(&rec.gl);
        }
        ASSERT_TRUE(harness.RunFrame(events)) << "frame " << frame;
        if (!look) continue;
        zv::InstallGL(scene.glContext.gl);
        SCOPED_TRACE("frame " + std::to_string(frame));
        const double t = scene.raceClock / 65536.0;
        ASSERT_GT(t, 1.0);
        ASSERT_LT(t, finish);
        const zvtest::GlCall* road = nullptr;
        const zvtest::GlCall* ghost = nullptr;
        for (const zvtest::GlCall* draw : rec.Draws()) {
            if (draw->name != "glDrawElements") continue;
            if (!road && draw->drawState.boundTexture == scene.roadTexture) road = draw;
            if (draw->drawState.boundTexture == scene.ghost.texture) ghost = draw;
        }
        ASSERT_NE(road, nullptr) << "no road drawn";
        ASSERT_NE(ghost, nullptr) << "no ghost drawn";
        // The road is drawn through the camera alone; the ghost through the camera and
        // its own placement, whose translation is where it stands.
        const zvtest::GlMatrix placement =
            zvtest::Multiply(Inverse(road->drawState.modelview), ghost->drawState.modelview);
        const Vec expected = GhostAt(scene, record, t);
        EXPECT_NEAR(placement[12], expected.x, 0.05);
        EXPECT_NEAR(placement[13], expected.y, 0.05);
        EXPECT_NEAR(placement[14], expected.z, 0.05);
        ++checked;
    }
    EXPECT_EQ(checked, looks.size());
    harness.Release();
}

}  // namespace
