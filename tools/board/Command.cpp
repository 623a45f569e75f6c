// SPDX-License-Identifier: MIT
#include "tools/board/Command.h"

namespace zvboard {
namespace {

// Declares the board's command line as data: a table of options, a table of exit statuses, and one
// command object that carries both together with the program's name, synopsis and descriptions.
// BoardCommand builds that object and hands the same one to each caller. Nothing here parses an
// argument or applies a default. The defaults are only words in the help text, so a default
// changed where the options are read must be changed here by hand too. An entry gives the option's
// name without its dashes, a placeholder for the value, and the explanation.
const zvcli::Option kOptions[] = {
    {"db", "sqlite:PATH|postgresql://...",
     "where the runs are kept: one SQLite file, or a PostgreSQL database that several board "
     "hosts share (default sqlite:board.sqlite)"},
    {"listen", "ADDRESS:PORT", "the address served (default 127.0.0.1:8080; port 0 takes any free one)"},
    {"app-dir", "DIR", "the game's app folder: the shipped tracks the board accepts (default: "
                       "the game's, beside this program)"},
    {"game", "PATH", "the zorvane program that replays races (default: beside this program)"},
    {"workers", "N", "replays at once, 1 to 256 (default: one per processor)"},
    {"queue", "N", "replays waiting beyond those running; more are answered 503 (default 32)"},
    {"submit-rate", "N", "submissions a minute from one address; more are answered 429 (default 10)"},
    {"read-rate", "N", "other requests a minute from one address (default 600)"},
    {"connections", "N",
     "connections open at once from one address; one more is answered 429 and closed "
     "(default 16)"},
    {"client-timeout", "SECONDS",
     "how long a client has to send its next request whole, from the connection or the "
     "last answer; past it the connection is closed (default 10)"},
    {"origin", "ORIGIN[,ORIGIN...]",
     "the web pages (scheme://host[:port]) allowed to call the board from a browser"},
    {"replay-frames", "N", "the longest key script replayed, in 33 ms frames (default 36000)"},
    {"replay-cpu", "SECONDS", "the CPU time of one replay (default 10)"},
    {"replay-memory", "MIB", "the address space of one replay (default 512)"},
    {"replay-wall-ms", "MS", "the wall-clock bound of one replay (default 20000)"},
    {"work-dir", "DIR",
     "where replays get their private folders (default: a new folder in $TMPDIR, removed at "
     "exit)"},
};

// These are texts only. The codes themselves are returned elsewhere, so a new way to exit needs
// its row here as well, or the help will not tell of it.
const zvcli::ExitStatus kExits[] = {
    {0, "the board was stopped (SIGINT or SIGTERM)"},
    {1, "the board cannot start: its database, its address, the game or the tracks"},
    {2, "a bad command line"},
};

}  // namespace

// The object is a function-local static: C++ builds it once, on the first call, even when several
// threads call together, and the reference stays good until static objects are destroyed at exit.
// Both tables go in with a count taken by sizeof, so a row added to either one is counted without
// another edit.
const zvcli::Command& BoardCommand() {
    static const zvcli::Command command{
        "zorvane-board",
        "a Zorvane leaderboard that proves every time by replaying the race",
        "[--db URL] [--listen ADDRESS:PORT] [OPTION...]",
        "zorvane-board serves a leaderboard over HTTP (JSON): the shipped tracks, each by the "
        "SHA-256 of its file, their fastest runs, and each run's record and key script. A "
        "submission is a track, a name and a key script; the board takes no time from it, but "
        "replays the script with the game itself (zorvane, headless, no graphics, a fresh data "
        "folder and so no ghost) in a sandboxed child and ranks the finish the replay gives. "
        "The same race sent twice is one run.\n\n"
        "A client is bounded before it costs the board work: the size of a request, a "
        "name and a key script; requests and submissions a minute from one address "
        "(429); connections open at once from one address (429); the time to send a "
        "request; the replays waiting (503). Pages may call the board from a browser only "
        "from the origins given.\n\n"
        "A replay runs from an argument vector (no shell) in its own session, without network "
        "where the kernel gives it a namespace of its own, as user nobody when the board runs as "
        "root, in a private folder, with limits on CPU time, memory, file size and open files "
        "and a wall-clock bound.",
        kOptions, sizeof kOptions / sizeof kOptions[0], 0, 0,
        kExits, sizeof kExits / sizeof kExits[0],
        nullptr, nullptr,
        "zorvane(6), zorvane-record(6)"};
    return command;
}

}  // namespace zvboard
