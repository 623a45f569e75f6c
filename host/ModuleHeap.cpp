// SPDX-License-Identifier: MIT
// The module heap over the platform helper table.
#include "host/ModuleHeap.h"

namespace zv {
namespace {

// Shared by every function below and not owned here. While it is null, allocations give null,
// frees and copies do nothing, and uptime and string length read 0.
const AEEHelperFuncs* g_helpers = nullptr;

void* Allocate(size_t size, int line) {
    // The platform's malloc takes 32 bits: without this limit, the cast would cut 2^32 + 16 down
    // to a 16-byte block.
    if (!g_helpers || size > UINT32_MAX) return nullptr;
    void* block = g_helpers->malloc(static_cast<uint32_t>(size));
    // A table may leave heapMark null; the block is then returned untagged.
    return g_helpers->heapMark ? g_helpers->heapMark(block, "memory", line) : block;
}

void Free(void* block) {
    if (g_helpers && block) g_helpers->free(block);
}

}  // namespace

void SetHelpers(const AEEHelperFuncs* helpers) { g_helpers = helpers; }
const AEEHelperFuncs* Helpers() { return g_helpers; }

void* AllocObject(size_t size) { return Allocate(size, 9); }
void FreeObject(void* block) { Free(block); }
void* AllocArray(size_t size) { return Allocate(size, 19); }
void FreeArray(void* block) { Free(block); }

uint32_t UptimeMs() { return g_helpers ? g_helpers->getUptimeMs() : 0; }

size_t StrLen(const char* s) { return g_helpers ? g_helpers->strlen(s) : 0; }

void MemCopy(void* dst, const void* src, size_t count) {
    // With a zero count neither pointer is used.
    if (g_helpers && count) g_helpers->memcpy(dst, src, count);
}

}  // namespace zv
