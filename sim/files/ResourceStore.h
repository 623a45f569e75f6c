// SPDX-License-Identifier: MIT
// The simulator's resource store: load-resource-data and free-resource-data over the
// .bar files of the app folder. A block is [h = 4][3 header bytes, zero][payload]; its
// size (header included) stays known until it is freed, so loaders can check counts.
// A file's index is read and validated once, on first use; a damaged file yields null
// for every load (and one "zorvane: FILE: reason" line on stderr). File names resolve
// inside the app folder only. Single-threaded: called on the simulator's loop thread.
// Wiring: the shell's LoadResData -> Load, FreeResData -> Free, GetResDataSize -> BlockSize.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace zvsim {

class ResourceStore {
public:
    // Offset of the payload in every block handed out.
    static constexpr uint8_t kPayloadOffset = 4;

    // The name the game opens its track by; the chosen track's file is served under it.
    static constexpr const char* kTrackName = "track1.bar";

    // trackFile: the chosen track's .bar, read under kTrackName wherever it lies (the
    // app folder's tracks/, the data folder's); empty: the app folder's own track1.bar.
    explicit ResourceStore(std::string appDir, std::string trackFile = std::string());
    // Another track for the next applet (the menu's choice): its file is read afresh.
    // Only between applets, with no block of the old one alive.
    void SetTrackFile(const std::string& trackFile);
    ~ResourceStore();
    ResourceStore(const ResourceStore&) = delete;
    ResourceStore& operator=(const ResourceStore&) = delete;

    // A new block for (file, id, type), or null when the file is missing, damaged,
    // outside the app folder, has no such entry, or the entry is hidden.
    void* Load(const char* file, uint16_t id, int type);
    // Frees a block from Load; null is ignored, an unknown pointer is reported, not freed.
    void Free(void* block);
    // Bytes of a live block (header included), 0 for anything else.
    uint32_t BlockSize(const void* block) const;
    // Blocks handed out and not yet freed (tests and the exit check).
    size_t LiveBlocks() const;

    // Every block served is checked as the packer checks its kind (image, model or
    // path, by the game's ids): a damaged one gets a line "generic.bar resource 5005
    // (model): vertex count 65535 exceeds its payload (980 bytes)", made once.
    // The line of the last block served, empty when it was sound (or none was served).
    std::string LastServedDamage() const;
    // The lines of every damaged block served so far, each once, in serving order.
    const std::vector<std::string>& Damaged() const { return damaged_; }
    // From now on each new damage line goes to stderr as it is found (the simulator
    // turns this on once the applet exists; before, a failed creation names it).
    void ReportDamageAsFound(bool on) { reportDamage_ = on; }

    // True once a resource file was refused unread (not a regular file, over its size
    // cap): the run is then a usage error, not a damaged game.
    bool RefusedInput() const { return refusedInput_; }
    // Whether a resource file the game asked for was not there at all.
    bool MissedFile() const { return missedFile_; }

    // Fault injection: loads of (file, id) return null from now on.
    void Hide(const std::string& file, uint16_t id);

private:
    struct BarImage;
    const BarImage* Open(const std::string& file);
    void Check(const std::string& file, uint16_t id, const uint8_t* payload, uint32_t size);

    std::string appDir_;
    std::string trackFile_;
    std::map<std::string, std::unique_ptr<BarImage>> files_;
    std::map<const void*, uint32_t> live_;
    std::set<std::pair<std::string, uint16_t>> hidden_;
    bool refusedInput_ = false;
    bool missedFile_ = false;
    std::map<std::pair<std::string, uint16_t>, std::string> verdicts_;  // empty: sound
    std::pair<std::string, uint16_t> lastServed_;
    bool servedAny_ = false;
    std::vector<std::string> damaged_;
    bool reportDamage_ = false;
};

}  // namespace zvsim
