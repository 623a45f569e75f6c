// SPDX-License-Identifier: MIT
// Where the board keeps its runs: one table, the same schema on SQLite (one file, the
// default) and PostgreSQL (for several board hosts behind one address). Every value
// reaches SQL as a bound parameter. A run is written in one transaction, whole or not
// at all, so a board killed at any moment keeps every run it answered for and no half
// of one.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zvboard {

struct NewRun {
    std::string track;          // SHA-256 of the track's file, lowercase hex
    std::string scriptSha256;   // of the canonical script: the same race is one run
    std::string name;
    int32_t finishRaw = 0;      // 16.16 seconds, from the replay
    int64_t finishMs = 0;       // the same, whole milliseconds (truncated, as the game shows it)
    std::string submitted;      // UTC, 2027-01-01T17:50:00Z
    std::string keys;           // the canonical script
    std::vector<uint8_t> record;
};

struct RunRow {
    int64_t id = 0;
    std::string track;
    std::string name;
    int32_t finishRaw = 0;
    int64_t finishMs = 0;
    std::string submitted;
};

// Thrown by a store when the database cannot be reached or refuses the statement.
struct StoreError {
    std::string what;
};

class Store {
public:
    virtual ~Store() = default;
    // The run of this script on this track, if there is one.
    virtual bool FindByScript(const std::string& track, const std::string& scriptSha256,
                              RunRow* row) = 0;
    // Adds the run unless the same script is there already; either way *row is the run
    // that is stored, and *added says whether it is this one.
    virtual void Add(const NewRun& run, RunRow* row, bool* added) = 0;
    // 1 + the runs of the track that are faster, or as fast and older.
    virtual int64_t Rank(const RunRow& row) = 0;
    virtual std::vector<RunRow> Top(const std::string& track, int limit) = 0;
    // The run's record file and the track it was raced on.
    virtual bool Record(int64_t id, std::vector<uint8_t>* record, std::string* track) = 0;
    virtual bool Keys(int64_t id, std::string* keys) = 0;
    virtual int64_t Count() = 0;
};

// "sqlite:PATH" or "postgresql://..." (or "postgres://"). Throws StoreError.
std::unique_ptr<Store> OpenStore(const std::string& url, int connections);

std::unique_ptr<Store> OpenSqliteStore(const std::string& path);
std::unique_ptr<Store> OpenPostgresStore(const std::string& url, int connections);

}  // namespace zvboard
