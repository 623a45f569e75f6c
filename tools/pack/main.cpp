// SPDX-License-Identifier: MIT
// zorvane-pack OUT.bar ID:FILE ...: checks every input by its kind (.png, .zmdl, .path)
// and writes them as resources of type 6 into one .bar container. Any bad input, bad
// id or id given twice, or an input that cannot be read (missing, not a regular file,
// over its size cap), stops the run with "zorvane-pack: FILE: reason" and exit 2; an
// output that cannot be written exits 3. OUT.bar is left untouched either way.
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "common/BarFormat.h"
#include "common/FileBytes.h"
#include "common/OutputGuard.h"
#include "common/FileOutput.h"
#include "tools/pack/BarWriter.h"
#include "tools/cli/Command.h"
#include "checks/PayloadCheck.h"

namespace {

constexpr uint32_t kResourceType = 6;  // the type every game resource has

const char* KindName(zvpack::PayloadKind kind) {
    switch (kind) {
        case zvpack::PayloadKind::Png: return "image";
        case zvpack::PayloadKind::Model: return "model";
        case zvpack::PayloadKind::Path: return "path";
        case zvpack::PayloadKind::Unknown: break;
    }
    return "data";
}

bool Fail(const std::string& what, const std::string& reason) {
    std::fprintf(stderr, "zorvane-pack: %s: %s\n", what.c_str(), reason.c_str());
    return false;
}

// "5005:path/to/file" -> id 5005 and the file name. Ids are the game's 16-bit ids.
bool ParseArgument(const std::string& argument, uint32_t* id, std::string* file) {
    const size_t colon = argument.find(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == argument.size()) {
        return Fail(argument, "expected ID:FILE");
    }
    const std::string digits = argument.substr(0, colon);
    *file = argument.substr(colon + 1);
    if (digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos) {
        return Fail(*file, "bad resource id \"" + digits + "\"");
    }
    const unsigned long value = std::strtoul(digits.c_str(), nullptr, 10);
    if (value == 0 || value > 65535) {
        return Fail(*file, "resource id " + digits + " outside 1 to 65535");
    }
    *id = static_cast<uint32_t>(value);
    return true;
}

// The read cap of each kind; an unknown kind is refused before anything is read.
bool InputKindOf(zvpack::PayloadKind kind, zvsim::InputKind* input) {
    switch (kind) {
        case zvpack::PayloadKind::Png: *input = zvsim::InputKind::kPng; return true;
        case zvpack::PayloadKind::Model: *input = zvsim::InputKind::kModel; return true;
        case zvpack::PayloadKind::Path: *input = zvsim::InputKind::kPath; return true;
        case zvpack::PayloadKind::Unknown: break;
    }
    return false;
}

const zvcli::ExitStatus kExits[] = {
    {0, "OUT.bar was written"},
    {2, "a bad command line, an input that cannot be read, an input it refuses (a bad id, "
        "an id given twice, a payload the game cannot load), or OUT.bar naming an input"},
    {3, "OUT.bar could not be written; it is left as it was"},
};

const zvcli::Command kCommand{
    "zorvane-pack", "pack the game's resources into a .bar file", "OUT.bar ID:FILE ...",
    "Checks every input by its kind (.png, .zmdl, .path) as the game would load it and "
    "writes them as resources of type 6, each under its 16-bit id, into one .bar file.",
    nullptr, 0, 1, static_cast<size_t>(-1), kExits, sizeof kExits / sizeof kExits[0],
    nullptr, nullptr, "zorvane-bar(6)"};

}  // namespace

int main(int argc, char** argv) {
    // The arguments are all operands: an id such as "-5" in "-5:FILE" is refused by
    // name, as any bad id is; only a long option is taken for one.
    if (zvcli::ParseInfo(kCommand, ZV_VERSION, argc, argv) == zvcli::Parsed::kExited) return 0;
    zvcli::Arguments arguments;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--", 0) == 0) return zvcli::UsageError(kCommand, "unknown option '" + arg + "'");
        arguments.operands.push_back(arg);
    }
    if (arguments.operands.empty()) return zvcli::UsageError(kCommand, "missing operand");
    const std::string output = arguments.operands[0];
    if (arguments.operands.size() - 1 > zvbar::kMaxEntries) {
        Fail(output, "more than 4096 entries");
        return 2;
    }
    std::vector<zvpack::BarInput> inputs;
    std::vector<std::string> names;
    std::map<uint32_t, std::string> seen;
    std::vector<std::string> files;
    for (size_t i = 1; i < arguments.operands.size(); ++i) {
        uint32_t id = 0;
        std::string file;
        if (!ParseArgument(arguments.operands[i], &id, &file)) {
            return 2;
        }
        const auto earlier = seen.find(id);
        if (earlier != seen.end()) {
            Fail(file, "resource id " + std::to_string(id) + " already given to " +
                           earlier->second);
            return 2;
        }
        seen[id] = file;
        files.push_back(file);
        zvpack::BarInput input = {id, kResourceType, {}};
        std::string reason;
        const zvpack::PayloadKind kind = zvpack::KindOfFile(file);
        zvsim::InputKind inputKind;
        if (!InputKindOf(kind, &inputKind)) {
            Fail(file, "unknown kind of payload (expects .png, .zmdl or .path)");
            return 2;
        }
        // An input that cannot be read at all is a usage error, like a bad argument.
        if (!zvsim::ReadInputFile(file, inputKind, &input.payload, &reason)) {
            Fail(file, reason);
            return 2;
        }
        if (!zvpack::CheckPayload(kind, input.payload.data(), input.payload.size(), &reason)) {
            Fail(file, reason);
            return 2;
        }
        inputs.push_back(std::move(input));
        names.push_back(std::string(KindName(kind)) + " " + file);
    }
    const std::string refusal = zvsim::RefuseOverwrites(files, {output});
    if (!refusal.empty()) {
        std::fprintf(stderr, "zorvane-pack: %s\n", refusal.c_str());
        return 2;
    }
    const std::vector<uint8_t> bytes = zvpack::BuildBar(inputs);
    std::string error;
    if (!zvsim::WriteFileAtomically(output, bytes, &error)) {
        std::fprintf(stderr, "zorvane-pack: %s\n", error.c_str());
        return 3;
    }
    std::printf("zorvane-pack: %s: %zu entries, %zu bytes\n", output.c_str(), inputs.size(),
                bytes.size());
    for (size_t i = 0; i < inputs.size(); ++i) {
        std::printf("  %5u %8zu  %s\n", inputs[i].id, inputs[i].payload.size(),
                    names[i].c_str());
    }
    return 0;
}
