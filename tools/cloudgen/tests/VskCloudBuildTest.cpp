#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "NyxImage.h"
#include "NyxImageTiffIO.h"
#include "TestSupport.h"
#include "VskCloudAtlas.h"
#include "VskCumulusShapes.h"

namespace {

std::string const committed = VT_SOURCE_DIR "/data/clouds/";

// The files in data/clouds are what the generator writes now: a change of
// the generator comes with its files.
TEST(VskCloudBuildTest, CommittedFilesAreTheGeneratorsOutput) {
    vttest::TempDir dir;
    for (VskCumulusShape const& shape : cumulusShapes()) {
        std::string const path = dir.file(shape.file);
        ASSERT_TRUE(buildCumulusTemplate(shape)->saveCloud(path));
        EXPECT_EQ(vttest::readFile(path), vttest::readFile(committed + shape.file)) << shape.file;
    }
    std::string const atlas = dir.file("cumulus.tif");
    NyxImageTiffIO writer(atlas.c_str());
    ASSERT_TRUE(writer.save(buildCloudAtlas()));
    EXPECT_EQ(vttest::readFile(atlas), vttest::readFile(committed + "cumulus.tif"));
}

TEST(VskCloudBuildTest, TemplatesKeepTheirShapesProportions) {
    for (VskCumulusShape const& shape : cumulusShapes()) {
        SCOPED_TRACE(shape.file);
        KbxRef<VskCloudGen> gen = buildCumulusTemplate(shape);
        float top = 0, half_width = 0, bottom = 0;
        int particles = 0;
        for (auto const& box : gen->boxes_) {
            top = std::max({top, -box->z0_, -box->z1_});
            bottom = std::max({bottom, box->z0_, box->z1_});
            half_width = std::max({half_width, std::abs(box->x0_), std::abs(box->x1_)});
            particles += box->count_;
        }
        // A flat base at the origin, the top about the height up.
        EXPECT_EQ(bottom, 0.0f);
        EXPECT_GE(top, 0.9f * shape.height);
        EXPECT_LE(top, 1.3f * shape.height);
        EXPECT_NEAR(2.0f * half_width, 0.9f * shape.width, 1.0f);
        EXPECT_NEAR(particles, shape.particles, 0.05 * shape.particles);
        EXPECT_EQ(gen->extra_, static_cast<int>(shape.width));
        // Shaded base below white tops.
        EXPECT_LT(gen->color_tab_.colorAt(0.0f).r, gen->color_tab_.colorAt(shape.height).r);
    }
}

TEST(VskCloudBuildTest, AtlasCellsHoldPuffsOfTheirClass) {
    NyxImage const atlas = buildCloudAtlas(32);
    ASSERT_EQ(atlas.width(), 128);
    // Alpha summed over the lower and upper half of a cell, and over its
    // border, where nothing may be.
    auto alpha = [&atlas](int cell, int y_from, int y_to, bool border_only) {
        long sum = 0;
        for (int y = y_from; y < y_to; ++y)
            for (int x = 0; x < 32; ++x) {
                if (border_only && x > 0 && x < 31 && y > 0 && y < 31) continue;
                NyxColor4i c;
                atlas.getPixel((cell % 4) * 32 + x, (cell / 4) * 32 + y, c);
                sum += c.a;
            }
        return sum;
    };
    for (int cell = 0; cell < 16; ++cell) {
        bool const used = cell <= 1 || (cell >= 4 && cell <= 11);
        long const total = alpha(cell, 0, 32, false);
        EXPECT_EQ(total > 0, used) << cell;
        EXPECT_EQ(alpha(cell, 0, 32, true), 0) << cell;
        // Base puffs stand on a flat underside: rows go up the sprite.
        if (cell <= 1) {
            EXPECT_LT(alpha(cell, 0, 12, false) * 10, alpha(cell, 16, 28, false)) << cell;
        }
    }
    // Fluff is thinner than core.
    EXPECT_LT(alpha(8, 0, 32, false) * 2, alpha(4, 0, 32, false));
}

}  // namespace
