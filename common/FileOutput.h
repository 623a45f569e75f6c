// SPDX-License-Identifier: MIT
// The one way the simulator and the tools write an output file: into a temporary beside
// it, renamed into place only when every write, the flush and the close succeeded, so a
// failure never leaves a partial file. A tool that makes folders for its outputs keeps
// them in a MadeFolders and removes them again when an output fails. An output that already exists as a device or FIFO (/dev/null,
// /dev/full, a pipe) is written in place: it cannot be replaced, only written to.
// Every failure names the step and carries the errno text. Header only, for the tools.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace zvsim {

// Opens an output that exists and is not a regular file (a device, a FIFO) for writing in
// place, without ever waiting for it: a FIFO that no process reads is refused at once, and
// a socket or folder is no output. Writes then block as a pipe's do. -1 with *error
// ("out.wav: a FIFO that nothing reads (start its reader first)").
inline int OpenOutputInPlace(const std::string& path, std::string* error) {
    struct stat info;
    if (stat(path.c_str(), &info) == 0 && (S_ISSOCK(info.st_mode) || S_ISDIR(info.st_mode))) {
        *error = path + (S_ISDIR(info.st_mode) ? ": cannot write: a folder is in the way"
                                               : ": cannot write: a socket, not a file");
        return -1;
    }
    const int fd = open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        *error = errno == ENXIO ? path + ": a FIFO that nothing reads (start its reader first)"
                                : path + ": cannot open: " + std::strerror(errno);
        return -1;
    }
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        *error = path + ": cannot open: " + std::strerror(errno);
        close(fd);
        return -1;
    }
    return fd;
}

// Whether path exists and is something other than a regular file (written in place).
inline bool IsSpecialOutput(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode);
}

// Makes missing folders and remembers those it made, so that RemoveMade() can take them
// away again, deepest first, when an output they were made for failed.
class MadeFolders {
public:
    // Makes folder and its missing parents.
    bool Make(const std::string& folder, std::string* error) {
        std::string partial;
        size_t at = 0;
        while (at <= folder.size()) {
            size_t next = folder.find('/', at);
            if (next == std::string::npos) next = folder.size();
            partial = folder.substr(0, next);
            at = next + 1;
            if (partial.empty() || partial == "." || partial == "..") continue;
            if (mkdir(partial.c_str(), 0755) == 0) {
                made_.push_back(partial);
                continue;
            }
            const int code = errno;
            struct stat info;
            if (code == EEXIST && stat(partial.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
                continue;
            }
            *error = partial + ": cannot create the folder: " +
                     (code == EEXIST ? "a file of that name is in the way" : std::strerror(code));
            RemoveMade();
            return false;
        }
        return true;
    }
    void RemoveMade() {
        for (auto it = made_.rbegin(); it != made_.rend(); ++it) rmdir(it->c_str());
        made_.clear();
    }
    bool MadeAny() const { return !made_.empty(); }
    // The folders stay: the output they were made for is complete.
    void Keep() { made_.clear(); }

private:
    std::vector<std::string> made_;
};

class OutputFile {
public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile() { Abandon(); }

    // Starts the output; false with *error ("out.wav: cannot create: Permission denied").
    bool Open(const std::string& path, std::string* error) {
        Abandon();
        path_ = path;
        failure_.clear();
        struct stat info;
        if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
            *error = path + ": cannot write: a folder is in the way";
            return false;
        }
        int fd = -1;
        if (stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
            fd = OpenOutputInPlace(path, error);
            if (fd < 0) return false;
        } else {
            const size_t slash = path.rfind('/');
            const std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
            const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
            static unsigned sequence = 0;
            for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
                temporary_ = dir + "." + base + "." + std::to_string(getpid()) + "." +
                             std::to_string(++sequence) + ".tmp";
                fd = open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
                if (fd < 0 && errno != EEXIST) break;
            }
            if (fd < 0) {
                *error = path + ": cannot create: " + std::strerror(errno);
                temporary_.clear();
                return false;
            }
        }
        stream_ = fdopen(fd, "wb");
        if (stream_ == nullptr) {
            *error = path + ": cannot create: " + std::strerror(errno);
            close(fd);
            Abandon();
            return false;
        }
        return true;
    }

    bool IsOpen() const { return stream_ != nullptr; }
    const std::string& Path() const { return path_; }
    // For writers that need a stdio stream (libpng); their failures show at Commit.
    FILE* Stream() { return stream_; }

    // False once any write failed; the first failure is kept for Commit's message.
    bool Write(const void* data, size_t size) {
        if (stream_ == nullptr) return false;
        if (size > 0 && std::fwrite(data, 1, size, stream_) != size) Failed("cannot write");
        return failure_.empty();
    }
    bool Seek(uint64_t offset) {
        if (stream_ == nullptr) return false;
        if (std::fseek(stream_, static_cast<long>(offset), SEEK_SET) != 0) Failed("cannot seek");
        return failure_.empty();
    }
    // Marks the output failed for a reason of the writer's own ("libpng write error").
    void Fail(const std::string& reason) {
        if (failure_.empty()) failure_ = reason;
    }

    // Flushes, syncs, closes and renames into place. False with *error ("out.wav:
    // cannot write: No space left on device"); nothing of the output is left then.
    bool Commit(std::string* error) {
        if (stream_ == nullptr) {
            *error = path_ + ": cannot write: the output was not opened";
            return false;
        }
        if (failure_.empty() && std::fflush(stream_) != 0) Failed("cannot write");
        if (failure_.empty() && !temporary_.empty() && fsync(fileno(stream_)) != 0) {
            Failed("cannot write");
        }
        const int closed = std::fclose(stream_);
        const int closeErrno = errno;
        stream_ = nullptr;
        if (failure_.empty() && closed != 0) {
            failure_ = std::string("cannot close: ") + std::strerror(closeErrno);
        }
        if (failure_.empty() && !temporary_.empty() &&
            std::rename(temporary_.c_str(), path_.c_str()) != 0) {
            failure_ = std::string("cannot rename into place: ") + std::strerror(errno);
        }
        if (!failure_.empty()) {
            *error = path_ + ": " + failure_;
            Abandon();
            return false;
        }
        temporary_.clear();
        return true;
    }

    // Drops the output: the temporary goes.
    void Abandon() {
        if (stream_ != nullptr) {
            std::fclose(stream_);
            stream_ = nullptr;
        }
        if (!temporary_.empty()) {
            std::remove(temporary_.c_str());
            temporary_.clear();
        }
    }

private:
    void Failed(const char* step) {
        if (failure_.empty()) failure_ = std::string(step) + ": " + std::strerror(errno);
    }

    std::string path_;
    std::string temporary_;  // empty when writing in place
    FILE* stream_ = nullptr;
    std::string failure_;
};

// The whole of bytes as the file at path. False with *error naming the path.
inline bool WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes,
                                std::string* error) {
    OutputFile out;
    if (!out.Open(path, error)) return false;
    out.Write(bytes.data(), bytes.size());
    return out.Commit(error);
}

}  // namespace zvsim
