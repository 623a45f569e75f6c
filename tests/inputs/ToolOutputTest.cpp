// SPDX-License-Identifier: MIT
// Every tool's output fails loudly and cleanly: a full disk (/dev/full) or a file size
// limit (ulimit -f) under the output gives the path and the system's reason and exit
// 3 (not saved); no partial file or temporary is left, an older output stays as it was, a device
// named as the output is still that device, and folders a tool made are gone again.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "tests/inputs/InputRig.h"

namespace {

using inputtest::Bin;
using inputtest::Exists;
using inputtest::Listing;
using inputtest::Quote;
using inputtest::Ran;
using inputtest::Shell;

const std::string kTrack = std::string(ZV_SOURCE_DIR) + "/content/tracks/ring.txt";
const std::string kObj = std::string(ZV_SOURCE_DIR) + "/content/models/ghost.obj";
const std::string kPng = std::string(ZV_BIN_DIR) + "/content/images/ghost.png";

// Writes past a 1 KiB file size limit fail with EFBIG instead of ending the program.
std::string Limited(const std::string& command) {
    return "trap '' XFSZ; ulimit -f 1; " + command;
}


struct Writer {
    const char* name;
    std::string command;  // OUT for the output
};

void PrintTo(const Writer& value, std::ostream* os) { *os << value.name; }

std::vector<Writer> Writers() {
    return {
        {"model", Bin("zorvane-model") + " " + Quote(kObj) + " OUT"},
        {"track", Bin("zorvane-track") + " " + Quote(kTrack) + " OUT"},
        {"pack", Bin("zorvane-pack") + " OUT 5008:" + Quote(kPng)},
        {"sky_preview", Bin("zorvane-images") + " --sky-preview OUT"},
        {"autopilot", Bin("zorvane-autopilot") + " --quiet --out OUT"},
    };
}

std::string WithOut(std::string command, const std::string& out) {
    return command.replace(command.find("OUT"), 3, Quote(out));
}

class ToolOutput : public inputtest::Scratch, public ::testing::WithParamInterface<Writer> {};

TEST_P(ToolOutput, ToAFullDiskFailsWithTheReasonAndLeavesTheDevice) {
    const Ran ran = Shell(WithOut(GetParam().command, "/dev/full"));
    EXPECT_EQ(ran.status, 3) << ran.output;
    EXPECT_NE(ran.output.find("/dev/full: cannot write: No space left on device"),
              std::string::npos)
        << ran.output;
    EXPECT_TRUE(inputtest::IsCharDevice("/dev/full"));
    const std::vector<std::string> dev = Listing("/dev");
    EXPECT_TRUE(std::none_of(dev.begin(), dev.end(),
                             [](const std::string& n) { return n.find(".full.") == 0; }));
}

TEST_P(ToolOutput, OverAFileSizeLimitLeavesTheOlderOutputAndNoTemporary) {
    const std::string out = Path("out.file");
    inputtest::WriteText(out, "older");
    const Ran ran = Shell(Limited(WithOut(GetParam().command, out)));
    EXPECT_EQ(ran.status, 3) << ran.output;
    EXPECT_NE(ran.output.find(out + ": cannot write: File too large"), std::string::npos)
        << ran.output;
    EXPECT_EQ(inputtest::ReadText(out), "older");
    EXPECT_EQ(Listing(dir_), std::vector<std::string>{"out.file"});
}

INSTANTIATE_TEST_SUITE_P(Tools, ToolOutput, ::testing::ValuesIn(Writers()),
                         [](const ::testing::TestParamInfo<Writer>& info) {
                             return std::string(info.param.name);
                         });

// A FIFO as the output: with nothing reading it the tool says so at once (a bound of
// 20 s stands for "at once"), with a reader the reader gets the whole output.
TEST_P(ToolOutput, ToAFifoWritesOnlyWhenSomethingReadsIt) {
    const std::string fifo = Path("out.fifo");
    ASSERT_EQ(Shell("mkfifo " + Quote(fifo)).status, 0);
    const Ran alone = Shell("timeout 20 " + WithOut(GetParam().command, fifo));
    EXPECT_NE(alone.status, 0) << alone.output;
    EXPECT_NE(alone.status, 124) << "waited for a reader";
    EXPECT_NE(alone.output.find(fifo + ": a FIFO that nothing reads"), std::string::npos) << alone.output;

    const std::string got = Path("got");
    const Ran read = Shell("(timeout 20 cat " + Quote(fifo) + " > " + Quote(got) + " &) ; sleep 0.2; " +
                           "timeout 20 " + WithOut(GetParam().command, fifo) + " && sleep 0.2");
    EXPECT_EQ(read.status, 0) << read.output;
    EXPECT_FALSE(inputtest::ReadText(got).empty());
}

// Every tool refuses to write over its own input, by any name of it, or to give two of
// its outputs one file; the input stays as it was.
struct Overwrite {
    const char* name;
    std::string command;  // run in the test folder, after prepare
    std::string prepare;
    const char* kept;     // the input that must stay
};

void PrintTo(const Overwrite& value, std::ostream* os) { *os << value.name; }

TEST(ToolOverwrite, IsRefusedNamingBothAndTheInputStays) {
    const Overwrite cases[] = {
        {"record map onto the record", Bin("zorvane-record") + " in.tim --map in.tim",
         "cp " + Quote(std::string(ZV_BIN_DIR) + "/app/track1.bar") + " in.tim", "in.tim"},
        {"record map onto the track", Bin("zorvane-record") + " in.tim --track t.bar --map ./t.bar",
         "cp " + Quote(std::string(ZV_BIN_DIR) + "/app/track1.bar") + " t.bar && printf x > in.tim", "t.bar"},
        {"track onto its description", Bin("zorvane-track") + " in.txt in.txt",
         "cp " + Quote(kTrack) + " in.txt", "in.txt"},
        {"track path and map on one file", Bin("zorvane-track") + " in.txt out.path --map out.path",
         "cp " + Quote(kTrack) + " in.txt", "in.txt"},
        {"track file onto a picture of its look", Bin("zorvane-track") + " in.txt --bar im/road.png --images im",
         "cp " + Quote(kTrack) + " in.txt && mkdir im && for f in road sky_py sky_px sky_ny sky_nx sky_nz sky_pz; "
         "do cp " + Quote(kPng) + " im/$f.png; done", "im/road.png"},
        {"track map onto a picture of the look", Bin("zorvane-track") + " in.txt --map im/sky_px.png --bar out.bar --images im",
         "cp " + Quote(kTrack) + " in.txt && mkdir im && for f in road sky_py sky_px sky_ny sky_nx sky_nz sky_pz; "
         "do cp " + Quote(kPng) + " im/$f.png; done", "im/sky_px.png"},
        // Through a link, so that a regression replaces the link, not the shipped track.
        {"track file onto the shipped track of its look", Bin("zorvane-track") + " in.txt --bar coast.bar --look coast",
         "cp " + Quote(kTrack) + " in.txt && ln -s " + Quote(std::string(ZV_BIN_DIR) + "/app/tracks/coast.bar") +
             " coast.bar", "coast.bar"},
        {"model onto its OBJ through a link", Bin("zorvane-model") + " in.obj link.obj",
         "cp " + Quote(kObj) + " in.obj && ln -s in.obj link.obj", "in.obj"},
        {"pack onto one of its images", Bin("zorvane-pack") + " x.png 1:x.png",
         "cp " + Quote(kPng) + " x.png", "x.png"},
        {"pack onto an image by a hard link", Bin("zorvane-pack") + " hard.png 1:x.png",
         "cp " + Quote(kPng) + " x.png && ln x.png hard.png", "x.png"},
        {"preview onto its picture", Bin("zorvane-images") + " --over x.png x.png",
         "cp " + Quote(kPng) + " x.png", "x.png"},
    };
    const std::string dir = std::string(ZV_TEST_TMP) + "/ToolOverwrite";
    for (const Overwrite& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(Shell("rm -rf " + Quote(dir) + " && mkdir -p " + Quote(dir) + " && cd " + Quote(dir) +
                        " && " + c.prepare).status, 0);
        const std::string before = inputtest::ReadText(dir + "/" + c.kept);
        const Ran ran = Shell("cd " + Quote(dir) + " && timeout 60 " + c.command);
        EXPECT_EQ(ran.status, 2) << ran.output;
        EXPECT_NE(ran.output.find("; writing there would overwrite it"), std::string::npos) << ran.output;
        EXPECT_EQ(ran.Lines().size(), 1u) << ran.output;
        EXPECT_EQ(inputtest::ReadText(dir + "/" + c.kept), before);
    }
}

// The folder tools: a folder they made for a run that fails is taken away again, with
// whatever the run had put into it.
class FolderTool : public inputtest::Scratch {};

TEST_F(FolderTool, RemovesTheFoldersItMadeWhenAWriteFails) {
    for (const char* tool : {"zorvane-sounds", "zorvane-images"}) {
        const std::string made = Path(std::string(tool) + "-made");
        const Ran ran = Shell(Limited(Bin(tool) + " " + Quote(made + "/inner")));
        EXPECT_EQ(ran.status, 3) << tool << ": " << ran.output;
        EXPECT_NE(ran.output.find("cannot write: File too large"), std::string::npos)
            << tool << ": " << ran.output;
        EXPECT_FALSE(Exists(made)) << tool;
    }
    // A folder that was there before stays, holding nothing of the failed run.
    const std::string kept = Path("kept");
    ASSERT_EQ(Shell("mkdir " + Quote(kept)).status, 0);
    const Ran ran = Shell(Limited(Bin("zorvane-sounds") + " " + Quote(kept)));
    EXPECT_EQ(ran.status, 3) << ran.output;
    EXPECT_TRUE(Exists(kept));
    EXPECT_TRUE(Listing(kept).empty()) << ran.output;
}

}  // namespace
