#include <cmath>

#include "AircraftDoubles.h"
#include "Amx.h"
#include "VskAircraftConfig.h"
#include "VskSimClock.h"
#include "task/VskWayPoint.h"

namespace flighttest {
namespace {

using VskAircraftEventsTest = AircraftTest;

// Snapshot of the integrated state.
struct Snapshot {
    double lat, lon, alt;
    AmxVector3d v, omega;
    AmxQuaternion q;
    explicit Snapshot(VskAircraft const& a)
        : lat(a.lat_), lon(a.lon_), alt(a.alt_), v(a.v_ned_), omega(a.omega_), q(a.quat_) {}
    bool operator==(Snapshot const&) const = default;
};

TEST_F(VskAircraftEventsTest, CrashedAircraftStopsAndTellsTheUserOnce) {
    int autopilot_steps = 0, pilot_steps = 0;
    ac_->autopilot_ = new CountingPilot(autopilot_steps);
    ac_->human_pilot_ = new CountingPilot(pilot_steps);
    auto* sound = new RecordingSound;
    ac_->sound_ = sound;
    auto* visual = new RecordingVisual;
    ac_->ext_visual_ = visual;
    module_.user_ = ac_.get();
    place(1000.0, 30.0);
    hover();
    controls_->throttle_ = 0.7;
    step();
    EXPECT_EQ(autopilot_steps, 1);

    ac_->impact();
    EXPECT_FALSE(ac_->active_);
    EXPECT_TRUE(sound->crash);
    EXPECT_FALSE(visual->shadow_enabled);
    EXPECT_EQ(controls_->throttle_, 0.0);
    Snapshot const frozen(*ac_);
    step(50);
    EXPECT_EQ(Snapshot(*ac_), frozen);
    EXPECT_EQ(autopilot_steps, 1);
    EXPECT_EQ(pilot_steps, 51);  // the pilot's g-model runs on
    ASSERT_EQ(module_.hud_.size(), 1u);
    EXPECT_EQ(module_.hud_[0].text, "Aircraft destroyed!");
    EXPECT_EQ(module_.hud_[0].colour, VskColor4f(1.0f, 0.0f, 0.0f, 0.5f));
    EXPECT_EQ(module_.hud_[0].seconds, 2.0);
    EXPECT_EQ(module_.hud_[0].level, 0);
    std::string const log = sim_.logText();
    EXPECT_TRUE(contains(log, "VskAircraft: ASK 21, D-1234: impact!")) << log;
    EXPECT_TRUE(contains(log, "VskAircraft: ASK 21, D-1234: active = false")) << log;

    ac_->setActive(true);
    EXPECT_TRUE(visual->shadow_enabled);
    step();
    EXPECT_NE(Snapshot(*ac_), frozen);
    EXPECT_TRUE(contains(sim_.logText(), "VskAircraft: ASK 21, D-1234: active = true"));
}

// A crash closes every water valve. Stepping the valve selector down from
// "none" would wrap around and open them all.
TEST_F(VskAircraftEventsTest, CrashClosesAllWaterValves) {
    for (int open : {0, 1, 2}) {
        build();
        controls_->setWaterValves(2);
        controls_->setWater(open);
        ac_->impact();
        EXPECT_EQ(controls_->open_water_valves_, 0) << open;
    }
    VskAircraftControls c;
    c.setWaterValves(2);
    c.closeWater();
    EXPECT_EQ(c.open_water_valves_, 2);  // what the selector does on its own
    VskAircraft bare;  // no controls, sound or models
    bare.impact();
    EXPECT_FALSE(bare.active_);
}

TEST_F(VskAircraftEventsTest, DamageHidesThePartAndFliesOn) {
    auto* ext = new RecordingVisual;
    auto* cockpit = new RecordingVisual;
    auto* sound = new RecordingSound;
    ac_->ext_visual_ = ext;
    ac_->int_visual_ = cockpit;
    ac_->sound_ = sound;
    module_.user_ = ac_.get();
    place(1000.0, 30.0);
    hover();

    ac_->addDamage("left wing tip", "wingtip_l");
    ac_->addDamage("gear", "");
    EXPECT_TRUE(ac_->active_);
    EXPECT_TRUE(sound->damage);
    EXPECT_EQ(ext->hidden_parts, std::vector<std::string>{"wingtip_l"});
    EXPECT_EQ(cockpit->hidden_parts, std::vector<std::string>{"wingtip_l"});
    EXPECT_TRUE(contains(sim_.logText(), "VskAircraft: ASK 21, D-1234: Structural damage: left wing tip"));
    ac_->impact();
    step();
    // Newest first.
    ASSERT_EQ(module_.hud_.size(), 3u);
    EXPECT_EQ(module_.hud_[0].text, "Aircraft destroyed!");
    EXPECT_EQ(module_.hud_[1].text, "Structural damage: gear");
    EXPECT_EQ(module_.hud_[2].text, "Structural damage: left wing tip");
    EXPECT_TRUE(ac_->messages_.empty());
}

TEST_F(VskAircraftEventsTest, MessagesOfOtherAircraftAreDropped) {
    place(1000.0, 30.0);
    ac_->addDamage("rudder", "");
    step();
    EXPECT_TRUE(module_.hud_.empty());
    EXPECT_TRUE(ac_->messages_.empty());
}

TEST_F(VskAircraftEventsTest, PresentationFollowsTheStep) {
    auto* label = new RecordingLabel;
    auto* geo = new RecordingGeoNode;
    auto* panel = new CountingPanel;
    auto* sound = new RecordingSound;
    ac_->label_ = label;
    ac_->geo_node_ = geo;
    ac_->panel_ = panel;
    ac_->sound_ = sound;
    place(1000.0, 30.0);
    hover();
    Vsk::time_scale = 4.0;
    step();
    EXPECT_FALSE(label->hidden);
    EXPECT_DOUBLE_EQ(label->last_dt, step_dt / 4.0);
    EXPECT_EQ(geo->lat, ac_->lat_);
    EXPECT_EQ(geo->lon, ac_->lon_);
    EXPECT_EQ(geo->alt, ac_->alt_ + 1.0);
    EXPECT_EQ(panel->calls, 1);

    module_.cockpit_view_of_ = ac_.get();
    step();
    EXPECT_TRUE(label->hidden);
    EXPECT_EQ(panel->calls, 2);

    ac_->updateSounds(module_);
    EXPECT_EQ(sound->updates, 1);

    ac_->setActive(false);
    step(5);
    EXPECT_EQ(panel->calls, 2);
    EXPECT_EQ(label->updates, 2);
}

TEST_F(VskAircraftEventsTest, CanopyClosesOnceRolling) {
    for (double v : {3.0, 5.0, 10.0}) {
        build();
        auto* ext = new RecordingVisual;
        auto* cockpit = new RecordingVisual;
        ac_->ext_visual_ = ext;
        ac_->int_visual_ = cockpit;
        controls_->canopy_open_ = true;
        place(100.0, v);
        hover();
        step();
        bool const closes = v > 5.0;
        EXPECT_EQ(controls_->canopy_open_, !closes) << v;
        EXPECT_EQ(ext->canopy_closed, closes ? 1 : 0);
        EXPECT_EQ(cockpit->canopy_closed, closes ? 1 : 0);
    }
}

// Waypoint 20 km to the north; the wind along the course is taken in the
// first step and then every 58.15 s.
TEST_F(VskAircraftEventsTest, WindAlongTheCourseToTheTarget) {
    struct Case {
        AmxVector3d wind;
        double speed_kmh, angle;
    } const cases[] = {
        {{-10, 0, 0}, 36.0, 0.0},                      // headwind: blowing from the waypoint
        {{10, 0, 0}, 36.0, Amx::pi},                   // tailwind
        {{0, 10, 0}, 36.0, Amx::halfpi},               // crosswind
        {{0, 0, -3}, 0.0, 0.0},                        // rising air only
    };
    for (auto const& c : cases) {
        build();
        module_.atmosphere_.wind_ = c.wind;
        place(1000.0, 30.0);
        hover();
        ac_->setWayPoint(47.0 + 20000.0 / 111195.0, 8.0, "Target");
        step();
        EXPECT_NEAR(ac_->config_->wind_speed_, c.speed_kmh, 1e-4) << c.wind.x << "," << c.wind.y;
        EXPECT_NEAR(ac_->config_->wind_angle_, c.angle, 1e-4) << c.wind.x << "," << c.wind.y;
    }
    module_.atmosphere_.wind_.set(0, -20, 0);
    step(2900);  // 58 s
    EXPECT_NEAR(ac_->config_->wind_speed_, 0.0, 1e-9);
    step(10);
    EXPECT_NEAR(ac_->config_->wind_speed_, 72.0, 1e-4);
    ASSERT_NE(ac_->waypoint_, nullptr);
    EXPECT_EQ(ac_->waypoint_->name, "Target");
}

TEST_F(VskAircraftEventsTest, ReachedWaypointIsDropped) {
    place(1000.0, 0.0);
    hover();
    ac_->setWayPoint(47.0 + 2000.0 / 111195.0, 8.0, "Far");
    step();
    ASSERT_NE(ac_->waypoint_, nullptr);
    ac_->setWayPoint(47.0 + 400.0 / 111195.0, 8.0, "Near");
    ASSERT_NE(ac_->prev_waypoint_, nullptr);
    EXPECT_EQ(ac_->prev_waypoint_->name, "Far");
    step();
    EXPECT_EQ(ac_->waypoint_, nullptr);
    ASSERT_NE(ac_->prev_waypoint_, nullptr);
    EXPECT_EQ(ac_->prev_waypoint_->name, "Near");
    EXPECT_NEAR(ac_->prev_waypoint_->latitude, 47.0 + 400.0 / 111195.0, 1e-12);

    // A larger turnpoint radius drops it from farther away.
    sim_.options_.def_beercan = 3000.0;
    ac_->setWayPoint(47.0 + 2000.0 / 111195.0, 8.0, "Far again");
    step();
    EXPECT_EQ(ac_->waypoint_, nullptr);
}

TEST_F(VskAircraftEventsTest, GraphicsUpdate) {
    auto* ext = new RecordingVisual;
    auto* cockpit = new RecordingVisual;
    ac_->ext_visual_ = ext;
    ac_->int_visual_ = cockpit;
    mass_->cg_.set(0.3, 0.0, 0.1);
    module_.sun_dir_.set(0.5, 0.5, -0.7);
    ac_->reg_color_ = VskColor4f(1, 0, 0, 1);
    ac_->textures_dirty_ = true;
    ext->hidden = true;
    place(50.0, 30.0);
    hover();
    step();
    ac_->wing_flex_ = -0.4;

    ac_->updateGfx(0.04, module_);
    EXPECT_EQ(ext->paints, 0);  // a hidden model keeps its textures dirty
    EXPECT_TRUE(ac_->textures_dirty_);
    EXPECT_EQ(ext->control_updates, 0);
    EXPECT_EQ(ext->animations, 1);  // animations run on while hidden
    EXPECT_EQ(cockpit->control_updates, 1);
    EXPECT_EQ(cockpit->wing_flex, 0.4);
    EXPECT_TRUE(ext->shadow_on);
    EXPECT_EQ(ext->sun_dir, module_.sun_dir_);

    ext->hidden = false;
    ac_->updateGfx(0.04, module_);
    ac_->updateGfx(0.04, module_);
    EXPECT_EQ(ext->paints, 1);
    EXPECT_EQ(ext->reg_text, "D-1234");
    EXPECT_EQ(ext->reg_size, 256);
    EXPECT_EQ(ext->reg_colour, VskColor4f(1, 0, 0, 1));
    EXPECT_EQ(ext->comp_text, "X1");
    EXPECT_EQ(ext->comp_size, 128);
    EXPECT_EQ(ext->control_updates, 2);
    EXPECT_EQ(ext->wing_flex, 0.4);
    EXPECT_EQ(ext->cg, AmxPoint3d(0.3, 0.0, 0.1));

    // Shadows only below 80 m above the ground.
    place(130.0, 30.0);
    module_.terrain_.setElevation(50.0);
    step();
    ac_->updateGfx(0.04, module_);
    EXPECT_FALSE(ext->shadow_on);

    // Without controls only the textures are looked after.
    build();
    auto* bare = new RecordingVisual;
    ac_->ext_visual_ = bare;
    delete ac_->controls_;
    ac_->controls_ = nullptr;
    ac_->textures_dirty_ = true;
    ac_->updateGfx(0.04, module_);
    EXPECT_EQ(bare->paints, 1);
    EXPECT_EQ(bare->animations, 0);
}

TEST_F(VskAircraftEventsTest, LabelAndTrackAppearance) {
    EXPECT_EQ(ac_->getTrackColor(), VskColor4f(0, 1, 0, 1));
    EXPECT_EQ(ac_->getLabelColor(), VskColor4f(1, 0.9f, 0, 1));
    ac_->setTrackColor(VskColor4f(0, 0, 1, 1));  // nothing to colour: no effect
    ac_->updateTextLabel();

    auto* label = new RecordingLabel;
    auto* ribbon = new RecordingRibbon;
    ac_->label_ = label;
    ac_->ribbon_ = ribbon;
    ac_->updateTextLabel();
    EXPECT_EQ(label->text, "ASK 21 (X1)");
    ac_->comp_id_.clear();
    ac_->updateTextLabel();
    EXPECT_EQ(label->text, "ASK 21");

    ac_->setTrackColor(VskColor4f(0, 0, 1, 1));
    EXPECT_EQ(ribbon->colour, VskColor4f(0, 0, 1, 1));
    EXPECT_EQ(label->colour, VskColor4f(0, 0, 1, 1));
    ac_->setLabelColor(VskColor4f(1, 1, 0, 1));
    EXPECT_EQ(ac_->getLabelColor(), VskColor4f(1, 1, 0, 1));
    EXPECT_EQ(ac_->getTrackColor(), VskColor4f(0, 0, 1, 1));
    ac_->setTrackThickness(3);
    EXPECT_EQ(ribbon->thickness, 3);
}

TEST_F(VskAircraftEventsTest, DestructionLogsAndReleasesEverything) {
    int deaths = 0, steps = 0;
    ac_->autopilot_ = new CountingPilot(steps, &deaths);
    ac_->human_pilot_ = new CountingPilot(steps, &deaths);
    ac_->registration_.clear();
    ac_->comp_id_.clear();
    ac_->pilot_name_.clear();
    ac_.reset();
    EXPECT_EQ(deaths, 2);
    std::string const log = sim_.logText();
    EXPECT_TRUE(contains(log, "killing VskAircraft: reg = XX-XXX, comp = XX, pilot = Unknown Pilot")) << log;
    EXPECT_TRUE(contains(log, "~VskAircraft done"));

    sim_.clearLog();
    { VskAircraft fresh; }
    EXPECT_TRUE(contains(sim_.logText(), "reg = not set, comp = XX, pilot = Unknown Pilot"));
}

}  // namespace
}  // namespace flighttest
