// SPDX-License-Identifier: MIT
// Key script parser and formatter: the one place that knows the script's grammar.
#include "sim/handset/KeyScript.h"

#include <cctype>
#include <cstdio>

#include "platform/AEETypes.h"

namespace zvsim {
namespace {

// Turns script text into a KeyScript and single events back into text. ParseKeyScript walks the
// bytes line by line, splits each line into words and checks the frame, its order, the action and
// the key in that sequence, stopping at the first fault. ParseKeyName and KeyName share one name
// table, so a formatted key reads back as the same code. No state outlives a call.
struct NamedKey {
    const char* name;
    uint16_t code;
};

constexpr NamedKey kNamedKeys[] = {
    {"up", AVK_UP}, {"down", AVK_DOWN}, {"left", AVK_LEFT},
    {"right", AVK_RIGHT}, {"select", AVK_SELECT},
};

// Frame numbers stop well below 2^32 so that frame arithmetic never wraps.
constexpr uint64_t kMaxFrame = 1000000000;  // about a year at 30 frames a second

// The detour through unsigned char matters: std::tolower is undefined for negative values other
// than EOF, which a plain char above 0x7F can become.
std::string Lower(const std::string& text) {
    std::string out = text;
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Splits on blanks; the comment has already been cut.
std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
        size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
        // Blanks at the end of a line leave start at the line's size, so no empty word is added.
        // Counting '\r' as a blank lets files with CRLF line ends parse.
        if (i > start) words.push_back(line.substr(start, i - start));
    }
    return words;
}

// A decimal number of at most max; false on anything else (sign, blank, overflow).
bool ParseDecimal(const std::string& text, uint64_t max, uint64_t* value) {
    // Nineteen digits reach at most 9999999999999999999, which still fits 64 bits, so the loop
    // cannot wrap and max can be checked once at the end. Leading zeros count towards the 19.
    if (text.empty() || text.size() > 19) return false;
    uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<uint64_t>(c - '0');
    }
    if (v > max) return false;
    *value = v;
    return true;
}

// Keeps what a reader can make sense of in a message: printable ASCII, at most 40 chars.
std::string Quote(const std::string& text) {
    std::string out = "'";
    for (size_t i = 0; i < text.size() && i < 40; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        out += (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : '?';
    }
    if (text.size() > 40) out += "...";
    return out + "'";
}

}  // namespace

// Names are tried first, then 0x hex, then decimal. code is written only on success.
bool ParseKeyName(const std::string& text, uint16_t* code) {
    const std::string lower = Lower(text);
    for (const NamedKey& key : kNamedKeys) {
        if (lower == key.name) {
            *code = key.code;
            return true;
        }
    }
    uint64_t value = 0;
    // A bare "0x" is too short for this branch and falls to ParseDecimal, which refuses the 'x'.
    if (lower.size() > 2 && lower[0] == '0' && lower[1] == 'x') {
        // Six characters are "0x" and four digits, so value cannot pass 0xFFFF: "0xE031" grows
        // through 0xE, 0xE0 and 0xE03 to 0xE031.
        if (lower.size() > 6) return false;
        for (size_t i = 2; i < lower.size(); ++i) {
            char c = lower[i];
            int digit;
            if (c >= '0' && c <= '9') digit = c - '0';
            else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
            else return false;
            value = value * 16 + static_cast<uint64_t>(digit);
        }
    } else if (!ParseDecimal(lower, 0xFFFF, &value)) {
        return false;
    }
    *code = static_cast<uint16_t>(value);
    return true;
}

std::string KeyName(uint16_t code) {
    for (const NamedKey& key : kNamedKeys) {
        if (key.code == code) return key.name;
    }
    // "0x" and four digits take six characters and the terminator a seventh, so eight are enough
    // for any 16-bit code.
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", code);
    return text;
}

std::string FormatKeyEvent(const KeyEvent& event) {
    // The two flags are looked at before press, because the parser gives such events a press of
    // false and a code of 0, which would otherwise print as a release.
    if (event.retry) return std::to_string(event.frame) + " retry";
    if (event.restart) return std::to_string(event.frame) + " restart";
    return std::to_string(event.frame) + (event.press ? " press " : " release ") +
           KeyName(event.code);
}

// script is emptied first and filled as lines pass, so after a failure it still holds the events
// before the fault. error is written only on failure.
bool ParseKeyScript(const char* data, size_t size, KeyScript* script, KeyScriptError* error) {
    *script = KeyScript();
    uint64_t lastFrame = 0;
    size_t lineNumber = 0;
    size_t pos = 0;
    auto fail = [&](const std::string& reason) {
        error->line = lineNumber;
        error->reason = reason;
        return false;
    };
    while (pos < size) {
        size_t end = pos;
        while (end < size && data[end] != '\n') ++end;
        std::string line(data + pos, end - pos);
        // Steps over the newline. When the last line has none, pos lands beyond size and the loop
        // ends.
        pos = end + 1;
        ++lineNumber;

        // Looked for before the comment is cut, so a NUL inside a comment is refused too.
        if (line.find('\0') != std::string::npos) return fail("the line holds a NUL byte");
        size_t hash = line.find('#');
        if (hash != std::string::npos) line.resize(hash);
        std::vector<std::string> words = Words(line);
        if (words.empty()) continue;

        uint64_t frame = 0;
        // The kMaxFrame limit also makes the later casts to uint32_t lossless.
        if (!ParseDecimal(words[0], kMaxFrame, &frame) || frame == 0) {
            return fail("frame must be a whole number from 1 to 1000000000, got " +
                        Quote(words[0]));
        }
        // Equal frames pass, so several events can share one frame and keep their file order.
        if (frame < lastFrame) {
            return fail("frame " + std::to_string(frame) + " comes after frame " +
                        std::to_string(lastFrame) + "; frames must not go backwards");
        }
        // Frame 0 was refused above, so a nonzero endFrame proves that an end marker was read. "5
        // end" followed by "3 press up" is reported as going backwards, since that check comes
        // first.
        if (script->endFrame != 0) {
            return fail("an event after the end marker of frame " +
                        std::to_string(script->endFrame));
        }
        if (words.size() < 2) {
            return fail(
                "expected 'FRAME press|release KEY', 'FRAME restart', 'FRAME retry' or 'FRAME end'");
        }
        const std::string action = Lower(words[1]);
        if (action == "end") {
            if (words.size() != 2) return fail("unexpected " + Quote(words[2]) + " after 'end'");
            script->endFrame = static_cast<uint32_t>(frame);
            lastFrame = frame;
            continue;
        }
        if (action == "restart" || action == "retry") {
            if (words.size() != 2) {
                return fail("unexpected " + Quote(words[2]) + " after " + Quote(action));
            }
            KeyEvent restart{static_cast<uint32_t>(frame), false, 0};
            restart.restart = action == "restart";
            restart.retry = action == "retry";
            script->events.push_back(restart);
            lastFrame = frame;
            continue;
        }
        if (action != "press" && action != "release") {
            return fail("expected 'press', 'release', 'restart', 'retry' or 'end', got " +
                        Quote(words[1]));
        }
        if (words.size() < 3) return fail("missing key after " + Quote(words[1]));
        if (words.size() > 3) return fail("unexpected " + Quote(words[3]) + " after the key");
        uint16_t code = 0;
        if (!ParseKeyName(words[2], &code)) {
            return fail("unknown key " + Quote(words[2]) +
                        " (up, down, left, right, select, or a code such as 0xE031)");
        }
        script->events.push_back(KeyEvent{static_cast<uint32_t>(frame), action == "press", code});
        lastFrame = frame;
    }
    return true;
}

}  // namespace zvsim
