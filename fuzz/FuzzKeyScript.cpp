// SPDX-License-Identifier: MIT
// The key-script parser: any bytes as a key script. Accepted scripts have frames
// that never go backwards, and every event prints as a line that parses back to it.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "sim/handset/KeyScript.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<char> copy(data, data + size);
    zvsim::KeyScript script;
    zvsim::KeyScriptError error;
    if (!zvsim::ParseKeyScript(copy.data(), copy.size(), &script, &error)) return 0;
    uint32_t frame = 0;
    std::string text;
    for (const zvsim::KeyEvent& e : script.events) {
        if (e.frame < frame) {
            std::fprintf(stderr, "fuzz_keyscript: frames go backwards\n");
            std::abort();
        }
        frame = e.frame;
        text += zvsim::FormatKeyEvent(e) + "\n";
    }
    zvsim::KeyScript again;
    if (!zvsim::ParseKeyScript(text.data(), text.size(), &again, &error) ||
        again.events.size() != script.events.size()) {
        std::fprintf(stderr, "fuzz_keyscript: a formatted script does not parse back\n");
        std::abort();
    }
    for (size_t i = 0; i < again.events.size(); ++i) {
        const zvsim::KeyEvent& a = script.events[i];
        const zvsim::KeyEvent& b = again.events[i];
        if (a.frame != b.frame || a.press != b.press || a.code != b.code) {
            std::fprintf(stderr, "fuzz_keyscript: event %zu changed in a round trip\n", i);
            std::abort();
        }
    }
    return 0;
}
