/*
 * Builds the replay viewer in a fixed order: split the command line, start the flight, take out
 * the player's aircraft, add the named files, then set camera, map and clock. init() gives up with
 * false when the options, the flight start or the files fail. viewer() casts flight_module_
 * without a check, so init() must have put a VskViewerModule there before anything else uses it.
 */
#include "VskReplayApp.h"

#include <cstdio>
#include <cstring>

#include "KbxLogger.h"
#include "VskScriptAircraft.h"
#include "VskViewerModule.h"
#include "map/VskAppMap.h"

VskReplayApp::VskReplayApp() = default;

VskReplayApp::~VskReplayApp() = default;

VskViewerModule* VskReplayApp::viewer() const { return static_cast<VskViewerModule*>(flight_module_); }

bool VskReplayApp::init(int argc, char** argv) {
    flight_module_ = new VskViewerModule(this);
    // The files to replay are ours; the rest is the simulator's command line.
    std::vector<char*> args;
    std::vector<std::string> files;
    // argv[0] stays in args whatever it looks like: "vt_replay -stn=a b.igc" gives args of
    // vt_replay and -stn=a, and files of b.igc.
    for (int i = 0; i < argc; ++i) {
        if (i > 0 && argv[i][0] != '-')
            files.emplace_back(argv[i]);
        else
            args.push_back(argv[i]);
    }
    Vsk::CommandLine line;
    if (!Vsk::parseCommandLine(static_cast<int>(args.size()), args.data(), line)) {
        std::fprintf(stderr, "unknown option: %s\n", line.bad_argument.c_str());
        std::fprintf(stderr, "usage: vt_replay [-datadir=DIR] [-stn=FILE] [FILE.igc ...]\n");
        return false;
    }
    // The viewer starts no launcher when it ends.
    line.gui = "none";
    if (!initFlight(line, static_cast<int>(args.size()), args.data())) return false;
    // Done before the files are added, so the player's aircraft cannot be the first in the list
    // when the view is chosen below.
    dropPlayerAircraft();
    // No files at all is no failure, as the situation may bring its own flights; naming files of
    // which none loads is.
    if (!files.empty() && !addReplays(files)) {
        fail("None of the IGC files could be replayed, see the log file for details");
        return false;
    }
    VskViewerModule& v = *viewer();
    if (!v.aircraftList().empty()) v.setCurrentAircraft(v.aircraftList().front());
    v.setSpotView();
    // The viewer's map in place of the flight's, through the same host.
    viewer_map_ = std::make_unique<VskViewerMapScreen>(this, map_.get());
    viewer_map_->initialize(v.terrainGroup());
    map_screen_ = viewer_map_.get();
    logPrintf(1, "Replay viewer: %zu aircraft", v.aircraftList().size());
    enterFlightMode();
    // The replay runs from the start, as the play button shows.
    v.pause(false);
    return true;
}

void VskReplayApp::dropPlayerAircraft() {
    VskViewerModule& v = *viewer();
    VskAircraft* player = v.player_aircraft_;
    if (!player) return;
    // The module lets go of the aircraft, in its list and its pointer, before it is deleted.
    v.removeAircraft(player);
    v.player_aircraft_ = nullptr;
    delete player;
}

bool VskReplayApp::addReplays(std::vector<std::string> const& files) {
    VskViewerModule& v = *viewer();
    bool any = false;
    for (std::string const& file : files) {
        VskSituation::Flight flight;
        flight.type = VskSituation::Flight::IGC;
        flight.aircraft_id = situation_.aircraftId;
        flight.igc_file = file;
        if (!v.addFlight(flight, situation_, false)) {
            logPrintf(3, "IGC file not replayed: %s", file.c_str());
            continue;
        }
        // From the file's first fix rather than from midnight.
        if (auto* replay = dynamic_cast<VskScriptAircraft*>(v.aircraftList().back())) {
            replay->start_time_ = replay->getMinTime();
            replay->start();
        }
        logPrintf(1, "Replaying %s", file.c_str());
        any = true;
    }
    return any;
}
