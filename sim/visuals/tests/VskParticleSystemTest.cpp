// Water spray: emission, ageing and fading, falling, removal order, the
// generated textures, and billboards drawn on llvmpipe, straight, through
// the small target and over the coarse field.

#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "GLRenderTarget.h"
#include "GLTestSupport.h"
#include "NyxCamera.h"
#include "NyxGL.h"
#include "NyxScene.h"
#include "VskAircraft.h"
#include "spray/VskParticleSystem.h"

namespace {

using Particle = VskParticleSystem::Particle;

Particle particle(float lifetime, float age = 0.0f) {
    return Particle{AmxPoint3f(0, 0, 0), AmxVector3f(1, 0, 0), age, lifetime, 1.0f, 0.2f, 0.0f};
}

class VskParticleSystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        srandom(54);
        // Over the equator at 0 E: down is -x.
        spray_->origin_ = AmxPoint3d(6378000.0, 0, 0);
    }
    NyxScene scene_;
    KbxRef<VskParticleSystem> spray_ = new VskParticleSystem(&scene_);
};

TEST_F(VskParticleSystemTest, EmittedParticlesLieAlongTheSegmentWithJitter) {
    AmxPoint3d const a(6378010.0, 5.0, -3.0), b(6378010.0, 25.0, -3.0);
    spray_->addParticles(500, a, b, AmxVector3d(0, 30, 0));
    ASSERT_EQ(spray_->particles_.size(), 500u);
    float min_y = 1e9f, max_y = -1e9f;
    for (Particle const& p : spray_->particles_) {
        EXPECT_NEAR(p.position.x, 10.0f, 0.1001f);
        EXPECT_NEAR(p.position.z, -3.0f, 0.1001f);
        min_y = std::min(min_y, p.position.y);
        max_y = std::max(max_y, p.position.y);
        EXPECT_NEAR(p.velocity.y, 30.0f, 1.0001f);
        EXPECT_NEAR(p.velocity.x, 0.0f, 1.0001f);
        EXPECT_GE(p.size, 0.1f);
        EXPECT_LE(p.size, 0.35f);
        EXPECT_GE(p.lifetime, 0.0f);
        EXPECT_LE(p.lifetime, 20.0f);
        EXPECT_EQ(p.age, 0.0f);
        EXPECT_EQ(p.alpha, 1.0f);
        EXPECT_EQ(p.fall_speed, 0.0f);
    }
    // Spread over the whole segment.
    EXPECT_LT(min_y, 6.0f);
    EXPECT_GT(max_y, 24.0f);

    // A point: within 0.1 m on each axis.
    spray_->particles_.clear();
    spray_->addParticles(100, a, a, AmxVector3d(0, 0, 0));
    for (Particle const& p : spray_->particles_) EXPECT_NEAR(p.position.y, 5.0f, 0.1001f);

    // None for a count of 0 or less.
    spray_->addParticles(0, a, b, AmxVector3d(0, 0, 0));
    spray_->addParticles(-3, a, b, AmxVector3d(0, 0, 0));
    EXPECT_EQ(spray_->particles_.size(), 100u);
}

TEST_F(VskParticleSystemTest, ParticlesFadeAndLoseTheirOwnVelocityOverTheirLife) {
    spray_->particles_ = {particle(10.0f, 4.98f), particle(10.0f, 9.98f)};
    spray_->update(0.02);
    Particle const& half = spray_->particles_[0];
    EXPECT_FLOAT_EQ(half.alpha, 0.05f);
    EXPECT_NEAR(half.position.y, 0.0f, 1e-6);
    EXPECT_NEAR(half.position.x, 0.5f * 0.02f, 1e-5);  // half its 1 m/s
    EXPECT_FLOAT_EQ(half.size, 0.22f);

    // At the end of its life: invisible, moved only by falling.
    Particle& last = spray_->particles_[1];
    EXPECT_EQ(last.alpha, 0.0f);
    EXPECT_EQ(last.position.x, 0.0f);
    last.age = 10.0f;
    last.lifetime = 10.02f;
    float const f = last.fall_speed;
    spray_->update(0.02);
    ASSERT_EQ(spray_->particles_.size(), 2u);
    EXPECT_EQ(spray_->particles_[1].alpha, 0.0f);
    EXPECT_NEAR(spray_->particles_[1].position.x, -f * 0.02f, 1e-6);
}

TEST_F(VskParticleSystemTest, AZeroLifetimeGivesNoNaNAndGoesAtTheNextStep) {
    spray_->particles_ = {particle(0.0f)};
    spray_->update(0.0);  // a paused frame: not yet older than its life
    ASSERT_EQ(spray_->particles_.size(), 1u);
    Particle const& p = spray_->particles_[0];
    EXPECT_EQ(p.alpha, 0.0f);
    EXPECT_TRUE(std::isfinite(p.position.x) && std::isfinite(p.position.y) && std::isfinite(p.position.z));
    spray_->update(0.02);
    EXPECT_TRUE(spray_->particles_.empty());
}

TEST_F(VskParticleSystemTest, FallSpeedSettlesAtTheDragLimit) {
    spray_->particles_ = {particle(1e6f)};
    float previous = 0.0f;
    for (int i = 0; i < 500; ++i) {
        spray_->update(0.02);
        float const v = spray_->particles_[0].fall_speed;
        EXPECT_GE(v, previous - 1e-5f) << i;
        previous = v;
    }
    EXPECT_NEAR(previous, 4.43f, 0.005f);
    // Towards the earth's centre only.
    Particle const& p = spray_->particles_[0];
    EXPECT_LT(p.position.x, -30.0f);
    EXPECT_EQ(p.position.y, 0.0f);
}

TEST_F(VskParticleSystemTest, RemovalKeepsTheOrderOfTheRest) {
    std::vector<Particle> ps;
    for (int i = 0; i < 6; ++i) {
        ps.push_back(particle(i % 2 ? 0.01f : 5.0f));
        ps.back().size = static_cast<float>(i);
    }
    spray_->particles_ = ps;
    spray_->growth_ = 0.0;
    spray_->update(0.02);
    ASSERT_EQ(spray_->particles_.size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(spray_->particles_[i].size, 2.0f * i);
}

TEST(VskParticleTextureTest, FalloffsAndTheWaterTexture) {
    struct {
        double d;
        int w;
    } const table[] = {{0.0, 255}, {0.25, 127}, {0.5, 49}, {0.75, 10}, {1.0, 0}, {1.5, 0}};
    for (auto const& row : table) EXPECT_EQ(VskParticleTexture::wyvill(row.d), row.w) << row.d;

    auto const water = VskParticleTexture::waterPixels(32, 32);
    ASSERT_EQ(water.size(), 32u * 32u * 4u);
    auto alpha = [&](int i, int j) { return water[static_cast<std::size_t>((i * 32 + j) * 4 + 3)]; };
    for (auto [i, j] : {std::pair{15, 15}, {15, 16}, {16, 15}, {16, 16}}) EXPECT_EQ(alpha(i, j), 253);
    for (auto [i, j] : {std::pair{0, 0}, {0, 31}, {31, 0}, {31, 31}}) EXPECT_EQ(alpha(i, j), 0);
    EXPECT_EQ(water[0], 255);  // white throughout

    // On a 5 x 5 grid the pixel (3, 3) has d = 0.5 and (2, 2) d = 0.
    auto const gauss = VskParticleTexture::gaussPixels(4.0f, 5, 5);
    EXPECT_EQ(gauss[(3 * 5 + 3) * 4], 34);
    EXPECT_EQ(gauss[(3 * 5 + 3) * 4 + 3], 34);
    EXPECT_EQ(gauss[(2 * 5 + 2) * 4], 255);
    auto const wyvill = VskParticleTexture::wyvillPixels(5, 5);
    EXPECT_EQ(wyvill[(3 * 5 + 3) * 4 + 1], 49);
    EXPECT_EQ(wyvill[0], 0);
}

class VskParticleDrawTest : public vttest::GLContextTest {
protected:
    void TearDown() override {
        VskParticleTexture::cleanup();
        GLContextTest::TearDown();
    }
    NyxScene scene_;
};

TEST_F(VskParticleDrawTest, TheWaterTextureIsSharedAndRegeneratedInPlace) {
    EXPECT_EQ(VskParticleTexture::getWaterTex(), nullptr);
    KbxRef<VskParticleSystem> bare = new VskParticleSystem(&scene_);
    EXPECT_EQ(bare->state_->getTextureUnits().at(0).texture_.get(), nullptr);

    VskParticleTexture::initialize(&scene_.texture_manager_, 32, 32);
    VskParticleTexture* tex = VskParticleTexture::getWaterTex();
    ASSERT_NE(tex, nullptr);
    ASSERT_NE(tex->gl_name_, 0u);
    EXPECT_TRUE(tex->pinned_);
    std::vector<std::uint8_t> read(32 * 32 * 4);
    glBindTexture(GL_TEXTURE_2D, tex->gl_name_);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, read.data());
    EXPECT_EQ(read[(16 * 32 + 16) * 4 + 3], 253);
    EXPECT_EQ(read[3], 0);

    // A second picture replaces the first on the card.
    GLuint const first = tex->gl_name_;
    tex->genGaussTex(4.0f, 16, 16);
    EXPECT_FALSE(first != tex->gl_name_ && glIsTexture(first));
    GLint w = 0;
    glBindTexture(GL_TEXTURE_2D, tex->gl_name_);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    EXPECT_EQ(w, 16);

    KbxRef<VskParticleSystem> spray = new VskParticleSystem(&scene_);
    EXPECT_EQ(spray->state_->getTextureUnits().at(0).texture_.get(), tex);
    EXPECT_EQ(glErrors(), 0u);
}

// Two particles one metre across, seen head on: soft white discs whose
// square corners stay clear.
TEST_F(VskParticleDrawTest, ParticlesAreSoftBillboardsFacingTheCamera) {
    VskParticleTexture::initialize(&scene_.texture_manager_, 32, 32);
    KbxRef<VskParticleSystem> spray = new VskParticleSystem(&scene_);
    spray->particles_ = {particle(10.0f), particle(10.0f)};
    spray->particles_[0].position = AmxPoint3f(-2, 0, 0);
    spray->particles_[1].position = AmxPoint3f(2, 0, 0);
    for (Particle& p : spray->particles_) p.size = 1.0f;
    spray->particles_[1].alpha = 0.4f;
    scene_.root_->addChild(spray.get());

    KbxRef<NyxCamera> camera = new NyxCamera;
    camera->viewport_ = {0, 0, width, height};
    // Looking along +y at an angle, so the squares must turn to face it.
    camera->setLookAt(0, -10, 0, 0, 0, 0, 0, 0, 1);
    camera->setOrtho(-4, 4, -4, 4, 0.1, 100.0);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    scene_.redraw(camera.get());
    // 32 pixels a metre, (0, 0) at the centre.
    auto at = [](double x, double z) {
        return readPixel(static_cast<int>(128 + x * 32), static_cast<int>(128 + z * 32));
    };
    EXPECT_GT(at(-2, 0)[0], 240);
    EXPECT_NEAR(at(2, 0)[0], 100, 8) << "alpha 0.4";
    EXPECT_LT(at(-2.95, 0.95)[0], 5) << "corner of the square";
    EXPECT_EQ(at(0, 0)[0], 0);
    EXPECT_EQ(glErrors(), 0u);
}

// The faintest particles are left out of the draw, the rest keep their
// order and get squares of their own size around their own position.
TEST_F(VskParticleSystemTest, OnlyParticlesThatCanChangeAPixelAreSent) {
    float const below = VskParticleSystem::invisible_alpha * 0.99f;
    struct {
        float alpha;
        bool sent;
    } const table[] = {{1.0f, true}, {below, false}, {0.0f, false}, {0.05f, true}, {0.003f, true}};
    spray_->particles_.clear();
    for (auto const& row : table) {
        spray_->particles_.push_back(particle(10.0f));
        spray_->particles_.back().alpha = row.alpha;
        spray_->particles_.back().position.x = static_cast<float>(spray_->particles_.size());
    }
    AmxTransform3f identity;
    std::size_t const drawn = spray_->fillBuffers(identity);
    ASSERT_EQ(drawn, 3u);
    std::vector<float> sent_x;
    for (auto const& row : table)
        if (row.sent) sent_x.push_back(static_cast<float>(&row - table + 1));
    auto const& corners = spray_->cornerPositions();
    for (std::size_t i = 0; i < drawn; ++i) {
        // Lower left and upper right corner: size 0.2 about the centre.
        EXPECT_FLOAT_EQ(corners[i * 12 + 0], sent_x[i] - 0.2f) << i;
        EXPECT_FLOAT_EQ(corners[i * 12 + 1], -0.2f) << i;
        EXPECT_FLOAT_EQ(corners[i * 12 + 9], sent_x[i] + 0.2f) << i;
        EXPECT_FLOAT_EQ(corners[i * 12 + 10], 0.2f) << i;
    }
}

// What makes leaving them out safe: at that opacity a white square blended
// over every channel value changes none of them; at 1/255 it does.
TEST_F(VskParticleDrawTest, AParticleBelowTheCutChangesNoPixel) {
    std::vector<std::uint8_t> ramp(std::size_t{width} * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = &ramp[static_cast<std::size_t>((y * width + x) * 3)];
            p[0] = static_cast<std::uint8_t>(x);
            p[1] = static_cast<std::uint8_t>(y);
            p[2] = static_cast<std::uint8_t>(255 - x);
        }
    auto blendOver = [&](float alpha) {
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_BLEND);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glRasterPos2f(-1, -1);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glDrawPixels(width, height, GL_RGB, GL_UNSIGNED_BYTE, ramp.data());
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glColor4f(1, 1, 1, alpha);
        glRectf(-1, -1, 1, 1);
        glDisable(GL_BLEND);
        std::vector<std::uint8_t> out(ramp.size());
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, out.data());
        return out;
    };
    EXPECT_TRUE(blendOver(VskParticleSystem::invisible_alpha * 0.999f) == ramp);
    EXPECT_FALSE(blendOver(1.0f / 255.0f) == ramp);
    EXPECT_EQ(glErrors(), 0u);
}

// A cloud seen close by, through the small target: 300 big particles
// 15-25 m ahead, and a few young specks up to the left, well apart.
class VskSprayReducedTest : public VskParticleDrawTest {
protected:
    void SetUp() override {
        VskParticleDrawTest::SetUp();
        NyxGL::initExtensions();
        if (!NyxGL::hasFBO()) GTEST_SKIP() << "no frame buffer objects";
        VskParticleTexture::initialize(&scene_.texture_manager_, 32, 32);
        spray_ = new VskParticleSystem(&scene_);
        std::mt19937 random(106);
        std::uniform_real_distribution<float> u(0.0f, 1.0f);
        for (int i = 0; i < 300; ++i) {
            Particle p = particle(10.0f);
            p.position = AmxPoint3f(6 * u(random) - 3, 15 + 10 * u(random), 4 * u(random) - 2);
            p.size = 1.0f + u(random);
            p.alpha = 0.05f + 0.35f * u(random);
            spray_->particles_.push_back(p);
        }
        for (int i = 0; i < 5; ++i) {
            Particle p = particle(10.0f);
            p.position = AmxPoint3f(-8.0f + 1.2f * static_cast<float>(i), 20, 7);
            p.size = 0.3f;
            spray_->particles_.push_back(p);
        }
        scene_.root_->addChild(spray_.get());
        camera_->viewport_ = {0, 0, width, height};
        camera_->setPerspective(60, 1, 1, 1000);
        camera_->setLookAt(0, 0, 0, 0, 1, 0, 0, 0, 1);
    }

    // The frame after drawing the scene at the given budget, over the
    // background (and whatever before() draws into the depth).
    std::vector<std::uint8_t> draw(double budget, void (*before)() = nullptr) {
        spray_->fill_budget_ = budget;
        glClearColor(0.2f, 0.3f, 0.6f, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        if (before) {
            camera_->apply();
            before();
        }
        scene_.redraw(camera_.get());
        std::vector<std::uint8_t> out(std::size_t{width} * height * 4);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
        return out;
    }

    // Opaque red over the left half of the view, 12 m ahead: in front of
    // the cloud's near part.
    static void wall() {
        glDisable(GL_BLEND);
        glDisable(GL_TEXTURE_2D);
        glEnable(GL_DEPTH_TEST);
        glDepthMask(GL_TRUE);
        glColor4f(1, 0, 0, 1);
        glBegin(GL_QUADS);
        glVertex3f(-20, 12, -20);
        glVertex3f(0, 12, -20);
        glVertex3f(0, 12, 20);
        glVertex3f(-20, 12, 20);
        glEnd();
    }

    static int pixel(std::vector<std::uint8_t> const& f, int x, int y, int c) {
        return f[static_cast<std::size_t>((y * width + x) * 4 + c)];
    }

    KbxRef<VskParticleSystem> spray_;
    KbxRef<NyxCamera> camera_ = new NyxCamera;
};

// The big particles laid over the coarse field (true) or drawn through
// the small target, where no shaders or float textures are had.
class VskSprayBigTest : public VskSprayReducedTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        VskSprayReducedTest::SetUp();
        if (IsSkipped()) return;
        spray_->use_field_ = GetParam();
    }
};

INSTANTIATE_TEST_SUITE_P(Paths, VskSprayBigTest, ::testing::Bool(),
                         [](::testing::TestParamInfo<bool> const& i) { return i.param ? "Field" : "Target"; });

TEST_P(VskSprayBigTest, BigParticlesGoThroughTheSmallTargetAndLookTheSame) {
    auto const full = draw(1e12);
    EXPECT_EQ(spray_->lastDivision(), 1);
    EXPECT_EQ(spray_->lastReduced(), 0u);
    EXPECT_FALSE(spray_->lastField());
    auto const reduced = draw(0.0);
    EXPECT_EQ(spray_->lastDivision(), 8) << "nothing fits a budget of 0";
    EXPECT_EQ(spray_->lastReduced(), 300u) << "the specks stay at full size";
    EXPECT_EQ(spray_->lastField(), GetParam());

    // The same "over": the cloud's light and what it lets through agree
    // but for the softer edges of a target an eighth of the size.
    double sum = 0;
    int lit_full = 0, lit_reduced = 0, far_off = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            int const a = pixel(full, x, y, 0), b = pixel(reduced, x, y, 0);
            sum += std::abs(a - b);
            if (std::abs(a - b) > 40) ++far_off;
            if (a > 51 + 20) ++lit_full;
            if (b > 51 + 20) ++lit_reduced;
        }
    EXPECT_GT(lit_full, 2000);
    EXPECT_NEAR(lit_reduced, lit_full, lit_full * 0.1);
    EXPECT_LT(sum / (width * height), 2.0);
    EXPECT_LT(far_off, width * height / 100);
    // The bright core is as bright.
    EXPECT_NEAR(pixel(reduced, 128, 128, 0), pixel(full, 128, 128, 0), 12);

    // Each speck drawn straight, pixel for pixel.
    for (int i = 0; i < 5; ++i) {
        double const x = -8.0 + 1.2 * i;
        int const px = static_cast<int>(std::lround(128 + x / 20 * 128 / std::tan(M_PI / 6)));
        int const py = static_cast<int>(std::lround(128 + 7.0 / 20 * 128 / std::tan(M_PI / 6)));
        int brightest = 0;
        for (int dy = -5; dy <= 5; ++dy)
            for (int dx = -5; dx <= 5; ++dx) {
                for (int c = 0; c < 3; ++c)
                    ASSERT_EQ(pixel(reduced, px + dx, py + dy, c), pixel(full, px + dx, py + dy, c))
                        << "speck " << i << " at " << dx << ", " << dy;
                brightest = std::max(brightest, pixel(full, px + dx, py + dy, 0));
            }
        EXPECT_GT(brightest, 51 + 100) << "speck " << i << " drawn";
    }

    // A smaller view makes a smaller target: the cloud is still where it was.
    camera_->viewport_ = {0, 0, width / 2, height / 2};
    auto const small_full = draw(1e12);
    auto const small_reduced = draw(0.0);
    EXPECT_EQ(spray_->lastDivision(), 8);
    int small_lit = 0;
    double small_sum = 0;
    for (int y = 0; y < height / 2; ++y)
        for (int x = 0; x < width / 2; ++x) {
            small_lit += pixel(small_full, x, y, 0) > 51 + 20;
            small_sum += std::abs(pixel(small_full, x, y, 0) - pixel(small_reduced, x, y, 0));
        }
    EXPECT_GT(small_lit, 500);
    EXPECT_LT(small_sum / (width * height / 4), 3.0);
    EXPECT_EQ(glErrors(), 0u);
}

// Opaque ground in front of the left half keeps it, exactly, but for the
// target pixels along its edge.
TEST_P(VskSprayBigTest, OpaqueGeometryInFrontStillHidesTheCloud) {
    auto const frame = draw(0.0, wall);
    ASSERT_EQ(spray_->lastDivision(), 8);
    ASSERT_EQ(spray_->lastField(), GetParam());
    int right_lit = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < 128 - 16; ++x) {
            ASSERT_EQ(pixel(frame, x, y, 0), 255) << x << ", " << y;
            ASSERT_EQ(pixel(frame, x, y, 1), 0) << x << ", " << y;
        }
        for (int x = 128 + 16; x < width; ++x) right_lit += pixel(frame, x, y, 0) > 51 + 20;
    }
    EXPECT_GT(right_lit, 500) << "the right half still shows the cloud";
    EXPECT_EQ(glErrors(), 0u);
}

// The field's composite over the rows of cells the particles reach draws
// the frame its square over their whole extent draws, pixel for pixel and
// depth for depth, over fewer cells: a second cloud down to the right
// leaves most of the extent empty, and a wall hides part of the other.
TEST_F(VskSprayReducedTest, TheCompositeOverTheReachedRowsDrawsWhatTheSquareDraws) {
    std::mt19937 random(107);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    for (int i = 0; i < 60; ++i) {
        Particle p = particle(10.0f);
        p.position = AmxPoint3f(9 + 3 * u(random), 18 + 6 * u(random), -6 + 2 * u(random));
        p.size = 1.0f + u(random);
        p.alpha = 0.05f + 0.35f * u(random);
        spray_->particles_.push_back(p);
    }
    auto frame = [&](bool spans, std::size_t& cells) {
        spray_->field_spans_ = spans;
        std::vector<std::uint8_t> colour = draw(0.0, wall);
        cells = spray_->lastCompositeCells();
        std::vector<float> depth(std::size_t{width} * height);
        glReadPixels(0, 0, width, height, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
        return std::make_pair(colour, depth);
    };
    std::size_t square_cells = 0, span_cells = 0;
    auto const square = frame(false, square_cells);
    if (!spray_->lastField()) GTEST_SKIP() << "no field here";
    auto const spans = frame(true, span_cells);
    ASSERT_TRUE(spray_->lastField());
    int differ = 0, lit = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < 4; ++c) differ += pixel(square.first, x, y, c) != pixel(spans.first, x, y, c);
            lit += pixel(spans.first, x, y, 0) > 51 + 20;
        }
    EXPECT_EQ(differ, 0);
    EXPECT_TRUE(square.second == spans.second);
    EXPECT_GT(lit, 2000);
    EXPECT_GT(span_cells, 0u);
    EXPECT_LT(span_cells * 3, square_cells * 2) << span_cells << " of " << square_cells;
    EXPECT_EQ(glErrors(), 0u);
}

// Drawn into a frame buffer of the caller's, in part of it: the spray
// lands there, inside the viewport only, and the bindings, viewport,
// blending, clear colour, scissor and texture are as they were.
TEST_P(VskSprayBigTest, TheFrameIsLeftAsItWasFound) {
    vttest::RenderTarget target(width, height, GL_RGBA8, GL_DEPTH24_STENCIL8);
    ASSERT_TRUE(target.complete());
    GLint const fbo = static_cast<GLint>(target.framebuffer());
    // Bound last, as a caller may leave it.
    glBindRenderbuffer(GL_RENDERBUFFER, target.renderbuffer(1));
    camera_->viewport_ = {40, 56, 160, 128};
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, width, height);
    // GL's state after the scene's draw, which must not tell the two apart.
    auto state = [] { return drawState(); };
    draw(1e12);
    ASSERT_EQ(spray_->lastDivision(), 1);
    auto const straight = state();
    GLint program = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    auto const frame = draw(0.0);
    EXPECT_EQ(spray_->lastDivision(), 8);
    EXPECT_EQ(spray_->lastField(), GetParam());
    EXPECT_EQ(state(), straight);
    GLint after = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &after);
    EXPECT_EQ(after, program);
    EXPECT_EQ(straight[0], fbo);

    int inside = 0, outside = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            bool const in = x >= 40 && x < 200 && y >= 56 && y < 184;
            bool const lit = pixel(frame, x, y, 0) != 51;
            (in ? inside : outside) += lit;
        }
    EXPECT_GT(inside, 1000);
    EXPECT_EQ(outside, 0);
    glDisable(GL_SCISSOR_TEST);
    EXPECT_EQ(glErrors(), 0u);
}

// Points draw the squares' pixels, straight and through the small target;
// a cloud across the view's left edge stays squares there, and GL would
// drop a point whose centre left the view.
TEST_F(VskSprayReducedTest, PointsInsideTheViewDrawTheSquaresPixels) {
    // Over the field the big ones are no points.
    spray_->use_field_ = false;
    for (int i = 0; i < 20; ++i) {
        Particle p = particle(10.0f);
        p.position = AmxPoint3f(-12.0f - 0.3f * static_cast<float>(i), 20, 2.0f - 0.2f * static_cast<float>(i));
        p.size = 1.5f;
        p.alpha = 0.3f;
        spray_->particles_.push_back(p);
    }
    for (double budget : {1e12, 0.0}) {
        spray_->use_points_ = false;
        auto const squares = draw(budget);
        EXPECT_EQ(spray_->lastPoints(), 0u);
        spray_->use_points_ = true;
        auto const points = draw(budget);
        EXPECT_GT(spray_->lastPoints(), 290u) << budget;
        EXPECT_LT(spray_->lastPoints(), spray_->particles_.size()) << budget;
        double sum = 0;
        int lit_squares = 0, lit_points = 0, far_off = 0, edge = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                int const a = pixel(squares, x, y, 0), b = pixel(points, x, y, 0);
                sum += std::abs(a - b);
                far_off += std::abs(a - b) > 24;
                lit_squares += a > 51 + 20;
                lit_points += b > 51 + 20;
                edge += x < 4 && b > 51 + 20;
            }
        EXPECT_NEAR(lit_points, lit_squares, lit_squares * 0.02) << budget;
        EXPECT_LT(sum / (width * height), 0.5) << budget;
        EXPECT_LT(far_off, width * height / 400) << budget;
        EXPECT_GT(edge, 20) << "the cloud still reaches the edge";
    }
    EXPECT_EQ(glErrors(), 0u);
}

// A multisampled frame's depth cannot be copied to another size: the
// cloud is drawn straight there. The field needs no copy.
TEST_P(VskSprayBigTest, AMultisampledFrameGetsTheFullDrawOrTheField) {
    GLint max_samples = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &max_samples);
    if (max_samples < 2) GTEST_SKIP() << "no multisampling";
    vttest::RenderTarget target(width, height, GL_RGBA8, GL_DEPTH24_STENCIL8, 4);
    ASSERT_TRUE(target.complete());
    spray_->fill_budget_ = 0.0;
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    scene_.redraw(camera_.get());
    EXPECT_EQ(spray_->lastDivision(), GetParam() ? 8 : 1);
    EXPECT_EQ(spray_->lastField(), GetParam());
    EXPECT_EQ(glErrors(), 0u);
}

TEST(VskParticleVisualTest, TheSprayIsShownWhileItHoldsParticles) {
    NyxScene scene;
    VskAircraft aircraft;
    aircraft.pos_ecef_ = AmxVector3d(6378500.0, 10.0, 0.0);
    VskParticleVisual visual(&scene, aircraft);
    EXPECT_TRUE(visual.transform_->hidden_);
    visual.addParticles(10, AmxPoint3d(6378500.0, 12.0, 0.0), AmxPoint3d(6378500.0, 12.0, 0.0), AmxVector3d(0, 0, 0));
    EXPECT_EQ(visual.system_->origin_.x, 6378500.0);
    EXPECT_NEAR(visual.system_->particles_[0].position.y, 2.0f, 0.1001f);
    visual.update(0.02, aircraft);
    EXPECT_FALSE(visual.transform_->hidden_);
    for (int i = 0; i < 1100 && !visual.system_->particles_.empty(); ++i) visual.update(0.02, aircraft);
    visual.update(0.02, aircraft);
    EXPECT_TRUE(visual.transform_->hidden_);
}

}  // namespace
