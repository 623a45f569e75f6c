// SPDX-License-Identifier: MIT
// The desktop icons as zorvane-images --icons draws them: every size the install lays
// out, square, the picture inside a rounded square with clear corners; from 32 pixels up
// the same picture at every size (the large one filtered down), and at 16 and 24 a plain
// Z drawn on whole pixels, which the filtered picture would blur away.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tools/images/Canvas.h"

namespace {

TEST(Icons, EverySizeIsARoundedPictureWithClearCornersAndTheSmallOnesRead) {
    const std::string dir = std::string(ZV_TEST_TMP) + "/icons-" + std::to_string(getpid());
    std::filesystem::remove_all(dir);
    ASSERT_EQ(std::system((std::string(ZV_IMAGES_EXE) + " --icons " + dir + " >/dev/null").c_str()), 0);
    zvimg::Image large;
    std::string reason;
    ASSERT_TRUE(zvimg::ReadPng(dir + "/512.png", &large, &reason)) << reason;
    for (int size : {16, 24, 32, 48, 64, 128, 256, 512}) {
        zvimg::Image icon;
        ASSERT_TRUE(zvimg::ReadPng(dir + "/" + std::to_string(size) + ".png", &icon, &reason))
            << size << ": " << reason;
        ASSERT_EQ(icon.Width(), size);
        ASSERT_EQ(icon.Height(), size);
        const int last = size - 1;
        for (const auto& corner : {std::make_pair(0, 0), std::make_pair(last, 0), std::make_pair(0, last),
                                   std::make_pair(last, last)}) {
            EXPECT_LT(icon.At(corner.first, corner.second).a, 0.02f) << size << ": a corner is not clear";
        }
        EXPECT_EQ(icon.At(size / 2, size / 2).a, 1.0f) << size;
        EXPECT_GT(icon.At(size / 2, size / 16 + 1).a, 0.9f) << size << ": the square reaches its edges";
        if (size <= 24) {
            // The Z reads: its bars are solid bright rows with dark rows beside them, and
            // the diagonal crosses the middle.
            auto luma = [&](int x, int y) {
                const zvimg::Color& c = icon.At(x, y);
                return 0.3f * c.r + 0.6f * c.g + 0.1f * c.b;
            };
            const int m = size >= 24 ? 4 : 3, bar = size / 8;
            for (int x = m; x < size - m; ++x) {
                for (int y = m; y < m + bar; ++y) EXPECT_GT(luma(x, y), 0.7f) << size << ": top bar at " << x << "," << y;
                for (int y = size - m - bar; y < size - m; ++y) {
                    EXPECT_GT(luma(x, y), 0.7f) << size << ": bottom bar at " << x << "," << y;
                }
            }
            EXPECT_LT(luma(m, m + bar), 0.25f) << size << ": below the top bar, on the left";
            EXPECT_LT(luma(size - m - 1, size - m - bar - 1), 0.25f) << size << ": above the bottom bar, on the right";
            EXPECT_LT(luma(m - 2, size / 2), 0.4f) << size << ": left of the Z";
            EXPECT_GT(luma(size / 2, size / 2), 0.7f) << size << ": the diagonal";
            continue;
        }
        // The large picture filtered down to this size, compared in a 4 x 4 grid of means.
        double apart = 0;
        for (int gy = 0; gy < 4; ++gy) {
            for (int gx = 0; gx < 4; ++gx) {
                double a[3] = {0, 0, 0}, b[3] = {0, 0, 0};
                auto mean = [](const zvimg::Image& img, int gx, int gy, double* out) {
                    const int s = img.Width() / 4;
                    for (int y = gy * s; y < (gy + 1) * s; ++y) {
                        for (int x = gx * s; x < (gx + 1) * s; ++x) {
                            const zvimg::Color& c = img.At(x, y);
                            out[0] += c.r * c.a / (s * s);
                            out[1] += c.g * c.a / (s * s);
                            out[2] += c.b * c.a / (s * s);
                        }
                    }
                };
                mean(icon, gx, gy, a);
                mean(large, gx, gy, b);
                for (int i = 0; i < 3; ++i) apart = std::max(apart, std::fabs(a[i] - b[i]));
            }
        }
        EXPECT_LT(apart, 0.08) << size << ": not the same picture as the 512 icon";
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
