// SPDX-License-Identifier: MIT
// The in-process start-up rig of the fault tests: content from the app folder,
// the shared fakes, the simulator's file manager.
#include "common/LittleEndian.h"
#include "tests/faults/FaultRig.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "host/Applet.h"
#include "platform/AEETypes.h"
#include "common/BarFile.h"
#include "sim/files/FileSystem.h"

namespace faults {

// Supplies the fault tests with files, folders and a runnable game. The byte and folder helpers
// stand alone, while BuiltContent reads the app folder once and hands its payloads to each Rig
// that is given no other content. A Rig wires that content into its fakes when constructed, so a
// test can remove things before Start loads the module and creates the applet. RunFrames then
// drives the timer, Stop releases what exists, and ExpectClean reads the counters the fakes kept.
// Scene, TextureSlots and ForceFinish reach into the live scene, so they give nothing or do
// nothing without an applet.
Bytes ReadFileBytes(const std::string& path) {
    // A file that cannot be opened gives the same empty result as an empty one; callers use that
    // to tell that no record was saved.
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool WriteFileBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

Bytes PackBar(const std::map<uint16_t, Bytes>& payloads) {
    Bytes out = {'Z', 'B', 'A', 'R'};
    zvsim::AppendLe32(&out, static_cast<uint32_t>(payloads.size()));
    // Payloads start right after the index, so the constants must match what is written here: 8
    // header bytes and 16 per entry. Two payloads of 10 and 4 bytes then get offsets 40 and 50.
    uint32_t offset = zvbar::kHeaderSize + zvbar::kEntrySize * static_cast<uint32_t>(payloads.size());
    for (const auto& [id, payload] : payloads) {
        zvsim::AppendLe32(&out, id);
        zvsim::AppendLe32(&out, 6);
        zvsim::AppendLe32(&out, offset);
        zvsim::AppendLe32(&out, static_cast<uint32_t>(payload.size()));
        offset += static_cast<uint32_t>(payload.size());
    }
    // Same map order as the index loop, otherwise the offsets would point at the wrong payloads.
    for (const auto& entry : payloads) out.insert(out.end(), entry.second.begin(), entry.second.end());
    return out;
}

namespace {
// Folders this process made; removed at exit unless a test failed (then they are
// kept for a look).
std::vector<std::string>& MadeDirs() {
    static std::vector<std::string> dirs;
    return dirs;
}
void RemoveMadeDirs() {
    if (::testing::UnitTest::GetInstance()->Failed()) return;
    // With an error code remove_all reports trouble instead of throwing; an exception leaving an
    // exit handler would terminate the process.
    std::error_code ignored;
    for (const std::string& dir : MadeDirs()) std::filesystem::remove_all(dir, ignored);
}
}  // namespace

std::string MakeTempDir(const std::string& tag) {
    const std::string root = std::string(ZV_BIN_DIR) + "/tests/faults/tmp";
    // mkdir makes one level at a time, so each parent comes first. Results are ignored because the
    // folders usually exist already.
    mkdir((std::string(ZV_BIN_DIR) + "/tests").c_str(), 0755);
    mkdir((std::string(ZV_BIN_DIR) + "/tests/faults").c_str(), 0755);
    mkdir(root.c_str(), 0755);
    std::string pattern = root + "/" + tag + "-XXXXXX";
    // mkdtemp overwrites the X's in place, so it needs a writable, null-terminated copy.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data())) {
        ADD_FAILURE() << "mkdtemp " << pattern << ": " << std::strerror(errno);
        return root;
    }
    // Registered once, before the first entry. The call to MadeDirs() constructs the vector before
    // the handler is registered, and exit undoes these in reverse, so the list still exists when
    // the handler runs. Forked children that leave through _exit skip the handler and so keep the
    // parent's folders.
    if (MadeDirs().empty()) std::atexit(RemoveMadeDirs);
    MadeDirs().push_back(buffer.data());
    return buffer.data();
}

const AppContent& BuiltContent() {
    static const AppContent content = [] {
        AppContent c;
        for (const char* name : {"generic.bar", "track1.bar"}) {
            const Bytes file = ReadFileBytes(std::string(ZV_APP_DIR) + "/" + name);
            std::vector<zvbar::Entry> entries;
            std::string reason;
            if (!zvbar::ParseIndex(file.data(), file.size(), &entries, &reason)) {
                // An unreadable file fails the test that asked first and is left out of the
                // content; the other file is still read.
                ADD_FAILURE() << ZV_APP_DIR << "/" << name << ": " << reason;
                continue;
            }
            for (const zvbar::Entry& e : entries) {
                c.bars[name][static_cast<uint16_t>(e.id)] =
                    Bytes(file.begin() + e.offset, file.begin() + e.offset + e.size);
            }
        }
        for (const char* wav : {"assets/3.wav", "assets/2.wav", "assets/1.wav", "assets/go.wav",
                                "assets/win.wav", "assets/lose.wav"}) {
            struct stat st;
            if (stat((std::string(ZV_APP_DIR) + "/" + wav).c_str(), &st) == 0) c.wavs.push_back(wav);
        }
        return c;
    }();
    return content;
}

const std::vector<GameResource>& GameResources() {
    // An id is unique only within its file: 5001 is the speed bar in one and sky 0 in the other.
    // The required flag is what the missing-data test expects Start to fail on.
    static const std::vector<GameResource> list = {
        {"generic.bar", 5001, false, "speed bar"},
        {"generic.bar", 5002, false, "font"},
        {"generic.bar", 5003, false, "start line"},
        {"generic.bar", 5004, false, "countdown"},
        {"generic.bar", 5005, true, "car body model"},
        {"generic.bar", 5006, false, "car body texture"},
        {"generic.bar", 5007, true, "ghost model"},
        {"generic.bar", 5008, false, "ghost texture"},
        {"generic.bar", 5009, false, "throttle texture"},
        {"generic.bar", 5010, true, "throttle model"},
        {"generic.bar", 5011, false, "result image"},
        {"generic.bar", 5012, false, "title"},
        {"track1.bar", 5001, false, "sky 0"},
        {"track1.bar", 5002, false, "sky 2"},
        {"track1.bar", 5003, false, "sky 1"},
        {"track1.bar", 5004, false, "sky 3"},
        {"track1.bar", 5005, false, "sky 5"},
        {"track1.bar", 5006, false, "sky 4"},
        {"track1.bar", 5007, false, "road"},
        {"track1.bar", 5008, true, "track path"},
    };
    return list;
}

bool SceneBuilt() {
    static const bool built = [] {
        Rig rig;
        rig.Start();
        // Counts any recorded load, even if Start failed afterwards.
        const bool loads = !rig.shell.resLoads.empty();
        rig.Stop();
        return loads;
    }();
    return built;
}

Rig::Rig(const AppContent& content, const std::string& folder) {
    for (const auto& [file, payloads] : content.bars) {
        for (const auto& [id, payload] : payloads) shell.AddResource(file, id, payload);
    }
    for (const std::string& wav : content.wavs) media.AddFile(wav);
    shell.mediaUtil = &media.iface;
    // A given folder is used as it is, so a second rig can start on the record a first one saved.
    dataDir = folder.empty() ? MakeTempDir("data") : folder;
    fileMgr = zvsim::CreateFileMgr(dataDir);
    EXPECT_NE(fileMgr, nullptr) << dataDir;
    shell.fileMgr = fileMgr;
}

Rig::~Rig() {
    // Stop comes first because releasing the applet can still write files through the manager. It
    // skips what is already null, so an earlier explicit Stop does no harm.
    Stop();
    shell.fileMgr = nullptr;
    if (fileMgr) fileMgr->pvt->Release(fileMgr);
    fileMgr = nullptr;
}

bool Rig::Start() {
    loadResult = AEEMod_Load(shell.Shell(), helpers.Table(), &module);
    if (loadResult != 0) {
        EXPECT_EQ(module, nullptr);
        module = nullptr;
        return false;
    }
    // A non-null starting value, so the null check below proves that the failed creation cleared
    // it. The module stays set for Stop to release.
    void* object = reinterpret_cast<void*>(1);
    createResult = module->pvt->CreateInstance(module, shell.Shell(), AEECLSID_ZORVANE, &object);
    if (createResult != 0) {
        EXPECT_EQ(createResult, 1);
        EXPECT_EQ(object, nullptr) << "a failed creation leaves the out object null";
        return false;
    }
    applet = static_cast<IApplet*>(object);
    return applet != nullptr;
}

void Rig::SendStart() {
    if (!applet || started) return;
    started = true;
    applet->pvt->HandleEvent(applet, EVT_APP_START, 0, 0);
}

void Rig::RunFrames(int n, uint32_t ms) {
    SendStart();
    for (int i = 0; i < n; ++i) {
        // The clock moves before the timer fires, so the frame sees the time as passed: 240 frames
        // at 33 ms advance it 7920 ms.
        helpers.uptimeMs += ms;
        if (!shell.FireTimer()) break;
        shell.gl.Clear();  // the recording of every call is not needed here
    }
}

void Rig::Key(uint16_t code, bool press) {
    if (applet) applet->pvt->HandleEvent(applet, press ? EVT_KEY_PRESS : EVT_KEY_RELEASE, code, 0);
}

void Rig::Stop() {
    if (applet) {
        // The stop event goes only to an applet that got the start event, and before its release.
        if (started) applet->pvt->HandleEvent(applet, EVT_APP_STOP, 0, 0);
        EXPECT_EQ(applet->pvt->Release(applet), 0u) << "the platform's reference is the last";
        applet = nullptr;
    }
    shell.pending.clear();  // a released applet's timer never fires
    if (module) {
        EXPECT_EQ(module->pvt->Release(module), 0u);
        module = nullptr;
    }
}

// Meant for after Stop, since a live applet still holds its resources. The checks don't abort, so
// one run lists every kind of leak.
void Rig::ExpectClean(const std::string& context) {
    EXPECT_EQ(helpers.LiveBlocks(), 0) << context << ": module heap blocks still live";
    EXPECT_EQ(shell.LiveResBlocks(), 0) << context << ": resource blocks not handed back";
    EXPECT_TRUE(shell.gl.liveTextures.empty())
        << context << ": " << shell.gl.liveTextures.size() << " textures never deleted";
    EXPECT_TRUE(shell.gl.liveSurfaces.empty()) << context << ": EGL surface left";
    EXPECT_TRUE(shell.gl.liveContexts.empty()) << context << ": EGL context left";
    EXPECT_EQ(shell.gl.glRefs, 0) << context << ": IGL references";
    EXPECT_EQ(shell.gl.eglRefs, 0) << context << ": IEGL references";
    EXPECT_EQ(shell.refs, 0) << context << ": shell references";
    EXPECT_EQ(shell.display.refs, 0) << context << ": display references";
    EXPECT_EQ(shell.bitmap.refs, 0) << context << ": bitmap references";
    EXPECT_EQ(shell.window.refs, 0) << context << ": native window references";
    EXPECT_EQ(media.refs, 0) << context << ": media utility references";
    for (const auto& clip : media.clips) {
        EXPECT_EQ(clip->refs, 0) << context << ": clip " << clip->file << " still referenced";
    }
}

RaceScene* Rig::Scene() const {
    if (!applet) return nullptr;
    // Relies on the interface pointer being the address of the zv::Applet object itself.
    return static_cast<RaceScene*>(reinterpret_cast<zv::Applet*>(applet)->scene);
}

std::vector<std::pair<std::string, GLuint>> Rig::TextureSlots() const {
    const RaceScene* s = Scene();
    if (!s) return {};
    // A slot of 0 means no texture. The result image is absent because it is only loaded at the
    // finish.
    std::vector<std::pair<std::string, GLuint>> slots = {
        {"title", s->titleTexture},         {"countdown", s->countdownTexture},
        {"start line", s->startLineTexture}, {"speed bar", s->speedBarTexture},
        {"font", s->font.texture},           {"throttle texture", s->car.throttleTexture},
        {"car body texture", s->car.bodyTexture}, {"ghost texture", s->ghost.texture},
        {"road", s->roadTexture},
    };
    for (int i = 0; i < 6; ++i) slots.push_back({"sky " + std::to_string(i), s->skyTextures[i]});
    return slots;
}

void Rig::ForceFinish() {
    RaceScene* s = Scene();
    if (!s) return;
    s->titleShown = 0;
    // 60.0 in 16.16 fixed point, 3932160 raw. finishTime copies it below, so it must be set first.
    s->raceClock = 60 << 16;
    s->finished = 1;
    s->finishTime = s->raceClock;
    // Pointing at the car's own position is what makes the car the winner.
    s->winnerPosition = &s->car.position;
    s->soundStage = kSoundStageAfterGo;  // after "go": the result sound comes next
}

}  // namespace faults
