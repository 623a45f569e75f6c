// SPDX-License-Identifier: MIT
// PNG screenshots of the device bitmap: 8-bit RGB, top row first.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zvsim {

// False with a one-line reason when the file cannot be written.
bool WritePng(const std::string& path, const uint8_t* rgb, int width, int height,
              std::string* error);

// Reads an 8-bit RGB or RGBA PNG into RGB (tests and tools). False with a reason.
bool ReadPng(const std::string& path, std::vector<uint8_t>* rgb, int* width, int* height,
             std::string* error);

}  // namespace zvsim
