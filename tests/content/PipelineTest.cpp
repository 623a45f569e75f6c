// The finished app folder: generic.bar and track1.bar hold every resource the game
// loads, once each, of type 6 and of the right kind, read through the simulator's own
// index reader; the car models have the size, ground contact and outward winding the
// drawing relies on.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "ContentTestUtil.h"
#include "sim/BarFile.h"
#include "tools/pack/PayloadCheck.h"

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
    const uint16_t count = zvtest::U16(bytes.data());
    for (size_t v = 0; v < count; ++v) {
        const uint8_t* r = &bytes[2 + 32 * v];
        Vertex vertex;
        for (int k = 0; k < 3; ++k) {
            vertex.p[k] = zvtest::I32(r + 4 * k);
            vertex.n[k] = zvtest::I32(r + 12 + 4 * k);
            model.low[k] = std::min(model.low[k], vertex.p[k]);
            model.high[k] = std::max(model.high[k], vertex.p[k]);
        }
        vertex.uv[0] = zvtest::I32(r + 24);
        vertex.uv[1] = zvtest::I32(r + 28);
        model.vertices.push_back(vertex);
    }
    const size_t at = 2 + 32 * static_cast<size_t>(count);
    const uint16_t indices = zvtest::U16(&bytes[at]);
    for (size_t i = 0; i < indices; ++i) {
        model.indices.push_back(zvtest::U16(&bytes[at + 2 + 2 * i]));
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

}  // namespace
