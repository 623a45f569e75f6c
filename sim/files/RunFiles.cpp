// SPDX-License-Identifier: MIT
// Folders, key recordings and frame logs of a simulator run.
#include "sim/files/RunFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>

#include "common/FileOutput.h"

namespace zvsim {

namespace {

// Opens path for writing; false with "PATH: cannot create: ...". A FIFO is written only
// when something reads it.
FILE* Create(const std::string& path, std::string* error) {
    if (IsSpecialOutput(path)) {
        const int fd = OpenOutputInPlace(path, error);
        FILE* file = fd < 0 ? nullptr : fdopen(fd, "w");
        if (fd >= 0 && !file) close(fd);
        return file;
    }
    FILE* file = std::fopen(path.c_str(), "w");
    if (!file) *error = path + ": cannot create: " + std::strerror(errno);
    return file;
}

// Closes; a log any of whose writes failed is no log: a regular file of it is removed.
bool CloseFile(FILE** file, const std::string& path, std::string* error) {
    if (!*file) return true;
    const bool written = std::ferror(*file) == 0;
    const int writeErrno = errno;
    struct stat info;
    const bool regular = fstat(fileno(*file), &info) == 0 && S_ISREG(info.st_mode);
    const bool closed = std::fclose(*file) == 0;
    const int closeErrno = errno;
    *file = nullptr;
    if (written && closed) return true;
    *error = path + ": cannot write: " + std::strerror(written ? closeErrno : writeErrno);
    if (regular) std::remove(path.c_str());
    return false;
}

}  // namespace

bool LineFile::Open(const std::string& path, std::string* error) {
    path_ = path;
    failure_.clear();
    fd_ = IsSpecialOutput(path)
              ? OpenOutputInPlace(path, error)
              : open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd_ < 0) {
        if (error->empty()) *error = path + ": cannot create: " + std::strerror(errno);
        return false;
    }
    written_ = 0;
    return true;
}

void LineFile::Line(const std::string& text) {
    if (fd_ < 0 || !failure_.empty()) return;
    // Each line goes to the file in one write as it happens, so a killed run leaves
    // whole lines only; one that cannot be written whole is cut off again, and nothing
    // more is written after it.
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd_, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            failure_ = path_ + ": cannot write: " + std::strerror(n < 0 ? errno : ENOSPC);
            struct stat info;
            if (fstat(fd_, &info) == 0 && S_ISREG(info.st_mode)) {
                if (ftruncate(fd_, static_cast<off_t>(written_)) != 0) {
                    // The partial line stays; the failure is reported all the same.
                }
            }
            return;
        }
        done += static_cast<size_t>(n);
    }
    written_ += text.size();
}

bool LineFile::Close(std::string* error) {
    if (fd_ < 0) return true;
    const bool closed = close(fd_) == 0;
    const int code = errno;
    fd_ = -1;
    if (!failure_.empty()) {
        *error = failure_;
        failure_.clear();
        return false;
    }
    if (!closed) *error = path_ + ": cannot write: " + std::strerror(code);
    return closed;
}

bool KeyRecorder::Open(const std::string& path, std::string* error) {
    if (!file_.Open(path, error)) return false;
    file_.Line("# zorvane key recording: FRAME press|release KEY\n");
    return true;
}

void KeyRecorder::Write(const KeyEvent& event) { file_.Line(FormatKeyEvent(event) + "\n"); }

bool KeyRecorder::Close(uint32_t lastFrame, std::string* error) {
    if (!file_.IsOpen()) return true;
    if (lastFrame > 0) file_.Line(std::to_string(lastFrame) + " end\n");
    return file_.Close(error);
}

long long FrameLog::Now() {
    return static_cast<long long>(std::chrono::duration_cast<std::chrono::microseconds>(
                                      std::chrono::steady_clock::now().time_since_epoch())
                                      .count());
}

bool FrameLog::Open(const std::string& path, std::string* error) {
    path_ = path;
    file_ = Create(path, error);
    if (!file_) return false;
    std::fprintf(file_,
                 "# zorvane frame log: steady clock in microseconds\n"
                 "# 'created T': the applet is created (scene loaded); 'FRAME START END': "
                 "one timer expiry\n");
    return true;
}

void FrameLog::Created() {
    if (file_) std::fprintf(file_, "created %lld\n", Now());
}

void FrameLog::FrameEnd(uint32_t frame) {
    if (file_) std::fprintf(file_, "%u %lld %lld\n", frame, startUs_, Now());
}

bool FrameLog::Close(std::string* error) { return CloseFile(&file_, path_, error); }

}  // namespace zvsim
