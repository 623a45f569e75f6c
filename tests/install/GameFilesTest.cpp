// SPDX-License-Identifier: MIT
// Where the program looks for its module and app folder: beside itself in a build tree,
// PREFIX/lib/zorvane and PREFIX/share/zorvane in an installed one, each on its own.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "sim/files/GameFiles.h"

namespace {

namespace fs = std::filesystem;

class Layout : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/zvlayoutXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        fs::create_directories(root_ + "/bin");
    }
    void TearDown() override { fs::remove_all(root_); }
    void Touch(const std::string& name) {
        fs::create_directories(fs::path(root_ + "/" + name).parent_path());
        std::ofstream(root_ + "/" + name) << "x";
    }
    std::string root_;
};

TEST_F(Layout, AnInstalledTreeFindsLibAndShareBesideBin) {
    Touch("lib/zorvane/libzorvane.so");
    fs::create_directories(root_ + "/share/zorvane");
    const zvsim::GameFiles files = zvsim::LocateGameFiles(root_ + "/bin");
    EXPECT_EQ(files.modulePath, root_ + "/lib/zorvane/libzorvane.so");
    EXPECT_EQ(files.appDir, root_ + "/share/zorvane");
}

TEST_F(Layout, ABuildTreeKeepsEverythingBesideTheProgram) {
    Touch("bin/libzorvane.so");
    fs::create_directories(root_ + "/bin/app");
    // An installed tree around it does not win over what lies beside the program.
    Touch("lib/zorvane/libzorvane.so");
    fs::create_directories(root_ + "/share/zorvane");
    const zvsim::GameFiles files = zvsim::LocateGameFiles(root_ + "/bin");
    EXPECT_EQ(files.modulePath, root_ + "/bin/libzorvane.so");
    EXPECT_EQ(files.appDir, root_ + "/bin/app");
}

TEST_F(Layout, EachIsChosenOnItsOwnAndAMissingOneIsNamedWhereItShouldBe) {
    fs::create_directories(root_ + "/bin/app");
    const zvsim::GameFiles files = zvsim::LocateGameFiles(root_ + "/bin");
    EXPECT_EQ(files.appDir, root_ + "/bin/app");
    // Nothing anywhere: the installed place, so the error names where it belongs.
    EXPECT_EQ(files.modulePath, root_ + "/lib/zorvane/libzorvane.so");
    // A folder named like the module is not the module.
    fs::create_directories(root_ + "/bin/libzorvane.so");
    EXPECT_EQ(zvsim::LocateGameFiles(root_ + "/bin").modulePath, root_ + "/lib/zorvane/libzorvane.so");
}

TEST(ProgramDir, IsTheFolderOfThisRunningProgram) {
    const std::string dir = zvsim::ProgramDir("ignored");
    EXPECT_TRUE(fs::exists(dir + "/test_install_layout")) << dir;
}

}  // namespace
