// SPDX-License-Identifier: MIT
// The finished app folder: generic.bar and track1.bar hold every resource the game
// loads, once each, of type 6 and of the right kind, read through the simulator's own
// index reader; the car models have the size, ground contact and outward winding the
// drawing relies on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "ContentTestUtil.h"
#include "common/LittleEndian.h"
#include "common/BarFile.h"
#include "checks/PayloadCheck.h"

namespace {

using zvpack::PayloadKind;

struct Resource {
    uint32_t type;
    std::vector<uint8_t> payload;
};

std::map<uint32_t, Resource> LoadBar(const std::string& name) {
    const std::vector<uint8_t> bytes = zvtest::ReadFile(std::string(ZV_APP_DIR) + "/" + name);
    std::vector<zvbar::Entry> entries;
    std::string reason;
    EXPECT_TRUE(zvbar::ParseIndex(bytes.data(), bytes.size(), &entries, &reason))
        << name << ": " << reason;
    std::map<uint32_t, Resource> resources;
    for (const zvbar::Entry& entry : entries) {
        resources[entry.id] = Resource{
            entry.type, std::vector<uint8_t>(bytes.begin() + entry.offset,
                                             bytes.begin() + entry.offset + entry.size)};
    }
    return resources;
}

void ExpectExactly(const std::string& file, const std::map<uint32_t, PayloadKind>& expected) {
    const std::map<uint32_t, Resource> resources = LoadBar(file);
    for (const auto& [id, kind] : expected) {
        const auto found = resources.find(id);
        ASSERT_NE(found, resources.end()) << file << ": no resource " << id;
        EXPECT_EQ(found->second.type, 6u) << file << ": " << id;
        std::string reason;
        EXPECT_TRUE(zvpack::CheckPayload(kind, found->second.payload.data(),
                                         found->second.payload.size(), &reason))
            << file << ": " << id << ": " << reason;
    }
    for (const auto& [id, resource] : resources) {
        EXPECT_EQ(expected.count(id), 1u) << file << ": unexpected resource " << id;
    }
}

TEST(AppFolder, GenericBarHoldsTheModelsImagesAndFont) {
    std::map<uint32_t, PayloadKind> expected = {{5005, PayloadKind::Model},
                                                {5007, PayloadKind::Model},
                                                {5010, PayloadKind::Model}};
    if (ZV_HAVE_IMAGES) {
        for (uint32_t id : {5001, 5002, 5003, 5004, 5006, 5008, 5009, 5011, 5012}) {
            expected[id] = PayloadKind::Png;
        }
    }
    ExpectExactly("generic.bar", expected);
}

TEST(AppFolder, Track1BarHoldsTheSkyRoadAndPath) {
    std::map<uint32_t, PayloadKind> expected;
    if (ZV_HAVE_IMAGES) {
        for (uint32_t id : {5001, 5002, 5003, 5004, 5005, 5006, 5007}) {
            expected[id] = PayloadKind::Png;
        }
    }
    if (ZV_HAVE_TRACK) {
        expected[5008] = PayloadKind::Path;
    }
    ExpectExactly("track1.bar", expected);
}

TEST(AppFolder, GlyphSheetIs256SquareRgba) {
    if (!ZV_HAVE_IMAGES) GTEST_SKIP() << "the image tool is not in this build";
    const std::map<uint32_t, Resource> resources = LoadBar("generic.bar");
    const std::vector<uint8_t>& png = resources.at(5002).payload;
    EXPECT_EQ(zvbar::DescribePayload(png.data(), png.size()), "PNG 256x256 RGBA");
}

// --- the car's models ---------------------------------------------------------------

struct Vertex {
    int32_t p[3], n[3], uv[2];
};

struct Model {
    std::vector<Vertex> vertices;
    std::vector<uint16_t> indices;
    int32_t low[3] = {INT32_MAX, INT32_MAX, INT32_MAX};
    int32_t high[3] = {INT32_MIN, INT32_MIN, INT32_MIN};
};

Model ReadModel(uint32_t id) {
    const std::map<uint32_t, Resource> resources = LoadBar("generic.bar");
    Model model;
    const auto found = resources.find(id);
    if (found == resources.end()) {
        ADD_FAILURE() << "no model " << id;
        return model;
    }
    const std::vector<uint8_t>& bytes = found->second.payload;
    const uint16_t count = zvsim::ReadLe16(bytes.data());
    for (size_t v = 0; v < count; ++v) {
        const uint8_t* r = &bytes[2 + 32 * v];
        Vertex vertex;
        for (int k = 0; k < 3; ++k) {
            vertex.p[k] = zvsim::ReadLeI32(r + 4 * k);
            vertex.n[k] = zvsim::ReadLeI32(r + 12 + 4 * k);
            model.low[k] = std::min(model.low[k], vertex.p[k]);
            model.high[k] = std::max(model.high[k], vertex.p[k]);
        }
        vertex.uv[0] = zvsim::ReadLeI32(r + 24);
        vertex.uv[1] = zvsim::ReadLeI32(r + 28);
        model.vertices.push_back(vertex);
    }
    const size_t at = 2 + 32 * static_cast<size_t>(count);
    const uint16_t indices = zvsim::ReadLe16(&bytes[at]);
    for (size_t i = 0; i < indices; ++i) {
        model.indices.push_back(zvsim::ReadLe16(&bytes[at + 2 + 2 * i]));
    }
    return model;
}

// Twice the area vector of a triangle, raw units squared (64-bit, exact).
void AreaVector(const Model& m, size_t t, int64_t out[3]) {
    const int32_t* a = m.vertices[m.indices[t]].p;
    const int32_t* b = m.vertices[m.indices[t + 1]].p;
    const int32_t* c = m.vertices[m.indices[t + 2]].p;
    const int64_t u[3] = {int64_t{b[0]} - a[0], int64_t{b[1]} - a[1], int64_t{b[2]} - a[2]};
    const int64_t v[3] = {int64_t{c[0]} - a[0], int64_t{c[1]} - a[1], int64_t{c[2]} - a[2]};
    out[0] = u[1] * v[2] - u[2] * v[1];
    out[1] = u[2] * v[0] - u[0] * v[2];
    out[2] = u[0] * v[1] - u[1] * v[0];
}

double VolumeCubicMetres(const Model& m) {
    long double total = 0.0;
    for (size_t t = 0; t + 2 < m.indices.size(); t += 3) {
        const int32_t* a = m.vertices[m.indices[t]].p;
        int64_t n[3];
        AreaVector(m, t, n);
        total += static_cast<long double>(a[0]) * n[0] + static_cast<long double>(a[1]) * n[1] +
                 static_cast<long double>(a[2]) * n[2];
    }
    return static_cast<double>(total / 6.0L / 65536.0L / 65536.0L / 65536.0L);
}

void ExpectWoundLikeItsNormals(const Model& m, const char* what) {
    int disagreeing = 0;
    for (size_t t = 0; t + 2 < m.indices.size(); t += 3) {
        int64_t n[3];
        AreaVector(m, t, n);
        const int32_t* stored = m.vertices[m.indices[t]].n;
        const long double along = static_cast<long double>(n[0]) * stored[0] +
                                  static_cast<long double>(n[1]) * stored[1] +
                                  static_cast<long double>(n[2]) * stored[2];
        if (along <= 0) ++disagreeing;
    }
    EXPECT_EQ(disagreeing, 0) << what << ": triangles wound against their normals";
}

void ExpectTextureCoordinatesInside(const Model& m, const char* what) {
    for (const Vertex& v : m.vertices) {
        EXPECT_GE(v.uv[0], 0) << what;
        EXPECT_LE(v.uv[0], 65536) << what;
        EXPECT_GE(v.uv[1], 0) << what;
        EXPECT_LE(v.uv[1], 65536) << what;
    }
}

TEST(CarModels, BodyAndGhostAreCarSizedClosedAndWoundOutward) {
    for (uint32_t id : {5005u, 5007u}) {
        const Model m = ReadModel(id);
        const std::string what = "model " + std::to_string(id);
        const size_t triangles = m.indices.size() / 3;
        EXPECT_GE(triangles, 200u) << what;
        EXPECT_LE(triangles, 1000u) << what;
        // About 4.2 m long, 1.8 m wide, nose along +x; wheels on the ground 1.0 below.
        EXPECT_NEAR((m.high[0] - m.low[0]) / 65536.0, 4.2, 0.1) << what;
        EXPECT_NEAR((m.high[1] - m.low[1]) / 65536.0, 1.8, 0.05) << what;
        EXPECT_NEAR((m.high[0] + m.low[0]) / 65536.0, 0.0, 0.1) << what;
        EXPECT_NEAR((m.high[1] + m.low[1]) / 65536.0, 0.0, 0.01) << what;
        EXPECT_EQ(m.low[2], -65536) << what;
        EXPECT_GT(m.high[2], 0) << what;
        EXPECT_LT(m.high[2], 32768) << what;
        // Back-face culling keeps a shell whose triangles face out: a positive volume
        // (a shell wound inward would give a negative one).
        const double volume = VolumeCubicMetres(m);
        EXPECT_GT(volume, 3.0) << what;
        EXPECT_LT(volume, 4.2 * 1.8 * 1.25) << what;
        ExpectWoundLikeItsNormals(m, what.c_str());
        ExpectTextureCoordinatesInside(m, what.c_str());
    }
}

TEST(CarModels, ThrottleOverlayStandsJustOffTheTailOfTheBody) {
    const Model body = ReadModel(5005);
    const Model overlay = ReadModel(5010);
    ASSERT_FALSE(overlay.vertices.empty());
    ExpectWoundLikeItsNormals(overlay, "throttle overlay");
    ExpectTextureCoordinatesInside(overlay, "throttle overlay");
    // Each overlay corner lies 1 to 3 cm from the nearest body corner and on the outer
    // side of every body face meeting there: the blended overlay is drawn in front of
    // the body without the two fighting for depth. All of it is on the car's tail.
    for (const Vertex& o : overlay.vertices) {
        int64_t nearest = INT64_MAX;
        for (const Vertex& b : body.vertices) {
            const int64_t d[3] = {int64_t{o.p[0]} - b.p[0], int64_t{o.p[1]} - b.p[1],
                                  int64_t{o.p[2]} - b.p[2]};
            nearest = std::min(nearest, d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        }
        const int64_t centimetre = 655;   // 0.01 m
        EXPECT_GE(nearest, centimetre * centimetre);
        EXPECT_LE(nearest, 9 * centimetre * centimetre);
        for (const Vertex& b : body.vertices) {
            const int64_t d[3] = {int64_t{o.p[0]} - b.p[0], int64_t{o.p[1]} - b.p[1],
                                  int64_t{o.p[2]} - b.p[2]};
            if (d[0] * d[0] + d[1] * d[1] + d[2] * d[2] != nearest) continue;
            EXPECT_GT(d[0] * b.n[0] + d[1] * b.n[1] + d[2] * b.n[2], 0)
                << "overlay corner inside the body face at " << b.p[0] << " " << b.p[1]
                << " " << b.p[2];
        }
        EXPECT_LT(o.p[0], body.low[0] + 32768);   // the rear half metre
    }
}

// --- the car's texture mapping, against the atlas notes ----------------------------

struct Rect {
    double u0, v0, u1, v1;
    bool Holds(double u, double v) const {
        const double slack = 1e-4;
        return u >= u0 - slack && u <= u1 + slack && v >= v0 - slack && v <= v1 + slack;
    }
};

// The regions of content/images/car_atlas.txt, the layout both the painter and the
// models follow: "NAME u0 v0 u1 v1 ..." lines.
std::map<std::string, Rect> ReadAtlas() {
    const std::vector<uint8_t> bytes =
        zvtest::ReadFile(std::string(ZV_SOURCE_DIR) + "/content/images/car_atlas.txt");
    std::map<std::string, Rect> regions;
    std::istringstream lines(std::string(bytes.begin(), bytes.end()));
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        std::string name;
        Rect r{};
        if (words >> name >> r.u0 >> r.v0 >> r.u1 >> r.v1) regions[name] = r;
    }
    return regions;
}

double Fx(int32_t raw) { return raw / 65536.0; }

// Where a body point takes its texel in the view a face of dominant axis looks from
// (s across the region, t up it), as the atlas notes define the views.
struct View {
    const char* region;
    int axis;    // 0 x, 1 y, 2 z
    int sign;
};

const View kViews[] = {{"TOP_VIEW", 2, 1},   {"UNDERSIDE", 2, -1}, {"LEFT_VIEW", 1, 1},
                       {"RIGHT_VIEW", 1, -1}, {"FRONT_VIEW", 0, 1}, {"REAR_VIEW", 0, -1}};

void ViewTexel(const View& view, const int32_t* p, double* s, double* t) {
    const auto unit = [](double v) { return std::min(1.0, std::max(0.0, v)); };
    const double along = unit((Fx(p[0]) + 2.1) / 4.2);
    const double across = unit((Fx(p[1]) + 0.9) / 1.8);
    const double height = unit((Fx(p[2]) + 1.0) / 1.25);
    const std::string name = view.region;
    if (name == "TOP_VIEW") *s = along, *t = across;
    if (name == "UNDERSIDE") *s = along, *t = 1.0 - across;
    if (name == "LEFT_VIEW") *s = 1.0 - along, *t = height;
    if (name == "RIGHT_VIEW") *s = along, *t = height;
    if (name == "FRONT_VIEW") *s = across, *t = height;
    if (name == "REAR_VIEW") *s = 1.0 - across, *t = height;
}

// Every triangle of the body and the ghost lies in one region of the atlas, never in its
// unused corner. A blueprint view is taken only by faces looking from that side, at the
// texel the view paints for each corner; a wheel disc only by the wheels; window panes
// only above the beltline. A triangle of one single texel is a plain colour.
TEST(CarModels, EveryTriangleTakesTheAtlasRegionOfWhatItIs) {
    const std::map<std::string, Rect> atlas = ReadAtlas();
    for (const char* name : {"TOP_VIEW", "LEFT_VIEW", "RIGHT_VIEW", "FRONT_VIEW", "REAR_VIEW",
                             "WHEEL", "WINDOWS", "UNDERSIDE"}) {
        ASSERT_EQ(atlas.count(name), 1u) << name;
    }
    for (uint32_t id : {5005u, 5007u}) {
        const Model m = ReadModel(id);
        std::map<std::string, int> used;
        for (size_t t = 0; t + 2 < m.indices.size(); t += 3) {
            const Vertex* corner[3] = {&m.vertices[m.indices[t]], &m.vertices[m.indices[t + 1]],
                                       &m.vertices[m.indices[t + 2]]};
            std::string in;
            for (const auto& [name, r] : atlas) {
                if (name.find("GLOW") != std::string::npos || name == "FLAME") continue;
                bool all = true;
                for (const Vertex* v : corner) all = all && r.Holds(Fx(v->uv[0]), Fx(v->uv[1]));
                if (all) in = name;
            }
            const std::string what = "model " + std::to_string(id) + " triangle " +
                                     std::to_string(t / 3);
            ASSERT_FALSE(in.empty()) << what << ": texels outside every region";
            ++used[in];
            const bool plain = corner[0]->uv[0] == corner[1]->uv[0] &&
                               corner[0]->uv[0] == corner[2]->uv[0] &&
                               corner[0]->uv[1] == corner[1]->uv[1] &&
                               corner[0]->uv[1] == corner[2]->uv[1];
            if (plain) continue;
            int64_t n[3];
            AreaVector(m, t, n);
            int axis = 0;
            for (int k = 1; k < 3; ++k) {
                if (std::llabs(n[k]) > std::llabs(n[axis])) axis = k;
            }
            const int sign = n[axis] > 0 ? 1 : -1;
            if (in == "WHEEL") {
                // Inside a wheel: outer faces at |y| 0.66..0.90, below the axle height
                // plus the radius.
                for (const Vertex* v : corner) {
                    EXPECT_GE(std::fabs(Fx(v->p[1])), 0.66 - 1e-3) << what;
                    EXPECT_LE(Fx(v->p[2]), -1.0 + 2 * 0.31 + 1e-3) << what;
                }
                continue;
            }
            if (in == "WINDOWS") {
                for (const Vertex* v : corner) EXPECT_GT(Fx(v->p[2]), -0.32) << what;
                continue;
            }
            const View* view = nullptr;
            for (const View& candidate : kViews) {
                if (in == candidate.region) view = &candidate;
            }
            ASSERT_NE(view, nullptr) << what << " in " << in;
            EXPECT_EQ(view->axis, axis) << what << " in " << in;
            EXPECT_EQ(view->sign, sign) << what << " in " << in;
            const Rect& r = atlas.at(in);
            for (const Vertex* v : corner) {
                double s = 0.0, tt = 0.0;
                ViewTexel(*view, v->p, &s, &tt);
                const double region_s = (Fx(v->uv[0]) - r.u0) / (r.u1 - r.u0);
                const double region_t = (Fx(v->uv[1]) - r.v0) / (r.v1 - r.v0);
                EXPECT_NEAR(region_s, s, 0.012) << what << " in " << in;
                EXPECT_NEAR(region_t, tt, 0.012) << what << " in " << in;
            }
        }
        // The car shows every picture painted for it.
        for (const auto& [name, r] : atlas) {
            if (name.find("GLOW") != std::string::npos || name == "FLAME") continue;
            EXPECT_GT(used[name], 0) << "model " << id << " never uses " << name;
        }
    }
}

// The throttle overlay faces backward over the tail lights and exhausts and takes only
// the glows of throttle.png, each triangle inside one of them.
TEST(CarModels, ThrottleOverlayTakesTheGlowPictures) {
    const std::map<std::string, Rect> atlas = ReadAtlas();
    const Model overlay = ReadModel(5010);
    ASSERT_FALSE(overlay.indices.empty());
    std::map<std::string, int> used;
    for (size_t t = 0; t + 2 < overlay.indices.size(); t += 3) {
        std::string in;
        for (const char* name : {"TAIL_GLOW", "EXHAUST_GLOW"}) {
            const Rect& r = atlas.at(name);
            bool all = true;
            for (size_t k = 0; k < 3; ++k) {
                const Vertex& v = overlay.vertices[overlay.indices[t + k]];
                all = all && r.Holds(Fx(v.uv[0]), Fx(v.uv[1]));
            }
            if (all) in = name;
        }
        EXPECT_FALSE(in.empty()) << "overlay triangle " << t / 3;
        ++used[in];
        int64_t n[3];
        AreaVector(overlay, t, n);
        EXPECT_LT(n[0], 0) << "overlay triangle " << t / 3;
    }
    EXPECT_GT(used["TAIL_GLOW"], 0);
    EXPECT_GT(used["EXHAUST_GLOW"], 0);
}

}  // namespace
