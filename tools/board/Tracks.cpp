// SPDX-License-Identifier: MIT
#include "tools/board/Tracks.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cmath>

#include "common/BarFile.h"
#include "common/FileBytes.h"
#include "tools/images/TrackMap.h"

namespace zvboard {
namespace {

constexpr uint16_t kPathId = 5008;

bool PathLength(const std::vector<uint8_t>& bar, double* length, std::string* reason) {
    std::vector<zvbar::Entry> entries;
    if (!zvbar::ParseIndex(bar.data(), bar.size(), &entries, reason)) return false;
    for (const zvbar::Entry& e : entries) {
        if (e.id != kPathId) continue;
        std::vector<zvimg::PathFrame> frames;
        if (!zvimg::DecodePath(bar.data() + e.offset, e.size, &frames, reason)) return false;
        double sum = 0;
        for (size_t i = 1; i < frames.size(); ++i) {
            const zvimg::Vec3d& a = frames[i - 1].position;
            const zvimg::Vec3d& b = frames[i].position;
            sum += std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y) +
                             (b.z - a.z) * (b.z - a.z));
        }
        *length = sum;
        return true;
    }
    *reason = "no track path (resource 5008)";
    return false;
}

}  // namespace

std::string Sha256Hex(const void* data, size_t size) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(data, size, digest, &length, EVP_sha256(), nullptr);
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < length; ++i) {
        out += kHex[digest[i] >> 4];
        out += kHex[digest[i] & 15];
    }
    return out;
}

bool LoadTracks(const std::string& appDir, std::vector<Track>* tracks, std::string* error) {
    tracks->clear();
    const std::string file = appDir + "/track1.bar";
    std::vector<uint8_t> bytes;
    std::string reason;
    if (!zvsim::ReadInputFile(file, zvsim::InputKind::kBar, &bytes, &reason)) {
        *error = file + ": " + reason;
        return false;
    }
    Track track;
    track.name = "track1";
    track.file = file;
    track.sha256 = Sha256Hex(bytes.data(), bytes.size());
    if (!PathLength(bytes, &track.lengthM, &reason)) {
        *error = file + ": " + reason;
        return false;
    }
    tracks->push_back(track);
    return true;
}

}  // namespace zvboard
