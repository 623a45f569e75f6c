// --video: ffmpeg reading raw RGB frames on its standard input, one video frame per
// game frame (every 33 ms), enlarged by whole pixels like the window. ffmpeg writes a
// temporary beside the file (same extension, so the same format), renamed into place
// only when it finished well: a failed run leaves no partial video.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace zvsim {

class VideoPipe {
public:
    // Starts ffmpeg writing file. False with a one-line reason ("--video: ...").
    bool Open(const std::string& file, int width, int height, int scale, std::string* error);
    // One frame of width * height RGB pixels; a failed write is reported by Close.
    void Write(const std::vector<uint8_t>& rgb);
    // True when ffmpeg took every frame and finished well (or nothing was open).
    bool Close(std::string* error);
    bool IsOpen() const { return out_ != nullptr; }

private:
    FILE* out_ = nullptr;
    pid_t pid_ = 0;
    bool failed_ = false;
    std::string file_;
    std::string temporary_;  // what ffmpeg writes; empty when it writes file_ in place
};

}  // namespace zvsim
