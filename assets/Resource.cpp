// SPDX-License-Identifier: MIT
// Resource access over the shell: load-resource-data hands out a block whose
// first (signed) byte is the payload's offset; the block's size, known to the
// shell, bounds the payload so no count inside a damaged resource can reach past it.
#include "assets/Resource.h"

namespace zv {

void* LoadResourceBlock(IShell* shell, const char* file, uint16_t id, ResourcePayload* payload) {
    if (!shell) return nullptr;
    void* block = shell->pvt->LoadResData(shell, file, id, RESTYPE_IMAGE);
    if (!block) return nullptr;
    const uint32_t size = shell->pvt->GetResDataSize(shell, block);
    const uint8_t* bytes = static_cast<const uint8_t*>(block);
    // An offset below 1 would put the payload on top of its own offset byte.
    const int8_t offset = size >= 1 ? static_cast<int8_t>(bytes[0]) : int8_t{0};
    if (offset < 1 || static_cast<uint32_t>(offset) > size) {
        shell->pvt->FreeResData(shell, block);
        return nullptr;
    }
    payload->data = bytes + offset;
    payload->size = size - static_cast<uint32_t>(offset);
    return block;
}

void FreeResourceBlock(IShell* shell, void* block) {
    if (shell && block) shell->pvt->FreeResData(shell, block);
}

}  // namespace zv
