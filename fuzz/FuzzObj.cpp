// SPDX-License-Identifier: MIT
// The OBJ converter: any text. A model it makes is one the packer accepts (at least one
// vertex and one triangle, every index inside the vertices) and its payload holds
// exactly its counts.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "tools/model/ObjModel.h"
#include "checks/PayloadCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    zvmodel::Model model;
    std::string reason;
    if (!zvmodel::ConvertObj(text, &model, &reason)) return 0;
    const std::vector<uint8_t> payload = zvmodel::EncodeModel(model);
    if (payload.size() != 4 + 32 * model.vertices.size() + 2 * model.indices.size()) {
        std::fprintf(stderr, "fuzz_obj: payload of %zu bytes for V=%zu I=%zu\n", payload.size(),
                     model.vertices.size(), model.indices.size());
        std::abort();
    }
    if (!zvpack::CheckModel(payload.data(), payload.size(), &reason)) {
        std::fprintf(stderr, "fuzz_obj: the packer refuses a converted model: %s\n",
                     reason.c_str());
        std::abort();
    }
    return 0;
}
