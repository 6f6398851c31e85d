// Wind-driven tile models on llvmpipe: the factory finds a model's
// "wind_dir" and "wind_str" animation nodes; drawn frame after frame the
// direction nodes settle on the wind's bearing and the strength nodes rise
// with the wind; still air keeps the last bearing instead of poisoning the
// filter; a wind model without air draws nothing, a plain one draws as the
// terrain's own.

#include <GL/gl.h>

#include <cmath>
#include <cstdlib>

#include <gtest/gtest.h>

#include "Amx.h"
#include "GLTestSupport.h"
#include "KbxCfgFile.h"
#include "NyxCamera.h"
#include "NyxGroup.h"
#include "NyxLinearControl.h"
#include "NyxRenderNode.h"
#include "NyxScene.h"
#include "TestSupport.h"
#include "VskAtmosphere.h"
#include "VskSituation.h"
#include "VskTileModel.h"

namespace {

// A drawn node that counts its draws.
class Counter : public NyxRenderNode {
public:
    explicit Counter(NyxScene* scene) : NyxRenderNode(scene) { name_ = "sock cloth"; }
    void recalcBSphere() override {
        bs_center_ = AmxPoint3f(0, 0, 0);
        bs_radius_ = 1;
        bsphere_dirty_ = false;
    }
    void redraw(NyxCamera const&, AmxTransform3f const&) override { ++draws_; }
    int draws_ = 0;
};

class FakeWind : public VskWindSource {
public:
    VskAtmosphere const* windAtmosphere() const override { return air_; }
    double frameTime() const override { return dt_; }
    VskAtmosphere const* air_ = nullptr;
    double dt_ = 0.02;
};

// Air whose wind blows from the given direction (degrees) at the strength
// (m/s) at every altitude, as a situation's one wind layer gives it.
void blowFrom(VskAtmosphere& air, double from, double strength) {
    VskSituation stn;
    stn.max_num_thermals = 0;
    stn.max_num_sink = 0;
    stn.wind_layers.push_back({0.0, from, strength});
    air.initialize(stn);
}

// Bearing a turned to 0..180 degrees of difference from b.
double apart(double a, double b) {
    double const d = std::fmod(std::fabs(a - b), 360.0);
    return std::min(d, 360.0 - d);
}

class VskTileModelTest : public vttest::GLContextTest {
protected:
    VskTileModelTest() {
        camera_->viewport_ = {0, 0, width, height};
        camera_->setPerspective(90, 1, 0.1, 100);
        // A windsock: the turning node about the pole (down axis, a full
        // turn), the raising one about the east axis, the cloth under it,
        // and a group whose name has the word but that does not move.
        dir_ = new NyxLinearControl(&scene_, NyxLinearControl::ROTATION);
        dir_->name_ = "windsock wind_dir";
        dir_->axis_[2] = 1;
        dir_->max_ = 2 * M_PI;
        str_ = new NyxLinearControl(&scene_, NyxLinearControl::ROTATION);
        str_->name_ = "cloth.wind_str.1";  // text before and after still counts
        str_->axis_[1] = 1;
        str_->min_ = -1.4;
        cloth_ = new Counter(&scene_);
        str_->addChild(cloth_.get());
        dir_->addChild(str_.get());
        sock_ = new NyxGroup(&scene_);
        sock_->name_ = "windsock";
        sock_->addChild(dir_.get());
        KbxRef<NyxGroup> decoy = new NyxGroup(&scene_);
        decoy->name_ = "wind_dir arrow painted on the pole";
        sock_->addChild(decoy.get());
        srandom(7);
    }

    // The model drawn for a number of frames of dt; its bearing afterwards.
    double fly(VskTileModel& model, int frames) {
        for (int i = 0; i < frames; ++i) model.render(*camera_, AmxTransform3f(), AmxPoint3d(0, 0, 10), i + 1);
        return dir_->getCurrentValue() * Amx::rad_to_deg;
    }

    NyxScene scene_;
    KbxRef<NyxCamera> camera_ = new NyxCamera;
    KbxRef<NyxLinearControl> dir_, str_;
    KbxRef<Counter> cloth_;
    KbxRef<NyxGroup> sock_;
    FakeWind wind_;
    vttest::StderrCapture quiet_;
};

TEST_F(VskTileModelTest, TheFactoryFindsTheWindNodes) {
    KbxRef<VskTileModelFactory> factory = new VskTileModelFactory(&wind_);
    KbxRef<TzxTileModel> made(factory->createTileModel(AmxPoint3d(1, 2, 3), sock_.get()));
    auto* model = dynamic_cast<VskTileModel*>(made.get());
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->position_.z, 3.0);
    ASSERT_EQ(model->wind_dir_nodes_.size(), 1u);
    EXPECT_EQ(model->wind_dir_nodes_[0].get(), dir_.get());
    ASSERT_EQ(model->wind_str_nodes_.size(), 1u);
    EXPECT_EQ(model->wind_str_nodes_[0].get(), str_.get());
    EXPECT_EQ(model->direction_filter_.tau_, 3.0);
    EXPECT_EQ(model->strength_filter_.tau_, 3.0);
    std::string const log = quiet_.text();
    EXPECT_NE(log.find("VskTileModel(windsock)"), std::string::npos);
    EXPECT_NE(log.find("wind_dir: Found 2 nodes\n -> 1"), std::string::npos);

    // A node that is not a group gets no animation, whatever its name,
    // and draws as the terrain's own models do, even without air.
    KbxRef<Counter> flag = new Counter(&scene_);
    flag->name_ = "flag wind_dir wind_str";
    VskTileModel single(AmxPoint3d(0, 0, 0), flag.get(), &wind_);
    EXPECT_TRUE(single.wind_dir_nodes_.empty());
    EXPECT_TRUE(single.wind_str_nodes_.empty());
    single.render(*camera_, AmxTransform3f(), AmxPoint3d(0, 0, 10), 1);
    EXPECT_EQ(flag->draws_, 1);
}

TEST_F(VskTileModelTest, TheSockTurnsIntoTheWindAndRisesWithIt) {
    struct Case {
        double from, strength;  // the wind as a weather file gives it
        double bearing;         // where the sock points: where the wind blows
        double raised;          // fraction of the strength nodes' range
    } const cases[] = {
        {180, 12, 0, 1},    // along +x (towards north)
        {90, 5, 270, 0.5},  // along -y (towards west)
        {315, 3, 135, 0.3},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.from);
        VskAtmosphere air(nullptr, VskGeoBounds{-1, -1, 1, 1}, nullptr);
        blowFrom(air, c.from, c.strength);
        wind_.air_ = &air;
        VskTileModel model(AmxPoint3d(0, 0, 0), sock_.get(), &wind_);
        // 20 s at 50 frames a second: the 3 s filters have settled; the
        // jitter of +-30 degrees and +-5 m/s is averaged down to a few.
        double const bearing = fly(model, 1000);
        EXPECT_LT(apart(bearing, c.bearing), 8.0) << bearing;
        double const k = (str_->getCurrentValue() - str_->min_) / (str_->max_ - str_->min_);
        EXPECT_NEAR(k, c.raised, 0.08);
        EXPECT_GT(cloth_->draws_, 0);
    }
}

TEST_F(VskTileModelTest, StillAirKeepsTheLastBearing) {
    // A weather file's layers start with a still one at 0 m whose direction
    // has no length: no bearing, and the filter must not take a NaN.
    VskAtmosphere air(nullptr, VskGeoBounds{-1, -1, 1, 1}, nullptr);
    blowFrom(air, 90, 8);  // towards west
    wind_.air_ = &air;
    VskTileModel model(AmxPoint3d(0, 0, 0), sock_.get(), &wind_);
    double const settled = fly(model, 1000);
    EXPECT_LT(apart(settled, 270), 8.0);

    VskAtmosphere still;
    {
        vttest::TempDir dir;
        KbxCfgFile cfg(dir.write("weather.cfg", "wind_layer {\n altitude = 1000\n strength = 10\n}\n"));
        vttest::StderrCapture quiet;
        ASSERT_TRUE(still.loadWeather(cfg));
    }
    AmxVector3d v(1, 1, 1);
    double s = -1;
    still.getWindLayer(0.0, v, s);
    ASSERT_EQ(v.length(), 0.0);
    wind_.air_ = &still;
    double const kept = fly(model, 1000);
    EXPECT_TRUE(std::isfinite(kept));
    EXPECT_EQ(kept, settled);
    EXPECT_TRUE(std::isfinite(model.direction_filter_.value_));
    // The strength falls towards the jitter around 0.
    double const k = (str_->getCurrentValue() - str_->min_) / (str_->max_ - str_->min_);
    EXPECT_LT(k, 0.15);

    // The wind comes back and the sock follows it.
    wind_.air_ = &air;
    EXPECT_LT(apart(fly(model, 1000), 270), 8.0);

    double bearing = -1;
    EXPECT_FALSE(VskTileModel::windBearing(AmxVector3d(0, 0, 0), bearing));
    EXPECT_FALSE(VskTileModel::windBearing(AmxVector3d(1e-9, -1e-9, 0), bearing));
    EXPECT_EQ(bearing, -1);
    ASSERT_TRUE(VskTileModel::windBearing(AmxVector3d(0, -2, 0), bearing));
    EXPECT_DOUBLE_EQ(bearing, 270);
}

TEST_F(VskTileModelTest, WithoutAirAWindModelDrawsNothingAPlainOneDraws) {
    wind_.air_ = nullptr;
    VskTileModel sock(AmxPoint3d(0, 0, 0), sock_.get(), &wind_);
    fly(sock, 3);
    EXPECT_EQ(cloth_->draws_, 0);

    // A house: no wind nodes.
    KbxRef<NyxGroup> house = new NyxGroup(&scene_);
    KbxRef<Counter> walls = new Counter(&scene_);
    house->addChild(walls.get());
    VskTileModel plain(AmxPoint3d(0, 0, 0), house.get(), &wind_);
    plain.render(*camera_, AmxTransform3f(), AmxPoint3d(0, 0, 10), 1);
    EXPECT_EQ(walls->draws_, 1);
    // The frame the tiles stamped is skipped, as the terrain's own models do.
    plain.frame_stamp_ = 2;
    plain.render(*camera_, AmxTransform3f(), AmxPoint3d(0, 0, 10), 2);
    EXPECT_EQ(walls->draws_, 1);

    // Without any flight (no wind source) nothing draws at all.
    VskTileModel orphan(AmxPoint3d(0, 0, 0), house.get(), nullptr);
    orphan.render(*camera_, AmxTransform3f(), AmxPoint3d(0, 0, 10), 3);
    EXPECT_EQ(walls->draws_, 1);
    EXPECT_EQ(glErrors(), 0u);

    // Only the house may be merged with its neighbours: the sock moves, and
    // merged the orphan would draw.
    EXPECT_FALSE(sock.isStatic());
    EXPECT_TRUE(plain.isStatic());
    EXPECT_FALSE(orphan.isStatic());
}

}  // namespace
