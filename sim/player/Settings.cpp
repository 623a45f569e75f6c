// SPDX-License-Identifier: MIT
// Settings file reading. inih does the parsing; our reader hands it one line at a time so
// that every call of the handler knows its line, and lines inih takes no pair from are
// classified afterwards (blank, comment, section heading, or a syntax error to report).
#include "sim/player/Settings.h"

#include <ini.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "common/FileOutput.h"

namespace zvsim {
namespace {

// Turns the settings file's text into a Settings value and a list of problems, and writes one
// entry of it back. LoadSettings reads the file whole, cuts it into lines and runs inih over them:
// ReadLine hands out a line and moves Parse::next on, then inih calls OnEntry, which works out
// from next which line its pair came from. A last loop looks for syntax errors in the lines
// OnEntry did not mark. SaveLastTrack goes without inih and edits the lines as text. The table
// below is indexed by Action, so its order must match the enum.
const char* const kActionNames[kActionCount] = {
    "up", "down", "left", "right", "select", "pause", "restart", "title", "mute", "fullscreen",
    "screenshot", "quit", "send",
};

std::string Trim(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return std::string();
    const size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// Changes ASCII letters only, whatever the locale, so the bytes of UTF-8 names pass through as
// they are.
std::string Lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// On false *value is untouched, so a setting with a bad value keeps what it had, -1 for not set if
// no earlier line gave one.
bool ParseBool(const std::string& text, int* value) {
    const std::string v = Lower(text);
    if (v == "yes" || v == "true" || v == "on" || v == "1") {
        *value = 1;
        return true;
    }
    if (v == "no" || v == "false" || v == "off" || v == "0") {
        *value = 0;
        return true;
    }
    return false;
}

// Takes digits only, so a sign, a space or a decimal point fails. The limit of six characters
// keeps v at 999999 or less, which cannot overflow an int; "007" is accepted as 7. *value is
// written only once the range check has passed.
bool ParseWhole(const std::string& text, int min, int max, int* value) {
    if (text.empty() || text.size() > 6) return false;
    int v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    if (v < min || v > max) return false;
    *value = v;
    return true;
}

// Finds the action by its index in kActionNames, ignoring the case of name. *action is set only on
// true, so a caller must not read it after false.
bool FindAction(const std::string& name, Action* action) {
    for (int i = 0; i < kActionCount; ++i) {
        if (Lower(name) == kActionNames[i]) {
            *action = static_cast<Action>(i);
            return true;
        }
    }
    return false;
}

std::string ActionList() {
    std::string list;
    // The separator goes before each name but the first, giving "up, down, left" and so on for the
    // error text.
    for (int i = 0; i < kActionCount; ++i) list += std::string(i ? ", " : "") + kActionNames[i];
    return list;
}

// State shared by the reader and the handler.
struct Parse {
    std::vector<std::string> lines;
    size_t next = 0;                 // index of the next line the reader hands out
    std::vector<bool> handled;       // a pair was taken from the line
    std::vector<bool> tooLong;
    const NameCheck* check = nullptr;
    Settings* settings = nullptr;
    std::vector<std::pair<int, std::string>> problems;   // line (from 1), reason
    std::map<std::pair<std::string, Action>, size_t> boundAt;   // section+action: line index
    // section + key or button name (lower case): the action and line (from 1) binding it
    std::map<std::pair<std::string, std::string>, std::pair<Action, int>> nameAt;

    // ReadLine has already moved next past the current line, so the index of the following line
    // equals this one's number: after lines[0] is handed out, next is 1.
    int Line() const { return static_cast<int>(next); }   // the line inih is on, from 1
};

// fgets-like: one line of the file into str, or null at the end.
char* ReadLine(char* str, int num, void* stream) {
    Parse* p = static_cast<Parse*>(stream);
    // A buffer under three bytes has no room for one character, the newline and the terminator.
    // The check also keeps num - 2 below from going negative before its cast to size_t.
    if (p->next >= p->lines.size() || num < 3) return nullptr;
    const std::string& line = p->lines[p->next];
    size_t length = line.size();
    // Two bytes are kept for the newline and the terminator: with num at 200, a line of 198
    // characters fits and one of 199 is marked too long. Handing out a cut line instead would let
    // inih take a wrong value from it.
    if (length > static_cast<size_t>(num) - 2) {
        p->tooLong[p->next] = true;
        length = 0;   // inih sees a blank line; the line is reported instead
    }
    std::memcpy(str, line.data(), length);
    str[length] = '\n';
    str[length + 1] = '\0';
    // Moved on before inih parses the line; OnEntry and Line() count on this.
    ++p->next;
    return str;
}

// The bindings of an entry: names separated by commas; an empty value binds nothing.
bool SplitNames(const std::string& value, std::vector<std::string>* names) {
    std::stringstream parts(value);
    std::string part;
    // getline gives no last part after a closing comma, so "z," yields just z, while "z,,x" and
    // ",z" have an empty part and fail. On false, names may already hold the parts before it.
    while (std::getline(parts, part, ',')) {
        part = Trim(part);
        if (part.empty()) return false;
        names->push_back(part);
    }
    return true;
}

// Called by inih for each pair it finds. Section and name are compared in lower case, but messages
// quote the text as written. Each path returns 1, which inih takes as success, and problems go
// into the Parse instead.
int OnEntry(void* user, const char* sectionText, const char* nameText, const char* valueText) {
    Parse* p = static_cast<Parse*>(user);
    const size_t index = p->next - 1;
    if (p->tooLong[index]) return 1;
    p->handled[index] = true;
    const std::string section = Lower(sectionText);
    const std::string name = Lower(nameText);
    std::string value = Trim(valueText);
    // A comment after the value, "# ..." as well as inih's own "; ...".
    for (size_t hash = value.find('#'); hash != std::string::npos; hash = value.find('#', hash + 1)) {
        // The # must have a space or tab on both sides to start a comment. "left # steer" becomes
        // "left", while in "x, #" the # ends the value and stays, so it can still be given as a
        // name.
        const bool after = hash > 0 && (value[hash - 1] == ' ' || value[hash - 1] == '\t');
        const bool before = hash + 1 < value.size() && (value[hash + 1] == ' ' || value[hash + 1] == '\t');
        if (after && before) {
            value = Trim(value.substr(0, hash));
            break;
        }
    }
    auto problem = [&](const std::string& reason) {
        p->problems.push_back({p->Line(), reason});
        return 1;   // go on: the rest of the file still applies
    };
    Settings* s = p->settings;
    if (section == "keys" || section == "controller") {
        Action action;
        if (!FindAction(name, &action)) {
            return problem("'" + std::string(nameText) + "' is not an action of [" + section +
                           "] (" + ActionList() + ")");
        }
        if (value.empty()) {
            return problem(std::string(nameText) + ": no " + (section == "keys" ? "key" : "button") +
                           " given; it keeps its default");
        }
        std::vector<std::string> names;
        if (!SplitNames(value, &names)) {
            return problem("an empty name in the list '" + value + "'");
        }
        // The names that are known are bound; the others are said, with what was kept.
        std::vector<std::string> known;
        std::string refused;
        for (const std::string& n : names) {
            // The section is passed in lower case and the name as the player wrote it; an empty
            // answer means the name is known.
            const std::string reason = (*p->check)(section, n);
            if (reason.empty()) {
                known.push_back(n);
            } else {
                refused += (refused.empty() ? "" : "; ") + reason;
            }
        }
        // A partly good list still applies: if foo is refused in "z, foo", the problem is recorded
        // and z is bound. With no known name left the entry ends here, before the action's list is
        // touched, so its earlier binding or default stands.
        if (!refused.empty()) {
            std::string kept;
            for (const std::string& n : known) kept += (kept.empty() ? "" : ", ") + n;
            problem(refused + (known.empty() ? std::string("; ") + nameText + " keeps its default"
                                             : "; kept " + kept));
            if (known.empty()) return 1;
        }
        names = known;
        for (const std::string& n : names) {
            // The section is part of the lookup, so a key and a controller button may share a name
            // without a report. Repeating a name for the same action is not reported either.
            const auto named = std::make_pair(section, Lower(n));
            const auto earlier = p->nameAt.find(named);
            if (earlier != p->nameAt.end() && earlier->second.first != action) {
                problem("'" + n + "' is bound to " + kActionNames[static_cast<int>(earlier->second.first)] +
                        " on line " + std::to_string(earlier->second.second) + " as well; it does " +
                        kActionNames[static_cast<int>(action)] + " only from here on");
            }
            p->nameAt[named] = {action, p->Line()};
        }
        auto& bound = section == "keys" ? s->keys : s->buttons;
        // A continuation line (inih's multi-line value) adds to the entry above it.
        const auto key = std::make_pair(section, action);
        auto at = p->boundAt.find(key);
        const bool continues = at != p->boundAt.end() && at->second + 1 == index &&
                               !p->lines[index].empty() &&
                               (p->lines[index][0] == ' ' || p->lines[index][0] == '\t');
        if (!continues && at != p->boundAt.end()) {
            problem(std::string(nameText) + " is bound on line " + std::to_string(at->second + 1) +
                    " too; this line replaces it");
        }
        // The names replace those of an earlier entry for the action, but a continuation line must
        // keep them.
        if (!continues) bound[action].clear();
        bound[action].insert(bound[action].end(), names.begin(), names.end());
        // Moved to the current line, so that a third line can continue the second in turn.
        p->boundAt[key] = index;
        return 1;
    }
    if (section == "tracks") {
        if (name == "last") {
            // One to 27 characters, and the loop below allows just ASCII letters, digits, - and _;
            // anything else leaves lastTrack as it was.
            bool ok = !value.empty() && value.size() <= 27;
            for (char c : value) {
                ok = ok && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                            (c >= '0' && c <= '9') || c == '-' || c == '_');
            }
            if (!ok) return problem("last: expected a track's name, got '" + value + "'");
            s->lastTrack = value;
            return 1;
        }
        return problem("'" + std::string(nameText) + "' is not a setting of [tracks] (last)");
    }
    if (section == "sound") {
        if (name == "volume") {
            if (!ParseWhole(value, 0, 100, &s->volume)) {
                return problem("volume: expected a whole number from 0 to 100, got '" + value +
                               "'");
            }
            return 1;
        }
        if (name == "mute") {
            if (!ParseBool(value, &s->mute)) return problem("mute: expected yes or no, got '" + value + "'");
            return 1;
        }
        return problem("'" + std::string(nameText) + "' is not a setting of [sound] (volume, mute)");
    }
    if (section == "window") {
        if (name == "scale") {
            if (!ParseWhole(value, 1, 16, &s->scale)) {
                return problem("scale: expected a whole number from 1 to 16, got '" + value + "'");
            }
            return 1;
        }
        if (name == "fullscreen") {
            if (!ParseBool(value, &s->fullscreen)) {
                return problem("fullscreen: expected yes or no, got '" + value + "'");
            }
            return 1;
        }
        if (name == "screenshot_scale") {
            if (!ParseWhole(value, 1, 16, &s->screenshotScale)) {
                return problem("screenshot_scale: expected a whole number from 1 to 16, got '" +
                               value + "'");
            }
            return 1;
        }
        if (name == "overlay") {
            if (!ParseBool(value, &s->overlay)) {
                return problem("overlay: expected yes or no, got '" + value + "'");
            }
            return 1;
        }
        return problem("'" + std::string(nameText) +
                       "' is not a setting of [window] (scale, fullscreen, overlay, "
                       "screenshot_scale)");
    }
    if (section == "board") {
        // Checked where they are used: the address by the board client, the name by the
        // board itself.
        if (name == "url") {
            s->boardUrl = value;
            return 1;
        }
        if (name == "name") {
            s->boardName = value;
            return 1;
        }
        return problem("'" + std::string(nameText) + "' is not a setting of [board] (url, name)");
    }
    // inih passes an empty section name until it has met the first heading.
    if (section.empty()) return problem("a setting before any [section]");
    return problem("[" + std::string(sectionText) +
                   "] is not a section of the settings (keys, controller, sound, window, tracks, board)");
}

}  // namespace

std::string DefaultSettingsPath() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is passed over in favour of HOME, since the result would
    // otherwise depend on the working directory.
    if (xdg && *xdg == '/') return std::string(xdg) + "/zorvane/settings.ini";
    const char* home = std::getenv("HOME");
    if (home && *home) return std::string(home) + "/.config/zorvane/settings.ini";
    return std::string();
}

// Reads the file into lines, replaces, inserts or appends the one entry, and writes all of it
// back. If there is no file yet, lines stays empty and the new file holds just the [tracks]
// heading and the entry.
bool SaveLastTrack(const std::string& path, const std::string& name, std::string* error) {
    if (path.empty()) {
        *error = "no settings file (neither XDG_CONFIG_HOME nor HOME is set)";
        return false;
    }
    std::vector<std::string> lines;
    struct stat info;
    if (stat(path.c_str(), &info) == 0) {
        // The same size limit as in LoadSettings, checked before anything is read.
        if (!S_ISREG(info.st_mode) || info.st_size > 65536) {
            *error = path + ": not a settings file the game may change";
            return false;
        }
        std::ifstream in(path, std::ios::binary);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        if (in.bad()) {
            *error = path + ": cannot read the settings: " + std::strerror(errno);
            return false;
        }
    }
    const std::string entry = "last = " + name;
    bool inTracks = false, done = false;
    size_t sectionEnd = std::string::npos;  // after the last line of [tracks]
    for (size_t i = 0; i < lines.size() && !done; ++i) {
        const std::string t = Trim(lines[i]);
        if (!t.empty() && t[0] == '[') {
            inTracks = t.compare(0, 8, "[tracks]") == 0;
            if (inTracks) sectionEnd = i + 1;
            continue;
        }
        if (!inTracks) continue;
        // Blank lines and comments do not move the insertion point, so the entry lands above the
        // gap before the next heading: with [tracks] at index 4, a blank at 5 and [sound] at 6, it
        // goes in at 5.
        if (!t.empty() && t[0] != ';' && t[0] != '#') sectionEnd = i + 1;
        const size_t eq = t.find('=');
        if (eq != std::string::npos && Trim(t.substr(0, eq)) == "last") {
            lines[i] = entry;
            done = true;
        }
    }
    if (!done && sectionEnd != std::string::npos) {
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(sectionEnd), entry);
    } else if (!done) {
        // A blank line sets the new section apart, unless the file is empty or already ends in
        // one.
        if (!lines.empty() && !Trim(lines.back()).empty()) lines.push_back("");
        lines.push_back("[tracks]");
        lines.push_back(entry);
    }
    std::string text;
    // Each line gets a newline, so a last line that had none gains one.
    for (const std::string& line : lines) text += line + "\n";
    MadeFolders folders;
    const size_t slash = path.rfind('/');
    // A path with no slash, or with its only slash at the start, has no folder to make.
    if (slash != std::string::npos && slash > 0 && !folders.Make(path.substr(0, slash), error)) {
        return false;
    }
    if (!WriteFileAtomically(path, std::vector<uint8_t>(text.begin(), text.end()), error)) {
        // Undoes the folder step when the write fails; Keep() is reached only after the file is
        // written.
        folders.RemoveMade();
        return false;
    }
    folders.Keep();
    return true;
}

// Starts from a fresh Settings, so a missing or unreadable file leaves each field at its not-set
// value. Bad lines do not make the result false; a caller must look at problems as well.
bool LoadSettings(const std::string& path, const NameCheck& check, Settings* settings,
                  std::vector<std::string>* problems) {
    *settings = Settings();
    if (path.empty()) return true;
    // Settings are a few lines; a device, a FIFO or a huge file is a mistake to report,
    // never something to block on or read to the end.
    constexpr off_t kMaxBytes = 65536;
    struct stat info;
    if (stat(path.c_str(), &info) != 0) {
        if (errno == ENOENT) return true;
        problems->push_back(path + ": cannot read the settings: " + std::strerror(errno));
        return false;
    }
    // Checked before the file is opened, because opening a FIFO with no writer would block. stat
    // follows symbolic links, so a link to a regular file is accepted.
    if (!S_ISREG(info.st_mode)) {
        problems->push_back(path + ": the settings are not a regular file");
        return false;
    }
    if (info.st_size > kMaxBytes) {
        problems->push_back(path + ": the settings file is larger than " +
                            std::to_string(kMaxBytes) + " bytes");
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        problems->push_back(path + ": cannot read the settings: " + std::strerror(errno));
        return false;
    }
    std::ostringstream text;
    // For an empty file this sets the fail state of text, not of in; text.str() is then empty and
    // the parse sees no lines.
    text << in.rdbuf();
    if (in.bad()) {
        problems->push_back(path + ": cannot read the settings: " + std::strerror(errno));
        return false;
    }
    settings->path = path;

    Parse p;
    std::stringstream lines(text.str());
    std::string line;
    while (std::getline(lines, line)) p.lines.push_back(line);
    // Both lists need one element per line before the parse starts, as ReadLine and OnEntry write
    // to them by index.
    p.handled.assign(p.lines.size(), false);
    p.tooLong.assign(p.lines.size(), false);
    p.check = &check;
    p.settings = settings;
    // The result, the first line inih found wrong, is not used: the loop below names each such
    // line itself.
    ini_parse_stream(ReadLine, &p, OnEntry, &p);

    // Lines inih took no pair from: blank, comments and headings are fine, the rest are
    // the syntax errors inih skipped.
    for (size_t i = 0; i < p.lines.size(); ++i) {
        if (p.handled[i]) continue;
        const int number = static_cast<int>(i) + 1;
        if (p.tooLong[i]) {
            p.problems.push_back({number, "the line is longer than " +
                                              std::to_string(INI_MAX_LINE - 2) + " characters"});
            continue;
        }
        std::string t = Trim(p.lines[i]);
        // A UTF-8 byte order mark may open the file. Without this step, a first line holding a
        // mark and then a heading or a comment would be reported as a syntax error.
        if (i == 0 && t.compare(0, 3, "\xEF\xBB\xBF") == 0) t = Trim(t.substr(3));
        if (t.empty() || t[0] == ';' || t[0] == '#') continue;
        if (t[0] == '[') {
            if (t.find(']') == std::string::npos) p.problems.push_back({number, "expected ] after the section name"});
            continue;
        }
        p.problems.push_back({number, "expected NAME = VALUE"});
    }
    // The handler's problems were recorded before those of the loop above, so they must be merged
    // by line. The stable sort keeps several reasons for one line in the order they were found.
    std::stable_sort(p.problems.begin(), p.problems.end(),
                     [](const std::pair<int, std::string>& a, const std::pair<int, std::string>& b) {
                         return a.first < b.first;
                     });
    for (const auto& item : p.problems) {
        problems->push_back(path + ":" + std::to_string(item.first) + ": " + item.second);
    }
    return true;
}

}  // namespace zvsim
