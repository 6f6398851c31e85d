// The launch a situation asks for, set up before the first frame: the tug
// on its rope ahead of the glider, the winch ahead facing it, or the UAV's
// mission pilot; and the release that ends a tow.

#include "setup/VskLaunchSetup.h"

#include <algorithm>
#include <cmath>

#include "Amx.h"
#include "KbxLogger.h"
#include "NyxGroup.h"
#include "NyxNativeIO.h"
#include "NyxScene.h"
#include "TzxTerrain.h"
#include "TzxTerrainGroup.h"
#include "VskAircraft.h"
#include "VskAircraftConfig.h"
#include "VskApplication.h"
#include "VskCableVisual.h"
#include "VskDataDir.h"
#include "VskNetMessages.h"
#include "VskSceneryPath.h"
#include "VskShadowLight.h"
#include "VskTowPilot.h"
#include "VskUAVPilot.h"
#include "flight/VskFlightModule.h"
#include "hooks/VskSoundHook.h"
#include "hooks/VskTowHook.h"
#include "objects/TzxGeoGfxNode.h"
#include "objects/TzxShadowObject.h"
#include "setup/VskSimBuilder.h"

namespace {

// Finds the ground a given distance ahead of the glider along its body axis, stands a tug or a
// winch there, and creates the rope or cable and the launch state that go with it. For the
// player's tow or winch launch the fine terrain tile is fetched first, then the elevation is read,
// then the model is placed and the hooks are attached. The player's launch lives in members such
// as tug_aircraft_, tow_rope_ and winch_, while the launches of peers are slots in peer_launches_.
// A peer's winch is built by one method and handed to the flight by another.
constexpr double place_radius = 6378000.0;  // m, the sphere objects are placed on
constexpr double rope_slack = 0.5;          // m

}  // namespace

namespace Vsk {

// Each offset is an angle on the sphere; the eastward one is stretched by 1/cos(latitude) because
// the meridians close up toward the poles. At latitude 60 with n = 0, e = 1 and d = 1000 the
// latitude stays and the longitude grows by atan(2000 / 6378000), about 0.018 degrees; the same
// distance due north adds about 0.009 degrees of latitude.
GroundPoint pointAhead(double lat0, double lon0, double n, double e, double d) {
    GroundPoint p;
    p.lat = lat0 + std::atan2(d * n, place_radius) * Amx::rad_to_deg;
    p.lon = lon0 + std::atan2(d * e / std::cos(lat0 * Amx::deg_to_rad), place_radius) * Amx::rad_to_deg;
    return p;
}

bool groundAhead(VskAircraft const& aircraft, double d, TzxGroundQuery const& ground, GroundPoint& point) {
    // The longitudinal axis in the local frame: the first row of the
    // local-to-body rotation.
    AmxTransform3d const& r = aircraft.local_to_body_;
    // The row's vertical component is left out, so a pitched aircraft reaches less far over the
    // ground: at 10 degrees of pitch, d = 1000 gives about 985 m.
    point = pointAhead(aircraft.lat_, aircraft.lon_, r(0, 0), r(0, 1), d);
    point.elevation = ground.calcElevation(point.lat, point.lon, 0.0);
    // On false the point still holds its latitude and longitude, which initAerotow logs, but its
    // elevation is the no_data mark and must not be used as a height.
    return point.elevation != TzxGroundQuery::no_data;
}

// A tug's hook lies behind its centre of gravity, so its x is negative and adds to the distance.
// With the glider's hook at 1.5, a 40 m rope and the tug's hook at -4.5 the result is 1.5 + 40 +
// 4.5 - 0.5 = 45.5 m.
double tugDistance(double glider_hook_x, double rope_length, double tug_hook_x) {
    return glider_hook_x + rope_length - tug_hook_x - rope_slack;
}

double winchHeading(double start_heading) {
    // fmod keeps the sign of its first operand, hence the correction below: 270 gives 450 and then
    // 90, while -200 gives -20 and then 340.
    double const h = std::fmod(start_heading + 180.0, 360.0);
    return h < 0.0 ? h + 360.0 : h;
}

}  // namespace Vsk

namespace {

// Where the cable leaves a placed winch model, earth-centred: the options'
// exit point turned from the model's frame into earth axes, as the node
// turns the model, from the model's origin.
AmxPoint3d winchExit(TzxGeoGfxNode& visual) {
    VskOptions const& o = VskApplication::opts_;
    // The matrix is read right after the node was turned and moved, so it has to be brought up to
    // date first.
    visual.updateTransform();
    AmxTransform3f const& m = visual.getTransMatrix();
    double const c[3] = {o.winch_cable_pos[0], o.winch_cable_pos[1], o.winch_cable_pos[2]};
    double e[3] = {0.0, 0.0, 0.0};
    // Only the rotation part of the matrix is used. The origin comes from ecef_pos_ in double,
    // because a float near 6.4 million metres steps by half a metre.
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k) e[i] += m(i, k) * c[k];
    AmxPoint3d const& at = visual.ecef_pos_;
    return AmxPoint3d(at.x + e[0], at.y + e[1], at.z + e[2]);
}

// A cable picture under the aircraft group (parent null: hung in later);
// the winch's with its parachutes.
VskCableVisual* makeCableVisual(NyxScene* scene, NyxGroup* parent, bool parachute) {
    auto* visual = new VskCableVisual(scene);
    if (parachute) {
        VskOptions const& o = VskApplication::opts_;
        std::string const dir = Vsk::data_dir + "/models/";
        auto load = [&](std::string const& name) -> KbxRef<NyxGroup> {
            // An empty name means that no such model is wanted, so it passes without a warning.
            if (name.empty()) return nullptr;
            if (!Vsk::isPlainName(name)) {
                Kbx::log.logPrintf(Kbx::LOG_WARNING, "parachute model is not a plain file name: %s", name.c_str());
                return nullptr;
            }
            NyxNativeIO io;
            KbxRef<NyxGroup> model =
                io.load(scene, (dir + name).c_str(), (dir + "textures").c_str(), &scene->texture_manager_);
            if (!model) Kbx::log.logPrintf(Kbx::LOG_WARNING, "couldn't read model file %s", (dir + name).c_str());
            return model;
        };
        // The loaded models are held by temporary references that end with this statement.
        visual->setParachutes(load(o.winch_parachute_open_model).get(), load(o.winch_parachute_closed_model).get());
    }
    // The picture starts hidden, so nothing is drawn before the cable has been given a shape.
    visual->group_->hidden_ = true;
    if (parent) parent->addChild(visual->group_.get());
    return visual;
}

// The winch machine's model from <data>/models/<name>, standing at the
// ground point and turned to face the glider; exit: where its cable
// leaves it, earth-centred. Null when the name is not a plain file name
// or the file does not load (both logged).
KbxRef<TzxGeoGfxNode> loadWinchModel(NyxScene* scene, std::string const& name, double lat, double lon,
                                     double elevation, double heading, AmxPoint3d& exit) {
    if (!Vsk::isPlainName(name)) {
        Kbx::log.logPrintf(Kbx::LOG_WARNING, "winch model is not a plain file name: %s", name.c_str());
        return nullptr;
    }
    std::string const dir = Vsk::data_dir + "/models/";
    NyxNativeIO io;
    KbxRef<NyxGroup> model =
        io.load(scene, (dir + name).c_str(), (dir + "textures").c_str(), &scene->texture_manager_);
    if (!model) {
        Kbx::log.logPrintf(Kbx::LOG_WARNING, "couldn't read model file %s", (dir + name).c_str());
        return nullptr;
    }
    KbxRef<TzxGeoGfxNode> visual = new TzxGeoGfxNode(scene, Tzx::COOSYS_SURFACE);
    visual->name_ = "Winch";
    visual->addChild(model.get());
    // The heading passed in is the glider's start heading; winchHeading turns it round, so callers
    // must not reverse it themselves.
    visual->setAttitude(Vsk::winchHeading(heading), 0.0, 0.0);
    visual->setPosition(lat, lon, elevation);
    // This comes last because the exit depends on both the attitude and the position. On the null
    // returns above, exit is left as the caller passed it.
    exit = winchExit(*visual);
    return visual;
}

}  // namespace

// Works out the same point as groundAhead, so it must be called before it and with the same
// distance, or the wrong tile is refined.
void VskFlightModule::prefetchAhead(VskAircraft const& aircraft, double d) {
    // The finest ground there: a coarse tile's elevation would put the
    // wheels into the ground or above it.
    if (!terrain_group_) return;
    AmxTransform3d const& r = aircraft.local_to_body_;
    Vsk::GroundPoint const p = Vsk::pointAhead(aircraft.lat_, aircraft.lon_, r(0, 0), r(0, 1), d);
    terrain_group_->prefetchTile(p.lat, p.lon, 2);
}

// Replaces an earlier tug, then builds, checks and places a new one before the flight learns of
// it. Up to the pilot's acceptance each failure deletes the new tug here; after that it belongs to
// the flight, and a false return for a missing hook leaves it in tug_aircraft_, where the next
// call removes it.
bool VskFlightModule::initAerotow(std::string const& tug_id, double heading) {
    VskOptions const& o = VskApplication::opts_;
    // The old tug leaves the flight's aircraft before it is deleted, so that no pointer to it is
    // left there.
    if (tug_aircraft_) {
        removeAircraft(tug_aircraft_);
        delete tug_aircraft_;
        tug_aircraft_ = nullptr;
    }
    std::string const dir = Vsk::data_dir + "/aircraft/" + tug_id;
    // Points into dir, which must outlive it. It is built ahead of the name check because the
    // failure message prints it.
    char const* const path = dir.c_str();
    // The id names a folder: one plain component, never a way out of
    // <data>/aircraft.
    if (!Vsk::isPlainName(tug_id)) {
        Kbx::log.logPrintf(Kbx::LOG_ERROR, "Towplane id is not a plain folder name: %s", tug_id.c_str());
        Kbx::log.logPrintf(Kbx::LOG_ERROR, "Towplane initialization failed (%s)", path);
        return false;
    }
    auto* tug = new VskAircraft;
    // The player is tested first, so no tug is loaded without a glider, and the reference taken
    // from player_aircraft_ further down is valid.
    if (!player_aircraft_ || !tug->initialize(path, "aircraft.cfg", *this, builder_.get())) {
        Kbx::log.logPrintf(Kbx::LOG_ERROR, "Towplane initialization failed (%s)", path);
        delete tug;
        return false;
    }
    // Deletes the tug and gives false, so each use has to return at once and stand before the tug
    // is handed to the flight.
    auto refuse = [&](char const* why) {
        Kbx::log.logPrintf(Kbx::LOG_ERROR, "Towplane initialization failed (%s) - %s", path, why);
        delete tug;
        return false;
    };
    if (!tug->ext_visual_) return refuse("missing visual model!");
    if (!tug->autopilot_) return refuse("missing auto pilot!");
    // A borrowed pointer to the tug's own autopilot; a pilot of another type cannot fly the tow,
    // so the tug is refused.
    auto* pilot = dynamic_cast<VskTowPilot*>(tug->autopilot_);
    if (!pilot) return refuse("wrong auto pilot type!");

    VskAircraft& glider = *player_aircraft_;
    // The hooks as the rope sees them: from each aircraft's centre of
    // gravity, where its position is.
    double const glider_hook = glider.config_ ? glider.config_->tow_hook_pos_.x - glider.cg().x : 0.0;
    // Configuration positions have their own origin, so the centre of gravity is subtracted: a
    // hook at -5.0 with the centre at -0.5 gives -4.5. Without a configuration the hook counts as
    // lying at the centre.
    double const tug_hook = tug->config_ ? tug->config_->tow_hook_pos_.x - tug->cg().x : 0.0;
    double const d = Vsk::tugDistance(glider_hook, o.tow_rope_length, tug_hook);
    Vsk::GroundPoint p;
    prefetchAhead(glider, d);
    if (!Vsk::groundAhead(glider, d, terrain(), p)) {
        Kbx::log.logPrintf(Kbx::LOG_ERROR, "Couldn't calculte ground elevation for towplane position: %lfN, %lfE",
                           p.lat, p.lon);
        delete tug;
        return false;
    }
    // The position is that of the centre of gravity, so the gear height is added to stand the
    // wheels on the ground: ground at 300 m and a gear height of 1.2 m give 301.2 m.
    tug->setPosition(p.lat, p.lon, p.elevation + tug->gear_.gear_height_);
    tug->setRotations(heading * Amx::deg_to_rad, 0.0, 0.0);
    tug->setVelocity(0.0);
    // Uses the latitude and longitude just set, so it has to follow setPosition.
    tug->updateEarthToLocal(tug->lat_, tug->lon_);
    Kbx::log.logPrintf(Kbx::LOG_INFO, "Towplane position: %lfN, %lfE, dist = %lf", p.lat, p.lon, d);
    // The pilot is started only once the tug stands in place, and while the tug can still be
    // deleted on refusal.
    if (!pilot->initAerotow(*tug, *this)) return refuse("initAerotow() failed!");
    tug_aircraft_ = tug;
    addAircraft(tug);

    tow_rope_ = std::make_unique<VskTowRope>();
    tow_rope_->setFromOptions(o);
    // Without a scene or an aircraft group the rope still exists and merely has no picture.
    if (scene_ && aircraft_group_) tow_rope_->visual_ = makeCableVisual(scene_.get(), aircraft_group_.get(), false);
    aerotow_ = std::make_unique<VskAerotow>();
    tow_height_logged_ = 0;

    if (!tug->tow_hook_) {
        Kbx::log.logPrintf(Kbx::LOG_ERROR, "Towplane initialization failed (%s) - Missing tow hook!", path);
        return false;
    }
    if (!glider.tow_hook_) {
        Kbx::log.logPrintf(Kbx::LOG_ERROR, "Towplane initialization failed (%s) - Glider missing tow hook!", path);
        return false;
    }
    // Both ends are attached together, and only after both hooks are known to exist.
    tug->tow_hook_->attached_ = true;
    glider.tow_hook_->attached_ = true;
    if (show_messages_) addNotice("Press Space Bar to start aerotow", 3.0, 1);
    return true;
}

void VskFlightModule::addPeerRope(VskAircraft* glider, VskAircraft* tug, double length) {
    PeerLaunch slot;
    slot.aircraft = glider;
    slot.towplane = tug;
    slot.rope = std::make_unique<VskTowRope>();
    // The options fill in the whole rope first; a positive length from the peer then replaces the
    // rest length alone, and zero or less keeps the options' length. The other order would lose
    // the peer's value.
    slot.rope->setFromOptions(VskApplication::opts_);
    // The peer's own rope, as its CONNECT gave it.
    if (length > 0.0) slot.rope->rest_length_ = length;
    if (scene_ && aircraft_group_) slot.rope->visual_ = makeCableVisual(scene_.get(), aircraft_group_.get(), false);
    peer_launches_.push_back(std::move(slot));
}

// Drops each slot in which the aircraft is either the one launched or the towplane. Slots keep
// plain pointers, so this has to run before such an aircraft is deleted.
void VskFlightModule::removePeerLaunches(VskAircraft const* aircraft) {
    std::erase_if(peer_launches_, [this, aircraft](PeerLaunch const& slot) {
        if (slot.aircraft != aircraft && slot.towplane != aircraft) return false;
        // Ropes and cables take their pictures with them; the winch model
        // is the group's.
        if (slot.winch_model && aircraft_group_) aircraft_group_->deleteChild(slot.winch_model.get());
        return true;
    });
}

// Only fills the result: nothing is added to the aircraft group or to peer_launches_ until
// addPeerWinch takes the parts over.
void VskFlightModule::buildPeerWinch(VskPeerLoader::Request const& r, VskAircraft const& glider,
                                     VskPeerLoader::Result& result) const {
    // Leaves the result as it was, and addPeerWinch does nothing when it is given no winch.
    if (r.method != VskNet::LaunchData::WINCH || r.winch_model.empty()) return;
    VskOptions const& o = VskApplication::opts_;
    auto winch = std::make_unique<VskWinch>();
    // The peer sent where its cable leaves its winch: the model stands so
    // that its own exit is there.
    winch->setPosition(r.winch_latitude, r.winch_longitude, r.winch_altitude);
    KbxRef<TzxGeoGfxNode> model;
    if (scene_) {
        std::string name = r.winch_model;
        if (!Vsk::isPlainName(name)) {
            Kbx::log.logPrintf(Kbx::LOG_WARNING, "Peer winch model refused, using %s", o.winch_model.c_str());
            name = o.winch_model;
        }
        AmxPoint3d exit;
        // A first placement with the model's origin at the sent cable exit, made only to measure
        // where the model's own exit then falls.
        model = loadWinchModel(scene_.get(), name, r.winch_latitude, r.winch_longitude, r.winch_altitude,
                               r.winch_direction, exit);
        // The second attempt is for a peer's model that did not load. When the name already is the
        // options' one, trying again would only fail again.
        if (!model && name != o.winch_model && !o.winch_model.empty())
            model = loadWinchModel(scene_.get(), o.winch_model, r.winch_latitude, r.winch_longitude,
                                   r.winch_altitude, r.winch_direction, exit);
        if (model) {
            AmxPoint3d const& sent = winch->winch_pos_;
            AmxPoint3d const& at = model->ecef_pos_;
            // Moves the origin by the gap between the sent exit and the measured one. Along one
            // axis, an origin at 100 with its exit at 103 and a sent exit at 102 gives 99, and the
            // exit then falls on 99 + 3 = 102.
            AmxPoint3d const ground(at.x + sent.x - exit.x, at.y + sent.y - exit.y, at.z + sent.z - exit.z);
            double const rad = std::sqrt(ground.x * ground.x + ground.y * ground.y + ground.z * ground.z);
            // Turns the earth-centred point back into latitude, longitude and height. The height
            // is counted from place_radius, so that must remain the sphere setPosition uses.
            model->setPosition(std::asin(ground.z / rad) * Amx::rad_to_deg,
                               std::atan2(ground.y, ground.x) * Amx::rad_to_deg, rad - place_radius);
        }
    }
    // Takes the direction as sent, not reversed; only the model is turned round, as in
    // initWinchLaunch.
    winch->heading_ = r.winch_direction;
    // The cable's end at the glider's hook; a glider without its
    // configuration has no hook to start from.
    if (glider.config_) winch->initialize(r.rope_length, glider, o);
    if (scene_) winch->visual_ = makeCableVisual(scene_.get(), nullptr, true);
    result.winch = std::move(winch);
    result.winch_model = std::move(model);
}

void VskFlightModule::addPeerWinch(VskAircraft* glider, std::unique_ptr<VskWinch> winch, KbxRef<TzxGeoGfxNode> model) {
    if (!winch) return;
    PeerLaunch slot;
    slot.aircraft = glider;
    if (aircraft_group_) {
        // The cable picture was made without a parent and is hung in here. This must come before
        // the moves below, which leave winch and model empty; a winch without a picture makes the
        // cast null and is skipped.
        if (auto* visual = dynamic_cast<VskCableVisual*>(winch->visual_))
            aircraft_group_->addChild(visual->group_.get());
        if (model) aircraft_group_->addChild(model.get());
    }
    slot.winch = std::move(winch);
    slot.winch_model = std::move(model);
    peer_launches_.push_back(std::move(slot));
}

// Takes down the previous winch's model and shadow, then places a new winch and attaches the
// glider's hook. The cable starts at the model's exit point if the model loads, otherwise at the
// bare ground point, so a launch works without any picture.
bool VskFlightModule::initWinchLaunch(double heading, double distance) {
    VskOptions const& o = VskApplication::opts_;
    if (!player_aircraft_ || !player_aircraft_->winch_hook_) {
        Kbx::log.logPuts(Kbx::LOG_ERROR, "winch initialization failed!");
        Kbx::log.logPuts(Kbx::LOG_ERROR, " - glider missing tow hook!");
        return false;
    }
    VskAircraft& glider = *player_aircraft_;
    tow_height_logged_ = 0;
    // The group and the shadow list give up the old objects before the members drop their
    // references.
    if (winch_visual_ && aircraft_group_) aircraft_group_->deleteChild(winch_visual_.get());
    winch_visual_ = nullptr;
    removeShadow(winch_shadow_.get());
    winch_shadow_ = nullptr;
    winch_ = std::make_unique<VskWinch>();

    Vsk::GroundPoint p;
    prefetchAhead(glider, distance);
    if (!Vsk::groundAhead(glider, distance, terrain(), p)) {
        Kbx::log.logPuts(Kbx::LOG_ERROR, "Error: couldn't calculate ground elevation for winch position!");
        return false;
    }
    AmxTransform3d const& r = glider.local_to_body_;
    Kbx::log.logPrintf(Kbx::LOG_DEBUG, "Winch pos: %f, %f, %f, dist = %f winch pos x = %f tp pos y = %f", p.lat,
                       p.lon, p.elevation, distance, distance * r(0, 0), distance * r(0, 1));

    bool placed = false;
    if (!o.winch_model.empty() && scene_ && aircraft_group_) {
        AmxPoint3d exit;
        if (KbxRef<TzxGeoGfxNode> visual =
                loadWinchModel(scene_.get(), o.winch_model, p.lat, p.lon, p.elevation, heading, exit)) {
            aircraft_group_->addChild(visual.get());
            winch_visual_ = visual;
            if (o.terrain_shadows && o.default_shadow_res > 0) {
                // It stands still: its map is made once and kept.
                winch_shadow_ = new TzxShadowObject(visual.get(), std::min(o.default_shadow_res, 2048));
                // The shadow stays off when it cannot be aimed at the sun.
                winch_shadow_->enabled_ = vskAimShadowAtSun(*winch_shadow_, sunDirection());
                winch_shadow_->up_[2] = -1.0f;
                winch_shadow_->keep_map_ = true;
                addShadow(winch_shadow_.get());
            }
            // The exit is already earth-centred, unlike the latitude, longitude and elevation used
            // when no model was placed.
            winch_->setGeocentricPos(exit);
            placed = true;
        }
    }
    if (!placed) winch_->setPosition(p.lat, p.lon, p.elevation);

    winch_->heading_ = heading;
    // Runs after the winch has its position and heading, the same order as in buildPeerWinch.
    winch_->initialize(distance, glider, o);
    if (scene_ && aircraft_group_) winch_->visual_ = makeCableVisual(scene_.get(), aircraft_group_.get(), true);
    winch_launch_ = std::make_unique<VskWinchLaunch>();
    glider.winch_hook_->attached_ = true;
    if (show_messages_) addNotice("Press Space Bar to start winch launch", 3.0, 1);
    return true;
}

bool VskFlightModule::initUAV(double altitude, double speed) {
    // A missing player, a missing autopilot and one of another type all end as a null pilot, so
    // one test covers the three.
    auto* pilot = player_aircraft_ ? dynamic_cast<VskUAVPilot*>(player_aircraft_->autopilot_) : nullptr;
    if (!pilot) {
        Kbx::log.logPuts(Kbx::LOG_ERROR, "UAV initialization failed");
        Kbx::log.logPuts(Kbx::LOG_ERROR,
                         " - Wrong autopilot type (Hint: use 'uav_pilot_file' instead of 'autopilot_file')!");
        return false;
    }
    pilot->initFlight(*player_aircraft_, terrain(), altitude, speed);
    if (show_messages_) addNotice("Press Space Bar to start", 3.0, 1);
    return true;
}

// Detaches both ends of a tow and also the winch hook, so one call serves either kind of launch.
// The tug, the rope and the winch objects stay; only aerotow_ is dropped.
void VskFlightModule::aerotowRelease() {
    if (tug_aircraft_ && tug_aircraft_->tow_hook_) tug_aircraft_->tow_hook_->attached_ = false;
    if (VskAircraft* a = player_aircraft_) {
        if (a->tow_hook_) a->tow_hook_->attached_ = false;
        if (a->winch_hook_) a->winch_hook_->attached_ = false;
        if (a->sound_) a->sound_->setRelease();
        // The tow is ended while its object still exists; the reset below destroys it.
        if (aerotow_) aerotow_->end(*a);
    }
    aerotow_.reset();
}
