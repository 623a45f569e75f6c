// SPDX-License-Identifier: MIT
// The same faults through the real simulator (build/zorvane, headless, null GL,
// muted): every start-up allocation failed in turn (--fail-alloc K), every
// allocation of the demo race failed in turn, missing resources and sounds in a
// copied app folder, and a damaged record in the data folder. A start-up that
// cannot go on exits 1 with exactly one "zorvane:" line saying why; no run leaves
// module memory, resource blocks, references or media behind (the simulator's own
// exit checks), and in the sanitizer build the simulator is instrumented too.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "common/LittleEndian.h"
#include "tests/faults/FaultRig.h"
#include "tests/faults/SimRun.h"

namespace faults {
namespace {

uint32_t HeapAllocations(const SimResult& r) {
    for (const std::string& line : r.simLines) {
        unsigned long long n = 0;
        if (std::sscanf(line.c_str(), "zorvane: heap: %llu allocations", &n) == 1) {
            return static_cast<uint32_t>(n);
        }
    }
    return 0;
}

bool CopyFile(const std::string& from, const std::string& to) {
    return WriteFileBytes(to, ReadFileBytes(from));
}

// A copy of the built app folder, without the files named.
std::string CopyApp(const std::vector<std::string>& leaveOut) {
    const std::string dir = MakeTempDir("app");
    mkdir((dir + "/assets").c_str(), 0755);
    std::vector<std::string> files = {"generic.bar", "track1.bar", "demo.keys"};
    for (const std::string& wav : BuiltContent().wavs) files.push_back(wav);
    for (const std::string& f : files) {
        bool skip = false;
        for (const std::string& l : leaveOut) skip = skip || l == f;
        struct stat st;
        if (!skip && stat((std::string(ZV_APP_DIR) + "/" + f).c_str(), &st) == 0) {
            EXPECT_TRUE(CopyFile(std::string(ZV_APP_DIR) + "/" + f, dir + "/" + f)) << f;
        }
    }
    return dir;
}

bool HaveDemo() {
    struct stat st;
    return stat((std::string(ZV_APP_DIR) + "/demo.keys").c_str(), &st) == 0;
}

TEST(SimFaults, EveryStartUpAllocationFailedInTurn) {
    ZV_REQUIRE_SCENE();
    const std::string data = MakeTempDir("simdata");
    const SimResult clean = RunSim("--frames 2 --verbose --data-dir " + data);
    ASSERT_EQ(clean.exitCode, 0) << clean.err;
    const uint32_t total = HeapAllocations(clean);
    ASSERT_GT(total, 0u) << clean.err;
    int survived = 0, failed = 0;
    for (uint32_t k = 1; k <= total; ++k) {
        const SimResult r = RunSim("--frames 2 --data-dir " + data + " --fail-alloc " + std::to_string(k));
        const std::string context = "--fail-alloc " + std::to_string(k) + ":\n" + r.err;
        EXPECT_FALSE(LeftSomethingBehind(r)) << context;
        EXPECT_TRUE(r.exitCode == 0 || r.exitCode == 1) << context;
        if (r.exitCode == 1) {
            ++failed;
            ASSERT_EQ(r.simLines.size(), 1u) << context;
            const std::string& why = r.simLines[0];
            // A refused allocation is said as what it is.
            EXPECT_TRUE(why.find("the game could not start: out of memory") != std::string::npos ||
                        why.find("(no memory for the module object)") != std::string::npos)
                << context;
        }
        if (!LeftSomethingBehind(r) && (r.exitCode == 0 || r.simLines.size() == 1)) ++survived;
    }
    std::printf("simulator start-up: %d of %u fault points survived (%d exits 1 with one line, "
                "%d ran without a texture)\n",
                survived, total, failed, static_cast<int>(total) - failed);
    EXPECT_EQ(survived, static_cast<int>(total));
}

TEST(SimFaults, EveryAllocationOfTheDemoRaceFailedInTurn) {
    ZV_REQUIRE_SCENE();
    if (!HaveDemo()) GTEST_SKIP() << "no demo.keys in the app folder";
    const std::string data = MakeTempDir("simdata");
    const SimResult start = RunSim("--frames 2 --verbose --data-dir " + data);
    const SimResult race = RunSim("--demo --verbose --data-dir " + data);
    ASSERT_EQ(race.exitCode, 0) << race.err;
    const uint32_t startUp = HeapAllocations(start);
    const uint32_t total = HeapAllocations(race);
    ASSERT_GT(total, startUp) << "the finish loads the result image";
    int survived = 0;
    for (uint32_t k = startUp + 1; k <= total; ++k) {
        const std::string fresh = MakeTempDir("simdata");
        const SimResult r = RunSim("--demo --data-dir " + fresh + " --fail-alloc " + std::to_string(k));
        const std::string context = "demo with --fail-alloc " + std::to_string(k) + ":\n" + r.err;
        EXPECT_EQ(r.exitCode, 0) << context;
        EXPECT_FALSE(LeftSomethingBehind(r)) << context;
        // The race was finished and saved whatever the result image did.
        EXPECT_FALSE(ReadFileBytes(fresh + "/track1.tim").empty()) << context;
        if (r.exitCode == 0 && !LeftSomethingBehind(r)) ++survived;
    }
    std::printf("simulator demo race: %d of %u fault points survived\n", survived, total - startUp);
    EXPECT_EQ(survived, static_cast<int>(total - startUp));
}

TEST(SimFaults, MissingResourcesAndSoundsInTheAppFolder) {
    ZV_REQUIRE_SCENE();
    const std::string data = MakeTempDir("simdata");
    // No key at all: the title stays up.
    const std::string noKeys = MakeTempDir("nokeys") + "/none.keys";
    ASSERT_TRUE(WriteFileBytes(noKeys, Bytes{'#', '\n'}));
    for (const GameResource& res : GameResources()) {
        const std::string context = std::string(res.file) + " without " + std::to_string(res.id);
        const std::string app = CopyApp({});
        std::map<uint16_t, Bytes> payloads = BuiltContent().bars.at(res.file);
        payloads.erase(res.id);
        ASSERT_TRUE(WriteFileBytes(app + "/" + res.file, PackBar(payloads)));
        const SimResult r = RunSim("--frames 300 --keys " + noKeys + " --app-dir " + app + " --data-dir " + data);
        EXPECT_FALSE(LeftSomethingBehind(r)) << context << "\n" << r.err;
        EXPECT_EQ(r.exitCode, res.required ? 1 : 0) << context << "\n" << r.err;
        if (res.required) {
            // The store names what is missing, then the creation fails.
            ASSERT_FALSE(r.simLines.empty()) << context;
            EXPECT_NE(r.simLines.back().find("could not be created"), std::string::npos)
                << context << "\n" << r.err;
            EXPECT_NE(r.err.find(std::to_string(res.id)), std::string::npos) << context << "\n" << r.err;
        }
    }
    for (const std::string& wav : BuiltContent().wavs) {
        const std::string app = CopyApp({wav});
        const SimResult r = RunSim("--demo --app-dir " + app + " --data-dir " + MakeTempDir("simdata"));
        EXPECT_EQ(r.exitCode, HaveDemo() ? 0 : 1) << wav << " missing\n" << r.err;
        EXPECT_FALSE(LeftSomethingBehind(r)) << wav << " missing\n" << r.err;
    }
    for (const char* bar : {"generic.bar", "track1.bar"}) {
        const SimResult r = RunSim("--frames 2 --app-dir " + CopyApp({bar}) + " --data-dir " + data);
        EXPECT_EQ(r.exitCode, 1) << bar << " missing\n" << r.err;
        EXPECT_FALSE(LeftSomethingBehind(r)) << bar << " missing\n" << r.err;
    }
}

// A demo cut short of the finish (as a change to the car or the track leaves the shipped
// one) plays to its end and then fails instead of passing for a whole race.
TEST(SimFaults, ADemoThatNoLongerFinishesFails) {
    ZV_REQUIRE_SCENE();
    if (!HaveDemo()) GTEST_SKIP() << "no demo.keys in the app folder";
    const std::string app = CopyApp({"demo.keys"});
    std::ifstream shipped(std::string(ZV_APP_DIR) + "/demo.keys");
    std::string cut;
    for (std::string line; std::getline(shipped, line);) {
        unsigned frame = 0;
        if (std::sscanf(line.c_str(), "%u", &frame) == 1 && frame >= 2000) break;
        cut += line + "\n";
    }
    cut += "2000 end\n";
    ASSERT_TRUE(WriteFileBytes(app + "/demo.keys", Bytes(cut.begin(), cut.end())));
    const std::string data = MakeTempDir("simdata");
    const SimResult r = RunSim("--demo --app-dir " + app + " --data-dir " + data);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find("demo.keys: the demo race did not finish by frame 2000"),
              std::string::npos) << r.err;
    EXPECT_FALSE(LeftSomethingBehind(r)) << r.err;
    EXPECT_TRUE(ReadFileBytes(data + "/track1.tim").empty()) << "no race, no record";
}

TEST(SimFaults, ADamagedRecordIsReplacedByTheDemoRace) {
    ZV_REQUIRE_SCENE();
    if (!HaveDemo()) GTEST_SKIP() << "no demo.keys in the app folder";
    const std::string good = MakeTempDir("simdata");
    const SimResult first = RunSim("--demo --data-dir " + good);
    ASSERT_EQ(first.exitCode, 0) << first.err;
    const Bytes record = ReadFileBytes(good + "/track1.tim");
    ASSERT_GT(record.size(), 4u);
    // Records of the right size whose values no race can give: the game believed them
    // once, and a ghost "won" at 0:00:026 or never lost, so no record was ever saved.
    const int32_t k = zvsim::ReadLeI32(record.data());
    const int32_t n = (k - 1) / 3;
    auto patched = [&](int32_t array, int32_t element, int32_t value) {
        Bytes b = record;
        const size_t at = 4 + 4 * static_cast<size_t>(array * k + element);
        zvsim::PutLe32(&b[at], static_cast<uint32_t>(value));
        return b;
    };
    // Records of the right shape that no car can drive on this track: each element's
    // values rewritten by f(array, element, value).
    auto rewritten = [&](auto f) {
        Bytes b = record;
        for (int32_t array = 0; array < 3; ++array) {
            for (int32_t element = 1; element < k; ++element) {
                if (element % n == n - 1) continue;
                const size_t at = 4 + 4 * static_cast<size_t>(array * k + element);
                int32_t value = 0;
                for (int i = 3; i >= 0; --i) value = static_cast<int32_t>(static_cast<uint32_t>(value) << 8 | b[at + i]);
                value = f(array, element, value);
                for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
            }
        }
        return b;
    };
    auto at = [&](int32_t element) {
        const size_t i = 4 + 4 * static_cast<size_t>(element);
        return static_cast<int32_t>(static_cast<uint32_t>(record[i]) | static_cast<uint32_t>(record[i + 1]) << 8 |
                                    static_cast<uint32_t>(record[i + 2]) << 16 |
                                    static_cast<uint32_t>(record[i + 3]) << 24);
    };
    const int32_t finish = at(3 * n);
    const int32_t lapTwo = at(n);
    const struct {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"finishing at 1 ms", rewritten([](int32_t a, int32_t, int32_t v) { return a == 0 ? 66 : v; })},
        {"times halved", rewritten([](int32_t a, int32_t, int32_t v) { return a == 0 ? v / 2 : v; })},
        {"every element at the finish", rewritten([&](int32_t a, int32_t, int32_t v) { return a == 0 ? finish : v; })},
        {"the second lap in an instant", rewritten([&](int32_t a, int32_t e, int32_t v) {
             return a == 0 && e > n && e <= 2 * n ? lapTwo : v;
         })},
        {"zig-zag 32 m across", rewritten([](int32_t a, int32_t e, int32_t v) {
             return a == 1 ? (e % 2 ? 32 : -32) * 65536 : v;
         })},
        {"32 m under the road", rewritten([](int32_t a, int32_t, int32_t v) { return a == 2 ? -32 * 65536 : v; })},
        {"all zero", [&] { Bytes b(record.size(), 0); std::copy(record.begin(), record.begin() + 4, b.begin()); return b; }()},
        {"negative finish", patched(0, 3 * n, -65536)},
        {"finish at the clock's top", patched(0, 3 * n, INT32_MAX)},
        {"an element going backwards", patched(0, n + 5, 65536)},
        {"an element before the start", patched(0, 2, -1)},
        {"an element past the finish", patched(0, 3 * n - 2, 200 * 65536)},
        {"far off the road", patched(1, 2 * n + 3, 3000 * 65536)},
        {"far above the road", patched(2, 7, -500 * 65536)},
        {"short", Bytes(record.begin(), record.begin() + static_cast<long>(record.size() / 2))},
        {"long", [&] { Bytes b = record; b.resize(b.size() + 100, 0x55); return b; }()},
        {"wrong K", [&] { Bytes b = record; b[0] = static_cast<uint8_t>(b[0] + 3); return b; }()},
        {"negative K", [&] { Bytes b = record; b[3] = 0xFF; return b; }()},
        {"random bytes", [&] {
             Bytes b(record.size());
             uint32_t x = 88172645u;
             for (uint8_t& c : b) c = static_cast<uint8_t>((x ^= x << 13, x ^= x >> 17, x ^= x << 5));
             return b;
         }()},
    };
    for (const auto& c : cases) {
        const std::string data = MakeTempDir("simdata");
        ASSERT_TRUE(WriteFileBytes(data + "/track1.tim", c.bytes));
        const SimResult r = RunSim("--demo --data-dir " + data);
        EXPECT_EQ(r.exitCode, 0) << c.what << "\n" << r.err;
        EXPECT_FALSE(LeftSomethingBehind(r)) << c.what << "\n" << r.err;
        // No ghost: the demo car wins and saves the same race as on a first run.
        EXPECT_EQ(ReadFileBytes(data + "/track1.tim"), record) << c.what;
    }
}

}  // namespace
}  // namespace faults
