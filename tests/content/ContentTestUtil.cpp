// SPDX-License-Identifier: MIT
// Test helpers. Tools run through the shell with their output captured in a file.
#include "ContentTestUtil.h"

#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "common/LittleEndian.h"
#include "common/PngMemory.h"

namespace zvtest {

// A missing file gives an empty vector, the same as an empty file; FileExists tells the two apart.
std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
}

// Replaces what the file held. The stream closes on return, so a tool started next finds the bytes
// there. The folder must exist, and a failed write is not reported.
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// True for a folder as well, since only the success of stat counts.
bool FileExists(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

namespace {

// Makes text one shell word. Nothing is special inside single quotes but the quote itself, so that
// one closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string Quote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

// Needs a running test, as the name comes from it. Parameterised tests carry slashes, which would
// make subfolders: Sizes/Png.Reads/0 becomes Sizes_Png.Reads_0.
std::string TestDirName() {
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (char& c : name) {
        if (c == '/') c = '_';
    }
    return std::string(ZV_TEST_WORK_DIR) + "/" + name;
}

}  // namespace

// A second call in the same test empties the same folder again, so call it once, before writing
// any input.
std::string FreshDir() {
    const std::string dir = TestDirName();
    const std::string command = "rm -rf " + Quote(dir) + " && mkdir -p " + Quote(dir);
    EXPECT_EQ(std::system(command.c_str()), 0);
    return dir;
}

// Each argument is quoted and reaches the tool whole, spaces included. Every run in a test reuses
// one capture file, but the result holds its own copy of the text.
ToolRun RunTool(const std::string& tool, const std::vector<std::string>& args) {
    // Beside the test's folder, so capturing never clears the inputs inside it.
    const std::string captured = TestDirName() + ".out";
    // The shell opens the capture file before the tool starts, so its folder must be there even
    // when the test never called FreshDir.
    EXPECT_EQ(std::system(("mkdir -p " + Quote(ZV_TEST_WORK_DIR)).c_str()), 0);
    std::string command = Quote(tool);
    for (const std::string& arg : args) command += " " + Quote(arg);
    // The order matters: standard error follows standard output only once that points to the file.
    command += " > " + Quote(captured) + " 2>&1";
    const int raw = std::system(command.c_str());
    ToolRun run;
    run.status = (raw != -1 && WIFEXITED(raw)) ? WEXITSTATUS(raw) : -1;
    const std::vector<uint8_t> bytes = ReadFile(captured);
    run.output.assign(bytes.begin(), bytes.end());
    return run;
}

std::vector<uint8_t> MakePng(uint32_t width, uint32_t height, int colourType, int depth,
                             bool interlaced) {
    int channels = 1;
    switch (colourType) {
        case PNG_COLOR_TYPE_RGB: channels = 3; break;
        case PNG_COLOR_TYPE_RGB_ALPHA: channels = 4; break;
        case PNG_COLOR_TYPE_GRAY_ALPHA: channels = 2; break;
        default: break;
    }
    // Rounds a row up to whole bytes: 9 grey pixels of 1 bit take 2 bytes.
    const size_t rowBytes = (static_cast<size_t>(width) * channels * depth + 7) / 8;
    // Palette images index their four colours only; images under 8 bits are zero.
    const int mask = depth < 8 ? 0x00 : colourType == PNG_COLOR_TYPE_PALETTE ? 0x03 : 0xFF;
    std::vector<uint8_t> samples(rowBytes * height);
    for (uint32_t y = 0; y < height; ++y) {
        for (size_t i = 0; i < rowBytes; ++i) {
            // A fixed pattern that varies by row and byte: y = 1, i = 2 gives 59, or 3 under the
            // palette mask.
            samples[y * rowBytes + i] = static_cast<uint8_t>((y * 37 + i * 11) & mask);
        }
    }
    std::vector<png_color> palette;
    if (colourType == PNG_COLOR_TYPE_PALETTE) palette = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    return zvsim::EncodePngMemory(width, height, colourType, depth, samples, interlaced, palette);
}

// The index count comes from the list, but the indices are not checked against vertices, so a test
// can build a payload that points outside. 3 vertices and 3 indices take 2 + 96 + 2 + 6 = 106
// bytes.
std::vector<uint8_t> ModelPayload(uint16_t vertices, const std::vector<uint16_t>& indices,
                                  int trailingBytes) {
    std::vector<uint8_t> out;
    zvsim::AppendLe16(&out, vertices);
    out.resize(out.size() + 32 * static_cast<size_t>(vertices), 0);
    zvsim::AppendLe16(&out, static_cast<uint16_t>(indices.size()));
    for (uint16_t index : indices) zvsim::AppendLe16(&out, index);
    out.resize(out.size() + trailingBytes, 0);
    return out;
}

// frameBytes is the size of all the frames together and is independent of the count, so the two
// can be made to disagree. 2 frames with 72 bytes agree, and give 76 in all.
std::vector<uint8_t> PathPayload(int32_t frames, int64_t frameBytes) {
    std::vector<uint8_t> out(4 + static_cast<size_t>(frameBytes), 0);
    zvsim::PutLe32(out.data(), static_cast<uint32_t>(frames));
    return out;
}

}  // namespace zvtest
