// SPDX-License-Identifier: MIT
// IGL and IEGL: OpenGL ES 1.0 Common-Lite and EGL 1.0 as interface objects.
// Each table starts with the three base entries (add reference, release, query
// interface); the forwarded functions follow from entry 4 in the order of
// platform/GlFunctions.def, and they take exactly the standard function's arguments
// (no interface pointer).
#pragma once

#include <cstdint>

// Entry numbers count from 1, so entry n is table index n - 1.
typedef void (*AEEGenericFn)();

struct IGL { AEEGenericFn const* pvt; };
struct IEGL { AEEGenericFn const* pvt; };

typedef uint32_t (*AEEAddRefFn)(void* self);
typedef uint32_t (*AEEReleaseFn)(void* self);
typedef int (*AEEQueryInterfaceFn)(void* self, uint32_t iid, void** out);

// Entry numbers of both tables, from platform/GlFunctions.def: GlEntry::glActiveTexture
// is entry 4. TableIndex turns an entry number into the index of `pvt`.
enum class GlEntry : int {
    kAddRef = 1,
    kRelease,
    kQueryInterface,
#define ZV_GL_FUNCTION(result, name, params, args) name,
#include "platform/GlFunctions.def"
    kEnd
};
enum class EglEntry : int {
    kAddRef = 1,
    kRelease,
    kQueryInterface,
#define ZV_EGL_FUNCTION(result, name, params, args) name,
#include "platform/GlFunctions.def"
    kEnd
};

constexpr int TableIndex(GlEntry entry) { return static_cast<int>(entry) - 1; }
constexpr int TableIndex(EglEntry entry) { return static_cast<int>(entry) - 1; }

constexpr int kGLBaseEntries = 3;
constexpr int kGLTableSize = TableIndex(GlEntry::kEnd);    // 80 entries
constexpr int kEGLTableSize = TableIndex(EglEntry::kEnd);  // 28 entries
constexpr int kGLFunctionCount = kGLTableSize - kGLBaseEntries;
constexpr int kEGLFunctionCount = kEGLTableSize - kGLBaseEntries;
static_assert(kGLFunctionCount == 77 && kEGLFunctionCount == 25,
              "the Common-Lite and EGL 1.0 sets");

// The standard names in table order: kGLFunctionNames[i] is entry i + 4.
#define ZV_GL_FUNCTION(result, name, params, args) #name,
inline constexpr const char* kGLFunctionNames[kGLFunctionCount] = {
#include "platform/GlFunctions.def"
};
#define ZV_EGL_FUNCTION(result, name, params, args) #name,
inline constexpr const char* kEGLFunctionNames[kEGLFunctionCount] = {
#include "platform/GlFunctions.def"
};
