// SPDX-License-Identifier: MIT
// Unit tests of the simulator's parts: command line, key scripts, helper table and
// heap accounting, shell timers and device information, both graphics backends.
#include <EGL/egl.h>
#include <GLES/gl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "sim/handset/Clock.h"
#include "sim/handset/Device.h"
#include "sim/handset/Graphics.h"
#include "sim/handset/Helpers.h"
#include "sim/handset/KeyScript.h"
#include "sim/app/Options.h"
#include "sim/handset/Shell.h"

namespace zvsim {
namespace {

// ---- command line ----

bool Parse(std::vector<std::string> args, Options* options, std::string* error) {
    // ParseOptions is handed an argv laid out as main receives it, so a program name has to fill
    // slot 0. The list is taken by value because it is changed here.
    args.insert(args.begin(), "zorvane");
    std::vector<char*> argv;
    // The pointers lead into the strings of args, so they are gathered after the insert, which may
    // move those strings. The loop variable must be a reference: the address of a copy would
    // dangle after one turn.
    for (std::string& arg : args) argv.push_back(&arg[0]);
    // The closing null is in argv but not in the count passed on, which comes from args.size().
    // This keeps the C rule that argv[argc] is null.
    argv.push_back(nullptr);
    return ParseOptions(static_cast<int>(args.size()), argv.data(), options, error);
}

// No limit on frames is told by frameLimitSet being false, not by a special value of frames.
TEST(Options, DefaultsWithoutArguments) {
    Options options;
    std::string error;
    ASSERT_TRUE(Parse({}, &options, &error)) << error;
    EXPECT_FALSE(options.headless);
    EXPECT_EQ(options.width, 320);
    EXPECT_EQ(options.height, 240);
    EXPECT_EQ(options.scale, 3);
    EXPECT_EQ(options.gl, GlBackend::kMesa);
    EXPECT_FALSE(options.frameLimitSet);
    EXPECT_EQ(options.failAlloc, 0u);
}

TEST(Options, EveryOptionReachesItsField) {
    Options o;
    std::string error;
    // Values are given both as a separate argument and after an equals sign. The two --screenshot
    // options add up, in the order given, rather than the second replacing the first.
    ASSERT_TRUE(Parse({"--headless", "--frames", "60", "--screen", "176x208", "--scale", "2",
                       "--screenshot", "30:a.png", "--screenshot=last:b.png", "--app-dir", "A",
                       "--data-dir", "D", "--gl", "null", "--fail-alloc", "7", "--mute",
                       "--verbose", "--module", "M.so", "--keys", "k.keys", "--record-keys",
                       "r.keys", "--realtime", "--frame-log", "f.log"},
                      &o, &error)) << error;
    EXPECT_TRUE(o.headless);
    EXPECT_TRUE(o.frameLimitSet);
    EXPECT_EQ(o.frames, 60u);
    EXPECT_EQ(o.width, 176);
    EXPECT_EQ(o.height, 208);
    EXPECT_EQ(o.scale, 2);
    ASSERT_EQ(o.screenshots.size(), 2u);
    EXPECT_EQ(o.screenshots[0].frame, 30u);
    // A shot is due either at a numbered frame or at the last one. The last flag keeps the two
    // kinds apart, so for "last:b.png" the frame number is not looked at.
    EXPECT_FALSE(o.screenshots[0].last);
    EXPECT_EQ(o.screenshots[0].file, "a.png");
    EXPECT_TRUE(o.screenshots[1].last);
    EXPECT_EQ(o.screenshots[1].file, "b.png");
    EXPECT_EQ(o.appDir, "A");
    EXPECT_EQ(o.dataDir, "D");
    EXPECT_EQ(o.gl, GlBackend::kNull);
    EXPECT_EQ(o.failAlloc, 7u);
    EXPECT_TRUE(o.mute);
    EXPECT_TRUE(o.verbose);
    EXPECT_EQ(o.modulePath, "M.so");
    EXPECT_EQ(o.keysFile, "k.keys");
    EXPECT_EQ(o.recordKeysFile, "r.keys");
    EXPECT_TRUE(o.realtime);
    EXPECT_EQ(o.frameLogFile, "f.log");
}

TEST(Options, ScreenshotFileMayHoldColons) {
    Options o;
    std::string error;
    // The first colon ends the frame number and the rest is the file name as it stands:
    // "5:dir:x.png" gives frame 5 and "dir:x.png".
    ASSERT_TRUE(Parse({"--screenshot", "5:dir:x.png"}, &o, &error)) << error;
    EXPECT_EQ(o.screenshots[0].frame, 5u);
    EXPECT_EQ(o.screenshots[0].file, "dir:x.png");
}

TEST(Options, UsageErrorsNameTheOptionAndTheReason) {
    // Each expected text is looked for anywhere in the message. A row may therefore pin down the
    // whole reason or, where the wording is free to change, just the option's name.
    const struct {
        std::vector<std::string> args;
        const char* expected;
    } cases[] = {
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"-x"}, "unknown option '-x'"},
        {{"--frames"}, "--frames: missing value"},
        {{"--frames", "-3"}, "--frames: expected a whole number"},
        {{"--frames", "12abc"}, "--frames: expected a whole number"},
        {{"--frames", "99999999999"}, "--frames"},
        {{"--screen", "320"}, "--screen: expected WIDTHxHEIGHT"},
        {{"--screen", "0x240"}, "--screen"},
        {{"--screen", "320x5000"}, "--screen"},
        {{"--screen", "320x240x1"}, "--screen"},
        {{"--scale", "0"}, "--scale: expected a whole number from 1 to 16"},
        {{"--scale", "17"}, "--scale"},
        {{"--screenshot", "30"}, "--screenshot: expected FRAME:FILE"},
        {{"--screenshot", "30:"}, "--screenshot: expected FRAME:FILE"},
        {{"--screenshot", "0:a.png"}, "--screenshot: the frame must be"},
        {{"--screenshot", "first:a.png"}, "--screenshot: the frame must be"},
        {{"--gl", "vulkan"}, "--gl: expected 'mesa' or 'null', got 'vulkan'"},
        {{"--fail-alloc", "0"}, "--fail-alloc"},
        {{"--keys="}, "--keys: expected a path"},
        {{"--keys", "a.keys", "--record-keys", "a.keys"}, "--record-keys: would overwrite"},
        {{"--video", "v.mp4"}, "--video: only for headless runs"},
        {{"--demo", "--keys", "a.keys"}, "--demo plays its own key script"},
        {{"--json"}, "--json: only with --list-tracks"},
        {{"stray"}, "unexpected argument 'stray'"},
    };
    // Options and error are new in each turn, so a message left by one case can't satisfy the
    // next. EXPECT rather than ASSERT lets the remaining rows run after a failure.
    for (const auto& c : cases) {
        Options o;
        std::string error;
        EXPECT_FALSE(Parse(c.args, &o, &error)) << c.args[0];
        EXPECT_NE(error.find(c.expected), std::string::npos)
            << "args " << c.args[0] << ": got '" << error << "'";
    }
}

// A failed parse must leave nothing behind that upsets the next one. Both calls share one Options
// and one error string, and the good value 4 has to be what ends up in scale.
TEST(Options, ParsesTwiceInOneProcess) {
    Options o;
    std::string error;
    EXPECT_FALSE(Parse({"--scale", "99"}, &o, &error));
    ASSERT_TRUE(Parse({"--scale", "4"}, &o, &error)) << error;
    EXPECT_EQ(o.scale, 4);
}

// ---- key scripts ----

bool ParseText(const std::string& text, KeyScript* script, KeyScriptError* error) {
    // The parser gets a pointer and a length, so the end of the text is set by the size and not by
    // a null byte.
    return ParseKeyScript(text.data(), text.size(), script, error);
}

TEST(KeyScript, ParsesEventsCommentsAndBlankLines) {
    // The text mixes what the parser has to put up with: leading blanks, tabs, runs of spaces,
    // capitals, a comment after the key, CRLF and a last line without a newline. 0xE035 and 57397
    // are the same code in hex and decimal, so they must give a matching press and release.
    const std::string text =
        "# a race\n"
        "\n"
        "1 press up\n"
        "  10\tpress   LEFT   # steer\r\n"
        "10 release left\n"
        "12 press 0xE035\n"
        "12 release 57397\n"
        "40 release up";   // no newline at the end
    KeyScript script;
    KeyScriptError error;
    ASSERT_TRUE(ParseText(text, &script, &error)) << error.line << ": " << error.reason;
    // This has to be an ASSERT: the loop below indexes six events and would run past the end of a
    // shorter list.
    ASSERT_EQ(script.events.size(), 6u);
    // The two events of frame 10 stay in the order of their lines. Events are compared in
    // sequence, so a parser that reordered within a frame would fail here.
    const KeyEvent expected[] = {{1, true, 0xE031},  {10, true, 0xE033},  {10, false, 0xE033},
                                 {12, true, 0xE035}, {12, false, 0xE035}, {40, false, 0xE031}};
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(script.events[i].frame, expected[i].frame) << i;
        EXPECT_EQ(script.events[i].press, expected[i].press) << i;
        EXPECT_EQ(script.events[i].code, expected[i].code) << i;
    }
    // A script without an end line leaves endFrame at 0. That can't be mistaken for a real frame,
    // because frame 0 is refused in scripts.
    EXPECT_EQ(script.endFrame, 0u);
}

TEST(KeyScript, RestartsKeepTheirPlaceAmongTheKeysAndRoundTrip) {
    KeyScript script;
    KeyScriptError error;
    // The restart stands before the release of the same frame and must stay there, so restarts
    // share one list with the keys. Capitals are accepted for the word as they are for key names.
    ASSERT_TRUE(ParseText("3 press up\n7 restart\n7 release up\n9 RESTART\n", &script, &error))
        << error.reason;
    ASSERT_EQ(script.events.size(), 4u);
    EXPECT_FALSE(script.events[0].restart);
    EXPECT_TRUE(script.events[1].restart);
    EXPECT_EQ(script.events[1].frame, 7u);
    EXPECT_FALSE(script.events[2].restart);
    EXPECT_EQ(script.events[2].code, 0xE031);
    EXPECT_TRUE(script.events[3].restart);
    // The formatted text has no newline; a caller that writes lines adds its own.
    EXPECT_EQ(FormatKeyEvent(script.events[1]), "7 restart");
    EXPECT_EQ(FormatKeyEvent(script.events[2]), "7 release up");
    // A retry is a restart straight into the countdown; the two are told apart.
    ASSERT_TRUE(ParseText("4 retry\n5 Retry\n6 restart\n", &script, &error)) << error.reason;
    // The count is 3 and not 7 although the same script object is used again: a parse replaces the
    // earlier events instead of adding to them.
    ASSERT_EQ(script.events.size(), 3u);
    EXPECT_TRUE(script.events[0].retry && !script.events[0].restart);
    EXPECT_TRUE(script.events[1].retry);
    EXPECT_TRUE(script.events[2].restart && !script.events[2].retry);
    EXPECT_EQ(FormatKeyEvent(script.events[0]), "4 retry");
    // Like a restart, a retry acts on no key, so a further word on its line is an error.
    EXPECT_FALSE(ParseText("4 retry up\n", &script, &error));
    EXPECT_EQ(error.reason, "unexpected 'up' after 'retry'");
}

TEST(KeyScript, EndMarkerStopsTheScript) {
    KeyScript script;
    KeyScriptError error;
    ASSERT_TRUE(ParseText("3 press select\n90 end\n", &script, &error)) << error.reason;
    EXPECT_EQ(script.endFrame, 90u);
    EXPECT_FALSE(ParseText("3 press select\n90 end\n91 release select\n", &script, &error));
    EXPECT_EQ(error.line, 3u);
}

TEST(KeyScript, BadLinesGiveTheirLineAndReason) {
    const struct {
        const char* text;
        size_t line;
        const char* reason;
    } cases[] = {
        {"press up\n", 1, "frame must be a whole number"},
        {"1 press up\n0 press up\n", 2, "frame must be a whole number"},
        {"-1 press up\n", 1, "frame must be"},
        {"1 press up\n\n# x\n1x press up\n", 4, "got '1x'"},
        {"99999999999 press up\n", 1, "frame must be"},
        {"5 press up\n4 release up\n", 2, "frame 4 comes after frame 5"},
        {"5\n", 1, "expected 'FRAME press|release KEY'"},
        {"5 push up\n", 1, "expected 'press', 'release', 'restart', 'retry' or 'end', got 'push'"},
        {"5 press\n", 1, "missing key"},
        {"5 press up down\n", 1, "unexpected 'down' after the key"},
        {"5 press jump\n", 1, "unknown key 'jump'"},
        {"5 press 0x10000\n", 1, "unknown key"},
        {"5 press 65536\n", 1, "unknown key"},
        {"5 press 0xZZ\n", 1, "unknown key"},
        {"5 end now\n", 1, "unexpected 'now' after 'end'"},
        {"5 restart up\n", 1, "unexpected 'up' after 'restart'"},
    };
    for (const auto& c : cases) {
        KeyScript script;
        KeyScriptError error;
        // The text itself is the message on failure, since many rows share a line number and would
        // otherwise look alike.
        EXPECT_FALSE(ParseText(c.text, &script, &error)) << c.text;
        EXPECT_EQ(error.line, c.line) << c.text;
        EXPECT_NE(error.reason.find(c.reason), std::string::npos)
            << c.text << " gave '" << error.reason << "'";
    }
}

TEST(KeyScript, NulByteIsAFault) {
    const char text[] = "1 press up\n2 press\0 down\n";
    KeyScript script;
    KeyScriptError error;
    // Subtracting 1 drops the null the compiler adds to the literal but keeps the one inside the
    // text. A parser that stopped at the first null would see "2 press" and miss the rest, so the
    // length has to be passed explicitly.
    EXPECT_FALSE(ParseKeyScript(text, sizeof text - 1, &script, &error));
    EXPECT_EQ(error.line, 2u);
}

TEST(KeyScript, RecordedLinesParseBackToTheSameEvents) {
    // The set holds codes with a name, one without (0x0041) and the highest code, 0xFFFF. Two
    // events share frame 7 to show that their order outlives the trip through text.
    const KeyEvent events[] = {{1, true, 0xE031}, {2, false, 0xE034}, {7, true, 0xE035},
                               {7, true, 0x0041}, {9, false, 0xFFFF}};
    std::string text;
    for (const KeyEvent& e : events) text += FormatKeyEvent(e) + "\n";
    // A code with a key name is written as that name, others as 0x and four hex digits. Both forms
    // must be ones the parser reads, or a recorded run could not be played back.
    EXPECT_EQ(FormatKeyEvent(events[0]), "1 press up");
    EXPECT_EQ(FormatKeyEvent(events[3]), "7 press 0x0041");
    KeyScript script;
    KeyScriptError error;
    ASSERT_TRUE(ParseText(text, &script, &error)) << error.reason;
    ASSERT_EQ(script.events.size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(script.events[i].frame, events[i].frame);
        EXPECT_EQ(script.events[i].press, events[i].press);
        EXPECT_EQ(script.events[i].code, events[i].code);
    }
}

// ---- helper table ----

TEST(Helpers, FailsOnlyTheChosenAllocation) {
    // The first argument picks the allocation to fail, counted from 1. The second is the source of
    // the uptime, which may be null here because this test never asks for the time.
    InitHelpers(3, nullptr);
    const AEEHelperFuncs* h = HelperTable();
    void* a = h->malloc(10);
    void* b = h->malloc(20);
    void* c = h->malloc(30);
    void* d = h->malloc(40);
    EXPECT_NE(a, nullptr);
    EXPECT_NE(b, nullptr);
    EXPECT_EQ(c, nullptr);
    EXPECT_NE(d, nullptr);
    HeapStats stats = GetHeapStats();
    // The refused request counts as an allocation and as a failure but not as a live block: 4
    // calls, 1 failure, 3 blocks, and 10 + 20 + 40 = 70 bytes.
    EXPECT_EQ(stats.allocations, 4u);
    EXPECT_EQ(stats.failures, 1u);
    EXPECT_EQ(stats.liveBlocks, 3u);
    EXPECT_EQ(stats.liveBytes, 70u);
    h->free(a);
    h->free(b);
    h->free(d);
    // Freeing null must be accepted, as in the C library, and must not lower the count, or the
    // check below would not come to 0.
    h->free(nullptr);
    EXPECT_EQ(GetHeapStats().liveBlocks, 0u);
}

TEST(Helpers, BlocksAreZeroFilledAlignedAndCounted) {
    // With 0 as the first argument no allocation is made to fail. The fixed clock shows that
    // getUptimeMs passes on what this function returns.
    InitHelpers(0, [] { return 1234u; });
    const AEEHelperFuncs* h = HelperTable();
    std::vector<void*> blocks;
    // A request for 0 bytes must also give a block of its own, because null means failure to the
    // callers.
    for (uint32_t size : {1u, 7u, 64u, 1000u, 0u}) {
        auto* p = static_cast<uint8_t*>(h->malloc(size));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
        // An ASSERT is used so that a bad block stops at its first wrong byte instead of printing
        // up to a thousand failures.
        for (uint32_t i = 0; i < size; ++i) ASSERT_EQ(p[i], 0) << size;
        blocks.push_back(p);
    }
    // heapMark hands back the pointer it was given, so it can be wrapped around an allocation. It
    // has to let null through for the same reason: the allocation inside may have failed.
    EXPECT_EQ(h->heapMark(blocks[0], "memory", 9), blocks[0]);
    EXPECT_EQ(h->heapMark(nullptr, "memory", 9), nullptr);
    // The tag and number given to heapMark turn up in the description as "memory:9". Seventeen
    // characters reach just past the comma, so whatever follows is left open.
    EXPECT_EQ(DescribeLiveBlocks(1).substr(0, 17), "memory:9 1 bytes,");
    // The peak is the sum of the sizes asked for, 1 + 7 + 64 + 1000 + 0 = 1072, without any
    // padding or bookkeeping of the heap itself.
    EXPECT_EQ(GetHeapStats().peakBytes, 1072u);
    h->free(blocks[2]);
    h->free(blocks[3]);
    // Two blocks are gone now, yet the peaks must still show the high point of 5 blocks and 1072
    // bytes. A peak follows the live count up but never down.
    const HeapStats stats = GetHeapStats();
    EXPECT_EQ(stats.liveBlocks, 3u);
    EXPECT_EQ(stats.peakBlocks, 5u);
    EXPECT_EQ(stats.peakBytes, 1072u);
    EXPECT_EQ(h->getUptimeMs(), 1234u);
    // The rest is freed so that no live block is carried over into the tests that run later in
    // this process.
    h->free(blocks[0]);
    h->free(blocks[1]);
    h->free(blocks[4]);
}

TEST(Helpers, StringRoutinesBehaveAsTheCLibrary) {
    // InitHelpers is not called here: the string and memory entries need neither the heap nor the
    // clock.
    const AEEHelperFuncs* h = HelperTable();
    char text[16] = {};
    EXPECT_EQ(h->strcpy(text, "zor"), text);
    EXPECT_EQ(h->strcat(text, "vane"), text);
    EXPECT_STREQ(text, "zorvane");
    EXPECT_EQ(h->strlen(text), 7u);
    char copy[8];
    // Eight bytes are the seven letters and the terminator. With one byte less, copy would have no
    // end for the string comparison to stop at.
    EXPECT_EQ(h->memcpy(copy, text, 8), copy);
    EXPECT_STREQ(copy, "zorvane");
}

// ---- shell ----

int g_fired[8];
// Tests share this counter and the array, so a test that uses Fire must set it to 0 first and
// expect no more than eight calls.
int g_fireCount = 0;
// The user pointer carries a small number instead of an address. It is stored as the timer's mark,
// so the array shows which timer fired when.
void Fire(void* user) { g_fired[g_fireCount++] = static_cast<int>(reinterpret_cast<intptr_t>(user)); }

TEST(Shell, TimersAreOneShotInDueOrderAndResetByTheSameCallback) {
    Clock clock;
    clock.Init(true);
    DeviceScreen screen;
    screen.Init(320, 240);
    SimShell shell;
    // The shell is given pointers to the clock and the screen. Both are declared before it and so
    // are destroyed after it.
    shell.Init(&clock, &screen, {});
    IShell* s = shell.Get();
    g_fireCount = 0;
    // The clock still stands at 0, so each delay is also the time at which the timer is due. A
    // timer is known by its callback and user pointer together: 2 and 3 share Fire and are
    // separate timers, while a second call with 1 sets the same one anew.
    EXPECT_EQ(s->pvt->SetTimer(s, 50, Fire, reinterpret_cast<void*>(1)), 0);
    EXPECT_EQ(s->pvt->SetTimer(s, 33, Fire, reinterpret_cast<void*>(2)), 0);
    EXPECT_EQ(s->pvt->SetTimer(s, 33, Fire, reinterpret_cast<void*>(3)), 0);
    EXPECT_EQ(s->pvt->SetTimer(s, 10, Fire, reinterpret_cast<void*>(1)), 0);  // moves timer 1
    // A negative delay and a missing callback are refused with a nonzero result and must leave no
    // timer behind; an extra one would show in the count or in the last check.
    EXPECT_NE(s->pvt->SetTimer(s, -1, Fire, nullptr), 0);
    EXPECT_NE(s->pvt->SetTimer(s, 10, nullptr, nullptr), 0);
    PendingTimer timer;
    // The earliest timer is due at 10, so at 9 there is nothing to take.
    EXPECT_FALSE(shell.TakeDueTimer(9, &timer));
    clock.AdvanceTo(33);
    while (shell.TakeDueTimer(clock.Now(), &timer)) timer.callback(timer.user);
    // By 33 all three are due. Timer 1 comes first because it was moved to 10, and the two due at
    // 33 come in the order they were set.
    ASSERT_EQ(g_fireCount, 3);
    EXPECT_EQ(g_fired[0], 1);
    EXPECT_EQ(g_fired[1], 2);
    EXPECT_EQ(g_fired[2], 3);
    // If the second call for timer 1 had added an entry instead of moving it, the old one would
    // still be waiting for 50. An empty list shows that it was replaced, and that a fired timer
    // doesn't come back by itself.
    EXPECT_FALSE(shell.NextTimer(&timer));
}

TEST(Shell, DeviceInfoCreateInstanceAndMissingServices) {
    Clock clock;
    clock.Init(true);
    DeviceScreen screen;
    screen.Init(176, 208);
    SimShell shell;
    shell.Init(&clock, &screen, {});
    IShell* s = shell.Get();
    AEEDeviceInfo info;
    // The structure is filled with a pattern so that a size field the shell forgot to write can't
    // hold the right number by chance.
    std::memset(&info, 0xAB, sizeof info);
    // The caller states the size of the structure before the call, and the shell must leave that
    // field as it was.
    info.wStructSize = 64;
    s->pvt->GetDeviceInfo(s, &info);
    EXPECT_EQ(info.cxScreen, 176);
    EXPECT_EQ(info.cyScreen, 208);
    EXPECT_EQ(info.wStructSize, 64);

    // The pointer starts out non-null, so the check for null below proves that a failed
    // CreateInstance clears it.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_NE(s->pvt->CreateInstance(s, 0x12345678, &out), 0);
    EXPECT_EQ(out, nullptr);
    EXPECT_NE(s->pvt->CreateInstance(s, AEECLSID_FILEMGR, &out), 0);
    EXPECT_NE(s->pvt->CreateInstance(s, AEECLSID_MEDIAUTIL, &out), 0);
    // A missing resource is a normal answer, null and size 0, which the caller has to handle.
    EXPECT_EQ(s->pvt->LoadResData(s, "generic.bar", 1, 6), nullptr);
    EXPECT_EQ(s->pvt->GetResDataSize(s, nullptr), 0u);

    IDisplay* display = nullptr;
    ASSERT_EQ(s->pvt->CreateInstance(s, AEECLSID_DISPLAY, reinterpret_cast<void**>(&display)), 0);
    IBitmap* bitmap = nullptr;
    ASSERT_EQ(display->pvt->GetDeviceBitmap(display, &bitmap), 0);
    void* window = nullptr;
    // An interface the bitmap doesn't offer gives an error and no pointer, so the caller has
    // nothing to release.
    EXPECT_NE(bitmap->pvt->QueryInterface(bitmap, 0x01001046, &window), 0);
    EXPECT_EQ(window, nullptr);
    ASSERT_EQ(bitmap->pvt->QueryInterface(bitmap, AEEIID_NATIVEWINDOW, &window), 0);
    EXPECT_TRUE(screen.IsNativeWindow(window));
    // Both pointers lead to the device bitmap and each call added a reference: one from
    // GetDeviceBitmap, one from QueryInterface. Each therefore needs its own Release before the
    // count is back to 0.
    EXPECT_EQ(screen.BitmapReferences(), 2u);
    static_cast<IBitmap*>(window)->pvt->Release(static_cast<IBitmap*>(window));
    bitmap->pvt->Release(bitmap);
    EXPECT_EQ(screen.BitmapReferences(), 0u);
    // Displays are counted apart from bitmap references, so letting go of the bitmap leaves the
    // display alive until its own Release, which returns the references that remain.
    EXPECT_EQ(screen.LiveDisplays(), 1u);
    EXPECT_EQ(display->pvt->Release(display), 0u);
    EXPECT_EQ(screen.LiveDisplays(), 0u);
}

// ---- graphics backends ----

#define GL(name) reinterpret_cast<decltype(&::name)>(gl->pvt[TableIndex(GlEntry::name)])
// decltype takes the type of the function declared in the header, and the untyped table slot is
// cast to it, so the compiler checks the arguments as in a direct call. Both macros expect a
// variable named gl or egl where they are used.
#define EGL(name) reinterpret_cast<decltype(&::name)>(egl->pvt[TableIndex(EglEntry::name)])

// BringUp fills these handles in and BringDown destroys what they name. Callers start with all of
// them zero, as a bring-up may stop halfway.
struct Context {
    EGLDisplay display;
    EGLConfig config;
    EGLSurface surface;
    EGLContext context;
};

// The module's bring-up, step by step, against the backend's tables.
void BringUp(IEGL* egl, DeviceScreen* screen, IDisplay* native, Context* c) {
    c->display = EGL(eglGetDisplay)(reinterpret_cast<EGLNativeDisplayType>(native));
    ASSERT_NE(c->display, EGL_NO_DISPLAY);
    // Asking again for the same native display must give the same handle, not a second display.
    EXPECT_EQ(EGL(eglGetDisplay)(reinterpret_cast<EGLNativeDisplayType>(native)), c->display);
    EGLint major = 0, minor = 0;
    ASSERT_TRUE(EGL(eglInitialize)(c->display, &major, &minor));
    EXPECT_GE(major, 1);
    // Room for one config is offered and the first is taken without matching attributes. The order
    // in which the backend lists its configs therefore decides what the module draws with.
    EGLint count = 1;
    ASSERT_TRUE(EGL(eglGetConfigs)(c->display, &c->config, 1, &count));
    ASSERT_EQ(count, 1);
    void* window = screen->NewBitmapReference();
    c->surface = EGL(eglCreateWindowSurface)(c->display, c->config,
                                             reinterpret_cast<EGLNativeWindowType>(window), nullptr);
    ASSERT_NE(c->surface, EGL_NO_SURFACE);
    c->context = EGL(eglCreateContext)(c->display, c->config, EGL_NO_CONTEXT, nullptr);
    ASSERT_NE(c->context, EGL_NO_CONTEXT);
    ASSERT_TRUE(EGL(eglMakeCurrent)(c->display, c->surface, c->surface, c->context));
}

void BringDown(IEGL* egl, Context* c) {
    // The context is let go before it is destroyed, since EGL puts off the deletion of a current
    // one. The display goes last because the context and surface belong to it.
    EGL(eglMakeCurrent)(EGL_NO_DISPLAY, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    EXPECT_TRUE(EGL(eglDestroyContext)(c->display, c->context));
    EXPECT_TRUE(EGL(eglDestroySurface)(c->display, c->surface));
    EXPECT_TRUE(EGL(eglTerminate)(c->display));
}

TEST(Graphics, MesaDrawsIntoTheDeviceBitmapTopRowFirst) {
    DeviceScreen screen;
    screen.Init(64, 48);
    std::string error;
    // NewGL and NewEGL take no arguments; the backend and screen they work with are the ones set
    // here, so this call has to come first.
    ASSERT_TRUE(InitGraphics(GlBackend::kMesa, &screen, &error)) << error;
    IGL* gl = NewGL();
    IEGL* egl = NewEGL();
    IDisplay* native = screen.NewDisplay();
    Context c{};
    BringUp(egl, &screen, native, &c);
    // An ASSERT that fails inside BringUp returns from BringUp alone. Without this check the test
    // would go on with handles that were never set.
    if (HasFatalFailure()) return;

    // The first config suits a handset: RGB, 16-bit depth.
    EGLint value = 0;
    auto attrib = [&](EGLint name) {
        EGL(eglGetConfigAttrib)(c.display, c.config, name, &value);
        return value;
    };
    EXPECT_EQ(attrib(EGL_RED_SIZE), 8);
    EXPECT_EQ(attrib(EGL_GREEN_SIZE), 8);
    EXPECT_EQ(attrib(EGL_BLUE_SIZE), 8);
    EXPECT_EQ(attrib(EGL_DEPTH_SIZE), 16);
    EXPECT_TRUE(attrib(EGL_RENDERABLE_TYPE) & EGL_OPENGL_ES_BIT);
    EGLint total = 0;
    // With a null array eglGetConfigs just reports how many there are. More than one means the
    // 16-bit depth found above comes from the ordering, not from a lack of choice.
    ASSERT_TRUE(EGL(eglGetConfigs)(c.display, nullptr, 0, &total));
    EXPECT_GT(total, 1);

    // Blue everywhere, red in GL's bottom-left 8x8.
    GL(glClearColorx)(0, 0, 0x10000, 0x10000);
    GL(glClear)(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // The scissor box limits glClear too, so the second clear paints the 8x8 corner and leaves the
    // rest blue.
    GL(glEnable)(GL_SCISSOR_TEST);
    GL(glScissor)(0, 0, 8, 8);
    GL(glClearColorx)(0x10000, 0, 0, 0x10000);
    GL(glClear)(GL_COLOR_BUFFER_BIT);
    GL(glDisable)(GL_SCISSOR_TEST);
    int swaps = 0;
    screen.SetSwapHandler([&] { ++swaps; });
    EXPECT_TRUE(EGL(eglSwapBuffers)(c.display, c.surface));
    EXPECT_EQ(swaps, 1);
    const std::vector<uint8_t>& px = screen.Pixels();
    // Three bytes per pixel, 64 pixels per row, top row first: (0, 47) starts at byte (47 * 64 +
    // 0) * 3 = 9024.
    auto at = [&](int x, int y) { return &px[(static_cast<size_t>(y) * 64 + x) * 3]; };
    EXPECT_EQ(at(0, 47)[0], 255);   // bottom row of the bitmap is GL's row 0
    EXPECT_EQ(at(0, 47)[2], 0);
    // GL's rows 0 to 7 are the bitmap's rows 47 down to 40. (7, 40) is the last red pixel
    // diagonally across the square, and (8, 47) is the first one beyond its right edge.
    EXPECT_EQ(at(7, 40)[0], 255);
    EXPECT_EQ(at(8, 47)[2], 255);
    EXPECT_EQ(at(0, 0)[0], 0);      // top-left is blue
    EXPECT_EQ(at(0, 0)[2], 255);
    EXPECT_EQ(GL(glGetError)(), static_cast<GLenum>(GL_NO_ERROR));

    // Not the device bitmap: no window; no pixmaps at all.
    int other = 0;
    EXPECT_EQ(EGL(eglCreateWindowSurface)(c.display, c.config,
                                          reinterpret_cast<EGLNativeWindowType>(&other), nullptr),
              EGL_NO_SURFACE);
    EXPECT_EQ(EGL(eglGetError)(), EGL_BAD_NATIVE_WINDOW);
    // Reading the error also clears it, so the second call reports success.
    EXPECT_EQ(EGL(eglGetError)(), EGL_SUCCESS);
    BringDown(egl, &c);
    // The tables are arrays of untyped slots, so the release entry is cast to its function type
    // and called with the object itself.
    reinterpret_cast<AEEReleaseFn>(gl->pvt[TableIndex(GlEntry::kRelease)])(gl);
    reinterpret_cast<AEEReleaseFn>(egl->pvt[TableIndex(EglEntry::kRelease)])(egl);
    native->pvt->Release(native);
    // The count is taken after both releases and before ReleaseGraphics, so it shows that the
    // objects went through their own references. Giving up the backend then lets another test
    // start the other one.
    EXPECT_EQ(LiveGraphicsObjects(), 0);
    ReleaseGraphics();
}

TEST(Graphics, NullBackendSucceedsEverywhereAndNamesTextures) {
    DeviceScreen screen;
    screen.Init(32, 32);
    std::string error;
    ASSERT_TRUE(InitGraphics(GlBackend::kNull, &screen, &error)) << error;
    IGL* gl = NewGL();
    IEGL* egl = NewEGL();
    IDisplay* native = screen.NewDisplay();
    Context c{};
    BringUp(egl, &screen, native, &c);
    if (HasFatalFailure()) return;
    GLuint names[3] = {};
    GL(glGenTextures)(3, names);
    // Names count up from 1. GL keeps 0 for the default texture, so handing it out would look like
    // no texture at all.
    EXPECT_EQ(names[0], 1u);
    EXPECT_EQ(names[1], 2u);
    EXPECT_EQ(names[2], 3u);
    GL(glClear)(GL_COLOR_BUFFER_BIT);
    GL(glColorMask)(GL_TRUE, GL_FALSE, GL_TRUE, GL_FALSE);
    EXPECT_EQ(GL(glGetError)(), static_cast<GLenum>(GL_NO_ERROR));
    // Even without a renderer this must be a string, as a caller may read it without a test for
    // null.
    EXPECT_NE(GL(glGetString)(GL_VERSION), nullptr);
    EXPECT_EQ(EGL(eglGetError)(), EGL_SUCCESS);
    int swaps = 0;
    screen.SetSwapHandler([&] { ++swaps; });
    // The null backend still calls the swap handler once per swap, so what hangs on a finished
    // frame runs without anything being drawn.
    EXPECT_TRUE(EGL(eglSwapBuffers)(c.display, c.surface));
    EXPECT_EQ(swaps, 1);
    BringDown(egl, &c);
    reinterpret_cast<AEEReleaseFn>(gl->pvt[TableIndex(GlEntry::kRelease)])(gl);
    reinterpret_cast<AEEReleaseFn>(egl->pvt[TableIndex(EglEntry::kRelease)])(egl);
    native->pvt->Release(native);
    EXPECT_EQ(LiveGraphicsObjects(), 0);
    ReleaseGraphics();
}

}  // namespace
}  // namespace zvsim

// ---- window input, on SDL's dummy video driver ----

#include "sim/player/Window.h"
#include "tests/sim/RecordingSink.h"

namespace zvsim {
namespace {

using Recorder = RecordingSink;

// Made-up events go into SDL's own queue; the window reads them from there and reports to sink_,
// which records them. Which keys are held is kept by the window, so a key pressed before one Pump
// is still down at the next.
class WindowInput : public ::testing::Test {
protected:
    void SetUp() override {
        // SDL reads the variable when its video part starts, so it must be set before Init. The 1
        // overrides a driver chosen in the surroundings, and no real screen is needed.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        std::string error;
        WindowConfig config;
        config.width = 32;
        config.height = 24;
        config.scale = 1;
        ASSERT_TRUE(window_.Init(config, &error)) << error;
    }
    // googletest calls this even when SetUp failed, so Release must also cope with a window that
    // was not fully set up.
    void TearDown() override { window_.Release(); }

    void Key(SDL_Keycode key, bool down, bool repeat = false) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.keysym.sym = key;
        // Key code and scancode are both filled in, as a real event has both, so the event fits
        // whichever one the reader looks at.
        e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
        e.key.repeat = repeat ? 1 : 0;
        // SDL copies the event into its queue, so the local variable may go out of scope.
        SDL_PushEvent(&e);
    }
    void Button(int button, bool down) {
        SDL_Event e{};
        e.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
        // All controller events carry the same instance id, so buttons and stick appear to come
        // from one controller.
        e.cbutton.which = 0;
        e.cbutton.button = static_cast<uint8_t>(button);
        SDL_PushEvent(&e);
    }
    void Axis(int axis, int value) {
        SDL_Event e{};
        e.type = SDL_CONTROLLERAXISMOTION;
        e.caxis.which = 0;
        e.caxis.axis = static_cast<uint8_t>(axis);
        e.caxis.value = static_cast<int16_t>(value);
        SDL_PushEvent(&e);
    }
    // What was queued, and then a frame, as the simulator's loop runs one after it: a
    // key tapped since the last frame is let go after this one.
    std::vector<std::pair<uint16_t, bool>> Pump() {
        window_.Pump(0, &sink_);
        window_.FrameRan(&sink_);
        // The keys are copied and the record emptied, so each call returns just what is new. The
        // counts of pauses, shots and quits are not reset and add up over a test.
        auto keys = sink_.keys;
        sink_.keys.clear();
        return keys;
    }

    WindowPresenter window_;
    Recorder sink_;
};

using Keys = std::vector<std::pair<uint16_t, bool>>;

TEST_F(WindowInput, ArrowsWasdEnterAndSpaceMapToTheHandsetKeys) {
    const struct { SDL_Keycode key; uint16_t code; } cases[] = {
        {SDLK_UP, 0xE031}, {SDLK_w, 0xE031}, {SDLK_DOWN, 0xE032}, {SDLK_s, 0xE032},
        {SDLK_LEFT, 0xE033}, {SDLK_a, 0xE033}, {SDLK_RIGHT, 0xE034}, {SDLK_d, 0xE034},
        {SDLK_RETURN, 0xE035}, {SDLK_SPACE, 0xE035},
    };
    // Several inputs share one code. Each must be fully let go within its own turn, or the next
    // one, such as W after the up arrow, would give no press.
    for (const auto& c : cases) {
        Key(c.key, true);
        Key(c.key, false);
        EXPECT_EQ(Pump(), (Keys{{c.code, true}, {c.code, false}})) << SDL_GetKeyName(c.key);
    }
    // A key without a mapping is dropped and sends no key to the handset.
    Key(SDLK_q, true);
    EXPECT_TRUE(Pump().empty());
}

TEST_F(WindowInput, ATapShorterThanAFrameIsLetGoAfterTheNextFrame) {
    Key(SDLK_UP, true);
    Key(SDLK_UP, false);
    // The two halves of the fixture's Pump are called one by one to look between them. If the
    // release came at once, a game that draws from its held keys, as the test module does, would
    // never see the tap.
    window_.Pump(0, &sink_);
    EXPECT_EQ(sink_.keys, (Keys{{0xE031, true}}));
    window_.FrameRan(&sink_);
    EXPECT_EQ(sink_.keys, (Keys{{0xE031, true}, {0xE031, false}}));
}

TEST_F(WindowInput, RepeatsAndSecondHoldersAreNoNewPresses) {
    Key(SDLK_UP, true);
    Key(SDLK_UP, true, true);
    Key(SDLK_UP, true, true);
    Key(SDLK_w, true);          // W holds the same key: no second press
    Key(SDLK_UP, false);        // still held by W
    // Five events make one press: the repeats are ignored, W adds a second holder to a key already
    // down, and letting go of the arrow leaves W holding it.
    EXPECT_EQ(Pump(), (Keys{{0xE031, true}}));
    Key(SDLK_w, false);
    EXPECT_EQ(Pump(), (Keys{{0xE031, false}}));
}

TEST_F(WindowInput, ControllerPadButtonsAndStickWithDeadZone) {
    Button(SDL_CONTROLLER_BUTTON_DPAD_LEFT, true);
    Button(SDL_CONTROLLER_BUTTON_DPAD_LEFT, false);
    Button(SDL_CONTROLLER_BUTTON_A, true);
    Button(SDL_CONTROLLER_BUTTON_START, true);   // both hold select
    Button(SDL_CONTROLLER_BUTTON_A, false);
    Button(SDL_CONTROLLER_BUTTON_START, false);
    Button(SDL_CONTROLLER_BUTTON_B, true);       // not a handset key
    // Taps all: their releases come after the frame.
    EXPECT_EQ(Pump(), (Keys{{0xE033, true}, {0xE035, true}, {0xE033, false}, {0xE035, false}}));

    Axis(SDL_CONTROLLER_AXIS_LEFTX, 5000);       // inside the dead zone
    // 5000 is about 15 percent of the full travel of 32767 and counts as centred. The values used
    // below, 20000 and more, lie outside the dead zone.
    EXPECT_TRUE(Pump().empty());
    Axis(SDL_CONTROLLER_AXIS_LEFTX, 30000);
    Axis(SDL_CONTROLLER_AXIS_LEFTX, 31000);      // still right: no new press
    // One motion can both let go of right and press left. The release of right is held back
    // because its press belongs to this same frame.
    Axis(SDL_CONTROLLER_AXIS_LEFTX, -30000);     // swings to left
    Axis(SDL_CONTROLLER_AXIS_LEFTY, -20000);     // up
    Axis(SDL_CONTROLLER_AXIS_LEFTX, 0);
    Axis(SDL_CONTROLLER_AXIS_LEFTY, 0);
    // The directions were let go in the order right, left, up, but the held-back releases come out
    // by rising key code: up, left, right.
    EXPECT_EQ(Pump(), (Keys{{0xE034, true}, {0xE033, true}, {0xE031, true}, {0xE031, false},
                            {0xE033, false}, {0xE034, false}}));
}

TEST_F(WindowInput, SimulatorKeysAndClosingTheWindow) {
    Key(SDLK_p, true);
    Key(SDLK_p, false);
    Key(SDLK_F12, true);
    Key(SDLK_F12, true, true);   // a held F12 is one screenshot
    Key(SDLK_ESCAPE, true);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    // These keys act on the simulator itself and must not reach the handset as key events.
    EXPECT_TRUE(Pump().empty());
    EXPECT_EQ(sink_.pauses, 1);
    EXPECT_EQ(sink_.shots, 1);
    // Escape and the closing of the window each ask to quit once, which makes two.
    EXPECT_EQ(sink_.quits, 2);
}

}  // namespace
}  // namespace zvsim
