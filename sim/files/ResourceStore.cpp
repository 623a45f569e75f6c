// SPDX-License-Identifier: MIT
// Resource store: one validated in-memory image per .bar file, blocks copied out of it.
#include "sim/files/ResourceStore.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/BarFile.h"
#include "common/FileBytes.h"
#include "sim/files/SafePath.h"
#include "checks/PayloadCheck.h"

namespace zvsim {

// The cached outcome of opening one file: Open fills it once and Load copies payloads out of it.
// The entries hold offsets into bytes, so the two must stay together and unchanged. While valid is
// false the image only records that the file failed, and Load returns null for it.
struct ResourceStore::BarImage {
    bool valid = false;
    std::vector<uint8_t> bytes;
    std::vector<zvbar::Entry> entries;
};

namespace {

// The game's models and its path; every other resource it loads is an image.
zvpack::PayloadKind KindOf(const std::string& file, uint16_t id) {
    // The kind only picks the check and the word in the damage line. A new model or path resource
    // must be added here, or it is checked as an image and its line says so.
    if (file == "generic.bar" && (id == 5005 || id == 5007 || id == 5010)) {
        return zvpack::PayloadKind::Model;
    }
    if (file == "track1.bar" && id == 5008) return zvpack::PayloadKind::Path;
    return zvpack::PayloadKind::Png;
}

const char* KindName(zvpack::PayloadKind kind) {
    switch (kind) {
        case zvpack::PayloadKind::Model: return "model";
        case zvpack::PayloadKind::Path: return "path";
        default: return "image";
    }
}

}  // namespace

ResourceStore::ResourceStore(std::string appDir, std::string trackFile)
    : appDir_(std::move(appDir)), trackFile_(std::move(trackFile)) {}

void ResourceStore::SetTrackFile(const std::string& trackFile) {
    trackFile_ = trackFile;
    // The image and the verdicts are both keyed by the fixed name, not by the real path. With the
    // old image kept, Open would go on returning the previous track; with the old verdicts kept,
    // Check would skip the new track's payloads.
    files_.erase(kTrackName);
    for (auto it = verdicts_.begin(); it != verdicts_.end();) {
        // Erasing invalidates the iterator, so the loop continues from the one erase returns.
        it = it->first.first == kTrackName ? verdicts_.erase(it) : std::next(it);
    }
}

// Blocks never given back to Free are released here, so no block may be used after the store is
// gone.
ResourceStore::~ResourceStore() {
    for (const auto& block : live_) {
        std::free(const_cast<void*>(block.first));
    }
}

// Never returns null: each failure gives an image with valid false. The pointer outlives later
// insertions, since the map owns the image through a unique_ptr, but for the track it ends with
// SetTrackFile.
const ResourceStore::BarImage* ResourceStore::Open(const std::string& file) {
    auto found = files_.find(file);
    if (found != files_.end()) {
        return found->second.get();
    }
    // The verdict is cached either way, so a bad file is reported once.
    auto image = std::make_unique<BarImage>();
    std::string path;
    std::string reason;
    bool exists = false;
    const bool chosenTrack = file == kTrackName && !trackFile_.empty();
    if (chosenTrack) {
        // The chosen track's file, named by the shell (never by the game).
        path = trackFile_;
        // Skips both the confinement and the missing-file branch, so ReadInputFile alone decides
        // whether the chosen track can be read.
        exists = true;
    }
    if (!chosenTrack && !ResolveInside(appDir_, file.c_str(), NameRule::kRelativePath, &path,
                                       &exists, &reason)) {
        std::fprintf(stderr, "zorvane: %s: %s\n", file.c_str(), reason.c_str());
        refusedInput_ = true;
    } else if (!exists) {
        std::fprintf(stderr, "zorvane: %s: no such resource file in %s\n", file.c_str(),
                     appDir_.c_str());
        missedFile_ = true;
    } else if (!ReadInputFile(path, InputKind::kBar, &image->bytes, &reason)) {
        // Not a file that can be read at all (a FIFO, a device, far too large).
        std::fprintf(stderr, "zorvane: %s: %s\n", path.c_str(), reason.c_str());
        refusedInput_ = true;
    } else if (!zvbar::ParseIndex(image->bytes.data(), image->bytes.size(), &image->entries,
                                  &reason)) {
        std::fprintf(stderr, "zorvane: %s: %s\n", chosenTrack ? path.c_str() : file.c_str(),
                     reason.c_str());
        // Drops the file's contents and any entries parsed before the error; the empty image stays
        // cached as the failure.
        image->bytes.clear();
        image->entries.clear();
    } else {
        image->valid = true;
    }
    const BarImage* result = image.get();
    files_[file] = std::move(image);
    return result;
}

void* ResourceStore::Load(const char* file, uint16_t id, int type) {
    if (file == nullptr) {
        return nullptr;
    }
    const BarImage* image = Open(file);
    // Tested after Open, so a bad file is still reported when the entry is hidden. A hidden entry
    // itself fails without a message.
    if (!image->valid || hidden_.count({file, id}) != 0) {
        return nullptr;
    }
    for (const zvbar::Entry& entry : image->entries) {
        if (entry.id != id || entry.type != static_cast<uint32_t>(type)) {
            continue;
        }
        // The shell reports block sizes in 32 bits.
        if (entry.size > UINT32_MAX - kPayloadOffset) {
            return nullptr;
        }
        const uint32_t blockSize = kPayloadOffset + entry.size;
        uint8_t* block = static_cast<uint8_t*>(std::calloc(1, blockSize));
        if (block == nullptr) {
            return nullptr;
        }
        // Only the first header byte is set; calloc has already zeroed the other three.
        block[0] = kPayloadOffset;
        std::memcpy(block + kPayloadOffset, image->bytes.data() + entry.offset, entry.size);
        live_[block] = blockSize;
        // The verdict does not change the result: a damaged payload is recorded and still handed
        // out.
        Check(file, id, block + kPayloadOffset, entry.size);
        return block;
    }
    std::fprintf(stderr, "zorvane: %s: no resource %u of type %d\n", file,
                 static_cast<unsigned>(id), type);
    return nullptr;
}

void ResourceStore::Check(const std::string& file, uint16_t id, const uint8_t* payload,
                          uint32_t size) {
    // Set before the early return below, so LastServedDamage also answers for a block whose
    // verdict was reached on an earlier load.
    lastServed_ = {file, id};
    servedAny_ = true;
    if (verdicts_.count(lastServed_) != 0) return;
    const zvpack::PayloadKind kind = KindOf(file, id);
    std::string reason;
    // Indexing inserts an empty string, which stands for sound and stays unless the check fails.
    std::string& verdict = verdicts_[lastServed_];
    if (!zvpack::CheckPayload(kind, payload, size, &reason)) {
        verdict = file + " resource " + std::to_string(id) + " (" + KindName(kind) + "): " + reason;
        damaged_.push_back(verdict);
        if (reportDamage_) std::fprintf(stderr, "zorvane: %s\n", verdict.c_str());
    }
}

std::string ResourceStore::LastServedDamage() const {
    if (!servedAny_) return std::string();
    const auto found = verdicts_.find(lastServed_);
    // The verdict can be absent after SetTrackFile dropped it; that reads as no damage.
    return found == verdicts_.end() ? std::string() : found->second;
}

void ResourceStore::Free(void* block) {
    if (block == nullptr) {
        return;
    }
    auto found = live_.find(block);
    if (found == live_.end()) {
        // Freeing it would corrupt the heap (a double free or a foreign pointer).
        std::fprintf(stderr, "zorvane: free-resource-data: %p is not a live resource block\n",
                     block);
        return;
    }
    live_.erase(found);
    std::free(block);
}

uint32_t ResourceStore::BlockSize(const void* block) const {
    auto found = live_.find(block);
    // Only the exact address Load returned is found; a pointer to the payload inside the block
    // gives 0.
    return found == live_.end() ? 0 : found->second;
}

size_t ResourceStore::LiveBlocks() const {
    return live_.size();
}

void ResourceStore::Hide(const std::string& file, uint16_t id) {
    // Blocks of this entry already handed out stay live and must still be freed.
    hidden_.insert({file, id});
}

}  // namespace zvsim
