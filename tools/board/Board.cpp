// SPDX-License-Identifier: MIT
#include "tools/board/Board.h"

#include <httplib.h>

#include <sys/socket.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "checks/RecordReport.h"
#include "sim/handset/KeyScript.h"
#include "tools/board/Connections.h"

namespace zvboard {
namespace {

using nlohmann::json;

// How long one write of an answer may wait for the client to read.
constexpr int kWriteTimeoutSeconds = 5;

// The replays: a fixed set of worker threads over a queue with a bound.
class ReplayQueue {
public:
    // The threads start in the constructor's body, when every member is already initialised.
    // Starting them in the initialiser list would let Work read stopping_ before it is set, since
    // that is declared after threads_.
    ReplayQueue(const Replayer* replayer, int workers, size_t capacity)
        : replayer_(replayer), capacity_(capacity) {
        for (int i = 0; i < workers; ++i) threads_.emplace_back([this] { Work(); });
    }
    // The flag is set under the mutex so that a worker between testing its condition and going to
    // sleep can't miss the wake-up. Joining waits for the queued replays as well, because Work
    // leaves only once the queue is empty.
    ~ReplayQueue() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        for (std::thread& t : threads_) t.join();
    }
    // False when the queue is full: the client is told to come back.
    bool Submit(std::string script, uint32_t lastFrame, std::string track,
                std::future<ReplayResult>* result) {
        // A packaged task carries an exception from Run into the future, so it surfaces in the
        // handler that waits for the result and does not end the worker thread.
        std::packaged_task<ReplayResult()> task(
            [this, script = std::move(script), lastFrame, track = std::move(track)] {
                return replayer_->Run(script, lastFrame, track);
            });
        *result = task.get_future();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // The capacity counts waiting tasks only, not those already running. On refusal the
            // task is dropped unrun, so the caller must not call get() on the future it was
            // handed.
            if (stopping_ || waiting_.size() >= capacity_) return false;
            waiting_.push_back(std::move(task));
        }
        wake_.notify_one();
        return true;
    }

private:
    void Work() {
        for (;;) {
            std::packaged_task<ReplayResult()> task;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                wake_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
                // Awake with nothing waiting can only mean stopping_. While tasks remain they are
                // still run, so a handler blocked on its future gets an answer during shutdown.
                if (waiting_.empty()) return;
                task = std::move(waiting_.front());
                waiting_.pop_front();
            }
            // Runs with the mutex released; otherwise one replay would hold up every submission
            // and the other workers.
            task();
        }
    }

    const Replayer* replayer_;
    size_t capacity_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::packaged_task<ReplayResult()>> waiting_;
    std::vector<std::thread> threads_;
    bool stopping_ = false;
};

// Token buckets by client address: a minute's worth of requests at most, refilled
// evenly. The table forgets full buckets when it grows large, so it stays bounded.
class RateLimiter {
public:
    explicit RateLimiter(double perMinute) : perMinute_(perMinute) {}
    // True and one token taken, or false with *retrySeconds until the next one.
    bool Take(const std::string& address, int* retrySeconds) {
        const double now = Seconds();
        std::lock_guard<std::mutex> lock(mutex_);
        // Keeps the table to at most 100001 entries: a pass starts only above 100000, leaves no
        // more than that, and one address may then be added.
        if (buckets_.size() > kMaxAddresses) Forget(now);
        auto found = buckets_.find(address);
        if (found == buckets_.end()) {
            // A new address starts with a full bucket. That is why Forget may drop full ones: an
            // address that comes back gets the same allowance it would have had.
            found = buckets_.emplace(address, Bucket{perMinute_, now}).first;
        }
        Bucket& b = found->second;
        // Refill is worked out on demand from the time elapsed. At 30 a minute, 10 seconds add 5
        // tokens, and the cap of 30 stops a long silence from saving up more.
        b.tokens = std::min(perMinute_, b.tokens + (now - b.last) * perMinute_ / 60.0);
        b.last = now;
        if (b.tokens >= 1.0) {
            b.tokens -= 1.0;
            return true;
        }
        *retrySeconds = 1 + static_cast<int>((1.0 - b.tokens) * 60.0 / perMinute_);
        return false;
    }

private:
    // The tokens held at the moment last, in seconds of the steady clock. The count is out of date
    // until the time since then is added.
    struct Bucket {
        double tokens;
        double last;
    };
    static constexpr size_t kMaxAddresses = 100000;
    // The steady clock never goes backwards, so setting the system's time neither grants nor takes
    // tokens.
    static double Seconds() {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    // The caller must hold mutex_. Each bucket is judged by what it would hold now, not by its
    // stored count, which may be old.
    void Forget(double now) {
        for (auto it = buckets_.begin(); it != buckets_.end();) {
            const double tokens = it->second.tokens + (now - it->second.last) * perMinute_ / 60.0;
            it = tokens >= perMinute_ ? buckets_.erase(it) : std::next(it);
        }
        // Still full of busy addresses: start over rather than grow without end.
        if (buckets_.size() > kMaxAddresses) buckets_.clear();
    }
    // Serves as both the size of a bucket and its refill per minute.
    double perMinute_;
    std::mutex mutex_;
    std::map<std::string, Bucket> buckets_;
};

// A player's name: UTF-8 (the JSON parser has refused anything else), 1 to max
// characters, no control characters, no invisible or direction-changing ones (they
// let one name pass for another), no blanks at either end.
bool CheckName(const std::string& name, size_t maxChars, std::string* reason) {
    // Counts code points, not bytes, so the limit is the same for every script: an accented letter
    // stored in two bytes is one character.
    size_t chars = 0;
    for (size_t i = 0; i < name.size();) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        // The lead byte gives the sequence's length, and the bytes after it add six bits each. For
        // C3 A9 the length is 2 and cp starts as 3, then becomes (3 << 6) | 0x29, which is U+00E9.
        const int length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        uint32_t cp = length == 1 ? c : length == 2 ? c & 0x1F : length == 3 ? c & 0x0F : c & 0x07;
        for (int k = 1; k < length && i + static_cast<size_t>(k) < name.size(); ++k) {
            cp = (cp << 6) | (static_cast<unsigned char>(name[i + static_cast<size_t>(k)]) & 0x3F);
        }
        i += static_cast<size_t>(length);
        ++chars;
        const bool control = cp < 0x20 || (cp >= 0x7F && cp <= 0x9F);
        // The ranges cover zero-width characters and direction marks, line and paragraph
        // separators with the direction overrides, word joiners with the direction isolates, and
        // the byte order mark.
        const bool invisible = (cp >= 0x200B && cp <= 0x200F) || (cp >= 0x2028 && cp <= 0x202E) ||
                               (cp >= 0x2060 && cp <= 0x2069) || cp == 0xFEFF;
        if (control || invisible) {
            char text[96];
            std::snprintf(text, sizeof text, "the name holds U+%04X, a control or invisible character",
                          static_cast<unsigned>(cp));
            *reason = text;
            return false;
        }
    }
    // Must come before the test for blanks, since front() and back() are undefined on an empty
    // string.
    if (chars == 0) {
        *reason = "the name is empty";
        return false;
    }
    if (chars > maxChars) {
        *reason = "the name is longer than " + std::to_string(maxChars) + " characters";
        return false;
    }
    if (name.front() == ' ' || name.back() == ' ') {
        *reason = "the name starts or ends with a blank";
        return false;
    }
    return true;
}

std::string UtcNow() {
    const std::time_t now = std::time(nullptr);
    std::tm tm;
    // The reentrant form is needed because handlers run on several threads and gmtime shares one
    // static buffer. The text has a fixed width with the largest unit first, so sorting it as text
    // sorts by time.
    gmtime_r(&now, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return text;
}

// Lower case only, like the pattern in the track route, so a hash has a single spelling and can be
// compared as plain text.
bool IsHex64(const std::string& s) {
    if (s.size() != 64) return false;
    for (char c : s) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

}  // namespace

std::string FormatFinish(int32_t raw) { return zvrecord::FormatTime(raw); }

// The raw time has 16 fraction bits: 98304 is 1.5 seconds, and 98304 * 1000 >> 16 gives 1500.
// Widening comes first because the product would overflow 32 bits from about 32.8 seconds on.
// Fractions of a millisecond are dropped, not rounded.
int64_t FinishMs(int32_t raw) { return (int64_t{raw} * 1000) >> 16; }

// Handlers run at the same time on the server's pool threads. They only read config and tracks,
// which stay unchanged after construction, while the queue and the limiters do their own locking.
// Keep config declared first: the server, queue and limiters are initialised from it, and members
// are initialised in order of declaration.
struct Board::Impl {
    BoardConfig config;
    // The store and the replayer are borrowed: nothing here frees them, so the caller must keep
    // both alive for as long as the board.
    Store* store;
    const Replayer* replayer;
    std::vector<Track> tracks;
    GuardedServer server;
    ReplayQueue queue;
    RateLimiter submits, reads;
    int port = 0;
    // Set by the socket hook during Bind, and -1 until then. It is kept only to deepen the
    // backlog; the server still owns the socket.
    int listenSocket = -1;

    // The initialisers read the member config, not the parameter c, which has already been moved
    // from.
    Impl(BoardConfig c, Store* s, const Replayer* r, std::vector<Track> t)
        : config(std::move(c)), store(s), replayer(r), tracks(std::move(t)),
          server(config.connections, config.clientTimeout, kWriteTimeoutSeconds),
          queue(r, config.workers, config.queue), submits(config.submitsPerMinute),
          reads(config.readsPerMinute) {}

    // The pointer goes into tracks and stays good because that vector is never changed after
    // construction. Null means the board doesn't have the track.
    const Track* FindTrack(const std::string& sha) const {
        for (const Track& t : tracks) {
            if (t.sha256 == sha) return &t;
        }
        return nullptr;
    }

    static void Answer(httplib::Response& res, int status, const json& body) {
        res.status = status;
        res.set_content(body.dump(), "application/json");
    }
    static void Refuse(httplib::Response& res, int status, const std::string& reason) {
        Answer(res, status, json{{"error", reason}});
    }

    // An exact comparison of the whole origin, so scheme, host and port must all be written as in
    // the configuration.
    bool OriginAllowed(const std::string& origin) const {
        for (const std::string& o : config.origins) {
            if (o == origin) return true;
        }
        return false;
    }

    // Before the body is read: CORS, the request's framing and size, the rate.
    httplib::Server::HandlerResponse Screen(const httplib::Request& req, httplib::Response& res) {
        using R = httplib::Server::HandlerResponse;
        const std::string origin = req.get_header_value("Origin");
        // A request without an Origin, such as one from a command-line client, is served without
        // CORS headers. So is one from an unlisted origin, unless it is a preflight: the browser
        // then keeps the answer from the page.
        const bool allowed = !origin.empty() && OriginAllowed(origin);
        if (allowed) {
            res.set_header("Access-Control-Allow-Origin", origin);
            res.set_header("Access-Control-Expose-Headers", "X-Zorvane-Track");
            // The answer depends on the Origin header, so a cache must not give one origin's copy
            // to another.
            res.set_header("Vary", "Origin");
        }
        // Preflights are answered here, before the rate check, so a browser's extra request costs
        // the player no token.
        if (req.method == "OPTIONS") {
            if (!allowed) {
                Refuse(res, 403, "this origin may not use the board from a page");
                return R::Handled;
            }
            res.status = 204;
            res.set_header("Access-Control-Allow-Methods", "GET, POST");
            res.set_header("Access-Control-Allow-Headers", "Content-Type");
            res.set_header("Access-Control-Expose-Headers", "X-Zorvane-Track");
            res.set_header("Access-Control-Max-Age", "600");
            return R::Handled;
        }
        // Chunked and compressed bodies could grow past any bound as they are read.
        if (req.has_header("Transfer-Encoding")) {
            Refuse(res, 411, "send the body with a Content-Length, not in chunks");
            return R::Handled;
        }
        if (req.has_header("Content-Encoding")) {
            Refuse(res, 415, "the board takes uncompressed bodies only");
            return R::Handled;
        }
        const bool submit = req.method == "POST";
        if (submit) {
            if (!req.has_header("Content-Length")) {
                Refuse(res, 411, "a submission needs a Content-Length");
                return R::Handled;
            }
            const std::string length = req.get_header_value("Content-Length");
            // The tests run left to right, and the limit of 12 digits comes before stoull, which
            // therefore can't overflow and throw. An empty or non-numeric length gets the same 413
            // as one that is too large.
            if (length.empty() || length.size() > 12 ||
                length.find_first_not_of("0123456789") != std::string::npos ||
                std::stoull(length) > config.maxBody) {
                Refuse(res, 413, "the body is larger than " + std::to_string(config.maxBody) + " bytes");
                return R::Handled;
            }
        }
        int retry = 0;
        // Taken last, so a request refused above for its framing or size uses no token.
        // Submissions and reads have separate buckets: viewing the tables doesn't eat into the
        // allowance for sending runs.
        if (!(submit ? submits : reads).Take(req.remote_addr, &retry)) {
            res.set_header("Retry-After", std::to_string(retry));
            Refuse(res, 429, submit ? "too many submissions from this address; try again later"
                                    : "too many requests from this address; try again later");
            return R::Handled;
        }
        // Unhandled lets the library go on to read the body and pick the route.
        return R::Unhandled;
    }

    json RunJson(const RunRow& row) const {
        return json{{"id", row.id}, {"name", row.name}, {"finish_ms", row.finishMs},
                    {"finish", FormatFinish(row.finishRaw)}, {"submitted", row.submitted}};
    }

    void Tracks(httplib::Response& res) {
        // Starts as an explicit array so that an empty list is sent as [], where a default json
        // value would be null.
        json list = json::array();
        for (const Track& t : tracks) {
            // Rounded to a tenth of a metre: 1234.56 becomes 12346 / 10, or 1234.6.
            list.push_back({{"name", t.name}, {"title", t.title}, {"sha256", t.sha256},
                            {"length_m", std::round(t.lengthM * 10) / 10}});
        }
        Answer(res, 200, list);
    }

    void Top(const httplib::Request& req, httplib::Response& res) {
        // The route's pattern has already ensured 64 lower-case hex digits.
        const std::string sha = req.matches[1];
        if (!FindTrack(sha)) return Refuse(res, 404, "the board has no track " + sha);
        int limit = 10;
        if (req.has_param("limit")) {
            const std::string text = req.get_param_value("limit");
            // At most three digits reach stoi, so it can't throw; 0 and 101 are then refused by
            // value.
            if (text.empty() || text.size() > 3 || text.find_first_not_of("0123456789") != std::string::npos ||
                std::stoi(text) < 1 || std::stoi(text) > 100) {
                return Refuse(res, 400, "limit is a whole number from 1 to 100");
            }
            limit = std::stoi(text);
        }
        json list = json::array();
        for (const RunRow& row : store->Top(sha, limit)) list.push_back(RunJson(row));
        Answer(res, 200, list);
    }

    // Checks run from cheap to costly, and a replay starts only for a well-formed script that
    // isn't stored yet. The handler's thread then blocks until a worker has finished, which the
    // thread count in Routes allows for.
    void Submit(const httplib::Request& req, httplib::Response& res) {
        // The false turns exceptions off: bad input gives a discarded value, tested next.
        const json body = json::parse(req.body, nullptr, false);
        if (body.is_discarded()) return Refuse(res, 400, "the body is not JSON (UTF-8)");
        if (!body.is_object()) return Refuse(res, 400, "the body is not a JSON object");
        for (auto it = body.begin(); it != body.end(); ++it) {
            if (it.key() != "track" && it.key() != "name" && it.key() != "keys") {
                // A time, a record or anything else the client says about its race is
                // not taken: the replay gives them.
                return Refuse(res, 400, "unknown field \"" + it.key().substr(0, 40) +
                                            "\": a run is its track, name and keys; the board "
                                            "takes its time from replaying them");
            }
            if (!it.value().is_string()) return Refuse(res, 400, "\"" + it.key() + "\" is not a string");
        }
        // The loop above judged only the fields that were sent. Once this has found all three,
        // each is known to be a string and the conversions below can't throw.
        for (const char* field : {"track", "name", "keys"}) {
            if (!body.contains(field)) return Refuse(res, 400, std::string("\"") + field + "\" is missing");
        }
        const std::string track = body["track"];
        const std::string name = body["name"];
        const std::string keys = body["keys"];
        std::string reason;
        if (!CheckName(name, config.maxNameChars, &reason)) return Refuse(res, 400, reason);
        if (keys.size() > config.maxScript) {
            return Refuse(res, 413, "the key script is larger than " + std::to_string(config.maxScript) + " bytes");
        }
        // Text that isn't a hash gets the same 404 as an unknown track, without a search.
        const Track* known = IsHex64(track) ? FindTrack(track) : nullptr;
        if (!known) return Refuse(res, 404, "the board has no track \"" + track.substr(0, 64) + "\"");

        zvsim::KeyScript script;
        zvsim::KeyScriptError fault;
        if (!zvsim::ParseKeyScript(keys.data(), keys.size(), &script, &fault)) {
            return Refuse(res, 400, "key script line " + std::to_string(fault.line) + ": " + fault.reason);
        }
        const uint32_t bound = replayer->Limits().maxFrames;
        uint32_t last = script.endFrame;
        // An endFrame of 0 stands for a script without an end line, so the last event counts too:
        // with no end and a last event at frame 900, last is 900.
        if (!script.events.empty()) last = std::max(last, script.events.back().frame);
        if (last > bound) {
            return Refuse(res, 422, "the key script runs to frame " + std::to_string(last) +
                                        ", past the board's bound of " + std::to_string(bound));
        }
        // The same race however it is written (comments, blanks, key names) is one run.
        std::string canonical;
        // One line per event, then the end line if there is one, such as "1200 end". Changing this
        // text, or what FormatKeyEvent writes, changes the hash, and runs already stored would no
        // longer be recognised as the same.
        for (const zvsim::KeyEvent& e : script.events) canonical += zvsim::FormatKeyEvent(e) + "\n";
        if (script.endFrame != 0) canonical += std::to_string(script.endFrame) + " end\n";
        const std::string scriptSha = Sha256Hex(canonical.data(), canonical.size());

        RunRow row;
        // The same keys on the same track were replayed before, so the stored run is returned with
        // 200, under the name it was stored with, and no worker is used.
        if (store->FindByScript(track, scriptSha, &row)) {
            json out = RunJson(row);
            out["rank"] = store->Rank(row);
            return Answer(res, 200, out);
        }
        std::future<ReplayResult> pending;
        // The canonical text is replayed, not the text as sent, so the stored keys are exactly
        // those that gave the time. Without an end line, the race may run up to the board's bound.
        if (!queue.Submit(canonical, script.endFrame != 0 ? script.endFrame : bound, known->name,
                          &pending)) {
            res.set_header("Retry-After", "5");
            return Refuse(res, 503, "the board is busy replaying other races; try again shortly");
        }
        // Waits for the worker. If Run threw, the exception is thrown again here and Guarded
        // answers for it.
        const ReplayResult replay = pending.get();
        if (!replay.ok) return Refuse(res, 422, replay.reason);

        NewRun run;
        run.track = track;
        run.scriptSha256 = scriptSha;
        run.name = name;
        run.finishRaw = replay.finishRaw;
        run.finishMs = FinishMs(replay.finishRaw);
        run.submitted = UtcNow();
        run.keys = canonical;
        run.record = replay.record;
        bool added = false;
        // Two identical submissions can both miss in FindByScript and both be replayed, so only
        // the insert can tell whether this one made a new row: added chooses 201 or 200, and the
        // answer is built from row.
        store->Add(run, &row, &added);
        json out = RunJson(row);
        out["rank"] = store->Rank(row);
        Answer(res, added ? 201 : 200, out);
    }

    void Record(const httplib::Request& req, httplib::Response& res) {
        std::vector<uint8_t> record;
        std::string track;
        // The route admits at most 18 digits, which fit in 64 bits, so stoll can't overflow.
        if (!store->Record(std::stoll(req.matches[1]), &record, &track)) {
            return Refuse(res, 404, "no such run");
        }
        // The game races a ghost on its own track: this says which.
        res.set_header("X-Zorvane-Track", track);
        res.set_header("Content-Disposition", "attachment; filename=\"track1.tim\"");
        res.set_content(std::string(record.begin(), record.end()), "application/octet-stream");
    }

    void Keys(const httplib::Request& req, httplib::Response& res) {
        std::string keys;
        if (!store->Keys(std::stoll(req.matches[1]), &keys)) return Refuse(res, 404, "no such run");
        res.set_content(keys, "text/plain; charset=utf-8");
    }

    // A handler's database failure is the client's 503 and one line on the board's log.
    template <typename F>
    httplib::Server::Handler Guarded(F f) {
        // The wrapper keeps its own copy of f, since the handler outlives the call to Guarded. It
        // also keeps this, so the Impl must stay where it is.
        return [this, f](const httplib::Request& req, httplib::Response& res) {
            try {
                f(req, res);
            } catch (const StoreError& e) {
                std::fprintf(stderr, "zorvane-board: %s\n", e.what.c_str());
                Refuse(res, 503, "the board's database is unavailable; try again shortly");
            } catch (const std::exception& e) {
                std::fprintf(stderr, "zorvane-board: %s %s: %s\n", req.method.c_str(), req.path.c_str(), e.what());
                Refuse(res, 500, "the board failed on this request");
            }
        };
    }

    // Runs once, from Board's constructor. It must come before Bind, because the socket hook set
    // here is called while binding.
    void Routes() {
        // Screen checks only the length a client declares; this sets the library's own limit on
        // the body.
        server.set_payload_max_length(config.maxBody);
        server.set_keep_alive_max_count(100);
        server.set_keep_alive_timeout(config.clientTimeout);  // what answers tell clients
        // Every waiting submission holds a connection's thread; reads must still find one.
        // Idle and slow clients hold one only until their request is due (GuardedServer).
        // Capped: each replay is a fork, which copies the mappings of every thread.
        const size_t threads =
            std::min<size_t>(static_cast<size_t>(config.workers) + config.queue + 32, 512);
        // The library takes ownership of the pool and deletes it when it stops listening.
        server.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
        // The library listens with a backlog of 5; a burst of clients would find the queue
        // full and be reset. The socket is listened on again, deeper, once bound.
        server.set_socket_options([this](int sock) {
            // Setting a hook replaces the library's own, so its default options have to be applied
            // by hand.
            httplib::default_socket_options(sock);
            listenSocket = sock;
        });
        server.set_pre_routing_handler(
            [this](const httplib::Request& req, httplib::Response& res) { return Screen(req, res); });
        server.Get("/api/v1/tracks", Guarded([this](const httplib::Request&, httplib::Response& res) { Tracks(res); }));
        server.Get(R"(/api/v1/tracks/([0-9a-f]{64})/top)",
                   Guarded([this](const httplib::Request& q, httplib::Response& s) { Top(q, s); }));
        server.Post("/api/v1/runs",
                    Guarded([this](const httplib::Request& q, httplib::Response& s) { Submit(q, s); }));
        server.Get(R"(/api/v1/runs/([0-9]{1,18})/record)",
                   Guarded([this](const httplib::Request& q, httplib::Response& s) { Record(q, s); }));
        server.Get(R"(/api/v1/runs/([0-9]{1,18})/keys)",
                   Guarded([this](const httplib::Request& q, httplib::Response& s) { Keys(q, s); }));
        // The library calls this for error statuses, including those set by Refuse. A body already
        // there holds the specific reason and is kept; only bare errors, such as an unmatched
        // path, get a general text.
        server.set_error_handler([](const httplib::Request&, httplib::Response& res) {
            if (!res.body.empty()) return;
            const char* what = res.status == 404 ? "no such thing on this board"
                             : res.status == 413 ? "the body is too large"
                                                 : "the request was refused";
            Refuse(res, res.status, what);
        });
    }
};

Board::Board(BoardConfig config, Store* store, const Replayer* replayer, std::vector<Track> tracks)
    : impl_(new Impl(std::move(config), store, replayer, std::move(tracks))) {
    impl_->Routes();
}

Board::~Board() = default;

bool Board::Bind(std::string* error) {
    Impl& b = *impl_;
    // Port 0 lets the system choose a free port, which Port() then reports. Both branches leave -1
    // on failure, so one test covers them.
    if (b.config.port == 0) {
        b.port = b.server.bind_to_any_port(b.config.host.c_str());
    } else {
        b.port = b.server.bind_to_port(b.config.host.c_str(), b.config.port) ? b.config.port : -1;
    }
    if (b.port <= 0) {
        *error = b.config.host + ":" + std::to_string(b.config.port) + ": cannot listen there";
        return false;
    }
    // Calling listen again on a listening socket only changes its backlog, which the system may
    // cap below 1024.
    if (b.listenSocket >= 0) ::listen(b.listenSocket, 1024);
    return true;
}

// The port in use once Bind has succeeded; 0 before that.
int Board::Port() const { return impl_->port; }

// Needs a successful Bind first, and blocks its thread until the server stops.
void Board::Serve() { impl_->server.listen_after_bind(); }

// Makes Serve return, so it has to be called from a thread other than the one serving.
void Board::Stop() { impl_->server.stop(); }

}  // namespace zvboard
