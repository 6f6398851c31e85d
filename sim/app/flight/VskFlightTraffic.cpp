// The other traffic of a situation: AI competitors flown by the soaring
// pilot, replays of IGC files and gliders followed on a live-tracking
// server. A flight that cannot be built is left out alone, with its log
// lines; the start-up goes on.

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <system_error>

#include "KbxLogger.h"
#include "TzxGeo.h"
#include "TzxGroundQuery.h"
#include "TzxTerrainGroup.h"
#include "VskAircraft.h"
#include "VskApplication.h"
#include "VskDataDir.h"
#include "VskFlightLog.h"
#include "VskSceneryPath.h"
#include "VskScriptAircraft.h"
#include "VskSituation.h"
#include "VskSoaringPilot.h"
#include "VskTrackingAircraft.h"
#include "flight/VskFlightModule.h"
#include "flight/VskTrackingService.h"
#include "hooks/VskFlightLogRecord.h"
#include "setup/VskSimBuilder.h"
#include "task/VskTask.h"

// Builds the other aircraft of a situation and hands each finished one to the module. initFlights
// passes every flight to addFlight, which creates the type's aircraft, initializes it from its
// folder, gives it a task from makeTask, places it, applies names and colours, and then finishes
// the replay, tracked or AI part. Flights without a position start at a point drawn here around
// the situation's own. Tracked flights share one tracking_client_, made by initVPos when the first
// of them needs it and started once all flights are added.
VskFlightModule::TrafficStart VskFlightModule::randomStart(double lat, double lon, double alt) {
    double const r = 5000.0 * Tzx::meters_to_deg;
    // The mask keeps 15 bits, so a draw runs from 0 to 1 with both ends included.
    auto const draw = [] { return static_cast<double>(random() & 0x7fff) / 32767.0; };
    double const u1 = draw(), u2 = draw(), u3 = draw();
    TrafficStart s;
    s.lat = lat + r * (2.0 * u1 - 1.0);
    s.lon = lon + r * std::cos(lat * Amx::deg_to_rad) * (2.0 * u2 - 1.0);
    // A height above ground, to which the caller adds the elevation: alt 1000 with u3 = 0.25 gives
    // 950, while alt 500 is raised to the floor of 800.
    s.height = std::max(800.0, alt + 100.0 * (2.0 * u3 - 1.0));
    return s;
}

bool VskFlightModule::initFlights(VskSituation const& situation, bool resume) {
    // The result is dropped on purpose of the loop: one failed flight does not stop those after
    // it, and this method still returns true.
    for (VskSituation::Flight const& flight : situation.flights) addFlight(flight, situation, resume);
    // Every tracked aircraft is registered before the client's thread runs.
    if (tracking_client_ && !tracking_client_->start())
        Kbx::log.logPuts(Kbx::LOG_ERROR, "Couldn't start the live-tracking client");
    return true;
}

bool VskFlightModule::initVPos(VskSituation const& situation) {
    // tracking_client_ stays null here, so the next tracked flight tries again and is left out
    // too.
    if (!tracking_factory_) return false;
    // Kept even when the mode is refused: later tracked flights use it as
    // it stands.
    tracking_client_ = tracking_factory_();
    return tracking_client_ && tracking_client_->configure(situation, VskApplication::opts_);
}

bool VskFlightModule::liveTracking(int& delay) const {
    return tracking_client_ && tracking_client_->liveTracking(delay);
}

// Absolute and empty paths pass unchanged; "igc/a.igc" becomes the data directory followed by
// "/igc/a.igc".
std::string VskFlightModule::replayPath(std::string const& file) {
    if (file.empty() || file[0] == '/') return file;
    return Vsk::data_dir + "/" + file;
}

VskTask* VskFlightModule::makeTask(std::vector<VskTaskPoint> const& points, VskSituation const& situation,
                                   double& start_limit) {
    // Set before the early return, so the caller gets a limit even when there are no points and
    // the result is null. A non-null task belongs to the caller.
    start_limit = situation.start_gate_altitude;
    if (points.empty()) return nullptr;
    auto* task = new VskTask;
    for (VskTaskPoint const& p : points) task->tps_.push_back(p);
    task->total_dist_ = -1.0;
    if (situation.competition_mode) {
        VskTaskPoint const& first = points.front();
        if (situation.start_gate_altitude_ref == Vsk::alt_agl) {
            if (terrain_group_) terrain_group_->prefetchTile(first.latitude, first.longitude, 0);
            double const ground = terrain().calcElevation(first.latitude, first.longitude, 0.0);
            // With a gate of 1000 above ground at 400 the limit becomes 1400. Where the terrain
            // has no data the gate altitude stands as it is, so the marker value never enters the
            // sum.
            if (ground != TzxGroundQuery::no_data) start_limit += ground;
        }
        // A start above the gate does not count.
        task->tps_.front().alt_limit = start_limit;
        task->start_at_gate_time_ = situation.regatta_start;
    }
    return task;
}

// The unique_ptr owns the aircraft until the release at the end, so each early return destroys a
// half-built one. Steps that pass its raw pointer on must come after the last failure their flight
// type can meet.
bool VskFlightModule::addFlight(VskSituation::Flight const& flight, VskSituation const& situation, bool resume) {
    std::string const dir = Vsk::data_dir + "/aircraft/" + flight.aircraft_id;
    std::unique_ptr<VskAircraft> aircraft;
    switch (flight.type) {
        case VskSituation::Flight::AI: aircraft = std::make_unique<VskAircraft>(); break;
        case VskSituation::Flight::IGC: aircraft = std::make_unique<VskScriptAircraft>(); break;
        case VskSituation::Flight::VPOS:
            aircraft = std::make_unique<VskTrackingAircraft>();
            if (!tracking_client_ && !initVPos(situation)) {
                Kbx::log.logPuts(Kbx::LOG_ERROR, "Init VPos failed!");
                return false;
            }
            break;
        default: Kbx::log.logPuts(Kbx::LOG_ERROR, "Unknown flight type!"); return false;
    }
    // The id names a folder under the aircraft directory: one plain name.
    if (!Vsk::isPlainName(flight.aircraft_id) ||
        !aircraft->initialize(dir.c_str(), "AI_aircraft.cfg", *this, builder_.get())) {
        Kbx::log.logPrintf(Kbx::LOG_ERROR, "aircraft initialization failed (%s)!", dir.c_str());
        return false;
    }
    // Both the outside and the inside model are required, even for an aircraft the player may
    // never sit in.
    if (!aircraft->ext_visual_ || !aircraft->int_visual_) {
        Kbx::log.logPrintf(Kbx::LOG_ERROR, "aircraft initialization failed (%s)!", dir.c_str());
        Kbx::log.logPuts(Kbx::LOG_ERROR, " - Missing visual models!");
        return false;
    }

    double start_limit = situation.start_gate_altitude;
    if (VskTask* task = makeTask(flight.task, situation, start_limit)) {
        // The aircraft owns its task, so the old one is freed before being replaced. A flight
        // without task points keeps whatever initialize gave it.
        delete aircraft->task_;
        aircraft->task_ = task;
    }

    // A latitude or longitude of -999 or less means no position was given; one such value is
    // enough to choose the random start.
    if (flight.latitude > -999.0 && flight.longitude > -999.0) {
        aircraft->setPosition(flight.latitude, flight.longitude, flight.altitude);
        aircraft->setRotations(flight.heading * Amx::deg_to_rad, 0.0, 0.0);
        aircraft->setVelocity(flight.airspeed);
    } else {
        TrafficStart const s = randomStart(situation.latitude, situation.longitude, situation.altitude);
        double ground = terrain().calcElevation(s.lat, s.lon, 0.0);
        if (ground == TzxGroundQuery::no_data) {
            Kbx::log.logPuts(Kbx::LOG_WARNING, "couldn't calculate ground elevation, assuming zero elevation!");
            // The no-data marker must not be added to the height below; with zero ground a height
            // of 950 becomes an altitude of 950.
            ground = 0.0;
        }
        aircraft->setPosition(s.lat, s.lon, ground + s.height);
        aircraft->setRotations(situation.yaw * Amx::deg_to_rad, 0.0, 0.0);
        aircraft->setVelocity(situation.speed);
    }

    if (flight.type == VskSituation::Flight::IGC) {
        auto* replay = dynamic_cast<VskScriptAircraft*>(aircraft.get());
        if (!replay) {
            Kbx::log.logPuts(Kbx::LOG_ERROR, "Couldn't initialize IGC Flight (cast failed)");
            return false;
        }
        if (!replay->loadIGCLog(replayPath(flight.igc_file), terrain(), true, true)) {
            Kbx::log.logPrintf(Kbx::LOG_ERROR, "Load IGC File: %s failed!", flight.igc_file.c_str());
            Kbx::log.logPuts(Kbx::LOG_ERROR, "Load IGC File failed!");
            return false;
        }
        takeReplayDate(*replay);
        // The offset and start time are set before start(), which begins the replay.
        replay->utc_offset_ = flight.utc_offset;
        replay->start_time_ = flight.start_time;
        replay->start();
    }

    // Applied after initialize and any IGC load, so the situation's names win; an empty one leaves
    // the aircraft's own value in place.
    if (!flight.pilot_name.empty()) aircraft->pilot_name_ = flight.pilot_name;
    if (!flight.glider_type.empty()) aircraft->type_ = flight.glider_type;
    if (!flight.comp_id.empty()) aircraft->comp_id_ = flight.comp_id;
    if (!flight.registration.empty()) aircraft->registration_ = flight.registration;
    aircraft->reg_color_ = flight.reg_color;
    aircraft->comp_color_ = flight.comp_color;
    aircraft->textures_dirty_ = true;
    aircraft->setTrackColor(flight.track_color);
    aircraft->setTrackThickness(flight.track_thickness);

    if (flight.type == VskSituation::Flight::VPOS) {
        auto* tracked = dynamic_cast<VskTrackingAircraft*>(aircraft.get());
        if (!tracked) {
            Kbx::log.logPuts(Kbx::LOG_ERROR, "Couldn't initialize tracking Flight (cast failed)");
            return false;
        }
        tracked->fix_interval_ = 5.0;
        tracked->tracker_id_ = flight.tracker_id;
        tracked->utc_offset_ = flight.utc_offset;
        // A negative delay selects the fixed start time instead. With a delay of 120 the
        // aircraft's clock begins 120 s behind the server's.
        if (flight.delay >= 0.0) {
            Kbx::log.logPrintf(Kbx::LOG_DEBUG, "Data delay set to: %f seconds", flight.delay);
            tracking_client_->setDataDelay(static_cast<int>(flight.delay));
            tracked->curr_time_ = tracking_client_->serverTime() - flight.delay;
        } else {
            tracked->curr_time_ = flight.start_time;
        }
        // The client gets a raw pointer. No failure return follows for a tracked flight, so this
        // method cannot destroy the aircraft after registering it.
        tracking_client_->addAircraft(tracked);
    }

    if (flight.type == VskSituation::Flight::AI) {
        // The cast of a null autopilot is null as well, so one test covers both cases and the log
        // line tells them apart.
        auto* soaring = dynamic_cast<VskSoaringPilot*>(aircraft->autopilot_);
        if (!soaring) {
            Kbx::log.logPrintf(Kbx::LOG_ERROR, "AI aircraft initialization failed (%s)!", dir.c_str());
            Kbx::log.logPuts(Kbx::LOG_ERROR,
                             aircraft->autopilot_ ? " - Missing Soaring Pilot!" : " - Missing Auto Pilot!");
            return false;
        }
        // Without task points in the situation there is no course to fly, so the pilot follows
        // whatever mode was asked for.
        if (flight.mode == VskSituation::Flight::FOLLOW || flight.task.empty()) soaring->mode_ = VskSoaringPilot::FOLLOW;
        soaring->setSkillLevel(situation.ai_skill_level);
        // The limit from makeTask, with the ground already added where the gate is given above
        // ground in competition mode.
        soaring->start_height_ = start_limit;
        // Takes the error instead of letting create_directories throw, so a folder that cannot be
        // made does not end the start-up here.
        std::error_code ec;
        std::filesystem::create_directories(Vsk::data_dir + "/log", ec);
        if (!aircraft->flight_log_) aircraft->flight_log_ = new VskFlightLog;
        datedFlightLog(*aircraft, situation);
        aircraft->openFlightLog(*this, resume);
        VskFlightLogRecord last;
        // Evaluated left to right: the task is recalculated, up to the last record's time, only
        // when resuming, when the flight resumes and when a record could be read.
        if (resume && aircraft->resumeFlight() && aircraft->getLastFlightLogRecord(last))
            aircraft->recalcTask(last.time_);
    }

    aircraft->updateTextLabel();
    // Indexed by flight.type, so the entries must follow the enum's values; a new type needs an
    // entry here as well as a case in the switch above.
    static char const* const kinds[] = {"", "AI", "IGC", "tracked"};
    Kbx::log.logPrintf(Kbx::LOG_INFO, "Other flight added: %s %s (%s)", kinds[flight.type], aircraft->comp_id_.c_str(),
                       aircraft->type_.c_str());
    // Ownership leaves the unique_ptr here, and the pointer is null afterwards, so the log line
    // that reads the aircraft has to come first.
    addAircraft(aircraft.release());
    selectCurrentAircraft(0);
    return true;
}
