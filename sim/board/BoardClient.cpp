// SPDX-License-Identifier: MIT
// The board client on cpp-httplib and nlohmann-json.
#include "sim/board/BoardClient.h"

#include <httplib.h>

#include <nlohmann/json.hpp>

namespace zvsim {
namespace {

using nlohmann::json;

constexpr size_t kMaxAnswer = 2 * 1024 * 1024;   // a record is at most 576 KiB

// Kept apart because the HTTP client is built from the origin alone, while the prefix has to go in
// front of every request path.
struct Parts {
    std::string origin;   // scheme://host[:port]
    std::string prefix;   // "" or "/path", no trailing slash
};

bool Split(const std::string& url, Parts* parts, std::string* reason) {
    const bool http = url.rfind("http://", 0) == 0, https = url.rfind("https://", 0) == 0;
    if (!http && !https) {
        *reason = "a board's address starts with http:// or https://";
        return false;
    }
    const size_t hostStart = http ? 7 : 8;
    const size_t slash = url.find('/', hostStart);
    parts->origin = url.substr(0, slash);
    parts->prefix = slash == std::string::npos ? "" : url.substr(slash);
    while (!parts->prefix.empty() && parts->prefix.back() == '/') parts->prefix.pop_back();
    if (parts->origin.size() == hostStart) {
        *reason = "no host in the board's address";
        return false;
    }
    // A '?' or '#' would turn the request path appended later into a query or fragment. The cast
    // matters where char is signed: bytes above 0x7F would be negative there and count as control
    // characters.
    for (char c : url) {
        if (static_cast<unsigned char>(c) <= 0x20 || c == '?' || c == '#') {
            *reason = "the board's address holds a blank, a control character, '?' or '#'";
            return false;
        }
    }
    return true;
}

// One request with bounded time and answer; the status and body of the answer.
bool Fetch(const std::string& url, const std::string& method, const std::string& path,
           const std::string& body, int* status, std::string* answer, std::string* error,
           std::string* track = nullptr) {
    Parts parts;
    if (!Split(url, &parts, error)) return false;
    httplib::Client client(parts.origin);
    client.set_connection_timeout(3, 0);
    client.set_read_timeout(10, 0);
    client.set_write_timeout(10, 0);
    const std::string target = parts.prefix + path;
    bool tooLarge = false;
    auto receive = [&](const char* data, size_t length) {
        // Tested before appending, so a GET answer never grows past the cap; returning false makes
        // httplib abandon the transfer.
        if (answer->size() + length > kMaxAnswer) {
            tooLarge = true;
            return false;
        }
        answer->append(data, length);
        return true;
    };
    httplib::Result result = method == "POST"
                                 ? client.Post(target.c_str(), body, "application/json")
                                 : client.Get(target.c_str(), receive);
    // This has to come before the test of result: a transfer stopped by the receiver also counts
    // as failed, and would be reported as an unreachable board.
    if (tooLarge) {
        *error = url + ": the board's answer is larger than " + std::to_string(kMaxAnswer) + " bytes";
        return false;
    }
    // RaceSender::Work looks for the word "unreachable" in this text to tell a missing board from
    // a refusal, so keep the two in step.
    if (!result) {
        *error = url + ": unreachable (" + httplib::to_string(result.error()) + ")";
        return false;
    }
    // POST is sent without a receiver, so its body arrives in result and meets the cap here; for
    // GET the receiver has already filled answer.
    if (method == "POST") {
        if (result->body.size() > kMaxAnswer) {
            *error = url + ": the board's answer is too large";
            return false;
        }
        *answer = result->body;
    }
    *status = result->status;
    if (track) *track = result->get_header_value("X-Zorvane-Track").substr(0, 64);
    // True means only that an answer came, whatever its status; telling a refusal from a success
    // is left to the callers.
    return true;
}

// The board's own reason for a refusal, or the status.
std::string Refusal(const std::string& url, int status, const std::string& answer) {
    // With exceptions turned off, text that is not JSON parses to a discarded value, which is no
    // object. An HTML error page with status 502 therefore ends up as plain "HTTP 502".
    const json body = json::parse(answer, nullptr, false);
    std::string reason = "HTTP " + std::to_string(status);
    if (body.is_object() && body.contains("error") && body["error"].is_string()) {
        reason = body["error"].get<std::string>().substr(0, 300);
    }
    return url + ": " + reason;
}

// A missing key or another type gives an empty string. The contains test must come first, since
// operator[] on a const object requires the key to exist.
std::string Text(const json& object, const char* key) {
    return object.contains(key) && object[key].is_string() ? object[key].get<std::string>().substr(0, 100)
                                                           : std::string();
}

// Gives 0 when the key is missing or holds anything but an integer, such as 1.5 or "7".
int64_t Number(const json& object, const char* key) {
    return object.contains(key) && object[key].is_number_integer() ? object[key].get<int64_t>() : 0;
}

}  // namespace

bool CheckBoardUrl(const std::string& url, std::string* reason) {
    Parts parts;
    return Split(url, &parts, reason);
}

bool SplitRunUrl(const std::string& text, std::string* url, int64_t* id) {
    const size_t slash = text.rfind('/');
    // At most 18 digits are taken, so the largest value, 999999999999999999, still fits in int64_t
    // and the loop below needs no overflow check.
    if (slash == std::string::npos || slash + 1 >= text.size() || text.size() - slash - 1 > 18) {
        return false;
    }
    int64_t value = 0;
    for (size_t i = slash + 1; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        value = value * 10 + (text[i] - '0');
    }
    std::string reason;
    *url = text.substr(0, slash);
    *id = value;
    return value > 0 && CheckBoardUrl(*url, &reason);
}

BoardClient::BoardClient(std::string url) : url_(std::move(url)) {}

bool BoardClient::Record(int64_t id, std::vector<uint8_t>* bytes, std::string* track,
                         std::string* error) const {
    int status = 0;
    std::string answer;
    if (!Fetch(url_, "GET", "/api/v1/runs/" + std::to_string(id) + "/record", "", &status, &answer,
               error, track)) {
        return false;
    }
    // Fetch has already set *track by now, so it may change even when the run is refused; *bytes
    // is touched only on success.
    if (status != 200) {
        *error = Refusal(url_ + "/" + std::to_string(id), status, answer);
        return false;
    }
    bytes->assign(answer.begin(), answer.end());
    return true;
}

bool BoardClient::Top(const std::string& track, int limit, std::vector<BoardEntry>* entries,
                      std::string* error) const {
    int status = 0;
    std::string answer;
    if (!Fetch(url_, "GET", "/api/v1/tracks/" + track + "/top?limit=" + std::to_string(limit), "",
               &status, &answer, error)) {
        return false;
    }
    if (status != 200) {
        *error = Refusal(url_, status, answer);
        return false;
    }
    const json list = json::parse(answer, nullptr, false);
    if (!list.is_array()) {
        *error = url_ + ": the board's answer is not a list of runs";
        return false;
    }
    // Cleared only once a list has been parsed, so a failed call leaves the caller's entries as
    // they were.
    entries->clear();
    for (const json& run : list) {
        // Elements that are not objects are skipped, while an object lacking some fields is still
        // listed, with 0 or empty text in their place.
        if (!run.is_object()) continue;
        BoardEntry e;
        e.id = Number(run, "id");
        e.name = Text(run, "name");
        e.finish = Text(run, "finish");
        e.finishMs = Number(run, "finish_ms");
        e.submitted = Text(run, "submitted");
        entries->push_back(e);
    }
    return true;
}

bool BoardClient::Submit(const std::string& track, const std::string& name, const std::string& keys,
                         BoardAnswer* answer, std::string* error) const {
    int status = 0;
    std::string body;
    // Building the request through json escapes the quotes in a name and the line breaks of the
    // key script.
    const std::string request = json{{"track", track}, {"name", name}, {"keys", keys}}.dump();
    if (!Fetch(url_, "POST", "/api/v1/runs", request, &status, &body, error)) return false;
    if (status != 200 && status != 201) {
        *error = Refusal(url_, status, body);
        return false;
    }
    const json run = json::parse(body, nullptr, false);
    if (!run.is_object()) {
        *error = url_ + ": the board's answer is not a run";
        return false;
    }
    answer->id = Number(run, "id");
    answer->finish = Text(run, "finish");
    answer->rank = Number(run, "rank");
    return true;
}

}  // namespace zvsim
