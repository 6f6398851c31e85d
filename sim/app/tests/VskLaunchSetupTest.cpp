// The launch set-up: the tug on the ground ahead with its rope laid out and
// both hooks on, the winch the cable length ahead and turned to the glider
// with its cable leaving at the model's exit point, the UAV's pilot, what
// each refuses, and the release.

#include <cmath>
#include <filesystem>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "LaunchFixture.h"
#include "LogCapture.h"
#include "NyxGroup.h"
#include "NyxNativeIO.h"
#include "TestSupport.h"
#include "TzxTools.h"
#include "TzxTerrainGroup.h"
#include "objects/TzxShadowObject.h"
#include "VskAircraftConfig.h"
#include "VskCableVisual.h"
#include "VskMPAircraft.h"
#include "VskNetMessages.h"
#include "VskTowPilot.h"
#include "VskUAVPilot.h"
#include "hooks/VskTowHook.h"
#include "objects/TzxGeoGfxNode.h"
#include "setup/VskLaunchSetup.h"

namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using vttest::field_elevation;
using vttest::field_lat;
using vttest::field_lon;

// Metres north, east and down of b as seen from a, in a's local frame.
AmxVector3d localOffset(AmxPoint3d const& a, AmxPoint3d const& b, double lat, double lon) {
    AmxTransform3f e;
    // The axes are those at the latitude and longitude passed in, so these must belong to a; taken
    // elsewhere, north and down would point in slightly different directions.
    TzxTools::calcEarthToLocal(lat, lon, e);
    AmxVector3d const d(b.x - a.x, b.y - a.y, b.z - a.z);
    AmxVector3d out;
    double* o[3] = {&out.x, &out.y, &out.z};
    // Only the three rotation columns are used. d is a difference of two positions, so a shift of
    // the origin has no part in it.
    for (int r = 0; r < 3; ++r) *o[r] = e(r, 0) * d.x + e(r, 1) * d.y + e(r, 2) * d.z;
    return out;
}

TEST(LaunchGeometry, PointsAheadOnTheSphere) {
    struct Case {
        double heading;  // degrees
        double north, east;  // metres expected
    } const cases[] = {{0.0, 45.0, 0.0}, {90.0, 0.0, 45.0}, {180.0, -45.0, 0.0}, {225.0, -31.82, -31.82}};
    // The heading goes in as its cosine for north and its sine for east: 225 degrees gives 45 *
    // -0.7071 = -31.82 m both ways. A degree of longitude is shorter than one of latitude by the
    // cosine of the latitude, so the east check scales by it.
    for (Case const& c : cases) {
        SCOPED_TRACE(c.heading);
        double const h = c.heading * Amx::deg_to_rad;
        Vsk::GroundPoint const p = Vsk::pointAhead(field_lat, field_lon, std::cos(h), std::sin(h), 45.0);
        double const m_per_deg = 6378000.0 * Amx::deg_to_rad;
        EXPECT_NEAR((p.lat - field_lat) * m_per_deg, c.north, 0.01);
        EXPECT_NEAR((p.lon - field_lon) * m_per_deg * std::cos(field_lat * Amx::deg_to_rad), c.east, 0.01);
    }
    // Due north keeps the longitude, due east the latitude.
    EXPECT_EQ(Vsk::pointAhead(field_lat, field_lon, 1.0, 0.0, 800.0).lon, field_lon);
    // Exact equality: the north and east parts are applied separately. A great circle starting due
    // east would end about 5 cm nearer the equator after 800 m.
    EXPECT_EQ(Vsk::pointAhead(field_lat, field_lon, 0.0, 1.0, 800.0).lat, field_lat);
    // The rope between the hooks, half a metre slack.
    EXPECT_DOUBLE_EQ(Vsk::tugDistance(1.5, 40.0, -4.0), 45.0);
    // The winch looks back along the launch, so half a turn is added and the result brought back
    // below 360: 270 becomes 450 and then 90, while -90 becomes 90 directly.
    EXPECT_DOUBLE_EQ(Vsk::winchHeading(0.0), 180.0);
    EXPECT_DOUBLE_EQ(Vsk::winchHeading(90.0), 270.0);
    EXPECT_DOUBLE_EQ(Vsk::winchHeading(270.0), 90.0);
    EXPECT_DOUBLE_EQ(Vsk::winchHeading(-90.0), 90.0);
}

// The shared launch fixture under this file's own name; WinchModel below builds on it and adds a
// model for the winch.
class LaunchSetup : public vttest::LaunchTest {};

TEST_F(LaunchSetup, TugStandsAheadOnItsRopeWithBothHooksOn) {
    // All headings run in the same flight, so from the second on each set-up also has to clear
    // away the tug and rope of the one before.
    for (double heading : {0.0, 90.0, 300.0}) {
        SCOPED_TRACE(heading);
        placeGlider(heading);
        LogCapture log;
        ASSERT_TRUE(flight_->initAerotow("pawnee", heading)) << log.text();
        VskAircraft* tug = flight_->tug_aircraft_;
        ASSERT_TRUE(tug);
        // Hook positions count from each aircraft's centre of gravity, positive forward. The
        // distance is the glider's hook offset, plus the rope less half a metre, minus the tug's
        // hook offset, which is negative at the tail: 1.5 + 39.5 + 4 = 45 m.
        double const d = Vsk::tugDistance(glider_->config_->tow_hook_pos_.x - glider_->cg().x, 40.0,
                                          tug->config_->tow_hook_pos_.x - tug->cg().x);
        // Both points are taken at field elevation, not at the aircraft's own heights, so that the
        // offset compares positions on the ground only.
        AmxPoint3d const g = TzxTools::geoToXYZ(glider_->lat_, glider_->lon_, field_elevation);
        AmxPoint3d const t = TzxTools::geoToXYZ(tug->lat_, tug->lon_, field_elevation);
        AmxVector3d const off = localOffset(g, t, glider_->lat_, glider_->lon_);
        double const h = heading * Amx::deg_to_rad;
        EXPECT_NEAR(off.x, d * std::cos(h), 0.05);
        EXPECT_NEAR(off.y, d * std::sin(h), 0.05);
        // The tug's altitude lies its gear height above the ground, which puts the wheels and not
        // the reference point on the field.
        EXPECT_NEAR(tug->alt_, field_elevation + tug->gear_.gear_height_, 1e-6);
        // An aircraft keeps its heading in radians, while initAerotow() takes degrees.
        EXPECT_NEAR(tug->heading_, h, 1e-9);
        // The rope between the hooks as the rope model sees them: half a
        // metre slack.
        AmxPoint3d const a = VskTowRope::hookPoint(*tug), b = VskTowRope::hookPoint(*glider_);
        AmxVector3d const span(a.x - b.x, a.y - b.y, a.z - b.z);
        EXPECT_NEAR(span.length(), 39.5, 0.2);
        EXPECT_TRUE(tug->tow_hook_->attached_);
        EXPECT_TRUE(glider_->tow_hook_->attached_);
        ASSERT_TRUE(flight_->tow_rope_);
        EXPECT_EQ(flight_->tow_rope_->rest_length_, 40.0);
        // Eleven points bound ten pieces of rope, 4 m each on average for the 40 m.
        EXPECT_EQ(flight_->tow_rope_->points_.size(), 11u);
        EXPECT_TRUE(flight_->aerotow_);
        EXPECT_THAT(flight_->aircraftList(), Contains(tug));
        auto* pilot = dynamic_cast<VskTowPilot*>(tug->autopilot_);
        ASSERT_TRUE(pilot);
        // The tug waits: its pilot is in place but stays inactive through the set-up, and the
        // notice checked at the end asks for the key that starts the tow.
        EXPECT_FALSE(pilot->active_);
        std::vector<std::string> const lines = log.texts();
        EXPECT_THAT(lines, Contains(HasSubstr("Towplane position: ")));
    }
    // Each set-up replaced the tug before: one tug in the flight.
    EXPECT_EQ(flight_->aircraftList().size(), 2u);
    EXPECT_THAT(flight_->notices().back().text, "Press Space Bar to start aerotow");
}

TEST_F(LaunchSetup, TugsThatCannotTowAreRefused) {
    struct Case {
        char const* what;
        std::string id;
        bool models;
        bool pilots;
        bool ordinary_pilot;
        char const* line;
    } const cases[] = {
        {"a path for a name", "../aircraft/pawnee", true, true, false,
         "Towplane id is not a plain folder name: ../aircraft/pawnee"},
        {"no such folder", "no_such_tug", true, true, false, "/aircraft/no_such_tug)"},
        {"no model", "pawnee", false, true, false, " - missing visual model!"},
        {"no pilot", "pawnee", true, false, false, " - missing auto pilot!"},
        {"an ordinary autopilot", "pawnee", true, true, true, " - wrong auto pilot type!"},
        {"a glider's autopilot", "stdcirrus", true, true, false, " - wrong auto pilot type!"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        // All three switches are written for each case, so nothing carries over from the one
        // before. They decide whether the builder supplies a visual model and a pilot, and whether
        // that pilot is an ordinary one.
        builder_->models = c.models;
        builder_->pilots = c.pilots;
        builder_->ordinary_pilot = c.ordinary_pilot;
        LogCapture log(Kbx::LOG_ERROR);
        EXPECT_FALSE(flight_->initAerotow(c.id, 0.0));
        std::string const text = log.text();
        EXPECT_THAT(text, HasSubstr("Towplane initialization failed ("));
        EXPECT_THAT(text, HasSubstr(c.line));
        // A refusal at any stage leaves the flight as it was: no tug is kept, and the glider is
        // still the only aircraft in the list.
        EXPECT_FALSE(flight_->tug_aircraft_);
        EXPECT_EQ(flight_->aircraftList().size(), 1u);
    }
}

TEST_F(LaunchSetup, NoGroundAheadFailsWithTheElevationMessage) {
    // North of this latitude the fake ground has no elevation. 1e-5 degrees is about 1.1 m, so the
    // glider still stands on ground, but a tug some 45 m or a winch 800 m to the north does not.
    flight_->ground_.edge = field_lat + 1e-5;  // about a metre north of the glider
    {
        LogCapture log(Kbx::LOG_ERROR);
        EXPECT_FALSE(flight_->initAerotow("pawnee", 0.0));
        EXPECT_THAT(log.text(), HasSubstr("Couldn't calculte ground elevation for towplane position: 44.200"));
        EXPECT_FALSE(flight_->tug_aircraft_);
        EXPECT_EQ(flight_->aircraftList().size(), 1u);
    }
    LogCapture log(Kbx::LOG_ERROR);
    EXPECT_FALSE(flight_->initWinchLaunch(0.0, 800.0));
    EXPECT_THAT(log.texts(), Contains("Error: couldn't calculate ground elevation for winch position!"));
    EXPECT_FALSE(flight_->winch_launch_);
    // Southward the ground is there.
    placeGlider(180.0);
    // The same edge is still set; only the direction changed, which shows that the failure came
    // from the place ahead and not from the launch before it.
    EXPECT_TRUE(flight_->initWinchLaunch(180.0, 800.0));
}

TEST_F(LaunchSetup, AGliderWithoutWinchHookGetsNoWinch) {
    delete glider_->winch_hook_;
    // The null pointer is what marks the hook as missing, and it keeps the deleted hook from being
    // reached again through the glider.
    glider_->winch_hook_ = nullptr;
    LogCapture log(Kbx::LOG_ERROR);
    EXPECT_FALSE(flight_->initWinchLaunch(0.0, 800.0));
    // Exactly these two lines in this order: the general failure first, then the reason.
    EXPECT_THAT(log.texts(), testing::ElementsAre("winch initialization failed!", " - glider missing tow hook!"));
    EXPECT_FALSE(flight_->winch_);
    EXPECT_FALSE(flight_->winch_launch_);
}

// The winch model's cable exit, in the frame of a model that looks along
// its +x, y to its right and z down.
class WinchModel : public LaunchSetup {
protected:
    void SetUp() override {
        // The base set-up comes first because the model below is made with the flight's scene. The
        // directory is filled completely before data_dir is pointed at it.
        LaunchSetup::SetUp();
        std::filesystem::create_directories(dir_.path() + "/models");
        // An empty group is model enough, as the tests look at where it stands and not at its
        // shape.
        KbxRef<NyxGroup> model = new NyxGroup(flight_->scene_.get());
        model->name_ = "winch";
        NyxNativeIO io;
        ASSERT_TRUE(io.save(model.get(), (dir_.path() + "/models/winch.nyx").c_str(), nullptr));
        // The aircraft and airfoils are linked in from the test data, so that they can still be
        // found once data_dir points at the temporary directory.
        for (char const* name : {"aircraft", "airfoils"})
            std::filesystem::create_directory_symlink(std::string(VT_TEST_DATA_DIR) + "/" + name,
                                                      dir_.path() + "/" + name);
        Vsk::data_dir = dir_.path();
        VskApplication::opts_.winch_model = "winch.nyx";
        // 2.63 m forward, 1.14 m to the right and 0.7 m up, as z counts downward.
        double const exit[3] = {2.63, 1.14, -0.7};
        for (int i = 0; i < 3; ++i) VskApplication::opts_.winch_cable_pos[i] = exit[i];
    }
    vttest::TempDir dir_;
};

TEST_F(WinchModel, WinchStandsTheCableAheadFacingTheGlider) {
    struct Case {
        double heading;
        AmxVector3d exit_ned;  // the cable exit from the model's origin
    } const cases[] = {
        {0.0, AmxVector3d(-2.63, -1.14, -0.7)},  // facing south: right is west
        {90.0, AmxVector3d(1.14, -2.63, -0.7)},  // facing west: right is north
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.heading);
        placeGlider(c.heading);
        // The exit offset turns with the winch. At launch heading 0 it faces south, so 2.63
        // forward is -2.63 north and 1.14 right is -1.14 east; at 90 it faces west, so forward is
        // -2.63 east and right is 1.14 north.
        ASSERT_TRUE(flight_->initWinchLaunch(c.heading, 800.0));
        VskWinch const& winch = *flight_->winch_;
        auto* visual = dynamic_cast<TzxGeoGfxNode*>(flight_->winch_visual_.get());
        ASSERT_TRUE(visual);
        // The model's heading is in degrees and points back at the glider, while winch.heading_
        // below keeps the direction of the launch.
        EXPECT_DOUBLE_EQ(visual->heading_, Vsk::winchHeading(c.heading));
        AmxPoint3d const g = TzxTools::geoToXYZ(glider_->lat_, glider_->lon_, field_elevation);
        AmxPoint3d const w = TzxTools::geoToXYZ(visual->lat_, visual->lon_, field_elevation);
        AmxVector3d const off = localOffset(g, w, glider_->lat_, glider_->lon_);
        double const h = c.heading * Amx::deg_to_rad;
        EXPECT_NEAR(off.x, 800.0 * std::cos(h), 0.5);
        EXPECT_NEAR(off.y, 800.0 * std::sin(h), 0.5);
        EXPECT_NEAR(visual->alt_, field_elevation, 1e-9);
        // Seen from the model's own origin, in the frame at its own latitude and longitude, so
        // that only the offset of the exit remains and the 800 m drop out.
        AmxVector3d const exit = localOffset(visual->ecef_pos_, winch.winch_pos_, visual->lat_, visual->lon_);
        EXPECT_NEAR(exit.x, c.exit_ned.x, 0.01);
        EXPECT_NEAR(exit.y, c.exit_ned.y, 0.01);
        EXPECT_NEAR(exit.z, c.exit_ned.z, 0.01);
        EXPECT_EQ(winch.heading_, c.heading);
        EXPECT_TRUE(glider_->winch_hook_->attached_);
        ASSERT_TRUE(flight_->winch_launch_);
        EXPECT_FALSE(flight_->winch_launch_->started_);
        EXPECT_EQ(flight_->notices().back().text, "Press Space Bar to start winch launch");
    }
    // The second set-up replaced the first winch and its model.
    int models = 0;
    // Each comparison adds 1 for a child named "Winch" and 0 for others. The group holds other
    // children too, so its size alone would not tell.
    for (auto const& child : flight_->aircraft_group_->getChildren()) models += child->name_ == "Winch";
    EXPECT_EQ(models, 1);
}

// The winch stands still: its shadow's map is made once and kept; a new
// set-up takes the old one off the terrain.
TEST_F(WinchModel, CastsAKeptShadowWithTheOption) {
    auto shadows = [&] { return flight_->terrain_group_->shadow_objects_.size(); };
    // The terrain may already have shadows of its own, so the test compares with this count and
    // does not expect a fixed number.
    std::size_t const before = shadows();
    VskApplication::opts_.terrain_shadows = true;
    VskApplication::opts_.default_shadow_res = 128;
    ASSERT_TRUE(flight_->initWinchLaunch(0.0, 800.0));
    ASSERT_TRUE(flight_->winch_shadow_);
    TzxShadowObject const& s = *flight_->winch_shadow_;
    EXPECT_EQ(s.node_.get(), flight_->winch_visual_.get());
    EXPECT_EQ(s.map_size_, 128);
    EXPECT_TRUE(s.keep_map_);
    // The map is to be kept but has not been drawn yet; a set-up alone leaves it marked as not
    // valid.
    EXPECT_FALSE(s.map_valid_);
    // With z pointing down, -1 is straight up.
    EXPECT_FLOAT_EQ(s.up_[2], -1.0f);
    AmxVector3d const sun = flight_->sunDirection();
    // The light direction is the sun's vector brought to length 1, so z is divided by the length
    // before the comparison.
    EXPECT_NEAR(s.light_dir_[2], sun.z / std::sqrt(sun.x * sun.x + sun.y * sun.y + sun.z * sun.z), 1e-6);
    EXPECT_EQ(shadows(), before + 1);

    ASSERT_TRUE(flight_->initWinchLaunch(90.0, 800.0));
    EXPECT_EQ(shadows(), before + 1);
    // The new shadow must belong to the new model: the first one was replaced together with its
    // winch.
    EXPECT_EQ(flight_->winch_shadow_->node_.get(), flight_->winch_visual_.get());

    // The option is read at each set-up. Turned off, the next one removes the old shadow and makes
    // none, which brings the count back to where it began.
    VskApplication::opts_.terrain_shadows = false;
    ASSERT_TRUE(flight_->initWinchLaunch(0.0, 800.0));
    EXPECT_FALSE(flight_->winch_shadow_);
    EXPECT_EQ(shadows(), before);
}

TEST_F(WinchModel, WithoutItsModelTheWinchStandsOnTheGround) {
    // The last name leads back to a file that does exist, so it is the path in the name that gets
    // it refused. None of the three stops the launch.
    for (char const* name : {"", "missing.nyx", "../models/winch.nyx"}) {
        SCOPED_TRACE(name);
        VskApplication::opts_.winch_model = name;
        ASSERT_TRUE(flight_->initWinchLaunch(0.0, 800.0));
        EXPECT_FALSE(flight_->winch_visual_);
        VskWinch const& winch = *flight_->winch_;
        // With no model there is no cable exit to add, so the winch is at ground level and the
        // full 800 m ahead; an exit offset of 2.63 m would break the half-metre tolerance.
        EXPECT_NEAR(winch.alt_, field_elevation, 1e-6);
        EXPECT_NEAR((winch.lat_ - field_lat) * 6378000.0 * Amx::deg_to_rad, 800.0, 0.5);
    }
}

// A peer's winch as its CONNECT describes it: where its cable leaves the
// winch (the model stands so that its own exit is there), the launch
// heading and the cable; in the scene only once taken in, and out of it
// with the peer.
TEST_F(WinchModel, APeersWinchStandsWhereItsCableLeaves) {
    // 0.007 degrees is about 780 m north of the field. The extra 1.5 m is the height of the cable
    // exit, not of the ground.
    double const lat = field_lat + 0.007, lon = field_lon, alt = field_elevation + 1.5;
    struct Case {
        char const* sent;        // the peer's model name
        char const* ours;        // the options' model
        bool model;              // a model stands there
        char const* warning;     // logged, or empty
    } const cases[] = {
        {"winch.nyx", "", true, ""},
        {"../models/winch.nyx", "winch.nyx", true, "Peer winch model refused, using winch.nyx"},
        {"missing.nyx", "winch.nyx", true, "couldn't read model file"},
        {"missing.nyx", "", false, "couldn't read model file"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.sent);
        // The peer's model is tried first and our own option is the fallback. With "missing.nyx"
        // sent, "winch.nyx" as ours still gives a model, while an empty option leaves the winch
        // with its cable alone.
        VskApplication::opts_.winch_model = c.ours;
        VskPeerLoader::Request r;
        r.method = VskNet::LaunchData::WINCH;
        r.winch_model = c.sent;
        r.winch_latitude = lat;
        r.winch_longitude = lon;
        r.winch_altitude = alt;
        r.winch_direction = 90.0;
        r.rope_length = 700.0;
        VskPeerLoader::Result result;
        LogCapture log(Kbx::LOG_WARNING);
        flight_->buildPeerWinch(r, *glider_, result);
        ASSERT_TRUE(result.winch);
        VskWinch const& winch = *result.winch;
        // The winch takes over the sent position unchanged, because that already is the cable
        // exit; the model is what gets shifted to fit.
        EXPECT_DOUBLE_EQ(winch.lat_, lat);
        EXPECT_DOUBLE_EQ(winch.lon_, lon);
        EXPECT_DOUBLE_EQ(winch.alt_, alt);
        EXPECT_DOUBLE_EQ(winch.heading_, 90.0);
        EXPECT_DOUBLE_EQ(winch.cable_length_, 700.0);
        if (*c.warning) {
            EXPECT_THAT(log.texts(), Contains(HasSubstr(c.warning)));
        }
        auto* cable = dynamic_cast<VskCableVisual*>(winch.visual_);
        ASSERT_TRUE(cable);
        EXPECT_TRUE(cable->group_->getParents().empty()) << "built off the frame, hung in at the takeover";
        ASSERT_EQ(result.winch_model != nullptr, c.model);
        if (c.model) {
            TzxGeoGfxNode& model = *result.winch_model;
            EXPECT_TRUE(model.getParents().empty());
            EXPECT_DOUBLE_EQ(model.heading_, Vsk::winchHeading(90.0));
            // The model hangs in no scene yet, so the test brings its transform up to date itself
            // before reading ecef_pos_.
            model.updateTransform();
            // Facing west: its right is north.
            AmxVector3d const exit = localOffset(model.ecef_pos_, winch.winch_pos_, model.lat_, model.lon_);
            EXPECT_NEAR(exit.x, 1.14, 0.01);
            EXPECT_NEAR(exit.y, -2.63, 0.01);
            EXPECT_NEAR(exit.z, -0.7, 0.01);
        }

        KbxRef<NyxGroup> const group = flight_->aircraft_group_;
        auto children = [&] { return group->getChildren().size(); };
        std::size_t const before = children();
        // The winch is moved into the flight, so result.winch must not be used after this. The
        // cable adds one child to the group and the model, if there is one, a second.
        flight_->addPeerWinch(glider_, std::move(result.winch), result.winch_model);
        EXPECT_EQ(children(), before + (c.model ? 2u : 1u));
        ASSERT_EQ(flight_->peer_launches_.size(), 1u);
        // Peer launches are found by their glider. Removing them takes cable and model out again,
        // so the next case starts from the same scene.
        flight_->removePeerLaunches(glider_);
        EXPECT_TRUE(flight_->peer_launches_.empty());
        EXPECT_EQ(children(), before);
    }
    // Other launches, or a winch without a model, build none.
    for (auto [method, model] : {std::pair{VskNet::LaunchData::AEROTOW, "winch.nyx"}, {VskNet::LaunchData::WINCH, ""}}) {
        VskPeerLoader::Request r;
        r.method = method;
        r.winch_model = model;
        VskPeerLoader::Result result;
        // An empty name means that the peer sent no winch, so not even a cable is built. That
        // differs from the unreadable "missing.nyx" above, which still gave a winch.
        flight_->buildPeerWinch(r, *glider_, result);
        EXPECT_FALSE(result.winch);
        EXPECT_FALSE(result.winch_model);
    }
}

TEST_F(LaunchSetup, TheUAVNeedsItsMissionPilot) {
    {
        LogCapture log(Kbx::LOG_ERROR);
        EXPECT_FALSE(flight_->initUAV(1000.0, 120.0));
        // An ordinary autopilot is refused just as the glider was in the first call, and both
        // calls log the same two lines.
        glider_->autopilot_ = new VskAutoPilot;
        EXPECT_FALSE(flight_->initUAV(1000.0, 120.0));
        std::vector<std::string> const hint = {
            "UAV initialization failed",
            " - Wrong autopilot type (Hint: use 'uav_pilot_file' instead of 'autopilot_file')!"};
        EXPECT_EQ(log.texts(), (std::vector<std::string>{hint[0], hint[1], hint[0], hint[1]}));
    }
    // The glider holds a plain pointer, so the old pilot is deleted before the new one takes its
    // place.
    delete glider_->autopilot_;
    auto* uav = new VskUAVPilot;
    glider_->autopilot_ = uav;
    EXPECT_TRUE(flight_->initUAV(1000.0, 120.0));
    EXPECT_DOUBLE_EQ(uav->cruise_altitude_, 1000.0);
    // The speed is given in km/h and kept in m/s: 120 / 3.6 is about 33.3.
    EXPECT_NEAR(uav->cruise_speed_, 120.0 / 3.6, 1e-6);
    EXPECT_FALSE(uav->active_);
    EXPECT_EQ(flight_->notices().back().text, "Press Space Bar to start");
}

TEST_F(LaunchSetup, ReleaseWithoutATugStillLetsGoAndSounds) {
    // Both hooks are closed by hand, with no tug, rope or winch set up, so the release has only
    // the glider to work on.
    glider_->tow_hook_->attached_ = true;
    glider_->winch_hook_->attached_ = true;
    flight_->aerotowRelease();
    EXPECT_FALSE(glider_->tow_hook_->attached_);
    EXPECT_FALSE(glider_->winch_hook_->attached_);
    // Two hooks opened, but the release sounds once for the call, not once for each hook.
    EXPECT_EQ(sound().releases, 1);

    // With a tug: its hook opens too; tug and rope stay in the flight.
    ASSERT_TRUE(flight_->initAerotow("pawnee", 0.0));
    flight_->aerotowRelease();
    EXPECT_FALSE(flight_->tug_aircraft_->tow_hook_->attached_);
    EXPECT_FALSE(glider_->tow_hook_->attached_);
    // The aerotow ends with the release, though the tug goes on flying with the rope, so aerotow_
    // and tow_rope_ must not be taken for the same state.
    EXPECT_FALSE(flight_->aerotow_);
    EXPECT_TRUE(flight_->tow_rope_);
    EXPECT_EQ(flight_->aircraftList().size(), 2u);
    EXPECT_EQ(sound().releases, 2);
}

}  // namespace
