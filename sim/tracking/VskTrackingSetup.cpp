/*
 * Carries a situation's tracking settings over to the client and registers its flights. The mode
 * is checked before the first setter runs, so a refused situation leaves the client as it was.
 */
#include "VskTrackingSetup.h"

#include "KbxLogger.h"
#include "VskTrackingAircraft.h"
#include "VskVPosClient.h"

bool Vsk::configureTracking(VskVPosClient& client, VskSituation const& situation, VskOptions const& options) {
    int mode;
    if (situation.vpos_mode == "PILOT") {
        mode = VskVPosClient::Pilot;
    } else if (situation.vpos_mode == "VIEWER") {
        mode = VskVPosClient::Viewer;
    } else if (situation.vpos_mode == "COMPETITION") {
        mode = VskVPosClient::Competition;
    } else {
        Kbx::logError() << "error: Illegal tracking mode: " << situation.vpos_mode << Kbx::endl;
        return false;
    }
    client.setLoginHost(situation.vpos_user, situation.vpos_pass, situation.vpos_server, situation.vpos_port);
    client.setQueryDate(situation.vpos_date);
    client.setContest(situation.vpos_comp);
    client.setMode(mode);
    // The setter gets an unsigned value: a negative option would turn into a huge interval, so 0
    // and below become 1.
    client.setDataInterval(options.vpos_data_interval > 0 ? static_cast<unsigned>(options.vpos_data_interval) : 1u);
    client.setUseCompression(options.vpos_use_compression);
    return true;
}

void Vsk::addTrackedFlight(VskVPosClient& client, VskTrackingAircraft& aircraft, VskSituation::Flight const& flight) {
    // Must come before addAircraft(), which files the aircraft under this id and ignores one whose
    // id is empty.
    aircraft.tracker_id_ = flight.tracker_id;
    if (flight.delay >= 0.0) {
        client.setDataDelay(static_cast<int>(flight.delay));
        aircraft.start_time_ = client.getServerTime() - flight.delay;
    }
    client.addAircraft(&aircraft);
}
