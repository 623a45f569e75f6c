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

namespace zvtest {

std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

bool FileExists(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

namespace {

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

std::string TestDirName() {
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (char& c : name) {
        if (c == '/') c = '_';
    }
    return std::string(ZV_TEST_WORK_DIR) + "/" + name;
}

}  // namespace

std::string FreshDir() {
    const std::string dir = TestDirName();
    const std::string command = "rm -rf " + Quote(dir) + " && mkdir -p " + Quote(dir);
    EXPECT_EQ(std::system(command.c_str()), 0);
    return dir;
}

ToolRun RunTool(const std::string& tool, const std::vector<std::string>& args) {
    // Beside the test's folder, so capturing never clears the inputs inside it.
    const std::string captured = TestDirName() + ".out";
    EXPECT_EQ(std::system(("mkdir -p " + Quote(ZV_TEST_WORK_DIR)).c_str()), 0);
    std::string command = Quote(tool);
    for (const std::string& arg : args) command += " " + Quote(arg);
    command += " > " + Quote(captured) + " 2>&1";
    const int raw = std::system(command.c_str());
    ToolRun run;
    run.status = (raw != -1 && WIFEXITED(raw)) ? WEXITSTATUS(raw) : -1;
    const std::vector<uint8_t> bytes = ReadFile(captured);
    run.output.assign(bytes.begin(), bytes.end());
    return run;
}

uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

uint32_t U32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

int32_t I32(const uint8_t* p) { return static_cast<int32_t>(U32(p)); }

namespace {

void AppendBytes(png_structp png, png_bytep data, png_size_t length) {
    std::vector<uint8_t>* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

void NoFlush(png_structp) {}

}  // namespace

std::vector<uint8_t> MakePng(uint32_t width, uint32_t height, int colourType, int depth,
                             bool interlaced) {
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, AppendBytes, NoFlush);
    png_set_IHDR(png, info, width, height, depth, colourType,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (colourType == PNG_COLOR_TYPE_PALETTE) {
        png_color palette[4] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
        png_set_PLTE(png, info, palette, 4);
    }
    png_write_info(png, info);
    int channels = 1;
    switch (colourType) {
        case PNG_COLOR_TYPE_RGB: channels = 3; break;
        case PNG_COLOR_TYPE_RGB_ALPHA: channels = 4; break;
        case PNG_COLOR_TYPE_GRAY_ALPHA: channels = 2; break;
        default: break;
    }
    const size_t rowBytes = (static_cast<size_t>(width) * channels * depth + 7) / 8;
    std::vector<uint8_t> row(rowBytes);
    const int passes = interlaced ? png_set_interlace_handling(png) : 1;
    for (int pass = 0; pass < passes; ++pass) {
        for (uint32_t y = 0; y < height; ++y) {
            for (size_t i = 0; i < rowBytes; ++i) {
                // Palette images index their four colours only.
                const int mask = colourType == PNG_COLOR_TYPE_PALETTE ? 0x03 : 0xFF;
                row[i] = static_cast<uint8_t>((y * 37 + i * 11) & (depth >= 8 ? mask : 0x00));
            }
            png_write_row(png, row.data());
        }
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

std::vector<uint8_t> ModelPayload(uint16_t vertices, const std::vector<uint16_t>& indices,
                                  int trailingBytes) {
    std::vector<uint8_t> out;
    out.push_back(static_cast<uint8_t>(vertices));
    out.push_back(static_cast<uint8_t>(vertices >> 8));
    out.resize(out.size() + 32 * static_cast<size_t>(vertices), 0);
    out.push_back(static_cast<uint8_t>(indices.size()));
    out.push_back(static_cast<uint8_t>(indices.size() >> 8));
    for (uint16_t index : indices) {
        out.push_back(static_cast<uint8_t>(index));
        out.push_back(static_cast<uint8_t>(index >> 8));
    }
    out.resize(out.size() + trailingBytes, 0);
    return out;
}

std::vector<uint8_t> PathPayload(int32_t frames, int64_t frameBytes) {
    std::vector<uint8_t> out(4 + static_cast<size_t>(frameBytes), 0);
    const uint32_t bits = static_cast<uint32_t>(frames);
    for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(bits >> (8 * i));
    return out;
}

}  // namespace zvtest
