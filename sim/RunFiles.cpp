// Folders, key recordings and frame logs of a simulator run.
#include "sim/RunFiles.h"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <sstream>

namespace zvsim {

bool MakeDirs(const std::string& path, std::string* error) {
    std::string partial;
    std::stringstream parts(path);
    std::string part;
    if (!path.empty() && path[0] == '/') partial = "/";
    while (std::getline(parts, part, '/')) {
        if (part.empty()) continue;
        partial += part + "/";
        if (mkdir(partial.c_str(), 0755) != 0 && errno != EEXIST) {
            *error = path + ": cannot create the folder: " + std::strerror(errno);
            return false;
        }
    }
    struct stat info;
    if (stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        *error = path + ": not a folder";
        return false;
    }
    return true;
}

namespace {

// Opens path for writing; false with "PATH: cannot create: ...".
FILE* Create(const std::string& path, std::string* error) {
    FILE* file = std::fopen(path.c_str(), "w");
    if (!file) *error = path + ": cannot create: " + std::strerror(errno);
    return file;
}

bool CloseFile(FILE** file, const std::string& path, std::string* error) {
    if (!*file) return true;
    const bool ok = std::fclose(*file) == 0;
    *file = nullptr;
    if (!ok) *error = path + ": cannot write: " + std::strerror(errno);
    return ok;
}

}  // namespace

bool KeyRecorder::Open(const std::string& path, std::string* error) {
    path_ = path;
    file_ = Create(path, error);
    if (!file_) return false;
    std::fprintf(file_, "# zorvane key recording: FRAME press|release KEY\n");
    return true;
}

void KeyRecorder::Write(const KeyEvent& event) {
    if (file_) std::fprintf(file_, "%s\n", FormatKeyEvent(event).c_str());
}

bool KeyRecorder::Close(uint32_t lastFrame, std::string* error) {
    if (file_ && lastFrame > 0) std::fprintf(file_, "%u end\n", lastFrame);
    return CloseFile(&file_, path_, error);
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
