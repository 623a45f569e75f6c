// SPDX-License-Identifier: MIT
// A track's record as the shell shows it: its folder, its finish, the note of the time
// the finish screen showed, that time as text. Only files and arithmetic (no track list,
// no hashing), so the web page's menu uses the same code.
#include <sys/stat.h>

#include <cstdio>

#include "common/FileBytes.h"
#include "common/FileOutput.h"
#include "common/LittleEndian.h"
#include "sim/files/Tracks.h"

namespace zvsim {

namespace {

bool IsRegularFile(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::string TrackDataDir(const std::string& dataDir, const std::string& name) {
    return dataDir + "/tracks/" + name;
}

bool ReadRecordFinish(const std::string& path, int32_t* raw) {
    std::vector<uint8_t> bytes;
    std::string reason;
    if (!IsRegularFile(path) || !ReadInputFile(path, InputKind::kRecord, &bytes, &reason) ||
        bytes.size() < 4) {
        return false;
    }
    const uint32_t k = ReadLe32(bytes.data());
    if (k < 2 || bytes.size() != 4 + 12ull * k) return false;
    const int32_t finish = static_cast<int32_t>(ReadLe32(bytes.data() + 4 + 4ull * (k - 1)));
    if (finish <= 0) return false;
    *raw = finish;
    return true;
}

std::string BestNotePath(const std::string& recordPath) {
    const std::string suffix = ".tim";
    const bool tim = recordPath.size() > suffix.size() &&
                     recordPath.compare(recordPath.size() - suffix.size(), suffix.size(), suffix) == 0;
    return (tim ? recordPath.substr(0, recordPath.size() - suffix.size()) : recordPath) + ".best";
}

bool WriteBestNote(const std::string& recordPath, int32_t crossing, int32_t finish,
                   std::string* error) {
    const std::string text = std::to_string(crossing) + " " + std::to_string(finish) + "\n";
    return WriteFileAtomically(BestNotePath(recordPath), std::vector<uint8_t>(text.begin(), text.end()),
                               error);
}

bool ReadBestShown(const std::string& recordPath, int32_t* crossing, int32_t* shown, bool* screen) {
    int32_t line = 0;
    if (!ReadRecordFinish(recordPath, &line)) return false;
    *crossing = line;
    *shown = line;
    *screen = false;
    const std::string note = BestNotePath(recordPath);
    if (!IsRegularFile(note)) return true;
    FILE* file = std::fopen(note.c_str(), "rb");
    if (file == nullptr) return true;
    char buffer[64] = {};
    const size_t got = std::fread(buffer, 1, sizeof buffer - 1, file);
    std::fclose(file);
    long long noted = 0, finish = 0;
    char extra = 0;
    const std::string text(buffer, got);
    // Believed only of this record, and only a few frames after its crossing.
    if (std::sscanf(text.c_str(), "%lld %lld %c", &noted, &finish, &extra) == 2 && noted == line &&
        finish >= line && finish - line <= 65536) {
        *shown = static_cast<int32_t>(finish);
        *screen = true;
    }
    return true;
}

std::string RaceTimeText(int32_t raw) {
    // As the finish screen computes it: minutes DivFx(t, 60.0), seconds the whole
    // seconds mod 60, milliseconds MulFx(t, 1000.0) mod 1000.
    const int64_t t = raw;
    const int64_t minutes = (t * 65536 / 3932160) >> 16;
    const int64_t seconds = (t >> 16) % 60;
    const int64_t millis = ((t * 65536000) >> 32) % 1000;
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld:%03lld", static_cast<long long>(minutes),
                  static_cast<long long>(seconds), static_cast<long long>(millis));
    return text;
}

}  // namespace zvsim
