// The whole game, end to end: the real simulator runs the real module and content
// headless on Mesa with a fresh data folder and a key script, and the screenshots
// are looked at where each stage belongs: the title, the fade from black, the
// countdown 3, 2, 1, GO, the racing HUD and the finish screen. With --verbose the
// simulator logs every clip it starts; the four countdown clips come in order.
//
// Frames: select pressed in frame T leaves the title in that frame; frame T + k
// has the race clock at -7.0 + k * 0.033 s, so the fade runs to k = 121, the 3
// shows from k = 122, the 2 from 152, the 1 from 182, GO from 213 (the first racing
// frame) to 227.
#include <gtest/gtest.h>
#include <png.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kTitleFrame = 10;  // T

struct Image {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    const uint8_t* At(int x, int y) const { return &rgb[3 * (static_cast<size_t>(y) * width + x)]; }
};

bool ReadPng(const std::string& path, Image* out) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_RGB;
    out->width = static_cast<int>(image.width);
    out->height = static_cast<int>(image.height);
    out->rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, out->rgb.data(), 0, nullptr)) return false;
    return true;
}

// A rectangle of the 320 x 240 screen given in the HUD's 300 x 200 units (origin in
// the middle, +y up), shrunk by a pixel margin so that edges do not count.
struct Box {
    int x0, y0, x1, y1;
};
Box HudBox(double left, double bottom, double width, double height, int margin = 2) {
    const int x0 = static_cast<int>((left + 150.0) * 320.0 / 300.0) + margin;
    const int x1 = static_cast<int>((left + width + 150.0) * 320.0 / 300.0) - margin;
    const int y0 = static_cast<int>((100.0 - bottom - height) * 240.0 / 200.0) + margin;
    const int y1 = static_cast<int>((100.0 - bottom) * 240.0 / 200.0) - margin;
    return {x0, y0, x1, y1};
}

double MeanBrightness(const Image& a, const Box& box) {
    double sum = 0;
    int n = 0;
    for (int y = box.y0; y < box.y1; ++y)
        for (int x = box.x0; x < box.x1; ++x, ++n) {
            const uint8_t* p = a.At(x, y);
            sum += (p[0] + p[1] + p[2]) / 3.0;
        }
    return n ? sum / n : 0;
}

// Mean absolute difference per channel over a box.
double MeanDifference(const Image& a, const Image& b, const Box& box) {
    double sum = 0;
    int n = 0;
    for (int y = box.y0; y < box.y1; ++y)
        for (int x = box.x0; x < box.x1; ++x)
            for (int c = 0; c < 3; ++c, ++n) sum += std::abs(a.At(x, y)[c] - b.At(x, y)[c]);
    return n ? sum / n : 0;
}

const Box kScreen = {0, 0, 320, 240};
const Box kCountdownBox = HudBox(-50, -50, 100, 100);
const Box kUpperLeft = {0, 0, 100, 50};  // away from every HUD element and the countdown

class RaceRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
        dir = std::string(ZV_E2E_TMP) + "/" + info->name();
        std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "/data'").c_str());
    }
    // Runs the simulator; its standard error goes to `log`.
    void Run(const std::string& keys, int frames, const std::vector<int>& shots) {
        const std::string keyFile = dir + "/keys.txt";
        std::ofstream(keyFile) << keys;
        std::ostringstream cmd;
        cmd << "'" << ZV_SIM_EXE << "' --headless --mute --verbose --app-dir '" << ZV_APP_DIR
            << "' --data-dir '" << dir << "/data' --keys '" << keyFile << "' --frames " << frames;
        for (int f : shots) cmd << " --screenshot " << f << ":'" << Shot(f) << "'";
        cmd << " 2> '" << dir << "/log.txt'";
        ASSERT_EQ(std::system(cmd.str().c_str()), 0) << cmd.str() << "\n" << Log();
    }
    std::string Shot(int frame) const { return dir + "/shot" + std::to_string(frame) + ".png"; }
    Image Load(int frame) const {
        Image image;
        EXPECT_TRUE(ReadPng(Shot(frame), &image)) << Shot(frame);
        EXPECT_EQ(image.width, 320);
        EXPECT_EQ(image.height, 240);
        if (image.rgb.empty()) image.rgb.assign(320 * 240 * 3, 0), image.width = 320, image.height = 240;
        return image;
    }
    std::string Log() const {
        std::ifstream in(dir + "/log.txt");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // The clips started, in order ("assets/3.wav", ...).
    std::vector<std::string> Plays() const {
        std::vector<std::string> plays;
        std::istringstream lines(Log());
        std::string line;
        const std::string tag = "zorvane: media: play ";
        while (std::getline(lines, line)) {
            const size_t at = line.find(tag);
            if (at == std::string::npos) continue;
            std::string rest = line.substr(at + tag.size());
            plays.push_back(rest.substr(0, rest.find(' ')));
        }
        return plays;
    }
    std::string dir;
};

std::string SelectAt(int frame) {
    return std::to_string(frame) + " press select\n" + std::to_string(frame + 2) + " release select\n";
}

TEST_F(RaceRunTest, TitleFadeAndCountdownAtTheFramesWhereTheyBelong) {
    const int t = kTitleFrame;
    const std::vector<int> shots = {5, t + 1, t + 61, t + 121, t + 122, t + 151, t + 152,
                                    t + 181, t + 182, t + 212, t + 213, t + 227, t + 228};
    ASSERT_NO_FATAL_FAILURE(Run(SelectAt(t), t + 230, shots));
    const Image title = Load(5), black = Load(t + 1), half = Load(t + 61), world = Load(t + 121);

    // The title is a picture of its own over the whole screen.
    EXPECT_GT(MeanDifference(title, world, kScreen), 25.0);
    EXPECT_GT(MeanBrightness(title, kScreen), 20.0);
    // The fade: black at first, half way at -5.0, gone by -3.0.
    EXPECT_LT(MeanBrightness(black, kScreen), 4.0);
    const double seen = MeanBrightness(world, kUpperLeft);
    ASSERT_GT(seen, 30.0) << "the sky should be bright";
    EXPECT_NEAR(MeanBrightness(half, kUpperLeft), seen * 0.5, seen * 0.08);

    // Each countdown image sits in the middle box for its window and only there;
    // nothing moves outside it while the clock is below 0.
    struct Window { const char* name; int first, last; } windows[] = {
        {"3", t + 122, t + 151}, {"2", t + 152, t + 181}, {"1", t + 182, t + 212}, {"GO", t + 213, t + 227},
    };
    std::vector<Image> firsts;
    for (const Window& w : windows) {
        const Image first = Load(w.first), last = Load(w.last);
        EXPECT_GT(MeanDifference(first, world, kCountdownBox), 10.0) << w.name;
        EXPECT_LT(MeanDifference(first, last, kCountdownBox), 1.0) << w.name << " the same all window";
        EXPECT_LT(MeanDifference(first, world, kUpperLeft), 1.0) << w.name;
        firsts.push_back(first);
    }
    for (size_t i = 1; i < firsts.size(); ++i)
        EXPECT_GT(MeanDifference(firsts[i], firsts[i - 1], kCountdownBox), 5.0) << "image " << i;
    EXPECT_LT(MeanDifference(Load(t + 228), world, kCountdownBox), 2.0) << "no image from 0.5 on";

    // The four countdown clips, each once, in order.
    EXPECT_EQ(Plays(), (std::vector<std::string>{"assets/3.wav", "assets/2.wav", "assets/1.wav",
                                                 "assets/go.wav"}))
        << Log();
}

TEST_F(RaceRunTest, RacingShowsClockSpeedBarsAndLapCounterWhileTheCarMoves) {
    const int t = kTitleFrame;
    const std::string keys = SelectAt(t) + std::to_string(t + 200) + " press up\n";
    ASSERT_NO_FATAL_FAILURE(Run(keys, t + 400, {t + 121, t + 400}));
    const Image world = Load(t + 121), racing = Load(t + 400);
    // The speed bar fills from the bottom right, the throttle bar at the left.
    EXPECT_GT(MeanDifference(racing, world, HudBox(115, -80, 32, 40)), 20.0);
    EXPECT_GT(MeanBrightness(racing, HudBox(-145, -80, 5, 100, 1)), 200.0) << "full throttle bar";
    EXPECT_LT(MeanBrightness(world, HudBox(-145, -80, 5, 100, 1)) + 60.0,
              MeanBrightness(racing, HudBox(-145, -80, 5, 100, 1)));
    // The clock now reads 0:0x and the speed has three non-zero digits.
    EXPECT_GT(MeanDifference(racing, world, HudBox(-150 + 45, -100, 15, 15, 1)), 5.0);
    EXPECT_GT(MeanDifference(racing, world, HudBox(100, -100, 45, 15, 1)), 5.0);
}

// A record in the data folder whose every time is 1.0 s: its ghost finishes in the
// first frame at or past 1.0 (T + 243), which brings the finish screen with the lose
// picture, after GO has had its window and its sound.
TEST_F(RaceRunTest, LosingToTheGhostShowsTheFinishScreenAndTheLoseSound) {
    // N from the path resource of track1.bar.
    std::ifstream bar(std::string(ZV_APP_DIR) + "/track1.bar", std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(bar)), std::istreambuf_iterator<char>());
    ASSERT_GE(bytes.size(), 8u);
    uint32_t count;
    std::memcpy(&count, bytes.data() + 4, 4);
    int32_t n = 0;
    for (uint32_t e = 0; e < count; ++e) {
        uint32_t entry[4];
        std::memcpy(entry, bytes.data() + 8 + 16 * e, 16);
        if (entry[0] == 5008) std::memcpy(&n, bytes.data() + entry[2], 4);
    }
    ASSERT_GT(n, 1);
    const int32_t k = 3 * n + 1;
    std::vector<int32_t> record(1 + 3 * k, 0);
    record[0] = k;
    for (int32_t i = 1; i < k; ++i) record[1 + i] = 65536;
    std::ofstream(dir + "/data/track1.tim", std::ios::binary)
        .write(reinterpret_cast<const char*>(record.data()), 4 * record.size());

    const int t = kTitleFrame;
    ASSERT_NO_FATAL_FAILURE(Run(SelectAt(t), t + 260, {t + 121, t + 242, t + 260}));
    const Image world = Load(t + 121), finish = Load(t + 260);
    // The result image in the upper left, the finish time below the middle; the
    // racing HUD's lap counter is gone.
    EXPECT_GT(MeanDifference(finish, world, HudBox(-130, 20, 128, 64)), 20.0);
    EXPECT_GT(MeanDifference(finish, world, HudBox(-67.5, -60, 120, 15, 1)), 10.0);
    EXPECT_GT(MeanDifference(finish, world, HudBox(-20, -100, 45, 15, 1)), 5.0);
    EXPECT_LT(MeanDifference(Load(t + 242), world, HudBox(-130, 20, 128, 64)), 12.0)
        << "no result before the finish";
    const std::vector<std::string> plays = Plays();
    ASSERT_EQ(plays.size(), 5u) << Log();
    EXPECT_EQ(plays.back(), "assets/lose.wav");
    // A lost race leaves the record as it was.
    struct stat info;
    ASSERT_EQ(stat((dir + "/data/track1.tim").c_str(), &info), 0);
    EXPECT_EQ(info.st_size, static_cast<off_t>(4 * record.size()));
}

// The shipped demo drives three laps: the car wins, the win sound plays and the
// record is written.
TEST_F(RaceRunTest, TheDemoRaceFinishesWithTheWinAndARecord) {
    const std::string demo = std::string(ZV_APP_DIR) + "/demo.keys";
    std::ifstream keys(demo);
    if (!keys) GTEST_SKIP() << "no demo.keys in the app folder";
    std::stringstream text;
    text << keys.rdbuf();
    // Run a little past the script's last key.
    int lastFrame = 0;
    std::istringstream lines(text.str());
    std::string line;
    while (std::getline(lines, line)) {
        const int frame = std::atoi(line.c_str());
        if (frame > lastFrame) lastFrame = frame;
    }
    ASSERT_NO_FATAL_FAILURE(Run(text.str(), lastFrame + 300, {}));
    const std::vector<std::string> plays = Plays();
    ASSERT_FALSE(plays.empty()) << Log();
    EXPECT_EQ(plays.back(), "assets/win.wav") << Log();
    struct stat info;
    EXPECT_EQ(stat((dir + "/data/track1.tim").c_str(), &info), 0);
}

}  // namespace
