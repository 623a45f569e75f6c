// SPDX-License-Identifier: MIT
// Every tool refuses what is not a file it can read, before reading anything: a FIFO
// (which would block for ever), a device (/dev/zero never ends), a folder, a file over
// the cap of its kind, or one that grows past the cap while it is read. Each says so in
// one line naming the path and exits 2. And
// zorvane-track refuses absurd numbers and laps the game cannot load, at once.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <ostream>
#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "tests/inputs/InputRig.h"

namespace {

using inputtest::Bin;
using inputtest::Quote;
using inputtest::Ran;
using inputtest::Shell;

struct Reader {
    const char* name;      // for messages
    const char* command;   // program and arguments, IN for the input, DIR for the folder
    const char* suffix;    // the input's file name ends so (the packer goes by it)
    const char* kind;      // how the message names the kind
    long long capBytes;    // the largest input of this kind that is read
};

void PrintTo(const Reader& value, std::ostream* os) { *os << value.name; }

const Reader kReaders[] = {
    {"record", "zorvane-record IN", ".tim", "lap record", 1LL << 20},
    {"bar", "zorvane-bar IN", ".bar", "resource file", 64LL << 20},
    {"model", "zorvane-model IN DIR/out.zmdl", ".obj", "OBJ model", 16LL << 20},
    {"track", "zorvane-track IN DIR/out.path", ".txt", "track description", 1LL << 20},
    {"pack_png", "zorvane-pack DIR/out.bar 5001:IN", ".png", "PNG image", 16LL << 20},
    {"pack_model", "zorvane-pack DIR/out.bar 5005:IN", ".zmdl", "model payload", 4LL << 20},
    {"pack_path", "zorvane-pack DIR/out.bar 5008:IN", ".path", "path payload", 1LL << 20},
    {"images_over", "zorvane-images --over IN DIR/out.png", ".png", "PNG image", 16LL << 20},
};

std::string Replace(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

class ToolInput : public inputtest::Scratch, public ::testing::WithParamInterface<Reader> {
protected:
    Ran Try(const std::string& input) {
        const Reader& r = GetParam();
        return Shell(Bin("") + Replace(Replace(r.command, "IN", Quote(input)), "DIR", Quote(dir_)));
    }
    void ExpectRefused(const Ran& ran, const std::string& input, const std::string& why) {
        EXPECT_EQ(ran.status, 2) << ran.output;
        const std::vector<std::string> lines = ran.Lines();
        ASSERT_EQ(lines.size(), 1u) << ran.output;
        EXPECT_NE(lines[0].find(input + ": " + GetParam().kind + ": " + why), std::string::npos)
            << lines[0];
        // Nothing was made of it: the folder holds the input alone.
        EXPECT_EQ(inputtest::Listing(dir_).size(), 1u) << ran.output;
    }
};

TEST_P(ToolInput, RefusesAFifoWithoutWaitingForAWriter) {
    const std::string fifo = Path(std::string("fifo") + GetParam().suffix);
    ASSERT_EQ(Shell("mkfifo " + Quote(fifo)).status, 0);
    ExpectRefused(Try(fifo), fifo, "a FIFO, not a regular file");
}

TEST_P(ToolInput, RefusesADeviceThatNeverEnds) {
    // Through a link with the kind's name, so the packer takes it for its kind.
    const std::string link = Path(std::string("zero") + GetParam().suffix);
    ASSERT_EQ(Shell("ln -s /dev/zero " + Quote(link)).status, 0);
    ExpectRefused(Try(link), link, "a character device, not a regular file");
}

TEST_P(ToolInput, RefusesAFolder) {
    const std::string folder = Path(std::string("folder") + GetParam().suffix);
    ASSERT_EQ(Shell("mkdir " + Quote(folder)).status, 0);
    ExpectRefused(Try(folder), folder, "a folder, not a regular file");
}

TEST_P(ToolInput, RefusesAFileOverTheCapOfItsKindUnread) {
    // A sparse file: as large as it says, without the disk space.
    const std::string big = Path(std::string("big") + GetParam().suffix);
    const long long size = GetParam().capBytes + 1;
    ASSERT_EQ(Shell("truncate -s " + std::to_string(size) + " " + Quote(big)).status, 0);
    ExpectRefused(Try(big), big, std::to_string(size) + " bytes, over the limit of");
}

TEST_P(ToolInput, ReadsAFileAtTheCapOfItsKind) {
    // At the cap the file is read; what is in it (zero bytes) is then refused as content.
    const std::string full = Path(std::string("full") + GetParam().suffix);
    ASSERT_EQ(Shell("truncate -s " + std::to_string(GetParam().capBytes) + " " + Quote(full)).status, 0);
    const Ran ran = Try(full);
    EXPECT_NE(ran.status, 0) << ran.output;
    EXPECT_NE(ran.status, 124) << "still running at the time limit";
    EXPECT_EQ(ran.output.find("over the limit"), std::string::npos) << ran.output;
}

INSTANTIATE_TEST_SUITE_P(Tools, ToolInput, ::testing::ValuesIn(kReaders),
                         [](const ::testing::TestParamInfo<Reader>& info) {
                             return std::string(info.param.name);
                         });

// A file that grows while it is read is read on to its cap and no further: at exactly the
// cap it is read whole (and then judged as content), one byte more is refused. The file
// is the tool's own /proc/self/environ, reached through a link with the kind's name: a
// regular file whose size says 0 and whose reads give the environment the test hands the
// tool, byte for byte. The environment of a program is at most a few MiB, so the kinds
// here are those capped at 1 MiB.
class GrowingInput : public inputtest::Scratch {};

TEST_F(GrowingInput, IsReadToTheCapOfItsKindAndNoFurther) {
    const struct {
        const char* name;
        const char* command;
        const char* suffix;
        const char* kind;
    } readers[] = {
        {"record", "zorvane-record IN", ".tim", "lap record"},
        {"track", "zorvane-track IN DIR/out.path", ".txt", "track description"},
        {"pack_path", "zorvane-pack DIR/out.bar 5008:IN", ".path", "path payload"},
    };
    constexpr size_t kCap = size_t{1} << 20;
    for (const auto& r : readers) {
        for (const size_t size : {kCap, kCap + 1}) {
            const std::string what = std::string(r.name) + " of " + std::to_string(size) + " bytes";
            const std::string link = Path(std::string("grow") + r.suffix);
            ASSERT_EQ(Shell("rm -rf " + Quote(dir_) + "/* && ln -s /proc/self/environ " + Quote(link)).status, 0);
            // Strings of at most 128 KiB each (the kernel's limit), NUL after each.
            std::vector<std::string> env;
            for (size_t left = size; left > 0;) {
                const size_t piece = std::min<size_t>(left, 131071);
                env.push_back("V" + std::to_string(env.size()) + "=");
                env.back().resize(piece - 1, 'x');
                left -= piece;
            }
            ASSERT_GE(env.back().size(), 3u) << what;  // every piece holds its name and '='
            std::vector<char*> envp;
            for (std::string& e : env) envp.push_back(&e[0]);
            envp.push_back(nullptr);
            std::vector<std::string> args;
            std::istringstream words(Replace(Replace(r.command, "IN", link), "DIR", dir_));
            for (std::string word; words >> word;) args.push_back(word);
            args[0] = Bin(args[0]);
            std::vector<char*> argv;
            for (std::string& a : args) argv.push_back(&a[0]);
            argv.push_back(nullptr);
            const std::string log = dir_ + ".log";
            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init(&actions);
            posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            posix_spawn_file_actions_adddup2(&actions, 1, 2);
            pid_t pid = 0;
            ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()), 0) << what;
            posix_spawn_file_actions_destroy(&actions);
            int status = 0;
            ASSERT_EQ(waitpid(pid, &status, 0), pid);
            ASSERT_TRUE(WIFEXITED(status)) << what;
            const std::string output = inputtest::ReadText(log);
            const std::string grew = link + ": " + r.kind + ": grew past 1 MiB while being read";
            if (size == kCap) {
                EXPECT_NE(WEXITSTATUS(status), 0) << what << ": " << output;
                EXPECT_EQ(output.find("grew past"), std::string::npos) << what << ": " << output;
            } else {
                EXPECT_EQ(WEXITSTATUS(status), 2) << what << ": " << output;
                EXPECT_NE(output.find(grew), std::string::npos) << what << ": " << output;
                EXPECT_EQ((Ran{0, output}).Lines().size(), 1u) << what << ": " << output;
            }
            // Nothing was made of it: the folder holds the link alone.
            EXPECT_EQ(inputtest::Listing(dir_).size(), 1u) << what << ": " << output;
        }
    }
}

// zorvane-track: numbers outside their ranges, and descriptions whose lap the game
// could not load or the sampler could not finish, refused with the line and the range.
struct BadTrack {
    const char* name;
    std::string text;
    const char* message;
};

void PrintTo(const BadTrack& value, std::ostream* os) { *os << value.name; }

std::string ShippedTrackWith(const std::string& extra) {
    return inputtest::ReadText(std::string(ZV_SOURCE_DIR) + "/content/tracks/ring.txt") + extra;
}

std::vector<BadTrack> BadTracks() {
    std::string manyPieces;
    for (int i = 0; i < 1001; ++i) manyPieces += "straight 1\n";
    // The shipped loop, every length and radius three times over: 5 km.
    std::string longLap = "spacing 5\nease curve 40\nease bank 120\nease grade 80\n"
                          "straight 900 fit length\nleft 90 radius 300 bank 10\n"
                          "straight 240 grade 7 fit length\nleft 90 radius 300 bank 10 grade 3\n"
                          "straight 150 grade -5\nright 40 radius 210 bank 3 grade -3\n"
                          "left 40 radius 210 bank 3 grade -2\nstraight 90\n"
                          "left 180 radius 126 bank 5\nstraight 240 grade 2\n"
                          "right 180 radius 150 bank 8\nstraight 630 grade -2 fit grade\n"
                          "left 180 radius 192 bank 8\nstraight 210\n";
    return {
        {"endless_straight", "straight 1e200\n", "line 1: straight length 1e+200 m is outside 1 to 5000 m"},
        {"bank", "straight 100 fit length\nleft 90 radius 50 bank 1e300\n",
         "line 2: bank 1e+300 degrees is outside -45 to 45 degrees"},
        {"tiny_radius", "left 360 radius 0.001\n", "line 1: turn radius 0.001 m is outside 10 to 5000 m"},
        {"huge_radius", "left 360 radius 1e7\n", "turn radius 1e+07 m is outside"},
        {"angle", "left 7200 radius 50\n", "line 1: turn angle 7200 degrees is outside 0.001 to 360"},
        {"grade", "straight 100 grade 400\n", "line 1: grade 400 % is outside -30 to 30 %"},
        {"spacing_small", "spacing 0.01\nstraight 10\n", "line 1: spacing 0.01 m is outside 1 to 50 m"},
        {"spacing_huge", "spacing 1e9\nstraight 10\n", "spacing 1e+09 m is outside"},
        {"ease", "ease curve 1e12\nstraight 10\n", "line 1: ease length 1e+12 m is outside 0.1 to 500 m"},
        {"pieces", manyPieces, "line 1001: more than 1000 pieces"},
        {"lap", longLap, "a lap of 5165.96 m is longer than the 5000 m limit"},
        // Newton's steps run the fitted straights off towards millions of metres.
        {"fit_wanders",
         "straight 50 fit length\nright 180 radius 30\nstraight 50 fit length\n"
         "right 90 radius 20 fit grade\nright 90 radius 20\nstraight 20\n",
         "line 1: the fitted straight length"},
        {"lap_with_extra", ShippedTrackWith("straight 4900\n"), "longer than the 5000 m limit"},
    };
}

class TrackBounds : public inputtest::Scratch, public ::testing::WithParamInterface<BadTrack> {};

TEST_P(TrackBounds, RefusesWithTheLineAndTheRange) {
    const std::string in = Path("track.txt");
    inputtest::WriteText(in, GetParam().text);
    const Ran ran = Shell(Bin("zorvane-track") + " " + Quote(in) + " " + Quote(Path("out.path")));
    EXPECT_EQ(ran.status, 2) << ran.output;
    EXPECT_NE(ran.output.find(GetParam().message), std::string::npos) << ran.output;
    EXPECT_EQ(ran.Lines().size(), 1u) << ran.output;
    EXPECT_FALSE(inputtest::Exists(Path("out.path")));
}

INSTANTIATE_TEST_SUITE_P(Descriptions, TrackBounds, ::testing::ValuesIn(BadTracks()),
                         [](const ::testing::TestParamInfo<BadTrack>& info) {
                             return std::string(info.param.name);
                         });

TEST(TrackHelp, ListsEveryRange) {
    const Ran ran = Shell(Bin("zorvane-track") + " --help");
    EXPECT_EQ(ran.status, 0);
    for (const char* range : {"spacing 1 to 50 m", "ease length 0.1 to 500 m",
                              "straight length 1 to 5000 m", "turn angle 0.001 to 360 degrees",
                              "turn radius 10 to 5000 m", "bank -45 to 45 degrees",
                              "grade -30 to 30 %", "at most 1000 pieces",
                              "a lap of at most 5000 m", "at most 16384 frames"}) {
        EXPECT_NE(ran.output.find(range), std::string::npos) << range << "\n" << ran.output;
    }
}

}  // namespace
