// SPDX-License-Identifier: MIT
// Mesh arrays, the model resource reader and the one draw sequence every mesh
// uses. A model payload is V (uint16), V 32-byte vertex records of eight
// little-endian Fixed (position, normal, u, v), I (uint16) and I uint16 indices,
// unaligned; its counts are checked against the payload's size before anything
// is allocated or read.
#include "assets/Mesh.h"

#include "assets/Resource.h"
#include "host/ModuleHeap.h"

namespace {

constexpr uint32_t kCountBytes = 2;
constexpr uint32_t kVertexBytes = 32;
constexpr uint32_t kIndexBytes = 2;

}  // namespace

void Mesh::Free() {
    zv::DeleteArray(indices);
    zv::DeleteArray(positions);
    zv::DeleteArray(normals);
    zv::DeleteArray(texCoords);
}

bool Mesh::Load(IShell* shell, const char* file, uint16_t id) {
    Free();
    zv::ResourcePayload payload;
    void* block = zv::LoadResourceBlock(shell, file, id, &payload);
    if (!block) return false;
    const uint8_t* p = payload.data;
    const uint32_t size = payload.size;

    // A model shorter than its counts, or with a drawn index past its vertices, fails
    // like a missing one: nothing is read past the payload and nothing is allocated.
    uint32_t vertexCount = 0;
    uint32_t indexCount = 0;
    uint64_t indexCountAt = 0;
    bool fits = size >= kCountBytes;
    if (fits) {
        vertexCount = zv::ReadLE16(p);
        indexCountAt = kCountBytes + uint64_t{kVertexBytes} * vertexCount;
        fits = indexCountAt + kCountBytes <= size;
    }
    if (fits) {
        indexCount = zv::ReadLE16(p + indexCountAt);
        fits = indexCountAt + kCountBytes + uint64_t{kIndexBytes} * indexCount <= size;
    }
    // Every drawn index must name a vertex the model has, or each draw would read
    // past the vertex arrays; the tail short of a whole triangle is never drawn.
    for (uint32_t i = 0; fits && i < indexCount / 3 * 3; ++i) {
        fits = zv::ReadLE16(p + indexCountAt + kCountBytes + 2 * i) < vertexCount;
    }
    if (!fits) {
        zv::FreeResourceBlock(shell, block);
        return false;
    }

    positions = zv::NewArray<Vector3>(vertexCount);
    normals = zv::NewArray<Vector3>(vertexCount);
    texCoords = zv::NewArray<Fixed>(2 * size_t{vertexCount});
    if (!positions || !normals || !texCoords) {
        zv::FreeResourceBlock(shell, block);
        return false;
    }
    const uint8_t* record = p + kCountBytes;
    for (uint32_t i = 0; i < vertexCount; ++i, record += kVertexBytes) {
        positions[i].Set(zv::ReadLE32(record), zv::ReadLE32(record + 4),
                         zv::ReadLE32(record + 8));
        normals[i].Set(zv::ReadLE32(record + 12), zv::ReadLE32(record + 16),
                       zv::ReadLE32(record + 20));
        texCoords[2 * i] = zv::ReadLE32(record + 24);
        texCoords[2 * i + 1] = zv::ReadLE32(record + 28);
    }

    triangleCount = static_cast<int32_t>(indexCount / 3);
    indices = zv::NewArray<uint16_t>(indexCount);
    if (!indices) {
        zv::FreeResourceBlock(shell, block);
        return false;
    }
    // Every index is copied, a tail short of a whole triangle included.
    const uint8_t* index = p + indexCountAt + kCountBytes;
    for (uint32_t i = 0; i < indexCount; ++i) indices[i] = zv::ReadLE16(index + 2 * i);
    zv::FreeResourceBlock(shell, block);
    return true;
}

void DrawMesh(const Mesh& mesh, GLuint texture) {
    glBindTexture(GL_TEXTURE_2D, texture);
    glVertexPointer(3, GL_FIXED, 0, mesh.positions);
    glTexCoordPointer(2, GL_FIXED, 0, mesh.texCoords);
    glNormalPointer(GL_FIXED, 0, mesh.normals);
    glDrawElements(GL_TRIANGLES, 3 * mesh.triangleCount, GL_UNSIGNED_SHORT, mesh.indices);
}
