// SPDX-License-Identifier: MIT
// A build without the HTTP library: every board call says so. A ghost from a file works
// all the same.
#include "sim/board/BoardClient.h"

namespace zvsim {
namespace {

constexpr const char* kNone = "this build of the game has no board client (cpp-httplib)";

}  // namespace

bool CheckBoardUrl(const std::string&, std::string* reason) {
    *reason = kNone;
    return false;
}

bool SplitRunUrl(const std::string&, std::string*, int64_t*) { return false; }

BoardClient::BoardClient(std::string url) : url_(std::move(url)) {}

bool BoardClient::Record(int64_t, std::vector<uint8_t>*, std::string*, std::string* error) const {
    *error = kNone;
    return false;
}

bool BoardClient::Top(const std::string&, int, std::vector<BoardEntry>*, std::string* error) const {
    *error = kNone;
    return false;
}

bool BoardClient::Submit(const std::string&, const std::string&, const std::string&, BoardAnswer*,
                         std::string* error) const {
    *error = kNone;
    return false;
}

}  // namespace zvsim
