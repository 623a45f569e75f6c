// SPDX-License-Identifier: MIT
// The platform's helper table: handed to AEEMod_Load, stored once, and the only
// way the module copies memory, handles strings, allocates, prints and reads time.
#pragma once

#include <cstddef>
#include <cstdint>

struct AEEHelperFuncs {
    void* (*memcpy)(void* dst, const void* src, size_t count);
    char* (*strcpy)(char* dst, const char* src);
    char* (*strcat)(char* dst, const char* src);
    size_t (*strlen)(const char* s);
    void* (*malloc)(uint32_t size);      // zero-filled block, or null
    void (*free)(void* block);           // null is ignored
    void* (*heapMark)(void* block, const char* file, int line);  // returns block
    void (*dbgprintf)(const char* format, ...);  // one diagnostic line per call
    uint32_t (*getUptimeMs)();           // milliseconds since boot, wraps
};
