// SPDX-License-Identifier: MIT
// The two ffmpeg runs of --video.
#include "sim/player/VideoPipe.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "sim/handset/KeyScript.h"

extern char** environ;

namespace zvsim {
namespace {

// Starts ffmpeg with args; stdinFd (or -1) becomes its standard input, its standard
// error goes to log. 0 or the errno of the start.
int Spawn(const std::vector<std::string>& args, int stdinFd, int closeFd, const std::string& log,
          pid_t* pid) {
    std::vector<char*> argv;
    std::vector<std::string> copy = args;
    for (std::string& a : copy) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (stdinFd >= 0) posix_spawn_file_actions_adddup2(&actions, stdinFd, 0);
    else posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (closeFd >= 0) posix_spawn_file_actions_addclose(&actions, closeFd);
    posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                     0600);
    const int rc = posix_spawnp(pid, "ffmpeg", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc;
}

std::string Seconds(uint64_t ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%llu.%03llu", static_cast<unsigned long long>(ms / 1000),
                  static_cast<unsigned long long>(ms % 1000));
    return text;
}

}  // namespace

bool VideoPipe::Open(const std::string& file, int width, int height, int scale,
                     std::string* error) {
    file_ = file;
    scale_ = scale;
    frames_ = 0;
    failed_ = false;
    const size_t slash = file.rfind('/');
    const std::string dir = slash == std::string::npos ? "" : file.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? file : file.substr(slash + 1);
    // The simulator lets only a regular file (or none yet) through as the output, so the
    // temporaries sit beside it and the finished video is renamed over it.
    stem_ = dir + "." + base + "." + std::to_string(getpid());
    frames_file_ = stem_ + ".frames.mkv";
    log_ = stem_ + ".log";
    const size_t dot = base.rfind('.');
    const std::string extension = dot == std::string::npos || dot == 0 ? "" : base.substr(dot);
    output_ = stem_ + ".tmp" + extension;

    // ffmpeg's own words land here; making it first also finds a folder that is not
    // there or not writable before anything runs.
    const int logFd = open(log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (logFd < 0) {
        *error = file_ + ": cannot write beside it: " + std::strerror(errno);
        RemoveTemporaries();
        return false;
    }
    close(logFd);
    int fds[2];
    if (pipe(fds) != 0) {
        *error = std::string("--video: cannot make a pipe: ") + std::strerror(errno);
        RemoveTemporaries();
        return false;
    }
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    const std::string rate = "1000/" + std::to_string(kFrameMs);
    // Lossless and quick: the frames wait here for the sound, which is complete only at
    // the end of the run.
    const int rc = Spawn({"ffmpeg", "-loglevel", "error", "-nostdin", "-y", "-f", "rawvideo",
                          "-pixel_format", "rgb24", "-video_size", size, "-framerate", rate,
                          "-i", "pipe:0", "-c:v", "ffv1", frames_file_},
                         fds[0], fds[1], log_, &pid_);
    close(fds[0]);
    if (rc != 0) {
        close(fds[1]);
        RemoveTemporaries();
        *error = rc == ENOENT ? "--video: ffmpeg is not installed (it is Debian's ffmpeg package)"
                              : std::string("--video: cannot run ffmpeg: ") + std::strerror(rc);
        return false;
    }
    out_ = fdopen(fds[1], "wb");
    return out_ != nullptr;
}

std::string VideoPipe::SoundTemporary() const { return stem_ + ".sound.wav"; }

void VideoPipe::Write(const std::vector<uint8_t>& rgb, uint32_t uptimeMs) {
    if (!out_) return;
    if (frames_++ == 0) firstUptimeMs_ = uptimeMs;
    if (std::fwrite(rgb.data(), 1, rgb.size(), out_) != rgb.size()) failed_ = true;
}

std::string VideoPipe::FirstLogLine(std::streamoff from) const {
    std::ifstream in(log_);
    in.seekg(from);
    for (std::string line; std::getline(in, line);) {
        if (line.find_first_not_of(" \t\r") != std::string::npos) return line;
    }
    return std::string();
}

std::streamoff VideoPipe::LogSize() const {
    struct stat info;
    return stat(log_.c_str(), &info) == 0 ? static_cast<std::streamoff>(info.st_size) : 0;
}

bool VideoPipe::RunFfmpeg(const std::vector<std::string>& args, std::string* why) {
    pid_t pid = 0;
    const std::streamoff from = LogSize();
    const int rc = Spawn(args, -1, -1, log_, &pid);
    if (rc != 0) {
        *why = std::string("cannot run ffmpeg: ") + std::strerror(rc);
        return false;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
    // ffmpeg says the cause first and its consequences after it.
    const std::string line = FirstLogLine(from);
    *why = !line.empty() ? line
         : WIFEXITED(status) ? "ffmpeg ended with status " + std::to_string(WEXITSTATUS(status))
                             : std::string("ffmpeg was ended by a signal");
    return false;
}

void VideoPipe::RemoveTemporaries() {
    std::remove(frames_file_.c_str());
    std::remove(SoundTemporary().c_str());
    std::remove(log_.c_str());
    if (output_ != file_) std::remove(output_.c_str());
}

bool VideoPipe::Close(const std::string& soundFile, std::string* error) {
    if (!out_) return true;
    if (std::fclose(out_) != 0) failed_ = true;
    out_ = nullptr;
    int status = 0;
    waitpid(pid_, &status, 0);
    if (failed_ || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        const std::string line = FirstLogLine(0);
        *error = file_ + ": ffmpeg could not keep the frames" + (line.empty() ? "" : ": " + line);
        RemoveTemporaries();
        return false;
    }
    // Whole pixels like the window, then a column or row of black where a side is odd.
    const std::string s = std::to_string(scale_);
    const std::string filter = "scale=iw*" + s + ":ih*" + s +
                               ":flags=neighbor,pad=ceil(iw/2)*2:ceil(ih/2)*2";
    std::vector<std::string> args = {"ffmpeg", "-loglevel", "error", "-nostdin", "-y",
                                     "-i", frames_file_};
    if (!soundFile.empty()) {
        // Sample 0 of the mix is uptime 0; the first frame shows uptime firstUptimeMs_.
        args.insert(args.end(), {"-ss", Seconds(firstUptimeMs_), "-i", soundFile, "-map", "0:v",
                                 "-map", "1:a"});
    }
    args.insert(args.end(), {"-vf", filter, "-pix_fmt", "yuv420p", "-t",
                             Seconds(frames_ * static_cast<uint64_t>(kFrameMs)), output_});
    std::string why = "the run drew no frame";
    if (frames_ == 0 || !RunFfmpeg(args, &why)) {
        *error = file_ + ": ffmpeg could not write the video: " + why;
        RemoveTemporaries();
        return false;
    }
    if (output_ != file_ && std::rename(output_.c_str(), file_.c_str()) != 0) {
        *error = file_ + ": cannot rename into place: " + std::strerror(errno);
        RemoveTemporaries();
        return false;
    }
    output_ = file_;
    RemoveTemporaries();
    return true;
}

}  // namespace zvsim
