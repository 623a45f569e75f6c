// SPDX-License-Identifier: MIT
// --video: the run's frames, one a timer expiry (every 33 ms), and the game's mixed
// sound in one file. During the run ffmpeg keeps the frames losslessly in a temporary
// beside the file; at the end a second ffmpeg enlarges them by whole pixels like the
// window (padded to even sides, which the common encoders need), adds the sound (the
// same samples --audio-out writes, laid against the frames by the uptime of the first
// one) and writes a second temporary in the file's own format, renamed into place only
// when all went well: a failed run leaves no file, and says why in ffmpeg's words.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <ios>
#include <string>
#include <vector>

namespace zvsim {

class VideoPipe {
public:
    // Starts ffmpeg keeping frames for file. False with a one-line reason ("--video: ...").
    bool Open(const std::string& file, int width, int height, int scale, std::string* error);
    // A WAV file beside the video for the run's sound, for when --audio-out names none;
    // Close removes it.
    std::string SoundTemporary() const;
    // One frame of width * height RGB pixels at the given uptime; a failed write is
    // reported by Close.
    void Write(const std::vector<uint8_t>& rgb, uint32_t uptimeMs);
    // Writes the file from the frames and the sound in soundFile (complete by now; empty:
    // no sound). True when it is in place (or nothing was open).
    bool Close(const std::string& soundFile, std::string* error);
    bool IsOpen() const { return out_ != nullptr; }

private:
    // Runs ffmpeg with args, its messages into log_; the first of them on failure.
    bool RunFfmpeg(const std::vector<std::string>& args, std::string* why);
    std::string FirstLogLine(std::streamoff from) const;
    std::streamoff LogSize() const;
    void RemoveTemporaries();

    FILE* out_ = nullptr;
    pid_t pid_ = 0;
    bool failed_ = false;
    int scale_ = 1;
    uint64_t frames_ = 0;
    uint32_t firstUptimeMs_ = 0;
    std::string file_;
    std::string stem_;       // dir/.name.PID: the temporaries' start
    std::string frames_file_;
    std::string log_;
    std::string output_;     // what the second ffmpeg writes: a temporary, then file_
};

}  // namespace zvsim
