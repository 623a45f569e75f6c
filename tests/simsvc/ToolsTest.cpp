// SPDX-License-Identifier: MIT
// zorvane-record and zorvane-bar: what they print for good files and why they refuse
// damaged ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "common/LittleEndian.h"
#include "common/BarFormat.h"
#include "tests/simsvc/TestFiles.h"
#include "checks/RecordReport.h"

namespace {

using simtest::RunCommand;
using simtest::TempDir;
using simtest::WriteBytes;

// A record for a track of n frames whose element k (k = lap*n + s) is at k seconds plus
// a quarter, except the never-recorded ones (s = n - 1) and element 0, which hold 0.
std::vector<uint8_t> MakeRecord(int32_t n, const std::vector<std::pair<int, int32_t>>& patches = {}) {
    // Three laps of n elements each, plus the crossing that ends the last lap: n = 10 gives 31.
    const int32_t count = 3 * n + 1;
    std::vector<int32_t> times(count, 0);
    for (int32_t k = 1; k < count; ++k) {
        // With n = 10, elements 9, 19 and 29 keep their 0, and ReadRecord has to accept those
        // without saying that the times go backwards.
        if (k % n != n - 1) {
            // Times are in units of 1/65536 s, so 16384 is the quarter second: element 10 becomes
            // 671744, which is 10.25 s.
            times[k] = k * 65536 + 16384;
        }
    }
    // Patches go in last, so they win over the generated times and can also fill element 0 or a
    // never-recorded element. A patch index must lie in 0 to 3*n.
    for (const auto& patch : patches) {
        times[patch.first] = patch.second;
    }
    std::vector<uint8_t> out;
    zvsim::AppendLe32(&out, static_cast<uint32_t>(count));
    for (int32_t t : times) {
        zvsim::AppendLe32(&out, static_cast<uint32_t>(t));
    }
    // The x offsets of all elements follow the times, then all the y offsets. Value i is i * 1000
    // raw, so with count 31 element 5 gets x = 5000 (0.076 m) and y = (31 + 5) * 1000 = 36000
    // (0.549 m). The largest value, 61000, is 0.931 m, so an unpatched ten-frame record stays on
    // the road.
    for (int32_t i = 0; i < 2 * count; ++i) {
        zvsim::AppendLe32(&out, static_cast<uint32_t>(i * 1000));
    }
    return out;
}

// A track path of n frames out along +x, `spacing` metres apart, and back (up +z, forward
// the way it runs), so that its last frame lies on its first: the payload as the packer
// stores it.
std::vector<uint8_t> OutAndBack(int32_t n, double spacing) {
    // The payload is the frame count, then n positions, n up vectors and n forward vectors, each
    // of them three 32-bit values x, y, z in 1/65536 units. That makes 4 + 36*n bytes, 364 for ten
    // frames.
    std::vector<uint8_t> path;
    zvsim::AppendLe32(&path, static_cast<uint32_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        // The distance rises to the middle and falls again. Ten frames 40 m apart stand at 0, 40,
        // 80, 120, 160, 160, 120, 80, 40, 0, so the segments from frame 4 to 5 and from frame 9
        // back to 0 have no length and the lap is 8 * 40 = 320 m.
        zvsim::AppendLe32(&path, static_cast<uint32_t>(std::lround(std::min(i, n - 1 - i) * spacing * 65536)));
        zvsim::AppendLe32(&path, 0);
        zvsim::AppendLe32(&path, 0);
    }
    for (int32_t i = 0; i < n; ++i) {
        zvsim::AppendLe32(&path, 0);
        zvsim::AppendLe32(&path, 0);
        zvsim::AppendLe32(&path, 65536);
    }
    for (int32_t i = 0; i < n; ++i) {
        // Forward turns round where the path does: with n = 10, frames 0 to 4 face +x and frames 5
        // to 9 face -x, although 4 and 5 share a place. The cast keeps the two's complement bits
        // of -65536.
        zvsim::AppendLe32(&path, static_cast<uint32_t>(2 * i < n - 1 ? 65536 : -65536));
        zvsim::AppendLe32(&path, 0);
        zvsim::AppendLe32(&path, 0);
    }
    return path;
}

// The ten-frame track MakeRecord's races are driven on: a lap of 320 m, 40 m a segment
// (0.748 s each at the car's top speed).
const RecordTrack& TenFrames() {
    // Both objects are static, so the path is decoded once and the frames outlive the view taken
    // of them, whichever test asks first.
    static zvrecord::TrackFrames frames;
    static const RecordTrack track = [] {
        std::string reason;
        // EXPECT rather than ASSERT, because the lambda returns a value and a fatal assertion can
        // only return from a void function.
        EXPECT_TRUE(zvrecord::DecodeTrackFrames(OutAndBack(10, 40.0), &frames, &reason)) << reason;
        return frames.View();
    }();
    return track;
}

TEST(RecordReport, ReadsLapsAndFinishOfAValidRecord) {
    const std::vector<uint8_t> bytes = MakeRecord(10);
    // 4 bytes of count and 31 elements of 12 bytes each (time, x, y).
    ASSERT_EQ(bytes.size(), 376u);
    const zvrecord::Report report = zvrecord::ReadRecord(bytes.data(), bytes.size(), TenFrames());
    ASSERT_TRUE(report.valid) << report.reason;
    EXPECT_EQ(report.count, 31);
    EXPECT_EQ(report.segments, 10);
    // Laps run from element 0 (time 0) to 10, 10 to 20, 20 to 30.
    ASSERT_EQ(report.lapTimes.size(), 3u);
    // The first lap carries the extra quarter second because it starts at 0, not at 0.25 s; the
    // later laps run between two times that both have it.
    EXPECT_EQ(report.lapTimes[0], 10 * 65536 + 16384);
    EXPECT_EQ(report.lapTimes[1], 10 * 65536);
    EXPECT_EQ(report.lapTimes[2], 10 * 65536);
    EXPECT_EQ(report.finish, 30 * 65536 + 16384);
    EXPECT_EQ(zvrecord::Describe("track1.tim", report),
              "track1.tim: 31 elements, 3 laps over 10 track frames\n"
              "lap 1  0:10:250\n"
              "lap 2  0:10:000\n"
              "lap 3  0:10:000\n"
              "finish crossing  0:30:250\n");
}

TEST(RecordReport, ElementZeroIsTheStartWhateverTheFileHolds) {
    // 99 s would be later than the finish at 30.25 s, so the record can only pass, with the same
    // first lap, if the stored element 0 is ignored.
    const std::vector<uint8_t> bytes = MakeRecord(10, {{0, 99 * 65536}});
    const zvrecord::Report report = zvrecord::ReadRecord(bytes.data(), bytes.size(), TenFrames());
    ASSERT_TRUE(report.valid) << report.reason;
    EXPECT_EQ(report.lapTimes[0], 10 * 65536 + 16384);
}

TEST(RecordReport, SaysWhyDamagedFilesAreNoRecord) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* reason;
    };
    std::vector<uint8_t> negative;
    // Read as a signed 32-bit value this is -5.
    zvsim::AppendLe32(&negative, 0xFFFFFFFBu);
    std::vector<uint8_t> huge;   // a count whose size would wrap 32 bits
    // 2147483647 is 3 * 715827882 + 1, so the count passes the 3*N + 1 rule and the size rule has
    // to refuse it. In signed 32 bits 4 + 12*K would come out as -8, which 64 bytes would satisfy.
    zvsim::AppendLe32(&huge, 0x7FFFFFFFu);
    huge.resize(64);
    std::vector<uint8_t> notThreeN;
    // The size is exactly right for 30 elements, so the count itself is the only fault; the
    // one-frame and zero-count files are built the same way.
    zvsim::AppendLe32(&notThreeN, 30);
    notThreeN.resize(4 + 12 * 30);
    std::vector<uint8_t> oneFrame;
    zvsim::AppendLe32(&oneFrame, 4);
    oneFrame.resize(4 + 12 * 4);
    std::vector<uint8_t> zero;
    zvsim::AppendLe32(&zero, 0);
    std::vector<uint8_t> shortRecord = MakeRecord(10);
    // One byte off in either direction: the size must match exactly, not merely be large enough.
    shortRecord.pop_back();
    std::vector<uint8_t> longRecord = MakeRecord(10);
    longRecord.push_back(0);
    // The reason texts are compared whole, so each case also fixes which rule speaks first.
    // Element 28 at 40 s is reported against the finish, since 29 is never recorded and 30 is the
    // finish itself. In the lap in an instant, element 21 passes because one segment needs 0.748
    // s, less than the 1.0 s allowed, and the fault shows at element 22, two segments on.
    const std::vector<Case> cases = {
        {"empty", {}, "shorter than 4 bytes (0): no element count"},
        {"three bytes", {31, 0, 0}, "shorter than 4 bytes (3): no element count"},
        {"negative count", negative, "negative element count K = -5"},
        {"zero count", zero, "element count K = 0 is not 3*N + 1 (3 laps over N track frames)"},
        {"not 3N+1", notThreeN, "element count K = 30 is not 3*N + 1 (3 laps over N track frames)"},
        {"one frame", oneFrame, "element count K = 4 gives N = 1 track frames; a track has at least 2"},
        {"huge count", huge, "shorter than 4 + 12*K = 25769803768 bytes (64)"},
        {"short", shortRecord, "shorter than 4 + 12*K = 376 bytes (375)"},
        {"long", longRecord, "longer than 4 + 12*K = 376 bytes (377)"},
        {"backwards", MakeRecord(10, {{12, 5 * 65536}}),
         "times go backwards at element 12 (0:05:000 after 0:11:250)"},
        {"negative time", MakeRecord(10, {{1, -65536}}),
         "element 1 is before the start (-0:01:000)"},
        {"after the finish", MakeRecord(10, {{28, 40 * 65536}}),
         "element 28 is later than the finish (0:40:000 after 0:30:250)"},
        {"negative finish", MakeRecord(10, {{30, -65536}}),
         "finish time -0:01:000 is not after the start"},
        {"stopped clock", MakeRecord(10, {{30, INT32_MAX}}),
         "finish time is the race clock's top (raw 2147483647): a stopped clock, not a race"},
        {"far off the track", [] {
             std::vector<uint8_t> r = MakeRecord(10);
             // Skips the count and the 31 times to reach the x offsets. The y offset keeps its
             // generated 0.549 m, which the message prints too.
             zvsim::PutLe32(r.data() + 4 + 4 * 31 + 4 * 5, 40 * 65536);   // x offset of element 5
             return r;
         }(), "element 5 lies off the road (x 40.000 m, y 0.549 m; a car stays within 9.000 m of the "
              "path across and 0.000 to 2.000 m above the road)"},
        {"under the road", [] {
             std::vector<uint8_t> r = MakeRecord(10);
             // Skips the count, the times and the x offsets, 4 + 4 * 62 bytes. Element 7 keeps its
             // x of 7000 raw, 0.107 m.
             zvsim::PutLe32(r.data() + 4 + 4 * 62 + 4 * 7, static_cast<uint32_t>(-32 * 65536));   // y offset of element 7
             return r;
         }(), "element 7 lies off the road (x 0.107 m, y -32.000 m; a car stays within 9.000 m of the "
              "path across and 0.000 to 2.000 m above the road)"},
        {"another track", MakeRecord(11), "a record of a track of 11 frames (K = 34); this track has 10"},
        {"a lap in an instant", MakeRecord(10, {{21, 20 * 65536 + 16384}, {22, 20 * 65536 + 16384},
                                                {23, 20 * 65536 + 16384}, {24, 20 * 65536 + 16384},
                                                {25, 20 * 65536 + 16384}, {26, 20 * 65536 + 16384},
                                                {27, 20 * 65536 + 16384}, {28, 20 * 65536 + 16384},
                                                {30, 20 * 65536 + 16384}}),
         
         "element 22 comes 0.000 s after element 20; the car needs 1.495 s for the 80.0 m between them at its top speed (53.500 m/s), and a record may be 1.000 s quicker at most"},
        {"every element at the finish", [] {
             std::vector<std::pair<int, int32_t>> patches;
             // Leaves the never-recorded elements at 0. Elements 1 and 2 pass, being long after
             // the start and one segment apart; element 3 is the first one two segments after an
             // element with the same time.
             for (int k = 1; k < 31; ++k) patches.push_back({k, k % 10 == 9 ? 0 : 30 * 65536 + 16384});
             return MakeRecord(10, patches);
         }(), 
         "element 3 comes 0.000 s after element 1; the car needs 1.495 s for the 80.0 m between them at its top speed (53.500 m/s), and a record may be 1.000 s quicker at most"},
        {"times halved", [] {
             std::vector<std::pair<int, int32_t>> patches;
             // No single segment is too quick here; the lead builds up. Element 7 comes at 3.625
             // s, still above 4.486 - 1.0 = 3.486 s for its 240 m, while element 8 at 4.125 s is
             // below 5.234 - 1.0 = 4.234 s for 280 m.
             for (int k = 1; k < 31; ++k) patches.push_back({k, k % 10 == 9 ? 0 : (k * 65536 + 16384) / 2});
             return MakeRecord(10, patches);
         }(), 
         "element 8 comes 4.125 s after element 0; the car needs 5.234 s for the 280.0 m between them at its top speed (53.500 m/s), and a record may be 1.000 s quicker at most"},
        {"finish at zero", [] {
             std::vector<uint8_t> r = MakeRecord(10, {{30, 0}});
             return r;
         }(), "finish time 0:00:000 is not after the start"},
    };
    for (const Case& c : cases) {
        // Names the case in a failure message. The checks below are not fatal, so one wrong case
        // does not hide the rest.
        SCOPED_TRACE(c.name);
        const zvrecord::Report report = zvrecord::ReadRecord(c.bytes.data(), c.bytes.size(), TenFrames());
        EXPECT_FALSE(report.valid);
        EXPECT_EQ(report.reason, c.reason);
    }
}

// The check's limits, at and one raw unit past each: the place across (9.0 m), the height
// above the road (0 and 2.0 m), and the least time between two crossings (their way at the
// car's top speed, less 1.0 s).
TEST(RecordReport, EachLimitHoldsAtItsValueAndNotOnePast) {
    // Changes a single offset of a record that is otherwise accepted, so the limit under test is
    // the only thing that can refuse it.
    auto withX = [](int element, int32_t x) {
        std::vector<uint8_t> r = MakeRecord(10);
        zvsim::PutLe32(r.data() + 4 + 4 * 31 + 4 * element, static_cast<uint32_t>(x));
        return r;
    };
    auto withY = [](int element, int32_t y) {
        std::vector<uint8_t> r = MakeRecord(10);
        zvsim::PutLe32(r.data() + 4 + 4 * 62 + 4 * element, static_cast<uint32_t>(y));
        return r;
    };
    // Element 21 at the time of element 20 (one segment, 0.748 s, is within the 1.0 s
    // allowed), element 22 at the least time from element 20: its two segments at the
    // car's top speed less 1.0 s.
    const RecordTrack& track = TenFrames();
    // The time MakeRecord gives element 20, 20.25 s.
    const int32_t t20 = 20 * 65536 + 16384;
    // About 20.25 + 1.495 - 1.0 = 20.745 s. Element 23 keeps its 23.25 s, so the order of the
    // times holds on both sides of the edge. The sum is taken in 64 bits and narrowed once at the
    // end.
    const int32_t edge = static_cast<int32_t>(t20 + int64_t{LeastSegmentTime(track, 0)} +
                                              LeastSegmentTime(track, 1) - 65536);
    auto withTime = [t20](int32_t t22) { return MakeRecord(10, {{21, t20}, {22, t22}}); };
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        bool valid;
    } cases[] = {
        {"x at 9.0 m", withX(5, 9 * 65536), true},
        {"x one past 9.0 m", withX(5, 9 * 65536 + 1), false},
        {"x at -9.0 m", withX(5, -9 * 65536), true},
        {"x one past -9.0 m", withX(5, -9 * 65536 - 1), false},
        {"y at 0", withY(5, 0), true},
        {"y one below 0", withY(5, -1), false},
        {"y at 2.0 m", withY(5, 2 * 65536), true},
        {"y one past 2.0 m", withY(5, 2 * 65536 + 1), false},
        {"two segments at the least time", withTime(edge), true},
        {"two segments one raw unit sooner", withTime(edge - 1), false},
    };
    // The reason is printed with a mismatch, which tells a limit that is off by one from a refusal
    // by some other rule.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const zvrecord::Report report = zvrecord::ReadRecord(c.bytes.data(), c.bytes.size(), track);
        EXPECT_EQ(report.valid, c.valid) << report.reason;
    }
}

TEST(RecordReport, FormatsTimesAsTheHudDoes) {
    struct Case {
        int32_t raw;
        const char* text;
    };
    const Case cases[] = {
        {0, "0:00:000"},
        {65536, "0:01:000"},
        {65, "0:00:000"},                           // 0.992 ms: milliseconds are cut, not rounded
        {66, "0:00:001"},
        {59 * 65536 + 65503, "0:59:999"},
        {59 * 65536 + 65534, "0:59:999"},           // 59.99997 s
        {4883907, "1:14:522"},                      // 74.5231 s
        {8247951, "2:05:853"},                      // 125.853 s
        {600 * 65536, "10:00:000"},                 // ten minutes and more: two digits
        {642 * 65536 + 56165, "10:42:857"},
        {INT32_MAX - 1, "546:07:999"},              // near the race clock's top, 9.1 hours
        {-65536 * 61, "-1:01:000"},
    };
    // Minutes are neither padded nor turned into hours: 32767 s is 546 minutes and 7 s. A negative
    // time is its positive text with a minus sign in front. 66 raw is 1.007 ms and so the first
    // value to show a millisecond.
    for (const Case& c : cases) {
        EXPECT_EQ(zvrecord::FormatTime(c.raw), c.text) << c.raw;
    }
}

const std::string kBin = ZV_BIN_DIR;

TEST(RecordTool, PrintsTheRecordOrWhyNot) {
    TempDir dir;
    WriteBytes(dir / "track1.tim", MakeRecord(10));
    WriteBytes(dir / "bad.tim", {1, 0, 0});
    WriteBytes(dir / "ten.path", OutAndBack(10, 40.0));
    // Ends in a space so that each command below only adds the file to read.
    const std::string tool = kBin + "/zorvane-record --track " + (dir / "ten.path") + " ";
    int status = -1;
    std::string out = RunCommand(tool + (dir / "track1.tim"), &status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(out.find("31 elements, 3 laps over 10 track frames\nlap 1  0:10:250\n"),
              std::string::npos) << out;
    EXPECT_NE(out.find("finish crossing  0:30:250\n"), std::string::npos) << out;
    out = RunCommand(tool + (dir / "bad.tim"), &status);
    // Status 1 means the file was read but is no record, and the reason goes to standard output; a
    // file that cannot be opened gives 2.
    EXPECT_EQ(status, 1);
    EXPECT_EQ(out, (dir / "bad.tim") + ": not a valid record: shorter than 4 bytes (3): no element count\n");
    // The shell drops the error text, so only the status is checked for a missing file.
    RunCommand(tool + (dir / "missing.tim") + " 2>/dev/null", &status);
    EXPECT_EQ(status, 2);
    // Without --track the record is read against the app folder's track.
    out = RunCommand(kBin + "/zorvane-record " + (dir / "track1.tim"), &status);
    EXPECT_EQ(status, 1);
    // The match stops before the number of frames, which depends on the track in the app folder.
    EXPECT_NE(out.find("not a valid record: a record of a track of 10 frames (K = 31); this track has "),
              std::string::npos) << out;
}

TEST(BarTool, ListsEntriesWithWhatTheyHold) {
    std::vector<std::vector<uint8_t>> payloads;
    // The 8-byte signature and one IHDR chunk: length 13, width 64, height 32, bit depth 8 and
    // colour type 6, which is RGBA. PNG numbers are big-endian, unlike the others in the archive.
    // The chunk's checksum stays zero, and the tool is expected to list the image all the same.
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13,
                                'I', 'H', 'D', 'R', 0, 0, 0, 64, 0, 0, 0, 32, 8, 6,
                                0, 0, 0, 0, 0, 0, 0};
    payloads.push_back(png);
    std::vector<uint8_t> model;
    // A 16-bit count of 1 with 32 bytes for it, then a 16-bit count of 3 with 2 bytes for each: 2
    // + 32 + 2 + 6 = 42 bytes, the size the listing shows.
    zvsim::AppendLe16(&model, 1);
    model.resize(2 + 32, 0);
    zvsim::AppendLe16(&model, 3);
    model.resize(model.size() + 6, 0);
    payloads.push_back(model);
    std::vector<uint8_t> path;
    // Two frames of 36 bytes in the layout OutAndBack writes, 76 bytes with the count.
    zvsim::AppendLe32(&path, 2);
    path.resize(4 + 72, 0);
    payloads.push_back(path);
    // Fits none of the known shapes, so it has to be listed as plain data.
    payloads.push_back({1, 2, 3});
    const uint32_t ids[] = {5001, 5005, 5008, 77};
    std::vector<uint8_t> bar = {'Z', 'B', 'A', 'R'};
    zvsim::AppendLe32(&bar, 4);
    // Payloads start after the 8-byte header and four directory entries of 16 bytes, at 72.
    // Offsets count from the start of the file: 72, 105, 147 and 223.
    uint32_t offset = 8 + 16 * 4;
    for (size_t i = 0; i < 4; ++i) {
        zvsim::AppendLe32(&bar, ids[i]);
        zvsim::AppendLe32(&bar, 6);
        zvsim::AppendLe32(&bar, offset);
        zvsim::AppendLe32(&bar, static_cast<uint32_t>(payloads[i].size()));
        offset += static_cast<uint32_t>(payloads[i].size());
    }
    // Must follow the directory's order with no gaps, or the offsets written above would point at
    // the wrong bytes.
    for (const auto& p : payloads) {
        bar.insert(bar.end(), p.begin(), p.end());
    }
    TempDir dir;
    WriteBytes(dir / "test.bar", bar);
    int status = -1;
    const std::string out = RunCommand(kBin + "/zorvane-bar " + (dir / "test.bar"), &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out, (dir / "test.bar") + ": 4 entries, " + std::to_string(bar.size()) + " bytes\n"
                   "    id  type      size  payload\n"
                   "  5001     6        33  PNG 64x32 RGBA\n"
                   "  5005     6        42  model V=1 I=3\n"
                   "  5008     6        76  path N=2\n"
                   "    77     6         3  data\n");
    // Only the first byte changes, so the refusal can come from nothing but the magic.
    bar[0] = 'X';
    WriteBytes(dir / "bad.bar", bar);
    const std::string bad = RunCommand(kBin + "/zorvane-bar " + (dir / "bad.bar"), &status);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(bad, (dir / "bad.bar") + ": not a valid .bar file: bad magic (not a .bar file)\n");
}

// The resource files the build makes are valid and every entry is something we know.
TEST(BarTool, BuiltResourceFilesAreValid) {
    const std::string app = ZV_APP_DIR;
    int found = 0;
    for (const char* name : {"generic.bar", "track1.bar"}) {
        const std::string path = app + "/" + name;
        // A file that has not been built is passed over; the test is skipped only if neither
        // exists.
        if (!std::filesystem::exists(path)) {
            continue;
        }
        ++found;
        int status = -1;
        const std::string out = RunCommand(kBin + "/zorvane-bar " + path, &status);
        EXPECT_EQ(status, 0) << out;
        // A listing line ends this way when the tool does not recognise the payload.
        EXPECT_EQ(out.find("  data\n"), std::string::npos) << out;
    }
    if (found == 0) {
        GTEST_SKIP() << "no resource files built yet";
    }
}

}  // namespace
