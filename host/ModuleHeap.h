// SPDX-License-Identifier: MIT
// The module heap and the platform helper table. Everything the module's own code
// allocates comes from here: zero-filled blocks from the platform's allocate, tagged
// "memory" line 9 (objects) or line 19 (arrays), returned through the same pair.
// An allocation that fails gives null; nothing throws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

#include "platform/AEEHelpers.h"

namespace zv {

// Stored by AEEMod_Load before anything else runs; tests install their own.
void SetHelpers(const AEEHelperFuncs* helpers);
const AEEHelperFuncs* Helpers();

void* AllocObject(size_t size);  // tag line 9
void FreeObject(void* block);
void* AllocArray(size_t size);   // tag line 19
void FreeArray(void* block);

// The platform's debug print: one line per call, no trailing newline in format. The
// arguments go to the platform's printf-style print as they are; the module formats
// nothing itself.
template <class... Args>
void DebugPrint(const char* format, Args... args) {
    const AEEHelperFuncs* helpers = Helpers();
    if (helpers && helpers->dbgprintf) helpers->dbgprintf(format, args...);
}
uint32_t UptimeMs();
size_t StrLen(const char* s);
void MemCopy(void* dst, const void* src, size_t count);  // through the helper table

// One object from the object pair, constructed in place; null when out of memory.
template <class T, class... Args>
T* NewObject(Args&&... args) {
    void* block = AllocObject(sizeof(T));
    return block ? new (block) T(std::forward<Args>(args)...) : nullptr;
}

// Destroys and frees an object from NewObject; null is ignored.
template <class T>
void DeleteObject(T* object) {
    if (!object) return;
    object->~T();
    FreeObject(object);
}

// count value-initialised elements from the array pair (a Vector3 is (0, 0, 0));
// null when out of memory or when count * sizeof(T) does not fit.
template <class T>
T* NewArray(size_t count) {
    static_assert(std::is_trivially_destructible<T>::value, "module arrays hold plain values");
    if (count > SIZE_MAX / sizeof(T)) return nullptr;
    void* block = AllocArray(count * sizeof(T) + (count == 0 ? 1 : 0));
    if (!block) return nullptr;
    T* elements = static_cast<T*>(block);
    // The block is zero-filled, which is already the value of a plain type: clearing
    // it again would cost a second pass over every pixel buffer at start-up.
    if (!std::is_trivially_default_constructible<T>::value) {
        for (size_t i = 0; i < count; ++i) new (elements + i) T();
    }
    return elements;
}

// Frees an array from NewArray, if present, and marks it absent.
template <class T>
void DeleteArray(T*& elements) {
    if (!elements) return;
    FreeArray(elements);
    elements = nullptr;
}

}  // namespace zv
