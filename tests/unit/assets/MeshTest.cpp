// SPDX-License-Identifier: MIT
// Model resources into meshes: field offsets, counts, reloads, failures (missing,
// short, out of memory) and the draw sequence.
#include <gtest/gtest.h>

#include <algorithm>

#include "common/LittleEndian.h"
#include "assets/Mesh.h"
#include "tests/unit/assets/SceneProbe.h"

namespace assetstest {
namespace {

typedef std::vector<uint32_t> Args;

// Eight 32-bit fields make 32 bytes per vertex in the resource; the cut-off points in the short
// payload cases count on this.
struct Vertex {
    Fixed values[8];  // position, normal, u, v
};

std::vector<uint8_t> Model(const std::vector<Vertex>& vertices,
                           const std::vector<uint16_t>& indices) {
    std::vector<uint8_t> out;
    zvsim::AppendLe16(&out, static_cast<uint16_t>(vertices.size()));
    for (const Vertex& v : vertices) {
        for (Fixed f : v.values) zvsim::AppendLe32(&out, f);
    }
    zvsim::AppendLe16(&out, static_cast<uint16_t>(indices.size()));
    for (uint16_t i : indices) zvsim::AppendLe16(&out, i);
    return out;
}

// The extremes expose a lost sign or a clamped value, and 0x12345678 has four different bytes, so
// a swapped order shows.
const std::vector<Vertex> kThree = {
    {{65536, 131072, 196608, 0, 65536, 0, 32768, 16384}},  // (1, 2, 3), (0, 1, 0), 0.5, 0.25
    {{-65536, 0x7FFFFFFF, INT32_MIN, 1, -1, 2, -3, 4}},
    {{0x12345678, -0x12345678, 7, 8, 9, 10, 11, 12}},
};
// Two triangles and one index left over. 0xBEEF names no vertex, but it is the seventh index and
// is not drawn, so a load has to accept and keep it.
const std::vector<uint16_t> kSeven = {0, 1, 2, 2, 1, 0, 0xBEEF};

// The highest number of live heap blocks seen, by wrapping the fake's allocate.
class PeakWatch {
public:
    // The count starts from the blocks already live. Only one watch may exist at a time, since the
    // replaced table entry has no context argument and finds its object through active_.
    explicit PeakWatch(zvtest::FakeHelpers& helpers)
        : helpers_(helpers), original_(helpers.table.malloc), peak_(helpers.LiveBlocks()) {
        active_ = this;
        helpers.table.malloc = &Watch;
    }
    ~PeakWatch() {
        helpers_.table.malloc = original_;
        active_ = nullptr;
    }
    int Peak() const { return peak_; }

private:
    static void* Watch(uint32_t size) {
        void* block = active_->original_(size);
        // The live count can rise only through an allocation, so sampling after each one catches
        // the highest value.
        active_->peak_ = std::max(active_->peak_, active_->helpers_.LiveBlocks());
        return block;
    }
    static PeakWatch* active_;
    zvtest::FakeHelpers& helpers_;
    void* (*original_)(uint32_t);
    int peak_;
};
PeakWatch* PeakWatch::active_ = nullptr;

class MeshTest : public ::testing::Test {
protected:
    void TearDown() override { mesh.Free(); }
    SceneWorld world;
    Mesh& mesh = world.scene->car.bodyMesh;
};

TEST_F(MeshTest, OddPayloadOffsetAndSevenIndices) {
    world.shell.resHeader = 3;  // V at offset 3, every later field at an odd offset
    world.shell.AddResource("generic.bar", 5005, Model(kThree, kSeven));
    ASSERT_TRUE(world.scene->LoadMesh(mesh, "generic.bar", 5005));
    EXPECT_EQ(world.scene->releases, 0);
    // The resource block is already given back here, so the checks below prove that the mesh holds
    // copies.
    EXPECT_EQ(world.shell.LiveResBlocks(), 0);
    ASSERT_EQ(world.shell.resLoads.size(), 1u);
    EXPECT_EQ(world.shell.resLoads[0].type, 6);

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
    // 7 / 3 rounds down to 2 triangles, yet the seventh index is stored as well.
    EXPECT_EQ(mesh.triangleCount, 2);
    for (size_t i = 0; i < kSeven.size(); ++i) EXPECT_EQ(mesh.indices[i], kSeven[i]) << i;
    EXPECT_EQ(world.helpers.LiveBlocks(19), 4);  // four arrays, nothing else kept
    EXPECT_EQ(world.helpers.LiveBlocks(), world.baseline + 4);
}

TEST_F(MeshTest, ReloadFreesTheOldArraysFirst) {
    world.shell.AddResource("generic.bar", 5005, Model(kThree, kSeven));
    world.shell.AddResource("generic.bar", 5010, Model({kThree[2]}, {0, 0, 0}));
    ASSERT_TRUE(world.scene->LoadMesh(mesh, "generic.bar", 5005));
    ASSERT_EQ(world.helpers.LiveBlocks(), world.baseline + 4);
    {
        // Freeing first takes the count from baseline + 4 down to baseline and back up. Allocating
        // even one new array before that would show baseline + 5. The inner scope puts the
        // original allocator back before the later checks.
        PeakWatch watch(world.helpers);
        ASSERT_TRUE(world.scene->LoadMesh(mesh, "generic.bar", 5010));
        EXPECT_EQ(watch.Peak(), world.baseline + 4) << "old arrays still held while loading";
    }
    EXPECT_EQ(world.helpers.LiveBlocks(), world.baseline + 4);
    EXPECT_EQ(mesh.triangleCount, 1);
    EXPECT_EQ(mesh.positions[0], Vector3(0x12345678, -0x12345678, 7));
}

// No resource is added under 5007, so the load fails before it asks for memory; allocCalls would
// reveal even an array that was freed again.
TEST_F(MeshTest, MissingResourceRunsReleaseAndAllocatesNothing) {
    const uint32_t before = world.helpers.allocCalls;
    EXPECT_FALSE(world.scene->LoadMesh(mesh, "generic.bar", 5007));
    EXPECT_EQ(world.scene->releases, 1);
    EXPECT_EQ(world.helpers.allocCalls, before);
    EXPECT_EQ(world.helpers.LiveBlocks(), world.baseline);
}

TEST_F(MeshTest, FreeEmptiesAndIsSafeTwice) {
    world.shell.AddResource("generic.bar", 5005, Model(kThree, kSeven));
    ASSERT_TRUE(world.scene->LoadMesh(mesh, "generic.bar", 5005));
    mesh.Free();
    EXPECT_EQ(mesh.positions, nullptr);
    EXPECT_EQ(mesh.normals, nullptr);
    EXPECT_EQ(mesh.texCoords, nullptr);
    EXPECT_EQ(mesh.indices, nullptr);
    EXPECT_EQ(mesh.triangleCount, 2);
    mesh.Free();
    EXPECT_EQ(world.helpers.LiveBlocks(), world.baseline);
}

// Exactly five calls: the bind comes first and the draw last, while the three pointer calls are
// looked up by name and may come in any order between them.
TEST_F(MeshTest, DrawMeshSequence) {
    world.shell.AddResource("generic.bar", 5005, Model(kThree, kSeven));
    ASSERT_TRUE(world.scene->LoadMesh(mesh, "generic.bar", 5005));
    zvtest::RecordingGL& gl = world.shell.gl;
    gl.Clear();
    DrawMesh(mesh, 42);
    ASSERT_EQ(gl.calls.size(), 5u);
    EXPECT_EQ(gl.calls[0].name, "glBindTexture");
    EXPECT_EQ(gl.calls[0].args, (Args{GL_TEXTURE_2D, 42}));
    const zvtest::GlCall* vertices = gl.First("glVertexPointer");
    const zvtest::GlCall* texCoords = gl.First("glTexCoordPointer");
    const zvtest::GlCall* normals = gl.First("glNormalPointer");
    ASSERT_TRUE(vertices && texCoords && normals);
    EXPECT_EQ(Args(vertices->args.begin(), vertices->args.begin() + 3), (Args{3, GL_FIXED, 0}));
    // Pointers are indexed by argument position. The normal call has no size argument, so its
    // pointer is at 2 instead of 3.
    EXPECT_EQ(vertices->pointers[3], mesh.positions);
    EXPECT_EQ(Args(texCoords->args.begin(), texCoords->args.begin() + 3), (Args{2, GL_FIXED, 0}));
    EXPECT_EQ(texCoords->pointers[3], mesh.texCoords);
    EXPECT_EQ(Args(normals->args.begin(), normals->args.begin() + 2), (Args{GL_FIXED, 0}));
    EXPECT_EQ(normals->pointers[2], mesh.normals);
    const zvtest::GlCall& draw = gl.calls[4];
    // Two triangles draw 6 indices, which leaves out the seventh.
    EXPECT_EQ(draw.name, "glDrawElements");
    EXPECT_EQ(Args(draw.args.begin(), draw.args.begin() + 3),
              (Args{GL_TRIANGLES, 6, GL_UNSIGNED_SHORT}));
    EXPECT_EQ(draw.pointers[3], mesh.indices);
}

TEST(LoadMesh, ShortPayloadsFailWithoutReadingOrAllocating) {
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
        {"I = 7 one byte short", std::vector<uint8_t>(good.begin(), good.end() - 1)},
        {"V = 65535 and nothing else", {0xFF, 0xFF, 0, 0}},
        // A drawn index naming a vertex the model lacks would make every draw read
        // past the vertex arrays.
        {"index 3 of three vertices", Model(kThree, {0, 1, 3})},
        {"index 0xFFFF", Model(kThree, {0xFFFF, 1, 2, 0, 1, 2})},
    };
    for (const auto& c : cases) {
        SceneWorld w;
        w.shell.resHeader = 3;
        w.shell.AddResource("generic.bar", 5005, c.payload);
        Mesh& m = w.scene->car.bodyMesh;
        m.triangleCount = 9;
        const uint32_t before = w.helpers.allocCalls;
        EXPECT_FALSE(w.scene->LoadMesh(m, "generic.bar", 5005)) << c.what;
        EXPECT_EQ(w.scene->releases, 1) << c.what;
        EXPECT_EQ(w.helpers.allocCalls, before) << c.what;
        EXPECT_EQ(m.positions, nullptr) << c.what;
        EXPECT_EQ(m.indices, nullptr) << c.what;
        EXPECT_EQ(m.triangleCount, 9) << c.what;
        EXPECT_EQ(w.shell.LiveResBlocks(), 0) << c.what;
        EXPECT_EQ(w.helpers.LiveBlocks(), w.baseline) << c.what;
    }
    // Exactly long enough loads.
    SceneWorld w;
    w.shell.AddResource("generic.bar", 5005, good);
    EXPECT_TRUE(w.scene->LoadMesh(w.scene->car.bodyMesh, "generic.bar", 5005));
    w.scene->car.bodyMesh.Free();
}

TEST(LoadMesh, AllocationFailuresReleaseTheBlockAndRunRelease) {
    // Allocations in order: positions, normals, texCoords (all three tried), indices.
    for (uint32_t k = 1; k <= 4; ++k) {
        SceneWorld w;
        w.shell.AddResource("generic.bar", 5005, Model(kThree, kSeven));
        Mesh& m = w.scene->car.bodyMesh;
        w.helpers.FailAllocation(k);
        const uint32_t before = w.helpers.allocCalls;
        EXPECT_FALSE(w.scene->LoadMesh(m, "generic.bar", 5005)) << k;
        EXPECT_EQ(w.scene->releases, 1) << k;
        EXPECT_EQ(w.shell.LiveResBlocks(), 0) << k;
        EXPECT_EQ(w.helpers.allocCalls - before, k <= 3 ? 3u : 4u) << k;
        if (k == 4) {
            EXPECT_EQ(m.triangleCount, 2);
        }
        m.Free();  // what the car's free operation does in the scene's Release
        EXPECT_EQ(w.helpers.LiveBlocks(), w.baseline) << k;
    }
}

}  // namespace
}  // namespace assetstest
