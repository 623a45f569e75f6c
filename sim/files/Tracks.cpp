// SPDX-License-Identifier: MIT
// The track list: reading the shipped list and figures, finding the player's tracks,
// checking each file, its identity, and moving the old layout's record.
#include "sim/files/Tracks.h"

#include <dirent.h>
#include <ini.h>
#include <openssl/evp.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/BarFile.h"
#include "common/FileBytes.h"
#include "common/FileOutput.h"
#include "common/LittleEndian.h"
#include "checks/PayloadCheck.h"

namespace zvsim {

namespace {

// Builds the list of tracks and checks the files behind it. ListTracks fills one TrackInfo after
// another, shipped tracks first, and hands those with an acceptable name to CheckTrackFile, which
// sets either the lap data or the problem. The outline stored there is used again by
// ForeignRecord, which compares a record's count of crossings with the track's frames.
// MigrateOldRecord works apart from the list and needs only the first track's name. Results go
// back to the caller; nothing is kept between calls.
constexpr uint32_t kResourceType = 6;
constexpr uint16_t kPathId = 5008;
constexpr uint16_t kNameId = 5100;     // a player's track's name (zorvane-track --bar)
constexpr uint16_t kFirstImage = 5001;  // the road and the six sky faces: 5001 to 5007
constexpr uint16_t kLastImage = 5007;
// A track's name names its record folder, so it is kept to what any file system takes
// and the game's record names never meet.
constexpr size_t kMaxNameLength = 27;

// These characters cannot spell a dot or a slash, so a valid name stays one folder below tracks/.
// The direct ranges do not depend on the locale.
bool ValidName(const std::string& name) {
    if (name.empty() || name.size() > kMaxNameLength) return false;
    for (char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        c == '-' || c == '_';
        if (!ok) return false;
    }
    return true;
}

// Reads and checks the file; fills the identity and the lap, or the problem.
void CheckTrackFile(TrackInfo* track) {
    std::vector<uint8_t> bytes;
    std::string reason;
    if (!ReadInputFile(track->file, InputKind::kBar, &bytes, &reason)) {
        track->problem = reason;
        return;
    }
    // Taken before the index is parsed, so a damaged file that can be read still has its identity.
    track->sha256 = Sha256Hex(bytes.data(), bytes.size());
    std::vector<zvbar::Entry> entries;
    if (!zvbar::ParseIndex(bytes.data(), bytes.size(), &entries, &reason)) {
        track->problem = reason;
        return;
    }
    // Gives the first entry with this id and the resource type; the pointer stays good because
    // entries is not changed after ParseIndex.
    auto find = [&entries](uint16_t id) -> const zvbar::Entry* {
        for (const zvbar::Entry& e : entries) {
            if (e.id == id && e.type == kResourceType) return &e;
        }
        return nullptr;
    };
    for (uint16_t id = kFirstImage; id <= kLastImage; ++id) {
        const zvbar::Entry* image = find(id);
        if (image == nullptr) {
            track->problem = "no " + std::string(id == 5007 ? "road" : "sky") + " image (resource " +
                             std::to_string(id) + ")";
            return;
        }
        if (!zvpack::CheckPng(bytes.data() + image->offset, image->size, &reason)) {
            track->problem = "resource " + std::to_string(id) + " (image): " + reason;
            return;
        }
    }
    // A player's track names itself (zorvane-track --bar writes the description's name).
    if (const zvbar::Entry* name = find(kNameId)) {
        std::string text(reinterpret_cast<const char*>(bytes.data() + name->offset), name->size);
        bool printable = !text.empty() && text.size() <= 40;
        // The unsigned char matters: bytes from 0x80 up, as in UTF-8 text, would be negative in a
        // signed char and fail the test against 0x20. The limit of 40 counts bytes, not
        // characters.
        for (unsigned char c : text) printable = printable && c >= 0x20 && c != 0x7f;
        if (printable && !track->shipped) track->title = text;
    }
    const zvbar::Entry* path = find(kPathId);
    if (path == nullptr) {
        track->problem = "no path (resource 5008)";
        return;
    }
    const uint8_t* p = bytes.data() + path->offset;
    if (!zvpack::CheckPath(p, path->size, &reason)) {
        track->problem = "resource 5008 (path): " + reason;
        return;
    }
    const uint32_t n = ReadLe32(p);
    double lap = 0;
    // Adds n - 1 segments and none from the last point back to the first. Writing i + 1 < n keeps
    // the bound from wrapping if n were 0.
    for (uint32_t i = 0; i + 1 < n; ++i) {
        double d2 = 0;
        for (int c = 0; c < 3; ++c) {
            const int32_t a = static_cast<int32_t>(ReadLe32(p + 4 + 12 * i + 4 * c));
            const int32_t b = static_cast<int32_t>(ReadLe32(p + 4 + 12 * (i + 1) + 4 * c));
            // Subtracted in double, as the difference of two int32_t values can overflow. Raw
            // steps of 196608, 262144 and 0 are 3, 4 and 0 metres, which gives a segment of 5.
            const double d = (static_cast<double>(b) - a) / 65536.0;
            d2 += d * d;
        }
        lap += std::sqrt(d2);
    }
    // Only the first two of the three coordinates are kept, two floats a point, so ForeignRecord
    // gets the frame count back as size() / 2.
    for (uint32_t i = 0; i < n; ++i) {
        for (int c = 0; c < 2; ++c) {
            const int32_t v = static_cast<int32_t>(ReadLe32(p + 4 + 12 * i + 4 * c));
            track->outline.push_back(static_cast<float>(v / 65536.0));
        }
    }
    track->lapMetres = lap;
}

struct IniFigures {
    std::string title;
    int32_t par = 0;
};

// ini_parse_string calls this for the pairs it reads. Unknown sections and keys return 1 as well,
// because inih takes 0 as an error.
int OnIniLine(void* user, const char* section, const char* key, const char* value) {
    IniFigures* figures = static_cast<IniFigures*>(user);
    if (std::strcmp(section, "track") != 0) return 1;
    if (std::strcmp(key, "name") == 0) figures->title = value;
    if (std::strcmp(key, "par") == 0) {
        char* end = nullptr;
        const long v = std::strtol(value, &end, 10);
        // The number must fill the whole value: for "900x" end stops at the x and par keeps what
        // it had. Zero stays reserved for no figure.
        if (end != value && *end == '\0' && v > 0 && v <= INT32_MAX) figures->par = static_cast<int32_t>(v);
    }
    return 1;
}

bool IsRegularFile(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::string Sha256Hex(const uint8_t* data, size_t size) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(data, size, digest, &length, EVP_sha256(), nullptr) != 1) return std::string();
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        // High half first: byte 0x3f gives '3' then 'f', so the 32 bytes of a SHA-256 become 64
        // characters.
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 15];
    }
    return hex;
}

bool Sha256OfFile(const std::string& path, std::string* hex, std::string* error) {
    std::vector<uint8_t> bytes;
    if (!ReadInputFile(path, InputKind::kBar, &bytes, error)) return false;
    *hex = Sha256Hex(bytes.data(), bytes.size());
    return true;
}

std::vector<TrackInfo> ListTracks(const std::string& appDir, const std::string& dataDir) {
    std::vector<TrackInfo> tracks;
    const std::string shippedDir = appDir + "/tracks";
    std::vector<uint8_t> list;
    std::string reason;
    if (ReadInputFile(shippedDir + "/tracks.txt", InputKind::kTrackDescription, &list, &reason)) {
        const std::string text(list.begin(), list.end());
        size_t at = 0;
        while (at < text.size()) {
            size_t end = text.find('\n', at);
            if (end == std::string::npos) end = text.size();
            std::string name = text.substr(at, end - at);
            at = end + 1;
            // On a line of blanks alone find_last_not_of gives npos, and npos + 1 wraps to 0, so
            // the whole line is erased and then skipped as empty.
            name.erase(name.find_last_not_of(" \t\r") + 1);
            // Of two lines with the same name the first counts. A refused name gets no entry here,
            // unlike a player's file below.
            if (name.empty() || name[0] == '#' || !ValidName(name) || FindTrack(tracks, name)) continue;
            TrackInfo track;
            track.name = name;
            track.title = name;
            track.shipped = true;
            track.file = shippedDir + "/" + name + ".bar";
            if (IsRegularFile(shippedDir + "/" + name + ".keys")) {
                track.keysFile = shippedDir + "/" + name + ".keys";
            }
            std::vector<uint8_t> ini;
            if (ReadInputFile(shippedDir + "/" + name + ".ini", InputKind::kTrackDescription, &ini,
                              &reason)) {
                IniFigures figures;
                const std::string iniText(ini.begin(), ini.end());
                ini_parse_string(iniText.c_str(), OnIniLine, &figures);
                if (!figures.title.empty()) track.title = figures.title;
                track.parRaw = figures.par;
            }
            // Comes after shipped and title are set, since the check reads shipped to decide
            // whether the file's own name may replace the title.
            CheckTrackFile(&track);
            tracks.push_back(track);
        }
    }

    // The player's tracks: every NAME.bar of DATA/tracks, in name order.
    const std::string ownDir = dataDir + "/tracks";
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(ownDir.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string file = entry->d_name;
            if (file.size() > 4 && file.compare(file.size() - 4, 4, ".bar") == 0) names.push_back(file);
        }
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end());
    for (const std::string& file : names) {
        TrackInfo track;
        track.name = file.substr(0, file.size() - 4);
        track.title = track.name;
        track.file = ownDir + "/" + file;
        // Such a file is listed but not opened, so its hash and outline stay empty.
        if (!ValidName(track.name)) {
            track.problem = "a track's file name is at most " + std::to_string(kMaxNameLength) +
                            " letters, digits, '-' and '_', then .bar";
        } else if (FindTrack(tracks, track.name)) {
            // Shipped tracks are already in the list, so they win the name; two tracks under one
            // name would share a record folder.
            track.problem = "it has the name of another track";
        } else {
            CheckTrackFile(&track);
        }
        tracks.push_back(track);
    }
    return tracks;
}

const TrackInfo* FindTrack(const std::vector<TrackInfo>& tracks, const std::string& name) {
    for (const TrackInfo& track : tracks) {
        if (track.name == name) return &track;
    }
    return nullptr;
}

bool MigrateOldRecord(const std::string& dataDir, const std::string& firstTrack, bool* moved,
                      std::string* error) {
    *moved = false;
    const std::string old = dataDir + "/track1.tim";
    struct stat st;
    // lstat does not follow links, so a symlink under the old name is not a regular file and stays
    // where it is.
    if (::lstat(old.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return true;  // nothing to move
    const std::string folder = TrackDataDir(dataDir, firstTrack);
    const std::string target = folder + "/track1.tim";
    if (::lstat(target.c_str(), &st) == 0) return true;  // the track has its own: keep both
    // Parent first, as mkdir makes one level at a time; a folder that already exists is no error.
    for (const std::string& dir : {dataDir + "/tracks", folder}) {
        if (::mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) {
            *error = dir + ": " + std::strerror(errno);
            return false;
        }
    }
    // A hard link then the unlink: the record is never missing from both places, and an
    // existing target (another process won the race) is never overwritten.
    if (::link(old.c_str(), target.c_str()) != 0) {
        // The target appeared after the lstat above; the old record stays and *moved remains
        // false.
        if (errno == EEXIST) return true;
        *error = old + ": cannot move it to " + target + ": " + std::strerror(errno);
        return false;
    }
    ::unlink(old.c_str());
    *moved = true;
    return true;
}

std::string ForeignRecord(const std::vector<TrackInfo>& tracks, const TrackInfo& track,
                          const std::string& recordPath) {
    std::vector<uint8_t> bytes;
    std::string reason;
    if (!IsRegularFile(recordPath) || !ReadInputFile(recordPath, InputKind::kRecord, &bytes, &reason) ||
        bytes.size() < 4) {
        return std::string();
    }
    // Three laps of N frames: 3 N + 1 crossings, the module's own layout.
    auto crossings = [](const TrackInfo& t) { return 3 * (t.outline.size() / 2) + 1; };
    // A path of 100 points has an outline of 200 floats, so its record should start with 3 * 100 +
    // 1 = 301.
    const uint32_t k = ReadLe32(bytes.data());
    if (track.outline.empty() || k == crossings(track)) return std::string();
    std::string text = recordPath + ": a record of another track, not of " + track.name + " (" +
                       track.title + ")";
    // Only the count is compared, so where several tracks have as many frames the first in list
    // order is named.
    for (const TrackInfo& other : tracks) {
        if (&other != &track && other.problem.empty() && k == crossings(other)) {
            text = recordPath + ": a record of track " + other.name + " (" + other.title +
                   "), not of " + track.name + " (" + track.title + ")";
            break;
        }
    }
    return text + "; its ghost is not raced";
}

}  // namespace zvsim
