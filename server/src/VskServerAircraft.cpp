#include "VskServerAircraft.h"

#include <enet/enet.h>

#include "Amx.h"
#include "TzxTools.h"
#include "VskNet.h"
#include "VskServer.h"

VskServerAircraft::VskServerAircraft(VskServer* server, _ENetPeer* peer, unsigned player_id, unsigned machine_id)
    : server_(server), peer_(peer), player_id_(player_id), machine_id_(machine_id) {
    if (peer) host_ = VskNet::getHostString(peer->address.host);
}

void VskServerAircraft::update(double dt) {
    if (idle_) idle_time_ -= dt;
}

void VskServerAircraft::addFix(VskMPFix const& fix) {
    last_fix_ = fix_;
    fix_ = fix;
    bool const had_fix = has_fix_;
    has_fix_ = true;
    // Serves the network: this slot may be disconnected meanwhile, but it
    // stays allocated until the outermost pass ends.
    server_->findTerrainTriangle(fix.latitude_, fix.longitude_, ground_);
    if (!had_fix) return;
    double course = 0.0, dist = 0.0;
    TzxTools::courseAndDistance(last_fix_.latitude_ * Amx::deg_to_rad, last_fix_.longitude_ * Amx::deg_to_rad,
                                fix_.latitude_ * Amx::deg_to_rad, fix_.longitude_ * Amx::deg_to_rad, course, dist);
    course_ = 360.0 - course / Amx::deg_to_rad;
    ground_speed_ = dist / (fix_.time_ - last_fix_.time_);
    // A standing aircraft within 2 m of the ground; an undefined speed
    // (two states of one time) counts as flying.
    bool const on_ground = ground_speed_ * 3.6 < 3.0 && fix_.altitude_ - ground_.height_ < 2.0;
    if (on_ground != on_ground_)
        VskServer::logPrintf(Kbx::LOG_DEBUG, "%s: on_ground = %s", nick_.c_str(), on_ground ? "true" : "false");
    on_ground_ = on_ground;
}
