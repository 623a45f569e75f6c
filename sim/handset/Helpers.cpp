// SPDX-License-Identifier: MIT
// Helper table and the module's heap accounting. Each block carries a small header with
// its size, so free can account for it without a search; heapMark tags are kept beside.
#include "sim/handset/Helpers.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <deque>
#include <map>
#include <vector>

namespace zvsim {
namespace {

// Keeps the payload aligned for any type the module stores.
struct alignas(16) BlockHeader {
    // The bytes asked for, without the header. The two fields take 8 bytes but alignas pads the
    // header to 16, so the payload after it keeps a 16-byte alignment.
    uint32_t size;
    uint32_t magic;
};
constexpr uint32_t kMagic = 0x5A56484Bu;  // "ZVHK"

struct Tag {
    // Only the pointer is stored, so the string given to HeapMark must stay valid for as long as
    // the block is live.
    const char* file;
    int line;
    uint64_t serial;   // allocation number, for reports in allocation order
};

struct HeapState {
    uint32_t failAt = 0;
    HeapStats stats;
    std::map<void*, Tag> tags;   // live blocks in address order; file null until marked
    std::function<uint32_t()> uptime;
    bool echo = true;
    std::deque<std::string> kept;
    bool dropped = false;
};

// One state for the whole process, built on first use, because the table's functions carry no
// context argument. Nothing here locks, so calls belong on one thread.
HeapState& State() {
    static HeapState state;
    return state;
}

void* Allocate(uint32_t size) {
    HeapState& s = State();
    // Counted before the test, so numbering starts at 1 and refused calls count too. With failAt 3
    // the first two calls succeed, the third returns null and the fourth succeeds again.
    ++s.stats.allocations;
    if (s.failAt != 0 && s.stats.allocations == s.failAt) {
        ++s.stats.failures;
        return nullptr;
    }
    // The payload arrives zeroed. A size of 0 still yields a distinct live block, since the header
    // is always allocated.
    void* raw = std::calloc(1, sizeof(BlockHeader) + size);
    if (!raw) {
        ++s.stats.failures;
        return nullptr;
    }
    BlockHeader* header = static_cast<BlockHeader*>(raw);
    header->size = size;
    header->magic = kMagic;
    void* block = header + 1;
    s.tags[block] = Tag{nullptr, 0, s.stats.allocations};
    ++s.stats.liveBlocks;
    s.stats.liveBytes += size;
    // Peaks only rise: after blocks of 100 and 28 bytes the peak is 128, and it stays there when
    // the first is freed and liveBytes drops to 28.
    if (s.stats.liveBlocks > s.stats.peakBlocks) s.stats.peakBlocks = s.stats.liveBlocks;
    if (s.stats.liveBytes > s.stats.peakBytes) s.stats.peakBytes = s.stats.liveBytes;
    return block;
}

void Free(void* block) {
    if (!block) return;
    HeapState& s = State();
    // The map decides whether a block is live before its header is read. A second free of the same
    // block is refused here, because the first erased its entry.
    auto it = s.tags.find(block);
    if (it == s.tags.end()) {
        // Freeing what this heap never gave out would corrupt the C heap; refuse it.
        std::fprintf(stderr, "zorvane: heap: free of %p, which is not a live block\n", block);
        return;
    }
    BlockHeader* header = static_cast<BlockHeader*>(block) - 1;
    --s.stats.liveBlocks;
    s.stats.liveBytes -= header->size;
    header->magic = 0;
    s.tags.erase(it);
    std::free(header);
}

// Returns the block unchanged so a call can wrap an allocation, null included. Marking again
// replaces the earlier place, and unknown pointers are left alone.
void* HeapMark(void* block, const char* file, int line) {
    if (!block) return block;
    auto it = State().tags.find(block);
    if (it != State().tags.end()) {
        it->second.file = file;
        it->second.line = line;
    }
    return block;
}

void DebugPrint(const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    // Text beyond 1023 characters is cut off, and the result is always terminated.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // One line per call, whatever the text holds.
    for (char* c = text; *c; ++c) {
        if (*c == '\n' || *c == '\r') *c = ' ';
    }
    HeapState& s = State();
    if (s.echo) {
        std::fprintf(stderr, "%s\n", text);
        return;
    }
    // When the queue is full the oldest line makes room, so the latest ones survive; dropped then
    // stays set until InitHelpers.
    if (s.kept.size() == kKeptDebugLines) {
        s.kept.pop_front();
        s.dropped = true;
    }
    s.kept.push_back(text);
}

uint32_t Uptime() {
    const auto& uptime = State().uptime;
    // Calling an empty std::function would throw, so before InitHelpers the uptime is 0.
    return uptime ? uptime() : 0;
}

void* MemCopy(void* dst, const void* src, size_t count) { return std::memcpy(dst, src, count); }
char* StrCopy(char* dst, const char* src) { return std::strcpy(dst, src); }
char* StrCat(char* dst, const char* src) { return std::strcat(dst, src); }
size_t StrLen(const char* s) { return std::strlen(s); }

// The entries are matched by position, so their order must follow AEEHelperFuncs. StrCopy and
// StrCat share a signature, and swapping them would compile without a warning.
const AEEHelperFuncs kTable = {
    MemCopy, StrCopy, StrCat, StrLen, Allocate, Free, HeapMark, DebugPrint, Uptime,
};

}  // namespace

void InitHelpers(uint32_t failAt, std::function<uint32_t()> uptime) {
    HeapState& s = State();
    // Frees what an earlier round left, while the map still holds the only record of it. Pointers
    // from that round are dead afterwards, so its module must be gone by now. The echo setting is
    // kept.
    for (auto& entry : s.tags) std::free(static_cast<BlockHeader*>(entry.first) - 1);
    s.tags.clear();
    s.stats = HeapStats();
    s.failAt = failAt;
    s.uptime = std::move(uptime);
    s.kept.clear();
    s.dropped = false;
}

void SetDebugEcho(bool echo) { State().echo = echo; }

std::vector<std::string> KeptDebugLines(bool* dropped) {
    if (dropped) *dropped = State().dropped;
    return std::vector<std::string>(State().kept.begin(), State().kept.end());
}

const AEEHelperFuncs* HelperTable() { return &kTable; }

HeapStats GetHeapStats() { return State().stats; }

std::string DescribeLiveBlocks(size_t maxBlocks) {
    // Copied out because a map cannot be reordered: it runs by address, while the report goes by
    // serial, oldest first.
    std::vector<std::pair<void*, Tag>> live(State().tags.begin(), State().tags.end());
    std::sort(live.begin(), live.end(), [](const std::pair<void*, Tag>& a,
                                           const std::pair<void*, Tag>& b) {
        return a.second.serial < b.second.serial;
    });
    std::string out;
    size_t n = 0;
    for (const auto& entry : live) {
        // Reached only if another block remains. Three live blocks with maxBlocks 2 give two
        // entries and then ", ...", while exactly two give no ellipsis.
        if (n == maxBlocks) {
            out += ", ...";
            break;
        }
        const BlockHeader* header = static_cast<const BlockHeader*>(entry.first) - 1;
        if (n) out += ", ";
        out += entry.second.file ? std::string(entry.second.file) + ":" +
                                       std::to_string(entry.second.line)
                                 : std::string("untagged");
        out += " " + std::to_string(header->size) + " bytes";
        ++n;
    }
    return out;
}

}  // namespace zvsim
