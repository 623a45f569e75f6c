// SPDX-License-Identifier: MIT
// The board's runs in PostgreSQL, for several board hosts behind one address: the same
// table as the SQLite file (BIGSERIAL and BYTEA where SQLite says INTEGER and BLOB), a
// small pool of connections, every value a bound parameter.
#include <pqxx/pqxx>

#include <condition_variable>
#include <mutex>

#include "tools/board/Store.h"

namespace zvboard {
namespace {

// Keeps the runs in one PostgreSQL table, reached through a pool of connections that threads
// share. The constructor connects once and makes the table; after that each operation passes a
// lambda to With, which lends it a connection, and the lambda opens its own transaction there. The
// UNIQUE pair of track and script_sha256 is what makes the same race sent twice one run. The
// runs_by_time index follows the order that Rank and Top must share: finish_raw first, then id.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS runs ("
    " id BIGSERIAL PRIMARY KEY,"
    " track TEXT NOT NULL,"
    " script_sha256 TEXT NOT NULL,"
    " name TEXT NOT NULL,"
    " finish_raw INTEGER NOT NULL,"
    " finish_ms BIGINT NOT NULL,"
    " submitted TEXT NOT NULL,"
    " keys TEXT NOT NULL,"
    " record BYTEA NOT NULL,"
    " UNIQUE (track, script_sha256));"
    "CREATE INDEX IF NOT EXISTS runs_by_time ON runs (track, finish_raw, id);";

constexpr const char* kRowQuery =
    "SELECT id, track, name, finish_raw, finish_ms, submitted FROM runs";

// Columns are read by position, so indexes 0 to 5 must stay in step with the column list in
// kRowQuery.
RunRow ReadRow(const pqxx::row& r) {
    RunRow row;
    row.id = r[0].as<int64_t>();
    row.track = r[1].as<std::string>();
    row.name = r[2].as<std::string>();
    row.finishRaw = r[3].as<int32_t>();
    row.finishMs = r[4].as<int64_t>();
    row.submitted = r[5].as<std::string>();
    return row;
}

class PgStore : public Store {
public:
    // A wrong URL or an unreachable server fails here, at start, and not at the first request.
    // Only one connection is opened now; With opens the others when they are needed. A count below
    // 1 becomes 1, because with no slots a lost connection could never be replaced and With would
    // wait for ever.
    PgStore(const std::string& url, int connections) : url_(url) {
        if (connections < 1) connections = 1;
        Guard([&] {
            auto first = std::make_unique<pqxx::connection>(url_);
            pqxx::work w(*first);
            // Two hosts starting at once: one of them makes the table.
            w.exec("SELECT pg_advisory_xact_lock(7262)");
            // CREATE ... IF NOT EXISTS can still fail when two sessions run it at the same moment,
            // hence the advisory lock. It belongs to the transaction, so the commit releases it.
            w.exec(kSchema);
            w.commit();
            free_.push_back(std::move(first));
        });
        slots_ = connections;
    }

    bool FindByScript(const std::string& track, const std::string& scriptSha256,
                      RunRow* row) override {
        return With([&](pqxx::connection& c) {
            pqxx::read_transaction t(c);
            const pqxx::result r = t.exec_params(
                std::string(kRowQuery) + " WHERE track = $1 AND script_sha256 = $2", track,
                scriptSha256);
            if (r.empty()) return false;
            *row = ReadRow(r[0]);
            return true;
        });
    }

    // A script already stored for the track is left as it is: the insert returns no id, *added
    // becomes false, and *row receives the earlier run, with the name it was first sent under.
    void Add(const NewRun& run, RunRow* row, bool* added) override {
        With([&](pqxx::connection& c) {
            pqxx::work t(c);
            const pqxx::binarystring record(run.record.data(), run.record.size());
            const pqxx::result inserted = t.exec_params(
                "INSERT INTO runs (track, script_sha256, name, finish_raw, finish_ms,"
                " submitted, keys, record) VALUES ($1, $2, $3, $4, $5, $6, $7, $8)"
                " ON CONFLICT (track, script_sha256) DO NOTHING RETURNING id",
                run.track, run.scriptSha256, run.name, run.finishRaw, run.finishMs,
                run.submitted, run.keys, record);
            *added = !inserted.empty();
            // RETURNING gives nothing for a duplicate, so the row is read back in both cases. The
            // same transaction already sees its own insert before the commit.
            const pqxx::result r = t.exec_params(
                std::string(kRowQuery) + " WHERE track = $1 AND script_sha256 = $2", run.track,
                run.scriptSha256);
            if (r.empty()) throw StoreError{"postgresql: the run just written is not there"};
            *row = ReadRow(r[0]);
            // A transaction destroyed without a commit is rolled back, so an exception above this
            // line stores nothing.
            t.commit();
            return true;
        });
    }

    // Counts the runs ahead of this one and adds 1. Equal times go to the lower id: with
    // (finish_raw 90, id 9), (100, id 3) and (100, id 7), the run with id 7 has two ahead and
    // ranks 3. The order must match the ORDER BY in Top, or a list and its ranks would disagree.
    int64_t Rank(const RunRow& row) override {
        int64_t rank = 0;
        With([&](pqxx::connection& c) {
            pqxx::read_transaction t(c);
            const pqxx::result r = t.exec_params(
                "SELECT COUNT(*) FROM runs WHERE track = $1 AND"
                " (finish_raw < $2 OR (finish_raw = $2 AND id < $3))",
                row.track, row.finishRaw, row.id);
            rank = r[0][0].as<int64_t>() + 1;
            return true;
        });
        return rank;
    }

    std::vector<RunRow> Top(const std::string& track, int limit) override {
        std::vector<RunRow> rows;
        With([&](pqxx::connection& c) {
            pqxx::read_transaction t(c);
            const pqxx::result r = t.exec_params(
                std::string(kRowQuery) + " WHERE track = $1 ORDER BY finish_raw, id LIMIT $2",
                track, limit);
            for (const pqxx::row& x : r) rows.push_back(ReadRow(x));
            return true;
        });
        return rows;
    }

    // An unknown id gives false and leaves both outputs untouched.
    bool Record(int64_t id, std::vector<uint8_t>* record, std::string* track) override {
        return With([&](pqxx::connection& c) {
            pqxx::read_transaction t(c);
            const pqxx::result r = t.exec_params("SELECT record, track FROM runs WHERE id = $1", id);
            if (r.empty()) return false;
            const pqxx::binarystring bytes(r[0][0]);
            record->assign(bytes.data(), bytes.data() + bytes.size());
            *track = r[0][1].as<std::string>();
            return true;
        });
    }

    bool Keys(int64_t id, std::string* keys) override {
        return With([&](pqxx::connection& c) {
            pqxx::read_transaction t(c);
            const pqxx::result r = t.exec_params("SELECT keys FROM runs WHERE id = $1", id);
            if (r.empty()) return false;
            *keys = r[0][0].as<std::string>();
            return true;
        });
    }

    int64_t Count() override {
        int64_t n = 0;
        With([&](pqxx::connection& c) {
            pqxx::read_transaction t(c);
            n = t.exec("SELECT COUNT(*) FROM runs")[0][0].as<int64_t>();
            return true;
        });
        return n;
    }

private:
    // For the constructor, which works before there is a pool to lend from: turns a library
    // exception into the StoreError that callers expect.
    template <typename F>
    void Guard(F&& f) {
        try {
            f();
        } catch (const std::exception& e) {
            throw StoreError{std::string("postgresql: ") + e.what()};
        }
    }

    // Runs f on a pooled connection; a connection that broke is dropped, and the next
    // caller opens a fresh one.
    template <typename F>
    bool With(F&& f) {
        std::unique_ptr<pqxx::connection> c;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // Goes on when a connection lies idle or when one more may be opened. The else branch
            // below reserves the slot by raising open_ under the lock, so callers arriving
            // together cannot open more than slots_.
            ready_.wait(lock, [&] { return !free_.empty() || open_ < slots_; });
            if (!free_.empty()) {
                c = std::move(free_.back());
                free_.pop_back();
            } else {
                ++open_;
            }
        }
        bool result = false;
        bool broken = false;
        std::string failure;
        try {
            // Connecting and querying happen outside the lock, so a slow server does not hold up
            // callers who could take another connection.
            if (!c) c = std::make_unique<pqxx::connection>(url_);
            result = f(*c);
        } catch (const pqxx::broken_connection& e) {
            broken = true;
            failure = e.what();
        } catch (const std::exception& e) {
            failure = e.what();
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // A failed statement alone does not cost the connection: its transaction ended when f
            // unwound, so it goes back to the pool. A broken one, or one that never opened, gives
            // up its slot.
            if (c && !broken && c->is_open()) {
                free_.push_back(std::move(c));
            } else {
                --open_;
            }
        }
        // Either outcome lets one waiter go on: it finds an idle connection or a free slot.
        ready_.notify_one();
        if (!failure.empty()) throw StoreError{"postgresql: " + failure};
        return result;
    }

    std::string url_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::vector<std::unique_ptr<pqxx::connection>> free_;
    int open_ = 1;     // connections made, pooled or in use (the schema's is pooled)
    int slots_ = 1;
};

}  // namespace

std::unique_ptr<Store> OpenPostgresStore(const std::string& url, int connections) {
    return std::unique_ptr<Store>(new PgStore(url, connections));
}

std::unique_ptr<Store> OpenStore(const std::string& url, int connections) {
    // The scheme picks the store. "sqlite:board.sqlite" loses its 7-character prefix and opens
    // board.sqlite; the connection count matters only to PostgreSQL.
    if (url.rfind("sqlite:", 0) == 0) return OpenSqliteStore(url.substr(7));
    if (url.rfind("postgresql://", 0) == 0 || url.rfind("postgres://", 0) == 0) {
        return OpenPostgresStore(url, connections);
    }
    throw StoreError{url + ": not a database (sqlite:PATH or postgresql://...)"};
}

}  // namespace zvboard
