// SPDX-License-Identifier: MIT
// The OBJ converter on small known shapes: counts, exact 16.16 values, the byte layout
// of the payload, fan triangulation, the winding kept counter-clockwise outward, and
// the limits of 16-bit counts. Geometry checks use 64-bit integer arithmetic on the
// raw values as the reference.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ContentTestUtil.h"
#include "common/LittleEndian.h"
#include "tools/model/ObjModel.h"
#include "checks/PayloadCheck.h"

namespace {

// A 1 m cube centred on (0, 0, 0.5) with outward normals and a full texture per face.
const char* const kCube =
    "# test cube\n"
    "o cube\n"
    "v -0.5 -0.5 0\nv 0.5 -0.5 0\nv 0.5 0.5 0\nv -0.5 0.5 0\n"
    "v -0.5 -0.5 1\nv 0.5 -0.5 1\nv 0.5 0.5 1\nv -0.5 0.5 1\n"
    "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
    "vn 0 0 -1\nvn 0 0 1\nvn 0 -1 0\nvn 1 0 0\nvn 0 1 0\nvn -1 0 0\n"
    "s off\n"
    "f 1/1/1 4/2/1 3/3/1 2/4/1\n"      // bottom, seen from below
    "f 5/1/2 6/2/2 7/3/2 8/4/2\n"      // top
    "f 1/1/3 2/2/3 6/3/3 5/4/3\n"      // -y
    "f 2/1/4 3/2/4 7/3/4 6/4/4\n"      // +x
    "f 3/1/5 4/2/5 8/3/5 7/4/5\n"      // +y
    "f 4/1/6 1/2/6 5/3/6 8/4/6\n";     // -x

// 64-bit parts, since a product of two 16.16 values soon leaves 32 bits: 65536 * 65536 is 2^32.
struct Int3 {
    int64_t x, y, z;
};

// Widens before subtracting, so the difference of any two 32-bit values fits.
Int3 Sub(const int32_t* a, const int32_t* b) {
    return {static_cast<int64_t>(a[0]) - b[0], static_cast<int64_t>(a[1]) - b[1],
            static_cast<int64_t>(a[2]) - b[2]};
}

// For two edges taken in counter-clockwise order the result points at the viewer, which is what
// the winding test relies on.
Int3 Cross(const Int3& a, const Int3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Six times the signed volume enclosed by the triangles, in raw units cubed.
__int128 SixVolume(const zvmodel::Model& model) {
    __int128 total = 0;
    // Writing the bound as t + 2 < size avoids an unsigned subtraction that would wrap for an
    // empty model.
    for (size_t t = 0; t + 2 < model.indices.size(); t += 3) {
        const int32_t* a = model.vertices[model.indices[t]].position;
        const int32_t* b = model.vertices[model.indices[t + 1]].position;
        const int32_t* c = model.vertices[model.indices[t + 2]].position;
        // a . (b x c) is six times the signed volume of the tetrahedron the triangle makes with
        // the origin. Over a closed shell the parts outside cancel, so the cube need not be
        // centred on the origin.
        const Int3 bc = Cross({b[0], b[1], b[2]}, {c[0], c[1], c[2]});
        total += static_cast<__int128>(a[0]) * bc.x + static_cast<__int128>(a[1]) * bc.y +
                 static_cast<__int128>(a[2]) * bc.z;
    }
    return total;
}

// Converts text that is expected to be good. A failure is recorded but does not stop the test,
// which goes on with whatever the model holds, so callers that index into it should check its size
// first.
zvmodel::Model Convert(const std::string& text) {
    zvmodel::Model model;
    std::string reason;
    EXPECT_TRUE(zvmodel::ConvertObj(text, &model, &reason)) << reason;
    return model;
}

TEST(ObjModel, CubeHasTwentyFourVerticesAndThirtySixIndices) {
    const zvmodel::Model model = Convert(kCube);
    // The cube has 8 positions, but each is used by three faces with different normals, and a
    // vertex is shared only when position, normal and texture all match: 6 faces * 4 corners. Two
    // triangles a face give the 36 indices.
    EXPECT_EQ(model.vertices.size(), 24u);
    EXPECT_EQ(model.indices.size(), 36u);
    // The first corner of the first face: position (-0.5, -0.5, 0), normal (0, 0, -1),
    // texture (0, 0); the third corner of the top face: (0.5, 0.5, 1), (0, 0, 1), (1, 1).
    const zvmodel::ModelVertex& first = model.vertices[model.indices[0]];
    // -0.5 * 65536 is -32768, with no rounding.
    EXPECT_EQ(first.position[0], -32768);
    EXPECT_EQ(first.position[1], -32768);
    EXPECT_EQ(first.position[2], 0);
    EXPECT_EQ(first.normal[2], -65536);
    EXPECT_EQ(first.uv[0], 0);
    EXPECT_EQ(first.uv[1], 0);
    // Each four-cornered face takes six indices in the order 0 1 2, 0 2 3. The top face therefore
    // starts at index 6, and its third corner is at 8.
    const zvmodel::ModelVertex& topThird = model.vertices[model.indices[8]];
    EXPECT_EQ(topThird.position[0], 32768);
    EXPECT_EQ(topThird.position[1], 32768);
    EXPECT_EQ(topThird.position[2], 65536);
    EXPECT_EQ(topThird.normal[0], 0);
    EXPECT_EQ(topThird.normal[1], 0);
    EXPECT_EQ(topThird.normal[2], 65536);
    EXPECT_EQ(topThird.uv[0], 65536);
    EXPECT_EQ(topThird.uv[1], 65536);
}

TEST(ObjModel, CubeKeepsItsOutwardCounterClockwiseWinding) {
    const zvmodel::Model model = Convert(kCube);
    for (size_t t = 0; t < model.indices.size(); t += 3) {
        const zvmodel::ModelVertex& a = model.vertices[model.indices[t]];
        const zvmodel::ModelVertex& b = model.vertices[model.indices[t + 1]];
        const zvmodel::ModelVertex& c = model.vertices[model.indices[t + 2]];
        // The normal that follows from the order of the corners, to be compared with the one
        // stored in the vertex.
        const Int3 n = Cross(Sub(b.position, a.position), Sub(c.position, a.position));
        // The dot product of the two normals. The cube's stored parts are 0 or 65536 either way,
        // so the divisions are exact; a triangle wound outward gives 2^32 and one wound inward
        // gives -2^32.
        const int64_t along = n.x * a.normal[0] / 65536 + n.y * a.normal[1] / 65536 +
                              n.z * a.normal[2] / 65536;
        EXPECT_GT(along, 0) << "triangle " << t / 3;
    }
    // A closed shell wound outward encloses a positive volume: here exactly 1 m^3.
    const __int128 one = static_cast<__int128>(65536) * 65536 * 65536;
    // The per-triangle check above compares directions only. The exact volume also fails if a
    // triangle is missing, doubled or misplaced.
    EXPECT_TRUE(SixVolume(model) == 6 * one);
}

TEST(ObjModel, PayloadBytesAreLittleEndianRecordsThenIndices) {
    const zvmodel::Model model = Convert(kCube);
    const std::vector<uint8_t> bytes = zvmodel::EncodeModel(model);
    // 2 + 768 + 2 + 72 = 844 bytes. This is an ASSERT because the reads below go by fixed offsets
    // and would run outside a shorter buffer.
    ASSERT_EQ(bytes.size(), 2u + 24 * 32 + 2 + 36 * 2);
    EXPECT_EQ(zvsim::ReadLe16(&bytes[0]), 24);
    for (size_t v = 0; v < 24; ++v) {
        const uint8_t* record = &bytes[2 + 32 * v];
        const zvmodel::ModelVertex& vertex = model.vertices[v];
        // The order of the eight 32-bit fields in a record: position, normal, texture, 32 bytes in
        // all.
        const int32_t expected[8] = {vertex.position[0], vertex.position[1], vertex.position[2],
                                     vertex.normal[0],   vertex.normal[1],   vertex.normal[2],
                                     vertex.uv[0],       vertex.uv[1]};
        for (int field = 0; field < 8; ++field) {
            EXPECT_EQ(zvsim::ReadLeI32(record + 4 * field), expected[field]) << v << "/" << field;
        }
    }
    // The index count follows the last record, at 2 + 768 = 770, and the indices start at 772.
    EXPECT_EQ(zvsim::ReadLe16(&bytes[2 + 24 * 32]), 36);
    for (size_t i = 0; i < 36; ++i) {
        EXPECT_EQ(zvsim::ReadLe16(&bytes[4 + 24 * 32 + 2 * i]), model.indices[i]);
    }
    std::string reason;
    // The packer's own check must accept what the converter writes, so the two agree on the
    // layout.
    EXPECT_TRUE(zvpack::CheckModel(bytes.data(), bytes.size(), &reason)) << reason;
}

TEST(ObjModel, PolygonsBecomeFansInTheirOwnOrder) {
    // A flat pentagon in the z = 0 plane, counter-clockwise seen from +z.
    const zvmodel::Model model = Convert(
        "v 0 0 0\nv 2 0 0\nv 3 1 0\nv 1 3 0\nv -1 1 0\n"
        "vt 0 0\nvn 0 0 1\n"
        "f 1/1/1 2/1/1 3/1/1 4/1/1 5/1/1\n");
    // All corners share one normal and one texture point, so each position makes a single vertex.
    ASSERT_EQ(model.vertices.size(), 5u);
    // Every triangle starts from the face's first corner, so 5 corners give 5 - 2 = 3 triangles,
    // each keeping the face's winding.
    const std::vector<uint16_t> fan = {0, 1, 2, 0, 2, 3, 0, 3, 4};
    EXPECT_EQ(model.indices, fan);
}

TEST(ObjModel, ReferenceFormsAndDefaults) {
    // Negative references count back; a corner without a normal takes the face's,
    // one without texture coordinates takes (0, 0). 0.25 and 1.5 are exact in 16.16.
    const zvmodel::Model model = Convert(
        "v 0 0 0\nv 1.5 0 0\nv 0 1.5 0\n"
        "vt 0.25 0.75\n"
        "f -3/-1 -2/-1 -1/-1\n"
        "f 1 3 2\n");
    // Both faces must be there before the test reads index 3, the first corner of the second face.
    ASSERT_EQ(model.indices.size(), 6u);
    const zvmodel::ModelVertex& a = model.vertices[model.indices[0]];
    // -3 counts back from the newest of three positions to the first, and -1 picks the only
    // texture point: 0.25 * 65536 is 16384 and 0.75 * 65536 is 49152.
    EXPECT_EQ(a.uv[0], 16384);
    EXPECT_EQ(a.uv[1], 49152);
    EXPECT_EQ(a.normal[2], 65536);   // counter-clockwise seen from +z
    const zvmodel::ModelVertex& b = model.vertices[model.indices[1]];
    EXPECT_EQ(b.position[0], 98304);
    // The same position as a above, but reached through the face 1 3 2, which names neither normal
    // nor texture.
    const zvmodel::ModelVertex& flipped = model.vertices[model.indices[3]];
    EXPECT_EQ(flipped.normal[2], -65536);   // the second face is wound the other way
    EXPECT_EQ(flipped.uv[0], 0);
    EXPECT_EQ(flipped.uv[1], 0);
    EXPECT_EQ(model.vertices.size(), 6u);   // same positions, other normal and uv
}

TEST(ObjModel, RoundsToTheNearestRawValue) {
    // Truncation would give 6553 here, and -6553 for the negative value below, so both signs are
    // needed to pin the rounding.
    EXPECT_EQ(zvmodel::ToFixed(0.1), 6554);        // 6553.6
    EXPECT_EQ(zvmodel::ToFixed(-0.1), -6554);
    EXPECT_EQ(zvmodel::ToFixed(2.1), 137626);      // 137625.6
    EXPECT_EQ(zvmodel::ToFixed(-1.0), -65536);
}

// Each text has one fault. With three positions, 4 is past the end and 0 refers to nothing, as
// references count from 1; "1/2" and "1//1" name a texture point and a normal that were not given.
// 40000 is too large because a signed 16.16 value ends just below 32768.
TEST(ObjModel, RefusesMalformedInputNamingTheLine) {
    const struct {
        const char* text;
        const char* reason;
    } cases[] = {
        {"v 0 0 0\nv 1 0 0\nf 1 2\n", "line 3: a face needs at least three corners"},
        {"v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 4\n", "line 4: bad face corner \"4\""},
        {"v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 0\n", "line 4: bad face corner \"0\""},
        {"v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1/2 2 3\n", "line 4: bad face corner \"1/2\""},
        {"v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1//1 2 3\n", "bad face corner \"1//1\""},
        {"v 0 0\n", "line 1: expected three numbers after v"},
        {"vn 0 x 1\n", "line 1: expected three numbers after vn"},
        {"v 40000 0 0\n", "line 1: value outside the 16.16 range"},
        {"vt\n", "line 1: expected u and v after vt"},
        {"v 0 0 0\n", "no faces"},
    };
    for (const auto& c : cases) {
        zvmodel::Model model;
        std::string reason;
        EXPECT_FALSE(zvmodel::ConvertObj(c.text, &model, &reason)) << c.text;
        // Matched as a part of the message, so a case may leave out the line number, as "no faces"
        // does.
        EXPECT_NE(reason.find(c.reason), std::string::npos) << c.text << " -> " << reason;
    }
}

// count triangles, each with its own three corners unless `shared`.
std::string ManyTriangles(int count, bool shared) {
    // Gives the text of a model that reaches one limit at a time. Own corners raise vertices and
    // indices together; shared corners keep the positions at three, so only the indices grow.
    std::string text;
    const int positions = shared ? 3 : 3 * count;
    for (int i = 0; i < positions; ++i) {
        // Rows of 1000 keep every position different, and so unmerged, while staying inside the
        // 16.16 range: i = 1234 gives 234 1 0.
        text += "v " + std::to_string(i % 1000) + " " + std::to_string(i / 1000) + " 0\n";
    }
    for (int t = 0; t < count; ++t) {
        // References count from 1, so triangle t = 2 uses 7, 8 and 9.
        const int base = shared ? 1 : 3 * t + 1;
        text += "f " + std::to_string(base) + " " + std::to_string(base + 1) + " " +
                std::to_string(base + 2) + "\n";
    }
    return text;
}

TEST(ObjModel, SixteenBitCountsAreTheLimit) {
    zvmodel::Model model;
    std::string reason;
    // 21845 triangles of their own corners: V = I = 65535, the most there can be.
    ASSERT_TRUE(zvmodel::ConvertObj(ManyTriangles(21845, false), &model, &reason)) << reason;
    EXPECT_EQ(model.vertices.size(), 65535u);
    EXPECT_EQ(model.indices.size(), 65535u);
    // Indices count from 0, so the last of 65535 vertices is 65534.
    EXPECT_EQ(model.indices.back(), 65534);
    // One triangle more makes 65538 corners. With corners of their own the vertices are reported;
    // with shared ones only the index count is over.
    EXPECT_FALSE(zvmodel::ConvertObj(ManyTriangles(21846, false), &model, &reason));
    EXPECT_NE(reason.find("more than 65535 vertices"), std::string::npos) << reason;
    EXPECT_FALSE(zvmodel::ConvertObj(ManyTriangles(21846, true), &model, &reason));
    EXPECT_NE(reason.find("more than 65535 indices"), std::string::npos) << reason;
}

TEST(ModelTool, WritesThePayloadAndReportsCountsAndBox) {
    const std::string dir = zvtest::FreshDir();
    // strlen leaves out the closing zero byte, so the file holds the OBJ text alone.
    zvtest::WriteFile(dir + "/cube.obj", std::vector<uint8_t>(kCube, kCube + strlen(kCube)));
    const zvtest::ToolRun run =
        zvtest::RunTool(ZV_MODEL_TOOL, {dir + "/cube.obj", dir + "/cube.zmdl"});
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("V=24 I=36 (12 triangles)"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("x -0.500..0.500 y -0.500..0.500 z 0.000..1.000"),
              std::string::npos)
        << run.output;
    // The tool must write the very bytes the library encodes. A file it failed to write would read
    // as empty and fail here too.
    EXPECT_EQ(zvtest::ReadFile(dir + "/cube.zmdl"), zvmodel::EncodeModel(Convert(kCube)));

    zvtest::WriteFile(dir + "/bad.obj", {'f', ' ', '1', '\n'});
    const zvtest::ToolRun bad = zvtest::RunTool(ZV_MODEL_TOOL, {dir + "/bad.obj", dir + "/b.zmdl"});
    EXPECT_NE(bad.status, 0);
    EXPECT_NE(bad.output.find("zorvane-model: " + dir + "/bad.obj: line 1"), std::string::npos)
        << bad.output;
    // A refused input must leave no output file, not even an empty one.
    EXPECT_FALSE(zvtest::FileExists(dir + "/b.zmdl"));
}

}  // namespace
