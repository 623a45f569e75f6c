// The ffmpeg child of --video.
#include "sim/VideoPipe.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "sim/KeyScript.h"

// Streams raw RGB frames through a pipe into an ffmpeg child, which enlarges and encodes them.
// Opening starts the child and chooses the name it writes to; closing ends the stream, waits for
// the child and moves a finished video to its final name. Write errors are only remembered along
// the way, so the result is known once the pipe is closed.
extern char** environ;

namespace zvsim {

bool VideoPipe::Open(const std::string& file, int width, int height, int scale,
                     std::string* error) {
    int fds[2];
    if (pipe(fds) != 0) {
        *error = std::string("--video: cannot make a pipe: ") + std::strerror(errno);
        return false;
    }
    // A device or FIFO named as the output is written in place; it cannot be replaced.
    struct stat info;
    const bool inPlace = stat(file.c_str(), &info) == 0 && !S_ISREG(info.st_mode);
    temporary_.clear();
    // Writing beside the target keeps the rename within one folder, and an older video stays until
    // the new one is complete. The extension is repeated at the end because ffmpeg picks the
    // container format from it: "out/race.mp4" under process 42 becomes
    // "out/.race.mp4.42.tmp.mp4".
    if (!inPlace) {
        const size_t slash = file.rfind('/');
        const std::string dir = slash == std::string::npos ? "" : file.substr(0, slash + 1);
        const std::string base = slash == std::string::npos ? file : file.substr(slash + 1);
        const size_t dot = base.rfind('.');
        const std::string extension = dot == std::string::npos || dot == 0 ? "" : base.substr(dot);
        temporary_ = dir + "." + base + "." + std::to_string(getpid()) + ".tmp" + extension;
    }
    const std::string target = inPlace ? file : temporary_;
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    // Passed as a fraction to stay exact: 33 ms a frame gives 1000/33, not a rounded 30.
    const std::string rate = "1000/" + std::to_string(kFrameMs);
    const std::string enlarge = "scale=iw*" + std::to_string(scale) + ":ih*" +
                                std::to_string(scale) + ":flags=neighbor";
    const char* argv[] = {"ffmpeg", "-loglevel", "error", "-nostdin", "-y", "-f", "rawvideo",
                          "-pixel_format", "rgb24", "-video_size", size.c_str(),
                          "-framerate", rate.c_str(), "-i", "pipe:0", "-vf", enlarge.c_str(),
                          "-pix_fmt", "yuv420p", target.c_str(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
    // If the child kept its copy of the write end, it would never see the end of its own input.
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    const int rc = posix_spawnp(&pid_, "ffmpeg", &actions, nullptr,
                                const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[0]);
    if (rc != 0) {
        close(fds[1]);
        *error = rc == ENOENT ? "--video: ffmpeg is not installed (it is Debian's ffmpeg package)"
                              : std::string("--video: cannot run ffmpeg: ") + std::strerror(rc);
        return false;
    }
    out_ = fdopen(fds[1], "wb");
    file_ = file;
    return out_ != nullptr;
}

void VideoPipe::Write(const std::vector<uint8_t>& rgb) {
    if (out_ && std::fwrite(rgb.data(), 1, rgb.size(), out_) != rgb.size()) failed_ = true;
}

bool VideoPipe::Close(std::string* error) {
    if (!out_) return true;
    // Closing must come before waitpid: ffmpeg finishes only at end of input, so waiting first
    // would hang.
    if (std::fclose(out_) != 0) failed_ = true;
    out_ = nullptr;
    int status = 0;
    waitpid(pid_, &status, 0);
    if (failed_ || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        *error = file_ + ": ffmpeg could not write the video" +
                 (WIFEXITED(status) ? " (exit status " + std::to_string(WEXITSTATUS(status)) + ")"
                                    : std::string(" (ended by a signal)"));
        if (!temporary_.empty()) std::remove(temporary_.c_str());
        return false;
    }
    // Reached only after exit status 0; an in-place target has no temporary name and needs no
    // rename.
    if (!temporary_.empty() && std::rename(temporary_.c_str(), file_.c_str()) != 0) {
        *error = file_ + ": cannot rename into place: " + std::strerror(errno);
        std::remove(temporary_.c_str());
        return false;
    }
    return true;
}

}  // namespace zvsim
