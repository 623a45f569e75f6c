// SPDX-License-Identifier: MIT
// The model parser: LoadMesh over any payload served as generic.bar 5005. Loaded or
// refused; a loaded mesh's drawn indices all name vertices it has.
#include <cstdio>
#include <cstdlib>

#include "fuzz/FuzzSupport.h"
#include "host/ModuleHeap.h"
#include "race/RaceScene.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zvfuzz::InstallHelpers();
    zvfuzz::FuzzShell shell;
    shell.Serve("generic.bar", 5005, data, size);
    const long before = zvfuzz::LiveBlocks();
    RaceScene* scene = zv::NewObject<RaceScene>();
    scene->shell = shell.Shell();
    Mesh& mesh = scene->car.bodyMesh;
    if (scene->LoadMesh(mesh, "generic.bar", 5005)) {
        const uint32_t vertices = size >= 2 ? static_cast<uint32_t>(data[0] | data[1] << 8) : 0;
        for (int32_t i = 0; i < 3 * mesh.triangleCount; ++i) {
            if (mesh.indices[i] >= vertices) {
                std::fprintf(stderr, "fuzz_model: index %d names vertex %u of %u\n", i,
                             mesh.indices[i], vertices);
                std::abort();
            }
            // Touch what a draw would read.
            volatile Fixed x = mesh.positions[mesh.indices[i]].x;
            volatile Fixed u = mesh.texCoords[2 * mesh.indices[i] + 1];
            (void)x;
            (void)u;
        }
    }
    mesh.Free();
    zv::DeleteObject(scene);
    if (zvfuzz::LiveBlocks() != before || shell.LiveBlocks() != 0) {
        std::fprintf(stderr, "fuzz_model: blocks left over\n");
        std::abort();
    }
    return 0;
}
