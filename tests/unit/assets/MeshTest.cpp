// Model resources into meshes: field offsets, counts, reloads, failures (missing,
// short, out of memory) and the draw sequence.
#include <gtest/gtest.h>

#include "assets/Mesh.h"
#include "tests/unit/assets/SceneProbe.h"

namespace assetstest {
namespace {

struct Vertex {
    Fixed values[8];  // position, normal, u, v
};

void Put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void Put32(std::vector<uint8_t>& out, Fixed v) {
    const uint32_t u = static_cast<uint32_t>(v);
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(u >> shift));
}

std::vector<uint8_t> Model(const std::vector<Vertex>& vertices,
                           const std::vector<uint16_t>& indices) {
    std::vector<uint8_t> out;
    Put16(out, static_cast<uint16_t>(vertices.size()));
    for (const Vertex& v : vertices) {
        for (Fixed f : v.values) Put32(out, f);
    }
    Put16(out, static_cast<uint16_t>(indices.size()));
    for (uint16_t i : indices) Put16(out, i);
    return out;
}

const std::vector<Vertex> kThree = {
    {{65536, 131072, 196608, 0, 65536, 0, 32768, 16384}},  // (1, 2, 3), (0, 1, 0), 0.5, 0.25
    {{-65536, 0x7FFFFFFF, INT32_MIN, 1, -1, 2, -3, 4}},
    {{0x12345678, -0x12345678, 7, 8, 9, 10, 11, 12}},
};
const std::vector<uint16_t> kSeven = {0, 1, 2, 2, 1, 0, 0xBEEF};

class MeshTest : public ::testing::Test {
protected:
    SceneWorld world;
    Mesh& mesh = world.scene->car.bodyMesh;

    void TearDown() override { mesh.FreeArrays(); }
};

TEST_F(MeshTest, OddPayloadOffsetAndSevenIndices) {
    world.shell.AddResource("generic.bar", 5005, 3, Model(kThree, kSeven));
    ASSERT_TRUE(world.scene->LoadMesh(mesh, "generic.bar", 5005));
    EXPECT_EQ(world.scene->releases, 0);
    EXPECT_EQ(world.shell.LiveBlocks(), 0u);
    EXPECT_EQ(world.shell.Frees(), 1);

    EXPECT_EQ(mesh.positions[0], Vector3(65536, 131072, 196608));
    EXPECT_EQ(mesh.normals[0], Vector3(0, 65536, 0));
    EXPECT_EQ(mesh.texCoords[0], 32768);
    EXPECT_EQ(mesh.texCoords[1], 16384);
    for (size_t i = 0; i < kThree.size(); ++i) {
        const Fixed* v = kThree[i].values;
        EXPECT_EQ(mesh.positions[i], Vector3(v[0], v[1], v[2])) << i;
        EXPECT_EQ(mesh.normals[i], Vector3(v[3], v[4], v[5])) << i;
        EXPECT_EQ(mesh.texCoords[2 * i], v[6]) << i;
        EXPECT_EQ(mesh.texCoords[2 * i + 1], v[7]) << i;
    }
    EXPECT_EQ(mesh.triangleCount, 2);
    for (size_t i = 0; i < kSeven.size(); ++i) EXPECT_EQ(mesh.indices[i], kSeven[i]) << i;
    EXPECT_EQ(world.heap.Live(), world.baseline + 4);
}

TEST_F(MeshTest, ReloadFreesTheOldArraysFirst) {
    world.shell.AddResource("generic.bar", 5005, 4, Model(kThree, kSeven));
    world.shell.AddResource("generic.bar", 5010, 5, Model({kThree[2]}, {0, 0, 0}));
    ASSERT_TRUE(world.scene->LoadMesh(mesh, "generic.bar", 5005));
    ASSERT_EQ(world.heap.Live(), world.baseline + 4);
    world.heap.ResetPeak();
    ASSERT_TRUE(world.scene->LoadMesh(mesh, "generic.bar", 5010));
    EXPECT_EQ(world.heap.Peak(), world.baseline + 4) << "old arrays still held while loading";
    EXPECT_EQ(world.heap.Live(), world.baseline + 4);
    EXPECT_EQ(mesh.triangleCount, 1);
    EXPECT_EQ(mesh.positions[0], Vector3(0x12345678, -0x12345678, 7));
}

TEST_F(MeshTest, ShortPayloadsFailWithoutReadingOrAllocating) {
    const std::vector<uint8_t> good = Model(kThree, kSeven);
    const struct {
        const char* what;
        std::vector<uint8_t> payload;
    } cases[] = {
        {"empty", {}},
        {"one byte of V", {3}},
        {"V = 3 with two vertices", std::vector<uint8_t>(good.begin(), good.begin() + 2 + 64)},
        {"vertices but no I", std::vector<uint8_t>(good.begin(), good.begin() + 2 + 96)},
        {"half of I", std::vector<uint8_t>(good.begin(), good.begin() + 2 + 96 + 1)},
        {"I = 7 with six indices", std::vector<uint8_t>(good.begin(), good.end() - 2)},
        {"I = 7 with one byte short", std::vector<uint8_t>(good.begin(), good.end() - 1)},
        {"V = 65535 and nothing else", {0xFF, 0xFF, 0, 0}},
    };
    for (const auto& c : cases) {
        SceneWorld w;
        w.shell.AddResource("generic.bar", 5005, 3, c.payload);
        Mesh& m = w.scene->car.bodyMesh;
        m.triangleCount = 9;
        EXPECT_FALSE(w.scene->LoadMesh(m, "generic.bar", 5005)) << c.what;
        EXPECT_EQ(w.scene->releases, 1) << c.what;
        EXPECT_EQ(m.positions, nullptr) << c.what;
        EXPECT_EQ(m.indices, nullptr) << c.what;
        EXPECT_EQ(m.triangleCount, 9) << c.what;
        EXPECT_EQ(w.shell.LiveBlocks(), 0u) << c.what;
        EXPECT_EQ(w.heap.Live(), w.baseline) << c.what;
    }
}

TEST_F(MeshTest, MissingResourceRunsReleaseAndAllocatesNothing) {
    EXPECT_FALSE(world.scene->LoadMesh(mesh, "generic.bar", 5007));
    EXPECT_EQ(world.scene->releases, 1);
    EXPECT_EQ(world.shell.Frees(), 0);
    EXPECT_EQ(world.heap.Live(), world.baseline);
}

TEST_F(MeshTest, AllocationFailuresReleaseTheBlockAndRunRelease) {
    // Allocations in order: positions, normals, texCoords (all tried), indices.
    for (int k = 1; k <= 4; ++k) {
        SceneWorld w;
        w.shell.AddResource("generic.bar", 5005, 3, Model(kThree, kSeven));
        Mesh& m = w.scene->car.bodyMesh;
        w.heap.FailAllocation(k);
        const int before = w.heap.Allocations();
        EXPECT_FALSE(w.scene->LoadMesh(m, "generic.bar", 5005)) << k;
        EXPECT_EQ(w.scene->releases, 1) << k;
        EXPECT_EQ(w.shell.LiveBlocks(), 0u) << k;
        EXPECT_EQ(w.heap.Allocations() - before, k <= 3 ? 3 : 4) << k;
        if (k == 4) {
            EXPECT_EQ(m.triangleCount, 2);
        }
        m.FreeArrays();  // what the car's free operation does in the scene's Release
        EXPECT_EQ(w.heap.Live(), w.baseline) << k;
    }
}

TEST_F(MeshTest, FreeArraysEmptiesAndIsSafeTwice) {
    world.shell.AddResource("generic.bar", 5005, 3, Model(kThree, kSeven));
    ASSERT_TRUE(world.scene->LoadMesh(mesh, "generic.bar", 5005));
    mesh.FreeArrays();
    EXPECT_EQ(mesh.positions, nullptr);
    EXPECT_EQ(mesh.normals, nullptr);
    EXPECT_EQ(mesh.texCoords, nullptr);
    EXPECT_EQ(mesh.indices, nullptr);
    EXPECT_EQ(mesh.triangleCount, 2);
    mesh.FreeArrays();
    EXPECT_EQ(world.heap.Live(), world.baseline);
}

TEST_F(MeshTest, DrawMeshSequence) {
    world.shell.AddResource("generic.bar", 5005, 3, Model(kThree, kSeven));
    ASSERT_TRUE(world.scene->LoadMesh(mesh, "generic.bar", 5005));
    world.gl.Clear();
    DrawMesh(mesh, 42);
    const std::vector<GlCall>& calls = world.gl.Calls();
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[0].name, "glBindTexture");
    EXPECT_EQ(calls[0].args, (std::vector<int64_t>{GL_TEXTURE_2D, 42}));
    for (size_t i = 1; i <= 3; ++i) {
        const GlCall& c = calls[i];
        if (c.name == "glVertexPointer") {
            EXPECT_EQ(c.args, (std::vector<int64_t>{3, GL_FIXED, 0}));
            EXPECT_EQ(c.pointer, mesh.positions);
        } else if (c.name == "glTexCoordPointer") {
            EXPECT_EQ(c.args, (std::vector<int64_t>{2, GL_FIXED, 0}));
            EXPECT_EQ(c.pointer, mesh.texCoords);
        } else {
            EXPECT_EQ(c.name, "glNormalPointer");
            EXPECT_EQ(c.args, (std::vector<int64_t>{GL_FIXED, 0}));
            EXPECT_EQ(c.pointer, mesh.normals);
        }
    }
    EXPECT_EQ(calls[4].name, "glDrawElements");
    EXPECT_EQ(calls[4].args, (std::vector<int64_t>{GL_TRIANGLES, 6, GL_UNSIGNED_SHORT}));
    EXPECT_EQ(calls[4].pointer, mesh.indices);
}

}  // namespace
}  // namespace assetstest
