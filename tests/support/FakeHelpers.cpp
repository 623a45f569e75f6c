// SPDX-License-Identifier: MIT
// The fake helper table: one active fixture at a time (nested fixtures stack).
#include "tests/support/FakeHelpers.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/ModuleHeap.h"

namespace zvtest {
namespace {
// The table holds plain function pointers with no context argument, so the static functions find
// their fixture here.
FakeHelpers* g_active = nullptr;
}

FakeHelpers::FakeHelpers() {
    // Lambdas without captures convert to the plain function pointers the table needs.
    table.memcpy = [](void* dst, const void* src, size_t count) { return std::memcpy(dst, src, count); };
    table.strcpy = [](char* dst, const char* src) { return std::strcpy(dst, src); };
    table.strcat = [](char* dst, const char* src) { return std::strcat(dst, src); };
    table.strlen = [](const char* s) { return std::strlen(s); };
    table.malloc = &FakeHelpers::Malloc;
    table.free = &FakeHelpers::Free;
    table.heapMark = &FakeHelpers::HeapMark;
    table.dbgprintf = &FakeHelpers::DbgPrintf;
    table.getUptimeMs = &FakeHelpers::Uptime;
    // Both the enclosing fixture and the installed table are remembered before they are replaced,
    // so fixtures must end in the reverse order of their creation.
    outer = g_active;
    g_active = this;
    previous = zv::Helpers();
    zv::SetHelpers(&table);
}

FakeHelpers::~FakeHelpers() {
    // Blocks the code under test left behind are released without a failure; a test that cares
    // about leaks asks LiveBlocks first.
    for (auto& entry : blocks) std::free(entry.first);
    blocks.clear();
    zv::SetHelpers(previous);
    g_active = outer;
}

void FakeHelpers::FailAllocation(uint32_t k, bool fromKOn) {
    // k counts from now: after 5 calls, k = 2 makes the 7th fail. 0 turns failing off.
    failAt = k == 0 ? 0 : allocCalls + k;
    failFromOn = fromKOn;
}

int FakeHelpers::LiveBlocks(int line) const {
    int count = 0;
    for (const auto& entry : blocks)
        if (line < 0 || entry.second.line == line) ++count;
    return count;
}

size_t FakeHelpers::LiveBytes() const {
    size_t bytes = 0;
    for (const auto& entry : blocks) bytes += entry.second.size;
    return bytes;
}

void* FakeHelpers::Malloc(uint32_t size) {
    FakeHelpers* self = g_active;
    if (!self) return nullptr;
    // Counted and recorded before the failure check, so refused requests show up too.
    ++self->allocCalls;
    self->requests.push_back(size);
    if (self->failAt != 0 && (self->allocCalls == self->failAt ||
                              (self->failFromOn && self->allocCalls > self->failAt))) {
        ++self->failedAllocs;
        return nullptr;
    }
    // calloc(1, 0) may give null; a zero-size request still gets a distinct block.
    void* block = std::calloc(1, size == 0 ? 1 : size);
    if (!block) return nullptr;
    // The system may hand out an address again; left in freed, it would make a later wrong free
    // look like a double one.
    self->freed.erase(block);
    self->blocks[block] = Block{size, 0, std::string()};
    return block;
}

void FakeHelpers::Free(void* block) {
    FakeHelpers* self = g_active;
    if (!block || !self) return;
    auto it = self->blocks.find(block);
    // An unknown block is reported and not passed to std::free, so the test run goes on.
    if (it == self->blocks.end()) {
        if (self->freed.count(block))
            ADD_FAILURE() << "helper free: double free of block " << block;
        else
            ADD_FAILURE() << "helper free: block " << block << " was never allocated here";
        return;
    }
    self->blocks.erase(it);
    self->freed.insert(block);
    std::free(block);
}

void* FakeHelpers::HeapMark(void* block, const char* file, int line) {
    FakeHelpers* self = g_active;
    // The block comes back unchanged, so a mark can wrap an allocation that returned null.
    if (!block || !self) return block;
    auto it = self->blocks.find(block);
    if (it == self->blocks.end()) {
        ADD_FAILURE() << "heap mark of unknown block " << block;
        return block;
    }
    it->second.line = line;
    it->second.file = file ? file : "";
    return block;
}

void FakeHelpers::DbgPrintf(const char* format, ...) {
    FakeHelpers* self = g_active;
    if (!self) return;
    char line[1024];
    va_list args;
    va_start(args, format);
    // Longer text is cut to 1023 characters.
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    self->lines.emplace_back(line);
}

uint32_t FakeHelpers::Uptime() {
    FakeHelpers* self = g_active;
    if (!self) return 0;
    // Time stands still unless the test changes uptimeMs; the reads are counted.
    ++self->uptimeReads;
    return self->uptimeMs;
}

}  // namespace zvtest
