// The module heap over the platform helper table.
#include "host/ModuleHeap.h"

#include <cstdarg>
#include <cstdio>

namespace zv {
namespace {

const AEEHelperFuncs* g_helpers = nullptr;

void* Allocate(size_t size, int line) {
    if (!g_helpers || size > UINT32_MAX) return nullptr;
    void* block = g_helpers->malloc(static_cast<uint32_t>(size));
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

void DebugPrint(const char* format, ...) {
    if (!g_helpers || !g_helpers->dbgprintf) return;
    // The platform's print takes printf arguments; format here once so it gets one string.
    char line[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    g_helpers->dbgprintf("%s", line);
}

uint32_t UptimeMs() { return g_helpers ? g_helpers->getUptimeMs() : 0; }

size_t StrLen(const char* s) { return g_helpers ? g_helpers->strlen(s) : 0; }

}  // namespace zv
