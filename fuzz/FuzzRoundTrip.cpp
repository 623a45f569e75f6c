// SPDX-License-Identifier: MIT
// Pack, then load: any list of payloads packed into a .bar container reads back from
// its index as the same ids, types and bytes; and every payload the packer's checks
// accept loads in the game as exactly its content (a model's vertex records and
// indices, a path's frames), so the packer never lets through what the game refuses.
// Input: records of [kind byte][uint16 length][length bytes]; kind 0 is a model, 1 a
// path, anything else only packed.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "common/LittleEndian.h"
#include "fuzz/FuzzSupport.h"
#include "host/ModuleHeap.h"
#include "race/RaceScene.h"
#include "common/BarFile.h"
#include "tools/pack/BarWriter.h"
#include "checks/PayloadCheck.h"

namespace {

// Cuts the fuzz input into up to 16 payloads, packs them with BuildBar, and compares what
// ParseIndex reports with what went in. Payloads of kind 0 and 1 then go through the packer's
// check and, if accepted, through a scene's own loader, whose arrays are compared with the payload
// bytes. A mismatch ends in abort, which the fuzzer records as a crash. The count of live heap
// blocks is taken before the first payload and compared after the last, so each load has to give
// back what it took.
[[noreturn]] void Fail(const char* what, uint32_t id) {
    std::fprintf(stderr, "fuzz_roundtrip: payload %u: %s\n", id, what);
    std::abort();
}

bool SameVector(const Vector3& v, const uint8_t* p) {
    return v.x == zvsim::ReadLeI32(p) && v.y == zvsim::ReadLeI32(p + 4) && v.z == zvsim::ReadLeI32(p + 8);
}

// The id only labels failures; the shell serves the payload as 5005 whatever its place in the
// container. Layout: uint16 vertex count, 32-byte vertex records, uint16 index count, uint16
// indices.
void LoadModel(const std::vector<uint8_t>& payload, uint32_t id) {
    std::string reason;
    // A refused payload ends here, before anything is allocated. The raw reads below check no
    // bounds themselves and rely on this acceptance.
    if (!zvpack::CheckModel(payload.data(), payload.size(), &reason)) return;
    zvfuzz::FuzzShell shell;
    shell.Serve("generic.bar", 5005, payload.data(), payload.size());
    RaceScene* scene = zv::NewObject<RaceScene>();
    scene->shell = shell.Shell();
    Mesh& mesh = scene->car.bodyMesh;
    if (!scene->LoadMesh(mesh, "generic.bar", 5005)) Fail("a packable model did not load", id);
    const uint32_t vertices = static_cast<uint32_t>(payload[0] | payload[1] << 8);
    for (uint32_t i = 0; i < vertices; ++i) {
        // Position at 0, normal at 12, texture coordinates at 24 and 28. Record 2 starts at 2 + 32
        // * 2 = 66.
        const uint8_t* r = payload.data() + 2 + 32 * static_cast<size_t>(i);
        if (!SameVector(mesh.positions[i], r) || !SameVector(mesh.normals[i], r + 12) ||
            mesh.texCoords[2 * i] != zvsim::ReadLeI32(r + 24) || mesh.texCoords[2 * i + 1] != zvsim::ReadLeI32(r + 28)) {
            Fail("a vertex loaded differently", id);
        }
    }
    // With 3 vertices the index count sits at byte 98 and the first index at 100.
    const uint8_t* counts = payload.data() + 2 + 32 * static_cast<size_t>(vertices);
    const uint32_t indices = static_cast<uint32_t>(counts[0] | counts[1] << 8);
    if (mesh.triangleCount != static_cast<int32_t>(indices / 3)) Fail("triangle count", id);
    for (uint32_t i = 0; i < indices; ++i) {
        if (mesh.indices[i] != (counts[2 + 2 * i] | counts[3 + 2 * i] << 8)) Fail("an index", id);
    }
    // The mesh lives inside the scene, so its buffers go first.
    mesh.Free();
    zv::DeleteObject(scene);
}

// The payload is an int32 frame count n, then all positions, all ups and all forwards, not
// interleaved. For n = 2 the arrays start at bytes 4, 28 and 52, and the payload ends at 76.
void LoadPath(const std::vector<uint8_t>& payload, uint32_t id) {
    std::string reason;
    if (!zvpack::CheckPath(payload.data(), payload.size(), &reason)) return;
    zvfuzz::FuzzShell shell;
    shell.Serve("track1.bar", 5008, payload.data(), payload.size());
    RaceScene* scene = zvfuzz::NewSceneBeforeTrack(shell.Shell());
    if (!scene->LoadTrack("track1.bar")) Fail("a packable path did not load", id);
    const int32_t n = zvsim::ReadLeI32(payload.data());
    if (scene->segmentCount != n) Fail("frame count", id);
    const uint8_t* vectors = payload.data() + 4;
    for (int32_t i = 0; i < n; ++i) {
        const size_t at = 12 * static_cast<size_t>(i);
        if (!SameVector(scene->pathPositions[i], vectors + at) ||
            !SameVector(scene->pathUps[i], vectors + 12 * static_cast<size_t>(n) + at) ||
            !SameVector(scene->pathForwards[i], vectors + 24 * static_cast<size_t>(n) + at)) {
            Fail("a frame loaded differently", id);
        }
    }
    scene->FreeTrack();
    zv::DeleteObject(scene);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zvfuzz::InstallHelpers();
    const long before = zvfuzz::LiveBlocks();
    std::vector<zvpack::BarInput> inputs;
    std::vector<uint8_t> kinds;
    size_t at = 0;
    // A record needs its whole 3-byte header; one or two trailing bytes are ignored.
    while (at + 3 <= size && inputs.size() < 16) {
        const uint8_t kind = data[at];
        // A length beyond the input is cut to what is left: 500 claimed in a 10-byte input gives
        // 7. The loop condition keeps the subtraction from wrapping.
        const size_t length = std::min<size_t>(data[at + 1] | data[at + 2] << 8, size - at - 3);
        const uint32_t id = 5001 + static_cast<uint32_t>(inputs.size());
        inputs.push_back({id, 6, std::vector<uint8_t>(data + at + 3, data + at + 3 + length)});
        kinds.push_back(kind);
        at += 3 + length;
    }
    // The list may be empty, and the resulting container still has to parse.
    const std::vector<uint8_t> bar = zvpack::BuildBar(inputs);
    std::vector<zvbar::Entry> entries;
    std::string reason;
    if (!zvbar::ParseIndex(bar.data(), bar.size(), &entries, &reason)) {
        std::fprintf(stderr, "fuzz_roundtrip: a packed file is refused: %s\n", reason.c_str());
        std::abort();
    }
    // Must come before the loop, which indexes entries by input position.
    if (entries.size() != inputs.size()) Fail("entry count", 0);
    for (size_t i = 0; i < inputs.size(); ++i) {
        const zvbar::Entry& e = entries[i];
        const std::vector<uint8_t>& p = inputs[i].payload;
        // Entries are expected in input order. The size is compared first, so the byte comparison
        // spans exactly the entry.
        if (e.id != inputs[i].id || e.type != 6 || e.size != p.size() ||
            !std::equal(p.begin(), p.end(), bar.begin() + e.offset)) {
            Fail("read back differently from the index", inputs[i].id);
        }
        if (kinds[i] == 0) LoadModel(p, inputs[i].id);
        if (kinds[i] == 1) LoadPath(p, inputs[i].id);
    }
    if (zvfuzz::LiveBlocks() != before) {
        std::fprintf(stderr, "fuzz_roundtrip: blocks left over\n");
        std::abort();
    }
    return 0;
}
