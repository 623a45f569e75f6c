// SPDX-License-Identifier: MIT
// Helpers of the content tests: files, running a tool, little-endian reads, and a
// small PNG writer that can make the images the packer must refuse.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zvtest {

std::vector<uint8_t> ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);
bool FileExists(const std::string& path);
// A fresh, empty directory under the test work folder, named after the running test.
std::string FreshDir();

struct ToolRun {
    int status;          // exit status, or -1 when the tool did not exit normally
    std::string output;  // standard output and standard error together
};
ToolRun RunTool(const std::string& tool, const std::vector<std::string>& args);

// colourType and depth as libpng names them (PNG_COLOR_TYPE_*, 1 to 16).
std::vector<uint8_t> MakePng(uint32_t width, uint32_t height, int colourType, int depth,
                             bool interlaced = false);

// Model payload bytes from counts, records and indices, for the packer's checks.
std::vector<uint8_t> ModelPayload(uint16_t vertices, const std::vector<uint16_t>& indices,
                                  int trailingBytes = 0);
// Path payload: N, then 36 bytes a frame (zero unless filled).
std::vector<uint8_t> PathPayload(int32_t frames, int64_t frameBytes);

}  // namespace zvtest
