// Cumulus clouds drawn on llvmpipe: particles sorted far to near, shaded
// by height and by the sun, cut while the cloud grows; far clouds drawn
// from a picture that is renewed only when the view has changed enough; a
// grey veil with the eye inside.

#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>

#include <array>
#include <cmath>
#include <random>
#include <string>
#include <utility>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "CloudGLTest.h"
#include "GLRenderTarget.h"
#include "NyxGL.h"
#include "NyxScratchTexture.h"
#include "NyxTransform.h"
#include "TestSupport.h"
#include "VskCloudGroup.h"
#include "VskPreRenderVisitor.h"

namespace {

using cloudtest::CloudGLTest;

// Around the cloud's vertical axis, from north, at one height.
AmxPoint3f around(float dist, float degrees, float z = 0) {
    float const a = degrees * float(M_PI) / 180;
    return AmxPoint3f(dist * std::cos(a), dist * std::sin(a), z);
}

double psnr(std::vector<unsigned char> const& a, std::vector<unsigned char> const& b) {
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i) sum += (double(a[i]) - b[i]) * (double(a[i]) - b[i]);
    double const mse = sum / a.size();
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

int litPixels(std::vector<unsigned char> const& rgb) {
    int n = 0;
    for (size_t i = 0; i < rgb.size(); i += 3) n += rgb[i] + rgb[i + 1] + rgb[i + 2] > 30;
    return n;
}

class VskCloudDrawTest : public CloudGLTest {
protected:
    // A round cloud of soft white particles about 130 m across its sphere.
    void puff(int count) {
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> u(-1, 1);
        while (cloud_->particles_.size() < size_t(count)) {
            float const x = u(rng), y = u(rng), z = u(rng);
            if (x * x + y * y + z * z > 1) continue;
            add(80 * x, 80 * y, 60 * z, 40, 0);
        }
    }

    // A copy of the cloud's particles and colours at (x, y, z) in the scene.
    KbxRef<VskCloud> copyAt(float x, float y, float z) {
        KbxRef<VskCloud> other = new VskCloud(scene_.get(), nullptr);
        other->particles_ = cloud_->particles_;
        other->color_tab_ = cloud_->color_tab_;
        other->state_ = cloud_->state_;
        AmxTransform3f m;
        m.setTranslate(x, y, z);
        KbxRef<NyxTransform> t = new NyxTransform(scene_.get(), m);
        t->addChild(other.get());
        scene_->root_->addChild(t.get());
        return other;
    }

    // A puff seen from one place, drawn up close as particles and then,
    // with the impostor distance below it, from its picture.
    std::pair<std::vector<unsigned char>, std::vector<unsigned char>> directAndImpostor() {
        puff(60);
        look(330, 0, -40);
        cloud_->options_.impostor_dist = 1000;
        EXPECT_FALSE(frame());
        std::vector<unsigned char> direct = pixels();
        cloud_->options_.impostor_dist = 100;
        EXPECT_TRUE(frame());
        return {std::move(direct), pixels()};
    }
};

TEST_F(VskCloudDrawTest, ParticlesAreDrawnFarToNearFromEitherSide) {
    // Red (cell 1) on the north side, blue (cell 2) on the south, each
    // hiding the other where it is nearer: the nearer one must come last.
    add(50, 0, 0, 30, 1);
    add(-50, 0, 0, 30, 2);
    for (int side : {1, -1}) {
        look(200.0f * side, 0, 0);
        EXPECT_FALSE(frame());
        auto const centre = at(0, 0, 0);
        SCOPED_TRACE(side);
        if (side > 0)
            EXPECT_THAT(centre, ::testing::ElementsAre(255, 0, 0, ::testing::_));
        else
            EXPECT_THAT(centre, ::testing::ElementsAre(0, 0, 255, ::testing::_));
    }
    // Both ways round the list keeps its order: the sort is per frame.
    EXPECT_EQ(cloud_->particles_[0].cell_, 1);
}

TEST_F(VskCloudDrawTest, ParticlesAreShadedByHeightAndLitByTheSun) {
    // Dark grey at the base, light grey at the top; the sun straight above.
    setColours(NyxColor4f(0.2f, 0.2f, 0.2f, 1), NyxColor4f(0.6f, 0.6f, 0.6f, 1));
    cloud_->light_dir_ = AmxVector3f(0, 0, -1);
    add(0, -60, -60, 10, 0);  // high, west: lit from above
    add(0, 60, 60, 10, 0);    // low, east: in the shade
    add(0, 60, -60, 10, 0);   // high, east
    look(400, 0, 0);
    frame();
    int const high_lit = at(0, -60, -60)[0], low = at(0, 60, 60)[0], high = at(0, 60, -60)[0];
    // Colour table at the heights (-1000..1000 spans 0.2..0.6) plus a fifth
    // of the light: about 0.44 + 0.2 * 0.7 up high, 0.37 below.
    EXPECT_NEAR(low, 255 * (0.4 - 0.2 * 60 / 1000), 4);
    EXPECT_GT(high_lit, low + 30);
    EXPECT_NEAR(high, high_lit, 2);
}

TEST_F(VskCloudDrawTest, ImpostorLooksLikeTheParticles) {
    auto const [direct, impostor] = directAndImpostor();
    EXPECT_GT(litPixels(direct), width * height / 6);
    EXPECT_NEAR(litPixels(impostor), litPixels(direct), litPixels(direct) / 10);
    EXPECT_GT(psnr(direct, impostor), 18);
    // Without a picture the two would differ completely.
    EXPECT_LT(psnr(direct, std::vector<unsigned char>(direct.size(), 0)), 10);
}

TEST_F(VskCloudDrawTest, ImpostorDrawsOnlyTheCoveredPartOfItsSquareAndTheSamePixels) {
    // A flat, lopsided cloud: a row of particles east of the origin and
    // one far west setting the sphere, so most of the square is clear.
    // Each view is drawn from the picture once with the covered part and
    // once with the whole square: the frames must agree, edges included.
    for (float f : {0.2f, 0.35f, 0.5f, 0.65f}) add(0, 200 * f, 10 * f, 25, int(f * 10) % 4);
    add(0, -180, 0, 20, 1);
    struct View {
        char const* what;
        AmxPoint3f eye;
        float visibility;
        float most_area;  // of the covered part, fraction of the square
    };
    View const views[] = {
        {"from the side", around(900, 0, -40), 1, 0.3f},
        {"from above, slanted", around(700, 30, -500), 1, 0.6f},
        {"near the sphere", around(320, 10, -20), 1, 0.5f},
        {"growing: the inner particles only", around(900, 0, -40), 0.5f, 0.15f},
    };
    cloud_->options_.impostor_dist = 50;
    for (View const& v : views) {
        SCOPED_TRACE(v.what);
        cloud_->visibility_ = v.visibility;
        cloud_->setDirty(true);
        look(v.eye.x, v.eye.y, v.eye.z);
        EXPECT_TRUE(frame());
        std::vector<unsigned char> const covered = pixels();
        VskCloud::CacheItem& item = cloud_->item(*camera_);
        float const area = (item.covered[2] - item.covered[0]) * (item.covered[3] - item.covered[1]);
        EXPECT_GT(area, 0.01f);
        EXPECT_LT(area, v.most_area);
        for (float& c : item.covered) c = &c - item.covered < 2 ? 0.0f : 1.0f;
        EXPECT_FALSE(frame());
        std::vector<unsigned char> const whole = pixels();
        ASSERT_GT(litPixels(whole), 100);
        int differ = 0, most = 0;
        for (size_t i = 0; i < whole.size(); ++i) {
            int const d = std::abs(int(whole[i]) - int(covered[i]));
            differ += d > 2;
            most = std::max(most, d);
        }
        EXPECT_EQ(differ, 0) << "largest difference " << most;
    }
}

// A 64 x 64 atlas, linearly filtered as the group's: cell k holds a soft
// disc of radius r (in cells) at (cx, cy) of the cell, or nothing.
struct Blob {
    float cx, cy, r;
};

NyxImage blobAtlas(std::array<Blob, 16> const& blobs) {
    constexpr int size = 64, cell = size / 4;
    std::vector<unsigned char> data(size * size * 4, 0);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            Blob const& b = blobs[(y / cell) * 4 + x / cell];
            if (b.r <= 0) continue;
            float const dx = (x % cell + 0.5f) / cell - b.cx, dy = (y % cell + 0.5f) / cell - b.cy;
            float const f = 1 - std::sqrt(dx * dx + dy * dy) / b.r;
            if (f <= 0) continue;
            unsigned char* p = &data[(y * size + x) * 4];
            auto const a = static_cast<unsigned char>(std::min(255.0f, 255 * 2 * f));
            p[0] = a, p[1] = static_cast<unsigned char>(a * 0.8f), p[2] = static_cast<unsigned char>(a * 0.6f),
            p[3] = a;
        }
    return NyxImage(std::move(data), size, size, NyxImage::RGBA_32);
}

TEST(VskCloudCellCoverTest, CoverHoldsEveryTexelThatCanPassAndLittleMore) {
    // Cell 1's disc reaches over its right edge into cell 2's texels: the
    // ring around a cell counts, so cell 2 is drawn from that edge.
    std::array<Blob, 16> blobs{};
    blobs[0] = {0.5f, 0.5f, 0.25f};
    blobs[1] = {0.9f, 0.3f, 0.2f};
    blobs[5] = {0.3f, 0.7f, 0.15f};
    NyxImage const atlas = blobAtlas(blobs);
    VskCloudGroup::CellCover const cover = VskCloudGroup::cellCover(atlas, 0.01f);
    struct Case {
        int cell;
        float a0, b0, a1, b1;  // the live texels' extent, -1..1
    } const cases[] = {
        {0, -0.5f, -0.5f, 0.5f, 0.5f},
        {1, 0.4f, -0.8f, 1.0f, 0.0f},
        {5, -0.7f, 0.1f, -0.1f, 0.7f},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.cell);
        auto const& k = cover[c.cell];
        // Corners on the strip's diagonal: b0 = -a1, b1 = -a0.
        EXPECT_FLOAT_EQ(k[1], -k[2]);
        EXPECT_FLOAT_EQ(k[3], -k[0]);
        // Holds the extent, with at most two texels (1/8 each) more than
        // the smallest such square.
        float const a0 = std::min(c.a0, -c.b1), a1 = std::max(c.a1, -c.b0);
        EXPECT_LE(k[0], a0 + 0.01f);
        EXPECT_GE(k[0], a0 - 0.26f);
        EXPECT_GE(k[2], a1 - 0.01f);
        EXPECT_LE(k[2], a1 + 0.26f);
    }
    // Cell 2: the texels of cell 1's disc beside its left edge.
    EXPECT_FLOAT_EQ(cover[2][0], -1.0f);
    EXPECT_LE(cover[2][1], -0.8f);
    EXPECT_GE(cover[2][3], 0.0f);
    // Empty cells draw nothing.
    for (int k : {3, 4, 15}) EXPECT_GT(cover[k][0], cover[k][2]) << k;
}

TEST_F(VskCloudDrawTest, ParticlesDrawnOverTheirCoverOnlyGiveTheSamePixels) {
    // Off-centre soft discs on a linearly filtered atlas, lit particles of
    // every cell in front of one another, seen close (each particle faces
    // the eye) and from further (one shared facing), on a blue sky: each
    // frame drawn with the cover and with whole squares must agree.
    std::array<Blob, 16> blobs{};
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(0, 1);
    for (int k = 0; k < 15; ++k) blobs[k] = {0.25f + 0.5f * u(rng), 0.25f + 0.5f * u(rng), 0.15f + 0.3f * u(rng)};
    KbxRef<NyxTexture2D> atlas = new NyxTexture2D(&scene_->texture_manager_, NyxImage::RGBA_32);
    NyxImage const image = blobAtlas(blobs);
    atlas->setImage(image, 0);
    atlas->setParameters(GL_CLAMP, GL_CLAMP, GL_LINEAR, GL_LINEAR);
    cloud_->state_->setTexture(atlas.get(), 0);
    VskCloudGroup::CellCover const cover = VskCloudGroup::cellCover(image, 0.01f);
    float area = 0;
    for (int k = 0; k < 16; ++k)
        area += std::max(0.0f, cover[k][2] - cover[k][0]) * std::max(0.0f, cover[k][3] - cover[k][1]) / 4 / 16;
    EXPECT_LT(area, 0.6f);
    setColours(NyxColor4f(0.3f, 0.35f, 0.5f, 1), NyxColor4f(1, 1, 1, 1));
    cloud_->light_dir_ = AmxVector3f(-0.5f, 0.3f, -0.8f);
    std::uniform_real_distribution<float> v(-1, 1);
    for (int i = 0; i < 60; ++i) add(70 * v(rng), 70 * v(rng), 50 * v(rng), 15 + 20 * u(rng), i % 16);
    sky_ = {0.3f, 0.5f, 0.85f};
    cloud_->options_.impostor_dist = 1e9;
    // Whole squares cost more fill: both drawn straight into the frame.
    cloud_->options_.fill_budget = 1e12;
    for (float dist : {150.0f, 500.0f}) {
        SCOPED_TRACE(dist);
        AmxPoint3f const eye = around(dist, 20, -30);
        look(eye.x, eye.y, eye.z);
        cloud_->cell_cover_ = cover.data();
        frame();
        std::vector<unsigned char> const covered = pixels();
        cloud_->cell_cover_ = nullptr;
        frame();
        std::vector<unsigned char> const whole = pixels();
        int cloud = 0, differ = 0, most = 0;
        for (size_t i = 0; i < whole.size(); i += 3) {
            cloud += std::abs(int(whole[i + 2]) - int(0.85f * 255)) > 3;
            for (size_t c = i; c < i + 3; ++c) {
                int const d = std::abs(int(whole[c]) - int(covered[c]));
                differ += d > 2;
                most = std::max(most, d);
            }
        }
        ASSERT_GT(cloud, 1000);
        EXPECT_EQ(differ, 0) << "largest difference " << most;
    }
}

// A flat cloud of soft lit particles seen from under its base, on the
// linearly filtered blob atlas with its cover, as the group draws them.
class VskCloudFillTest : public VskCloudDrawTest {
protected:
    void SetUp() override {
        VskCloudDrawTest::SetUp();
        if (!NyxGL::hasFBO()) GTEST_SKIP() << "no frame-buffer objects";
        std::array<Blob, 16> blobs{};
        std::mt19937 rng(11);
        std::uniform_real_distribution<float> u(0, 1), v(-1, 1);
        for (auto& b : blobs) b = {0.4f + 0.2f * u(rng), 0.4f + 0.2f * u(rng), 0.3f + 0.15f * u(rng)};
        blobs_ = new NyxTexture2D(&scene_->texture_manager_, NyxImage::RGBA_32);
        NyxImage const image = blobAtlas(blobs);
        blobs_->setImage(image, 0);
        blobs_->setParameters(GL_CLAMP, GL_CLAMP, GL_LINEAR, GL_LINEAR);
        cloud_->state_->setTexture(blobs_.get(), 0);
        cover_ = VskCloudGroup::cellCover(image, 0.01f);
        cloud_->cell_cover_ = cover_.data();
        setColours(NyxColor4f(0.35f, 0.38f, 0.45f, 1), NyxColor4f(0.95f, 0.95f, 0.95f, 1));
        cloud_->light_dir_ = AmxVector3f(-0.5f, 0.3f, -0.8f);
        for (int i = 0; i < 300; ++i) add(150 * v(rng), 150 * v(rng), 30 * v(rng), 20 + 20 * u(rng), i % 16);
        sky_ = {0.3f, 0.5f, 0.85f};
        cloud_->options_.impostor_dist = 1e9;
    }

    // No particles yet, drawn on the solid cells, unlit and white.
    void solidCells() {
        cloud_->particles_.clear();
        cloud_->cell_cover_ = nullptr;
        cloud_->state_->setTexture(atlas_.get(), 0);
        cloud_->light_dir_ = AmxVector3f(0, 0, 0);
        setColours(NyxColor4f(1, 1, 1, 1), NyxColor4f(1, 1, 1, 1));
    }

    // Under the base (about 70 m up), looking north and up into it.
    void underTheBase() { look(-120, 10, 90, 100, 0, -20); }

    // The frame at the budget, and the fill the cloud's squares cost.
    std::vector<unsigned char> drawAt(double budget, double* fill = nullptr) {
        cloud_->options_.fill_budget = budget;
        VskCloud::drawn_ = {};
        frame();
        if (fill) *fill = VskCloud::drawn_.fill;
        return pixels();
    }

    // Mean absolute difference per channel, and the share of pixels with
    // a channel more than 32 apart.
    static std::pair<double, double> difference(std::vector<unsigned char> const& a,
                                                std::vector<unsigned char> const& b) {
        double sum = 0;
        int far_off = 0;
        for (size_t i = 0; i < a.size(); i += 3) {
            int most = 0;
            for (size_t c = i; c < i + 3; ++c) {
                int const d = std::abs(int(a[c]) - int(b[c]));
                sum += d;
                most = std::max(most, d);
            }
            far_off += most > 32;
        }
        return {sum / double(a.size()), far_off / double(a.size() / 3)};
    }

    KbxRef<NyxTexture2D> blobs_;
    VskCloudGroup::CellCover cover_;
};

TEST_F(VskCloudFillTest, NearParticlesOverTheBudgetGoThroughTheSmallTargetAndLookTheSame) {
    underTheBase();
    double fill = 0;
    auto const full = drawAt(1e12, &fill);
    ASSERT_EQ(cloud_->lastDivision(), 1);
    auto const straight = drawState();
    EXPECT_GT(fill, 8.0 * width * height) << "the screen covered many times over";
    ASSERT_GT(litPixels(full), width * height / 2);

    // A budget below half the fill: the near particles go through
    // the target; the picture keeps within a level or so a channel on
    // average (mean absolute difference), but for the softer edges of a
    // smaller target.
    struct Case {
        double budget;  // share of the fill
        double mean, far_off;
    };
    // Measured on llvmpipe: 0.36 at a quarter of the size, 0.69 at an
    // eighth, no pixel off by more than 32.
    for (Case const c : {Case{0.4, 1.0, 0.005}, Case{0.1, 1.5, 0.005}, Case{0.0, 1.5, 0.005}}) {
        SCOPED_TRACE(c.budget);
        auto const reduced = drawAt(c.budget * fill);
        EXPECT_GT(cloud_->lastDivision(), 1);
        EXPECT_GT(cloud_->lastReduced(), 0u);
        auto const [mean, far_off] = difference(full, reduced);
        EXPECT_LT(mean, c.mean);
        EXPECT_LT(far_off, c.far_off);
        EXPECT_EQ(drawState(), straight);
    }
    EXPECT_EQ(cloud_->lastDivision(), 8) << "nothing fits a budget of 0";
    // Each division keeps its own target: going back to a quarter draws
    // the same picture as the first time, depth copied afresh.
    int const quarter = [&] {
        drawAt(0.4 * fill);
        return cloud_->lastDivision();
    }();
    ASSERT_LT(quarter, 8);
    EXPECT_EQ(drawAt(0.4 * fill), drawAt(0.4 * fill));
    auto const again = drawAt(0.4 * fill);
    EXPECT_LT(difference(full, again).first, 1.0);
    EXPECT_EQ(glErrors(), 0u);
}

TEST_F(VskCloudFillTest, OnlyTheNearParticlesGoAndTheOrderIsKept) {
    // On the solid cells: a blue disc far off behind a stack of red ones
    // close by. At a budget that the far one alone fits beside the stack
    // at a quarter of the cost, it is drawn in the frame and the red ones
    // through the target over it.
    solidCells();
    add(100, 0, 0, 60, 2);  // blue, 300 m from the eye
    for (int i = 0; i < 20; ++i) add(-150.0f + 0.5f * float(i), float(i % 3) - 1.0f, 0, 4, 1);  // red, about 50 m
    look(-200, 0, 0, 0, 0, 0);
    double fill = 0;
    auto const full = drawAt(1e12, &fill);
    drawAt(0.5 * fill);
    EXPECT_GT(cloud_->lastDivision(), 1);
    // The blue one stays in the frame.
    EXPECT_LE(cloud_->lastReduced(), 20u);
    EXPECT_GE(cloud_->lastReduced(), 10u);
    auto const centre = readPixel(width / 2, height / 2);
    EXPECT_GT(centre[0], 200);
    EXPECT_LT(centre[2], 60);
    // The blue disc's rim outside the red ones, exactly.
    auto const rim = at(100, 45, 0);
    EXPECT_THAT(rim, ::testing::ElementsAre(0, 0, 255, ::testing::_));
    EXPECT_LT(difference(full, pixels()).first, 1.5);
}

TEST_F(VskCloudFillTest, FillIsCountedForWhatIsDrawnAlsoAcrossTheNearPlane) {
    // One solid disc, 12 m across its square, seen from in front, from
    // inside its square where it keeps its facing (the plane x = 0) and
    // cuts the near plane, and with its plane behind the eye. The estimate
    // bounds the disc's pixels, closely: a square cut by the near plane
    // counts what is left of it, not the whole screen (here 0.56 of it is
    // red, 0.59 counted).
    solidCells();
    add(0, 0, 0, 6, 1);
    sky_ = {0, 0, 0};
    struct Case {
        char const* what;
        AmxPoint3f eye, centre;
        double most;  // of the disc's pixels, beside 1 % of the screen
    };
    for (Case const& c : {Case{"in front", {-30, 0, 0}, {0, 0, 0}, 1.7}, Case{"across", {-2, -3, 0}, {0, 3, 0}, 1.2},
                          Case{"behind", {2, 0, 0}, {10, 0, 0}, 0}}) {
        SCOPED_TRACE(c.what);
        cloud_->particles_[0].facing_[0] = 1;
        look(c.eye.x, c.eye.y, c.eye.z, c.centre.x, c.centre.y, c.centre.z);
        double fill = 0;
        // The red disc's pixels, under the grey of the eye inside the cloud.
        auto const rgb = drawAt(1e12, &fill);
        int lit = 0;
        for (size_t i = 0; i < rgb.size(); i += 3) lit += rgb[i] > rgb[i + 1] + 40;
        EXPECT_GE(fill, lit);
        EXPECT_LE(fill, c.most * lit + 0.01 * width * height);
    }
}

TEST_F(VskCloudFillTest, CloudsWithinTheDefaultBudgetDrawTheSamePixels) {
    // The default budget: the cloud from 700 m and from 500 m the other
    // way draws as without one; from under the base it goes through the
    // target.
    struct Case {
        AmxPoint3f eye;
        bool reduced;
    };
    for (Case const& c : {Case{around(700, 20, -30), false}, Case{around(500, 200, -30), false},
                          Case{AmxPoint3f(-120, 10, 90), true}}) {
        SCOPED_TRACE(testing::Message() << c.eye.x << " " << c.eye.y);
        look(c.eye.x, c.eye.y, c.eye.z);
        auto const unlimited = drawAt(1e12);
        auto const budgeted = drawAt(VskCloudDrawOptions().fill_budget);
        ASSERT_GT(litPixels(unlimited), 1000);
        EXPECT_EQ(cloud_->lastDivision() > 1, c.reduced);
        if (!c.reduced) {
            EXPECT_TRUE(budgeted == unlimited);
        }
    }
}

TEST_F(VskCloudDrawTest, ImpostorKeepsItsCoverageOnAFrameBufferWithoutAlpha) {
    // A window without alpha bits: the picture is taken offscreen, or its
    // square would come out opaque.
    if (!NyxGL::hasFBO()) GTEST_SKIP() << "no frame-buffer objects";
    vttest::RenderTarget target(width, height, GL_R3_G3_B2, GL_DEPTH_COMPONENT24);
    ASSERT_TRUE(target.complete());
    GLint alpha_bits = -1;
    glGetIntegerv(GL_ALPHA_BITS, &alpha_bits);
    EXPECT_EQ(alpha_bits, 0);
    // On a blue sky, where an opaque square would show.
    sky_ = {0.2f, 0.4f, 0.8f};
    auto const [direct, impostor] = directAndImpostor();
    EXPECT_GT(psnr(direct, impostor), 18);
}

TEST_F(VskCloudDrawTest, ImpostorIsRenderedAgainOnlyWhenTheViewChangesEnough) {
    puff(20);
    cloud_->recalcBSphere();
    float const r = cloud_->bs_radius_;
    struct Step {
        char const* what;
        AmxPoint3f eye;
        bool dirty;
        bool renders;
    };
    Step const steps[] = {
        {"first frame", around(600 + r, 0), false, true},
        {"same eye", around(600 + r, 0), false, false},
        {"10 degrees round", around(600 + r, 10), false, false},
        {"20 degrees round", around(600 + r, 30), false, true},
        {"marked dirty", around(600 + r, 30), true, true},
        // One texture level smaller (twice as far) is still good enough;
        // four times as far is two levels.
        {"twice as far", around(2 * (600 + r), 30), false, false},
        {"four times as far", around(4 * (600 + r), 30), false, true},
        {"inside the impostor distance", around(400 + r, 30), false, false},
    };
    for (Step const& s : steps) {
        SCOPED_TRACE(s.what);
        look(s.eye.x, s.eye.y, s.eye.z);
        if (s.dirty) cloud_->setDirty(true);
        EXPECT_EQ(frame(), s.renders);
    }
    // A second camera keeps a picture of its own.
    look(1000 + r, 0, 0);
    EXPECT_TRUE(frame());
    KbxRef<NyxCamera> other = new NyxCamera(*camera_);
    EXPECT_TRUE(cloud_->checkImpostor(*other, other->view_matrix_));
    EXPECT_EQ(cloud_->cache_.size(), 2u);
    EXPECT_FALSE(frame());
    // A picture the texture manager took off the card is rendered again.
    VskCloud::CacheItem& item = cloud_->item(*camera_);
    EXPECT_FALSE(item.texture->pinned_);
    EXPECT_TRUE(item.texture->unload());
    EXPECT_TRUE(frame());
}

TEST_F(VskCloudDrawTest, PreRenderPassRenewsTheVisibleImpostorsUpToItsLimit) {
    puff(20);
    // Twelve copies of the cloud in view, 2000 m ahead, and one behind the
    // eye; the original stays out of it.
    cloud_->hidden_ = true;
    std::vector<KbxRef<VskCloud>> copies;
    auto place = [&](float x, float y, float z) { copies.push_back(copyAt(x, y, z)); };
    for (float y : {-600.0f, -200.0f, 200.0f, 600.0f})
        for (float z : {-400.0f, 0.0f, 400.0f}) place(0, y, z);
    place(4000, 0, 0);
    look(2000, 0, 0);
    // Ten a frame; the rest in the next; then all are current.
    int const expected[] = {10, 2, 0};
    for (int pass = 0; pass < 3; ++pass) {
        camera_->apply();
        VskPreRenderVisitor pre(camera_.get(), 10);
        scene_->root_->accept(pre);
        EXPECT_EQ(pre.impostor_updates_, expected[pass]) << pass;
    }
    EXPECT_TRUE(copies.back()->cache_.empty());
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    scene_->redraw(camera_.get());
    EXPECT_GT(at(0, -600, 400)[0], 200);
    EXPECT_GT(at(0, 600, -400)[0], 200);

    // After a jump of the view (a quarter turn; the copy behind stays out
    // of view) a pass without limit renews all twelve.
    look(0, 3000, 0);
    camera_->apply();
    VskPreRenderVisitor full(camera_.get(), -1);
    scene_->root_->accept(full);
    EXPECT_EQ(full.impostor_updates_, 12);
}

TEST_F(VskCloudDrawTest, CloudsOfAGroupDrawTheirPicturesThroughOneScratchAndKeepTheirOwn) {
    // A red cloud near and a blue one far off, pictures of two sizes drawn
    // one after the other through the group's one scratch texture: each
    // must show its own cloud, not the other's or a part of the scratch.
    puff(40);
    cloud_->hidden_ = true;
    KbxRef<VskCloudGroup> group = new VskCloudGroup(scene_.get());
    struct Placed {
        float y, x;
        NyxColor4f colour;
        KbxRef<VskCloud> cloud;
    };
    std::vector<Placed> placed = {{-120, 0, NyxColor4f(1, 0.1f, 0.1f, 1), nullptr},
                                  {300, -1500, NyxColor4f(0.1f, 0.2f, 1, 1), nullptr}};
    for (Placed& p : placed) {
        p.cloud = new VskCloud(scene_.get(), group.get());
        p.cloud->particles_ = cloud_->particles_;
        p.cloud->lowest_ = cloud_->lowest_;
        p.cloud->highest_ = cloud_->highest_;
        p.cloud->state_ = cloud_->state_;
        p.cloud->light_dir_ = AmxVector3f(0, 0, 0);
        p.cloud->color_tab_.heights_ = {-1000, 1000};
        p.cloud->color_tab_.colors_ = {p.colour, p.colour};
        p.cloud->invalidateBSphere();
        AmxTransform3f m;
        m.setTranslate(p.x, p.y, 0);
        KbxRef<NyxTransform> t = new NyxTransform(scene_.get(), m);
        t->addChild(p.cloud.get());
        scene_->root_->addChild(t.get());
    }
    look(400, 0, -40);
    auto draw = [&](double impostor_dist) {
        for (Placed& p : placed) p.cloud->options_.impostor_dist = impostor_dist;
        camera_->apply();
        VskPreRenderVisitor pre(camera_.get(), -1);
        scene_->root_->accept(pre);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        scene_->redraw(camera_.get());
        return pixels();
    };
    std::vector<unsigned char> const direct = draw(1e9), pictures = draw(10);
    ASSERT_NE(placed[0].cloud->item(*camera_).size, placed[1].cloud->item(*camera_).size);
    EXPECT_NE(group->pictureScratch().texture(1), 0u);
    // Each cloud's middle, drawn both ways, in its own colour.
    for (Placed const& p : placed) {
        SCOPED_TRACE(p.y);
        auto const c = project(p.x, p.y, 0);
        ASSERT_GE(c[0], 0);
        ASSERT_LT(c[0], width);
        std::size_t const i = 3 * (std::size_t(c[1]) * width + std::size_t(c[0]));
        bool const red = p.colour.r > p.colour.b;
        for (auto const* frame : {&direct, &pictures}) {
            int const r = (*frame)[i], b = (*frame)[i + 2];
            EXPECT_GT(red ? r : b, 120) << (frame == &direct ? "particles" : "picture");
            EXPECT_LT(red ? b : r, 80) << (frame == &direct ? "particles" : "picture");
        }
    }
    EXPECT_GT(psnr(direct, pictures), 18);
    for (Placed& p : placed) p.cloud = nullptr;
}

// The lit part of a frame: how many pixels, where their middle is, their
// mean colour.
struct Lit {
    int count = 0;
    double x = 0, y = 0;
    double rgb[3] = {0, 0, 0};
};

Lit lit(std::vector<unsigned char> const& rgb, int w) {
    Lit l;
    for (size_t i = 0; i < rgb.size(); i += 3) {
        if (rgb[i] + rgb[i + 1] + rgb[i + 2] <= 30) continue;
        int const p = int(i / 3);
        ++l.count;
        l.x += p % w;
        l.y += p / w;
        for (int c = 0; c < 3; ++c) l.rgb[c] += rgb[i + c];
    }
    if (l.count == 0) return l;
    l.x /= l.count;
    l.y /= l.count;
    for (double& c : l.rgb) c /= l.count;
    return l;
}

TEST_F(VskCloudDrawTest, EachPictureShowsTheCloudAsItIsNowWhereAndAsLargeAsItIs) {
    // After every step the picture on screen matches the particles drawn
    // from the same eye: an old picture kept (stale colour), one drawn
    // into storage of another size (a corner of the square) or one facing
    // the old eye would all show.
    puff(60);
    cloud_->recalcBSphere();
    struct Step {
        char const* what;
        float dist, degrees;
        bool recolour;  // new colours, as a thermal's changing cloud
        bool renders;
        int size;  // of the picture now drawn
    };
    // 256-pixel window: twice the view's side times R / dist, to a power
    // of two, at most 128.
    Step const steps[] = {
        {"near", 330, 0, false, true, 128},
        {"recoloured", 330, 0, true, true, 128},
        {"twice as far keeps it", 660, 0, false, false, 128},
        {"four times as far", 1320, 0, false, true, 32},
        {"near again", 330, 0, false, true, 128},
        {"30 degrees round", 330, 30, false, true, 128},
    };
    for (Step const& s : steps) {
        SCOPED_TRACE(s.what);
        AmxPoint3f const eye = around(s.dist, s.degrees, -40);
        look(eye.x, eye.y, eye.z);
        if (s.recolour) {
            setColours(NyxColor4f(1, 0.3f, 0.2f, 1), NyxColor4f(0.9f, 0.9f, 0.2f, 1));
            cloud_->setDirty(true);
        }
        cloud_->options_.impostor_dist = 1e9;
        EXPECT_FALSE(frame());
        Lit const direct = lit(pixels(), width);
        cloud_->options_.impostor_dist = 100;
        EXPECT_EQ(frame(), s.renders);
        Lit const picture = lit(pixels(), width);
        VskCloud::CacheItem const& item = cloud_->item(*camera_);
        EXPECT_EQ(item.size, s.size);
        EXPECT_EQ(item.texture->width_, s.size);
        EXPECT_EQ(item.texture->height_, s.size);
        ASSERT_GT(direct.count, 100);
        EXPECT_NEAR(picture.count, direct.count, direct.count * 0.15);
        EXPECT_NEAR(picture.x, direct.x, 2.0);
        EXPECT_NEAR(picture.y, direct.y, 2.0);
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(picture.rgb[c], direct.rgb[c], 25) << c;
    }
}

TEST_F(VskCloudDrawTest, PreRenderPassSpreadsRenewalsOverFramesWithinItsPixelBudget) {
    puff(20);
    cloud_->hidden_ = true;
    cloud_->recalcBSphere();
    float const r = cloud_->bs_radius_;
    std::vector<KbxRef<VskCloud>> copies;
    auto place = [&](float x, float y, float z) { copies.push_back(copyAt(x, y, z)); };
    // Ten clouds ahead in a fan of 40 degrees, near ones with larger
    // pictures than far ones.
    auto spot = [&](int i) {
        float const d = (550 + r) * float(1 + i % 4), a = float((i - 4.5) * 4.4 * M_PI / 180);
        return AmxPoint3f(-d * std::cos(a), d * std::sin(a), 0);
    };
    for (int i = 0; i < 10; ++i) place(spot(i).x, spot(i).y, 0);
    look(0, 0, 0, -1000, 0, 0);
    long const budget = 64 * 64;  // one near picture
    auto pass = [&](long texels) {
        camera_->apply();
        VskPreRenderVisitor pre(camera_.get(), -1);
        pre.impostor_texels_ = texels;
        scene_->root_->accept(pre);
        return pre;
    };
    auto renewed = [&] {
        int n = 0;
        for (auto const& c : copies)
            n += c->cache_.count(reinterpret_cast<unsigned long>(camera_.get())) && c->item(*camera_).size > 0;
        return n;
    };
    // Without a budget one pass renews all (and this much would break it).
    {
        VskPreRenderVisitor const all = pass(-1);
        EXPECT_EQ(all.impostor_updates_, 10);
        EXPECT_GT(all.impostor_texels_renewed_, budget);
        for (auto& c : copies) c->setDirty(true);
    }
    int passes = 0;
    for (; passes < 20; ++passes) {
        VskPreRenderVisitor const pre = pass(budget);
        EXPECT_LE(pre.impostor_texels_renewed_, budget) << passes;
        if (pre.impostor_updates_ == 0) break;
        EXPECT_GE(pre.impostor_updates_, 1);
    }
    EXPECT_GE(passes, 3);
    EXPECT_LT(passes, 20);
    EXPECT_EQ(renewed(), 10);

    // A cloud that has no picture yet comes before outdated ones, however
    // far it is.
    place(-4 * (550 + r), 0, 300);
    for (auto& c : copies) c->setDirty(true);
    VskPreRenderVisitor const next = pass(budget);
    EXPECT_EQ(copies.back()->item(*camera_).size, 16);
    EXPECT_EQ(next.impostors_waiting_, 11 - next.impostor_updates_);

    // Drawn: every cloud shows, from its picture.
    for (int i = 0; i < 20 && pass(budget).impostor_updates_ > 0; ++i) {
    }
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    scene_->redraw(camera_.get());
    for (int i = 0; i < 10; ++i) EXPECT_GT(at(spot(i).x, spot(i).y, 0)[0], 150) << i;
}

TEST_F(VskCloudDrawTest, FarCloudsFadeAndVanishAtTheClippingDistance) {
    puff(20);
    cloud_->recalcBSphere();
    float const r = cloud_->bs_radius_;
    cloud_->options_.clipping_dist = 5000;
    camera_->setPerspective(10, 1, 1, 100000);
    struct Case {
        float dist;  // eye to cloud origin
        float alpha;
        bool drawn;
    };
    Case const cases[] = {{2000, 1, true}, {5000 - 0.5f * r, 0.5f, true}, {5000, 0, false}, {8000, 0, false}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.dist);
        look(c.dist, 0, 0);
        cloud_->color_->color_.a = 0;
        frame();
        EXPECT_EQ(litPixels(pixels()) > 0, c.drawn);
        if (c.drawn) {
            EXPECT_NEAR(cloud_->color_->color_.a, c.alpha, 1e-3);
        }
    }
}

TEST_F(VskCloudDrawTest, GrowingCloudShowsOnlyItsInnerParticles) {
    // Along the east axis at 0.2, 0.4 and 0.6 of the radius; the one far
    // west sets the radius to 200 m. At half visibility the edge fades from
    // 0.3 to 0.5 of the radius.
    for (float f : {0.2f, 0.4f, 0.6f}) add(0, 200 * f, 0, 8, 0);
    add(0, -190, 0, 10, 0);
    cloud_->visibility_ = 0.5f;
    look(600, 0, 0);
    frame();
    EXPECT_NEAR(at(0, 40, 0)[0], 255, 2);
    EXPECT_NEAR(at(0, 80, 0)[0], 128, 3);  // in the soft edge: half
    EXPECT_EQ(at(0, 120, 0)[0], 0);
    EXPECT_FLOAT_EQ(cloud_->particles_[1].alpha_, 0.5f);
    // Hidden: nothing at all.
    cloud_->visibility_ = 0;
    frame();
    EXPECT_EQ(litPixels(pixels()), 0);
}

TEST_F(VskCloudDrawTest, VeilCoversTheViewInsideTheCloud) {
    // Particles out of sight behind the eye; base 50 m below the centre.
    add(-180, 0, 0, 20, 0);
    cloud_->lowest_ = -50;
    cloud_->highest_ = 150;
    struct Case {
        float x;  // eye on the north axis
        float visibility;
        float z;  // eye height is -z
        float alpha;
    };
    // Radius 200: the veil thins out to nothing at 150 m from the centre
    // and towards the base.
    Case const cases[] = {
        {0, 1, 0, 1}, {0, 0.5f, 0, 0.5f}, {75, 1, 0, 0.5f}, {0, 1, 25, 0.5f * (1 - 25.0f / 150)}, {160, 1, 0, 0}};
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << " " << c.visibility << " " << c.z);
        cloud_->visibility_ = c.visibility;
        look(c.x, 0, c.z, c.x + 100, 0, c.z);
        frame();
        EXPECT_NEAR(readPixel(width / 2, height / 2)[0], 0.8 * 255 * c.alpha, 2);
        EXPECT_NEAR(readPixel(3, height - 3)[0], 0.8 * 255 * c.alpha, 2);
    }
}

TEST_F(VskCloudDrawTest, CullKeepsParticlesApartAndSaysHowManyWent) {
    for (int i = 0; i < 4; ++i) add(float(i * i), 0, 0, 1, 0);  // spacings 1, 3, 5
    EXPECT_FALSE(cloud_->cullStep(1.0));                        // strictly closer only
    {
        vttest::StderrCapture err;
        cloud_->cull(4.0);
        EXPECT_EQ(err.text(), "Culled: 1 sprites\n");
    }
    ASSERT_EQ(cloud_->particles_.size(), 3u);
    EXPECT_FLOAT_EQ(cloud_->particles_[1].position_.x, 4);
    vttest::StderrCapture err;
    cloud_->cull(100.0);
    EXPECT_EQ(err.text(), "Culled: 2 sprites\n");
    EXPECT_EQ(cloud_->particles_.size(), 1u);
}

}  // namespace
