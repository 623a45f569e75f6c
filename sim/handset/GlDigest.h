// SPDX-License-Identifier: MIT
// The GL digest: one line a frame with a hash of every GL and EGL call the module made in
// it, arguments and all, so two runs can be compared frame by frame on any machine. What a
// call reads through a pointer is hashed by value (matrices, light and material vectors,
// the vertex, colour, normal and texture-coordinate elements each draw reads, the pixels
// of each texture upload); addresses never are (a handle counts only as null or not), so
// 32-bit and 64-bit hosts, and the Mesa and null backends, give the same lines.
// Wiring: StartGlDigest after InitGraphics and before the module loads; EndDigestFrame
// after each frame (and once after start-up, once after shut-down); StopGlDigest last.
#pragma once

#include <cstdint>
#include <string>

namespace zvsim {

// Opens file and puts the digest in front of the graphics backend's tables. False with
// a one-line reason when the file cannot be created.
bool StartGlDigest(const std::string& file, std::string* error);
// Writes the line of the calls since the previous one: "LABEL CALLS CRC32" (the label is
// the frame number, or "start" and "end").
void EndDigestFrame(const std::string& label);
// Closes the file and takes the digest out of the tables. False with a one-line reason
// when the file could not be written. Safe when no digest runs.
bool StopGlDigest(std::string* error);

// The hash state of the calls since the last line (tests).
struct DigestFrame {
    uint32_t calls;
    uint32_t crc;
};
DigestFrame PeekDigestFrame();

}  // namespace zvsim
