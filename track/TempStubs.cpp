// BRANCH ONLY, never on main: stand-ins for assets/ and host/ until they land.
#include <GLES/gl.h>
#include "assets/Mesh.h"
#include "assets/Resource.h"
#include "host/GameScene.h"
#include "host/ModuleHeap.h"
#include "race/RaceScene.h"

void Mesh::FreeArrays() {
    zv::DeleteArray(indices);
    zv::DeleteArray(positions);
    zv::DeleteArray(normals);
    zv::DeleteArray(texCoords);
}
void DrawMesh(const Mesh& m, GLuint t) { glBindTexture(GL_TEXTURE_2D, t); glDrawElements(GL_TRIANGLES, 3 * m.triangleCount, GL_UNSIGNED_SHORT, m.indices); }
GLuint RaceScene::LoadTexture(const char*, uint16_t) { return 0; }
namespace zv {
// The first byte of the block is the offset of the payload: 12 in a block of 100 bytes gives data
// at byte 12 and a size of 88. Read as signed, a byte of 128 or more turns negative and is
// refused, as are 0 and an offset past the end. The returned block, not payload->data, is what
// FreeResourceBlock takes.
void* LoadResourceBlock(IShell* shell, const char* file, uint16_t id, ResourcePayload* payload) {
    if (!shell) return nullptr;
    void* block = shell->pvt->LoadResData(shell, file, id, 6);
    if (!block) return nullptr;
    const uint32_t size = shell->pvt->GetResDataSize(shell, block);
    const int8_t h = static_cast<int8_t>(*static_cast<uint8_t*>(block));
    if (h < 1 || static_cast<uint32_t>(h) > size) { shell->pvt->FreeResData(shell, block); return nullptr; }
    payload->data = static_cast<uint8_t*>(block) + h;
    payload->size = size - h;
    return block;
}
void FreeResourceBlock(IShell* shell, void* block) { if (block) shell->pvt->FreeResData(shell, block); }
}  // namespace zv
