// SPDX-License-Identifier: MIT
// Damaged data: the real payloads (PNG images, models, the track path) truncated
// and bit-flipped, and whole .bar files damaged the same way and read through the
// simulator's resource store. Each case ends in a clear failure (texture 0, a
// model or track refused, start-up failing) or in a game that runs; nothing
// crashes, nothing is left allocated, and the served blocks are exactly as long
// as their bytes, so the sanitizer build sees any read past one.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <utility>
#include <string>
#include <vector>

#include "assets/Resource.h"
#include "host/GlEntry.h"
#include "host/ModuleHeap.h"
#include "platform/AEETypes.h"
#include "common/BarFile.h"
#include "sim/files/ResourceStore.h"
#include "tests/faults/FaultRig.h"

namespace faults {
namespace {

bool IsModel(const std::string& file, uint16_t id) {
    return file == "generic.bar" && (id == 5005 || id == 5007 || id == 5010);
}
bool IsPath(const std::string& file, uint16_t id) { return file == "track1.bar" && id == 5008; }

struct Variant {
    std::string name;
    Bytes bytes;
};

// Truncations at the edges that matter and a spread of lengths, then single-bit
// flips over the first bytes (signatures, headers, counts) and a spread of
// positions through the rest, each a different bit.
std::vector<Variant> Damage(const Bytes& original, int spread) {
    std::vector<Variant> out;
    const size_t n = original.size();
    std::vector<size_t> lengths = {0, 1, 2, 3, 4, 5, 8, 12, 16, 33, 34, 40};
    for (int i = 1; i < spread; ++i) lengths.push_back(n * static_cast<size_t>(i) / spread);
    lengths.push_back(n > 12 ? n - 12 : 0);
    lengths.push_back(n > 0 ? n - 1 : 0);
    for (size_t len : lengths) {
        if (len >= n) continue;
        out.push_back({"truncated to " + std::to_string(len),
                       Bytes(original.begin(), original.begin() + static_cast<long>(len))});
    }
    uint32_t seed = 12345;
    auto flip = [&](size_t pos) {
        Bytes b = original;
        const int bit = static_cast<int>((pos * 5 + seed) % 8);
        b[pos] = static_cast<uint8_t>(b[pos] ^ (1u << bit));
        out.push_back({"bit " + std::to_string(bit) + " of byte " + std::to_string(pos) + " flipped",
                       std::move(b)});
    };
    for (size_t pos = 0; pos < n && pos < 40; ++pos) flip(pos);
    for (int i = 0; i < spread && n > 40; ++i) {
        seed = seed * 1103515245u + 12345u;
        flip(40 + (seed >> 8) % (n - 40));
    }
    // The tail of a PNG (its IEND chunk) and of a model (the last indices).
    for (size_t pos = n > 12 ? n - 12 : 0; pos < n; pos += 3) flip(pos);
    return out;
}

// A scene on the fakes without start-up: the loaders one at a time.
struct LoaderWorld {
    LoaderWorld() {
        zv::InstallGL(&shell.gl.gl);
        scene = zv::NewObject<RaceScene>();
        scene->shell = shell.Shell();
        baseline = helpers.LiveBlocks();
    }
    ~LoaderWorld() {
        scene->Release();
        zv::DeleteObject(scene);
        zv::InstallGL(nullptr);
    }
    zvtest::FakeHelpers helpers;
    zvtest::FakeShell shell;
    RaceScene* scene = nullptr;
    int baseline = 0;
};

TEST(DamagedData, TruncatedAndFlippedImagesGiveNoTextureOrAGoodOne) {
    LoaderWorld world;
    int cases = 0, refused = 0;
    for (const auto& [file, payloads] : BuiltContent().bars) {
        for (const auto& [id, payload] : payloads) {
            if (IsModel(file, id) || IsPath(file, id)) continue;
            for (const Variant& v : Damage(payload, 24)) {
                const std::string context = file + " " + std::to_string(id) + " " + v.name;
                world.shell.AddResource(file, id, v.bytes);
                GLuint name = world.scene->LoadTexture(file.c_str(), id);
                ++cases;
                if (name == 0) {
                    ++refused;
                } else {
                    glDeleteTextures(1, &name);
                }
                EXPECT_EQ(world.helpers.LiveBlocks(), world.baseline) << context;
                EXPECT_EQ(world.shell.LiveResBlocks(), 0) << context;
                EXPECT_TRUE(world.shell.gl.liveTextures.empty()) << context;
                world.shell.gl.Clear();
            }
        }
    }
    std::printf("damaged images: %d cases, %d refused (texture 0), %d decoded\n", cases, refused,
                cases - refused);
}

// Whether the counts fit the payload and every drawn index names a vertex.
bool ModelIndicesInRange(const Bytes& p) {
    if (p.size() < 2) return false;
    const uint32_t v = zv::ReadLE16(p.data());
    const size_t at = 2 + 32 * size_t{v};
    if (at + 2 > p.size()) return false;
    const uint32_t count = zv::ReadLE16(p.data() + at);
    if (at + 2 + 2 * size_t{count} > p.size()) return false;
    for (uint32_t i = 0; i < count / 3 * 3; ++i) {
        if (zv::ReadLE16(p.data() + at + 2 + 2 * i) >= v) return false;
    }
    return true;
}

TEST(DamagedData, TruncatedAndFlippedModelsAreRefusedOrDrawnInsideTheirArrays) {
    LoaderWorld world;
    int cases = 0, refused = 0;
    for (uint16_t id : {5005, 5007, 5010}) {
        const Bytes& payload = BuiltContent().bars.at("generic.bar").at(id);
        ASSERT_TRUE(ModelIndicesInRange(payload)) << "the built model " << id;
        std::vector<Variant> variants = Damage(payload, 48);
        // An index one past the last vertex, and the largest index there is.
        const uint32_t v = zv::ReadLE16(payload.data());
        const size_t firstIndex = 2 + 32 * size_t{v} + 2;
        for (uint32_t bad : {v, 0xFFFFu}) {
            Bytes b = payload;
            b[firstIndex] = static_cast<uint8_t>(bad);
            b[firstIndex + 1] = static_cast<uint8_t>(bad >> 8);
            variants.push_back({"first index " + std::to_string(bad), std::move(b)});
        }
        for (const Variant& variant : variants) {
            const std::string context = "model " + std::to_string(id) + " " + variant.name;
            world.shell.AddResource("generic.bar", id, variant.bytes);
            Mesh& mesh = world.scene->car.bodyMesh;
            const bool loaded = world.scene->LoadMesh(mesh, "generic.bar", id);
            ++cases;
            refused += !loaded;
            // A model whose indices name vertices it does not have would make every
            // draw read past its arrays: it must be refused like a short one.
            EXPECT_EQ(loaded, ModelIndicesInRange(variant.bytes)) << context;
            if (loaded) DrawMesh(mesh, 0);  // the recording GL reads every drawn vertex
            mesh.Free();
            EXPECT_EQ(world.helpers.LiveBlocks(), world.baseline) << context;
            EXPECT_EQ(world.shell.LiveResBlocks(), 0) << context;
            world.shell.gl.Clear();
        }
    }
    std::printf("damaged models: %d cases, %d refused\n", cases, refused);
}

Bytes PathOf(int32_t frames, const Bytes& source) {
    Bytes b = source;
    b[0] = static_cast<uint8_t>(frames);
    b[1] = static_cast<uint8_t>(frames >> 8);
    b[2] = static_cast<uint8_t>(frames >> 16);
    b[3] = static_cast<uint8_t>(frames >> 24);
    return b;
}

TEST(DamagedData, TruncatedAndFlippedTrackPathsFailStartUpOrRace) {
    ZV_REQUIRE_SCENE();
    const Bytes& path = BuiltContent().bars.at("track1.bar").at(5008);
    const int32_t frames = zv::ReadLE32(path.data());
    std::vector<Variant> variants = Damage(path, 16);
    for (int32_t n : {0, 1, 2, 3, frames - 1, frames + 1, -1, INT32_MIN, INT32_MAX, 16385}) {
        variants.push_back({"N = " + std::to_string(n), PathOf(n, path)});
    }
    // A path big enough for N = 16385 (4N vertices do not fit 16-bit indices).
    Bytes huge = PathOf(16385, Bytes(4 + 36 * size_t{16385}, 0));
    variants.push_back({"N = 16385 with all its bytes", huge});
    int cases = 0, failed = 0;
    for (const Variant& v : variants) {
        const std::string context = "track path " + v.name;
        Rig rig;
        rig.shell.AddResource("track1.bar", 5008, v.bytes);
        const bool created = rig.Start();
        ++cases;
        if (created) {
            EXPECT_GE(rig.Scene()->segmentCount, 2) << context;
            EXPECT_LE(rig.Scene()->segmentCount * 4, 65536) << context;
            rig.RunFrames(2);
            rig.Key(AVK_SELECT, true);
            rig.RunFrames(1);
            rig.Key(AVK_SELECT, false);
            rig.Scene()->raceClock = 0;  // past the countdown: two seconds of racing
            rig.Key(AVK_UP, true);
            rig.RunFrames(60);
        } else {
            ++failed;
        }
        rig.Stop();
        rig.ExpectClean(context);
    }
    std::printf("damaged track paths: %d cases, %d refused at start-up\n", cases, failed);

    // The shipped path laid out in a straight line, 5 m a frame, so that it never closes:
    // the race would wrap from frame N-2 to frame 0 far behind it and count laps in an
    // instant. It is refused at start-up like any damaged path.
    Bytes straight = path;
    for (int32_t k = 0; k < frames; ++k) {
        const int32_t x = k * 5 * 65536;
        for (int b = 0; b < 4; ++b) {
            straight[4 + 12 * static_cast<size_t>(k) + static_cast<size_t>(b)] =
                static_cast<uint8_t>(static_cast<uint32_t>(x) >> (8 * b));
            straight[4 + 12 * static_cast<size_t>(k) + 4 + static_cast<size_t>(b)] = 0;
            straight[4 + 12 * static_cast<size_t>(k) + 8 + static_cast<size_t>(b)] = 0;
        }
    }
    Rig rig;
    rig.shell.AddResource("track1.bar", 5008, straight);
    EXPECT_FALSE(rig.Start()) << "a path that never closes";
    rig.Stop();
    rig.ExpectClean("a path that never closes");
}

// What the simulator's store serves of the game's resources from appDir, each
// block exactly as the store laid it out; missing ones are absent.
std::map<std::pair<std::string, uint16_t>, Bytes> Served(const std::string& appDir,
                                                          const std::string& context) {
    zvsim::ResourceStore store(appDir);
    std::map<std::pair<std::string, uint16_t>, Bytes> served;
    for (const GameResource& res : GameResources()) {
        void* block = store.Load(res.file, res.id, 6);
        if (!block) continue;
        const uint8_t* bytes = static_cast<const uint8_t*>(block);
        served[{res.file, res.id}] = Bytes(bytes, bytes + store.BlockSize(block));
        store.Free(block);
    }
    EXPECT_EQ(store.LiveBlocks(), 0u) << context;
    return served;
}

// Start-up on exactly those blocks.
bool StartOnBlocks(const std::map<std::pair<std::string, uint16_t>, Bytes>& blocks,
                   const std::string& context) {
    AppContent none;
    none.wavs = BuiltContent().wavs;
    Rig rig(none);
    for (const auto& [key, block] : blocks) rig.shell.AddRawBlock(key.first, key.second, block);
    const bool created = rig.Start();
    if (created) rig.RunFrames(3);
    rig.Stop();
    rig.ExpectClean(context);
    return created;
}

TEST(DamagedData, TruncatedAndFlippedBarFiles) {
    ZV_REQUIRE_SCENE();
    const std::string dir = MakeTempDir("bars");
    const auto clean = Served(ZV_APP_DIR, "the built app folder");
    int cases = 0, started = 0, asClean = 0;
    for (const char* damaged : {"generic.bar", "track1.bar"}) {
        const Bytes original = ReadFileBytes(std::string(ZV_APP_DIR) + "/" + damaged);
        const char* other = std::string(damaged) == "generic.bar" ? "track1.bar" : "generic.bar";
        ASSERT_TRUE(WriteFileBytes(dir + "/" + other,
                                   ReadFileBytes(std::string(ZV_APP_DIR) + "/" + other)));
        std::vector<zvbar::Entry> entries;
        std::string reason;
        ASSERT_TRUE(zvbar::ParseIndex(original.data(), original.size(), &entries, &reason));
        std::vector<Variant> variants;
        // Truncated inside the header, the index and each payload.
        for (size_t len : {size_t{0}, size_t{4}, size_t{7}, size_t{8}, size_t{20}}) {
            variants.push_back({"truncated to " + std::to_string(len),
                                Bytes(original.begin(), original.begin() + static_cast<long>(len))});
        }
        for (const zvbar::Entry& e : entries) {
            const size_t len = e.offset + e.size / 2;
            variants.push_back({"truncated to " + std::to_string(len) + " (inside " +
                                    std::to_string(e.id) + ")",
                                Bytes(original.begin(), original.begin() + static_cast<long>(len))});
        }
        variants.push_back({"one byte short", Bytes(original.begin(), original.end() - 1)});
        // One bit of every 32-bit field of the header and the index (magic, count,
        // and each entry's id, type, offset and size), a different byte and bit each.
        const size_t fields = (zvbar::kHeaderSize + zvbar::kEntrySize * entries.size()) / 4;
        for (size_t f = 0; f < fields; ++f) {
            const size_t pos = 4 * f + f % 4;
            const int bit = static_cast<int>((f * 3) % 8);
            Bytes b = original;
            b[pos] = static_cast<uint8_t>(b[pos] ^ (1u << bit));
            variants.push_back({"bit " + std::to_string(bit) + " of byte " + std::to_string(pos), b});
        }
        // The first byte of every payload (the payload tests go through them in depth).
        for (const zvbar::Entry& e : entries) {
            Bytes b = original;
            b[e.offset] = static_cast<uint8_t>(b[e.offset] ^ 0x10);
            variants.push_back({"first byte of " + std::to_string(e.id), b});
        }
        for (const Variant& v : variants) {
            const std::string context = std::string(damaged) + " " + v.name;
            ASSERT_TRUE(WriteFileBytes(dir + "/" + damaged, v.bytes));
            const auto served = Served(dir, context);
            ++cases;
            // A flip the store serves around (an unused id, a payload outside
            // the game's) is the clean start-up again.
            if (served == clean) {
                ++asClean;
                continue;
            }
            started += StartOnBlocks(served, context);
        }
        std::remove((dir + "/" + damaged).c_str());
        std::remove((dir + "/" + other).c_str());
    }
    std::printf("damaged .bar files: %d cases: %d served as the clean files, %d started, %d "
                "refused at start-up\n",
                cases, asClean, started, cases - asClean - started);
}

}  // namespace
}  // namespace faults
