// SPDX-License-Identifier: MIT
// The board's runs in one SQLite file: write-ahead log, every commit synced, one
// connection behind a lock (a submission's writes are a few microseconds; the replay
// before them is what takes time).
#include <sqlite3.h>
#include <sys/stat.h>

#include <mutex>

#include "tools/board/Store.h"

namespace zvboard {
namespace {

// Executed at every open, so both statements say IF NOT EXISTS and a table already there keeps its
// rows and its columns: an edit here does not alter it. Add's ON CONFLICT clause names the UNIQUE
// pair and needs it. AUTOINCREMENT never reuses an id, so a smaller id means an older run, which
// settles ties in finish time. The index follows the order that Top sorts by and Rank counts in.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS runs ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " track TEXT NOT NULL,"
    " script_sha256 TEXT NOT NULL,"
    " name TEXT NOT NULL,"
    " finish_raw INTEGER NOT NULL,"
    " finish_ms INTEGER NOT NULL,"
    " submitted TEXT NOT NULL,"
    " keys TEXT NOT NULL,"
    " record BLOB NOT NULL,"
    " UNIQUE (track, script_sha256));"
    "CREATE INDEX IF NOT EXISTS runs_by_time ON runs (track, finish_raw, id);";

// One prepared statement, used in the order construct, bind, Step, read columns, and finalized at
// the end of its scope. Parameters count from 1, columns from 0. SQLite errors in preparing,
// binding and stepping come out as StoreError.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) : db_(db) {
        // A throw here skips the destructor, but a failed prepare leaves stmt_ null, so there is
        // nothing to finalize.
        if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) Fail();
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement& Text(int i, const std::string& v) {
        // SQLITE_TRANSIENT makes SQLite take its own copy, so the string need not live until Step.
        Check(sqlite3_bind_text(stmt_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT));
        return *this;
    }
    Statement& Int(int i, int64_t v) {
        Check(sqlite3_bind_int64(stmt_, i, v));
        return *this;
    }
    Statement& Blob(int i, const std::vector<uint8_t>& v) {
        Check(sqlite3_bind_blob(stmt_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT));
        return *this;
    }
    // True while a row is ready to read, false once the statement has finished. A write without
    // result rows runs whole in one call.
    bool Step() {
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW) return true;
        if (rc != SQLITE_DONE) Fail();
        return false;
    }
    int64_t ColInt(int i) { return sqlite3_column_int64(stmt_, i); }
    std::string ColText(int i) {
        const unsigned char* p = sqlite3_column_text(stmt_, i);
        // The text is fetched before its length is asked for, so that the byte count is that of
        // the UTF-8 form. SQL NULL becomes an empty string.
        return p ? std::string(reinterpret_cast<const char*>(p),
                               static_cast<size_t>(sqlite3_column_bytes(stmt_, i)))
                 : std::string();
    }
    std::vector<uint8_t> ColBlob(int i) {
        const auto* p = static_cast<const uint8_t*>(sqlite3_column_blob(stmt_, i));
        return p ? std::vector<uint8_t>(p, p + sqlite3_column_bytes(stmt_, i))
                 : std::vector<uint8_t>();
    }

private:
    void Check(int rc) {
        if (rc != SQLITE_OK) Fail();
    }
    [[noreturn]] void Fail() { throw StoreError{std::string("sqlite: ") + sqlite3_errmsg(db_)}; }
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

// Reads by position: the SELECT lists in Top and FindLocked must keep this column order.
RunRow ReadRow(Statement& s) {
    RunRow row;
    row.id = s.ColInt(0);
    row.track = s.ColText(1);
    row.name = s.ColText(2);
    row.finishRaw = static_cast<int32_t>(s.ColInt(3));
    row.finishMs = s.ColInt(4);
    row.submitted = s.ColText(5);
    return row;
}


// The connection is opened with NOMUTEX, so SQLite does no locking of its own for it: each public
// method takes mutex_ before touching db_, and the private helpers rely on their caller for that.
class SqliteStore : public Store {
public:
    explicit SqliteStore(const std::string& path) {
        // Only a regular file (or none yet) is a database; a FIFO or device is refused.
        struct stat st;
        // A path that stat cannot find passes on to the open below, which creates the file.
        if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
            throw StoreError{path + ": not a regular file"};
        }
        if (sqlite3_open_v2(path.c_str(), &db_,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                            nullptr) != SQLITE_OK) {
            // A failed open usually still yields a handle that holds the message, so the text is
            // copied before the handle is closed.
            const std::string reason = db_ ? sqlite3_errmsg(db_) : "out of memory";
            sqlite3_close(db_);
            throw StoreError{path + ": " + reason};
        }
        // Waits up to 5 seconds for a lock held by another connection before a statement fails as
        // busy.
        sqlite3_busy_timeout(db_, 5000);
        Exec("PRAGMA journal_mode=WAL");
        Exec("PRAGMA synchronous=FULL");
        Exec(kSchema);
    }
    ~SqliteStore() override { sqlite3_close(db_); }

    bool FindByScript(const std::string& track, const std::string& scriptSha256,
                      RunRow* row) override {
        std::lock_guard<std::mutex> lock(mutex_);
        return FindLocked(track, scriptSha256, row);
    }

    void Add(const NewRun& run, RunRow* row, bool* added) override {
        std::lock_guard<std::mutex> lock(mutex_);
        // IMMEDIATE takes the write lock now, so any wait for another writer comes before the
        // insert. It stands outside the try because a failed BEGIN leaves nothing to roll back.
        Exec("BEGIN IMMEDIATE");
        try {
            Statement s(db_,
                        "INSERT INTO runs (track, script_sha256, name, finish_raw, finish_ms,"
                        " submitted, keys, record) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)"
                        " ON CONFLICT (track, script_sha256) DO NOTHING");
            s.Text(1, run.track).Text(2, run.scriptSha256).Text(3, run.name)
                .Int(4, run.finishRaw).Int(5, run.finishMs).Text(6, run.submitted)
                .Text(7, run.keys).Blob(8, run.record);
            // On a duplicate the insert does nothing and the change count read next is 0, so
            // *added becomes false.
            s.Step();
            *added = sqlite3_changes(db_) == 1;
            // After a duplicate this yields the earlier run, with its own id, name and time.
            if (!FindLocked(run.track, run.scriptSha256, row)) {
                throw StoreError{"sqlite: the run just written is not there"};
            }
            Exec("COMMIT");
        } catch (...) {
            // The result is ignored: SQLite may already have rolled back by itself, and the first
            // error is the one to report.
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    }

    // Counts the runs strictly ahead, in the order Top uses. With finishes 90 (id 9), 100 (id 4)
    // and 100 (id 7), the run with id 7 has two ahead and ranks 3.
    int64_t Rank(const RunRow& row) override {
        std::lock_guard<std::mutex> lock(mutex_);
        Statement s(db_,
                    "SELECT COUNT(*) FROM runs WHERE track = ?1 AND"
                    " (finish_raw < ?2 OR (finish_raw = ?2 AND id < ?3))");
        s.Text(1, row.track).Int(2, row.finishRaw).Int(3, row.id);
        s.Step();
        return s.ColInt(0) + 1;
    }

    std::vector<RunRow> Top(const std::string& track, int limit) override {
        std::lock_guard<std::mutex> lock(mutex_);
        Statement s(db_, "SELECT id, track, name, finish_raw, finish_ms, submitted FROM runs"
                         " WHERE track = ?1 ORDER BY finish_raw, id LIMIT ?2");
        s.Text(1, track).Int(2, limit);
        std::vector<RunRow> rows;
        while (s.Step()) rows.push_back(ReadRow(s));
        return rows;
    }

    bool Record(int64_t id, std::vector<uint8_t>* record, std::string* track) override {
        std::lock_guard<std::mutex> lock(mutex_);
        Statement s(db_, "SELECT record, track FROM runs WHERE id = ?1");
        s.Int(1, id);
        // An unknown id leaves both outputs untouched.
        if (!s.Step()) return false;
        *record = s.ColBlob(0);
        *track = s.ColText(1);
        return true;
    }

    bool Keys(int64_t id, std::string* keys) override {
        std::lock_guard<std::mutex> lock(mutex_);
        Statement s(db_, "SELECT keys FROM runs WHERE id = ?1");
        s.Int(1, id);
        if (!s.Step()) return false;
        *keys = s.ColText(0);
        return true;
    }

    int64_t Count() override {
        std::lock_guard<std::mutex> lock(mutex_);
        Statement s(db_, "SELECT COUNT(*) FROM runs");
        s.Step();
        return s.ColInt(0);
    }

private:
    // Takes no lock, because Add calls it with mutex_ held and a std::mutex cannot be locked twice
    // by one thread. The UNIQUE pair allows one row at most, so a single Step is enough.
    bool FindLocked(const std::string& track, const std::string& scriptSha256, RunRow* row) {
        Statement s(db_, "SELECT id, track, name, finish_raw, finish_ms, submitted FROM runs"
                         " WHERE track = ?1 AND script_sha256 = ?2");
        s.Text(1, track).Text(2, scriptSha256);
        if (!s.Step()) return false;
        *row = ReadRow(s);
        return true;
    }
    void Exec(const char* sql) {
        char* message = nullptr;
        if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
            const std::string reason = message ? message : sqlite3_errmsg(db_);
            sqlite3_free(message);
            throw StoreError{"sqlite: " + reason};
        }
    }

    sqlite3* db_ = nullptr;
    std::mutex mutex_;
};

}  // namespace

std::unique_ptr<Store> OpenSqliteStore(const std::string& path) {
    return std::unique_ptr<Store>(new SqliteStore(path));
}

}  // namespace zvboard
