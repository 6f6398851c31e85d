#include "VskServerAircraft.h"

#include <enet/enet.h>

#include <algorithm>
#include <cmath>

#include "Amx.h"
#include "TzxTools.h"
#include "VskNet.h"
#include "VskServer.h"

bool VskServerBudget::take(double amount, double now) {
    if (!started_) {
        started_ = true;
        last_ = now;
    }
    // A clock set back (the empty server's reset) refills nothing.
    if (now > last_) level_ = std::min(size_, level_ + (now - last_) * rate_);
    last_ = now;
    if (amount > level_) return false;
    level_ -= amount;
    return true;
}

VskServerAircraft::VskServerAircraft(VskServer* server, _ENetPeer* peer, unsigned player_id, unsigned machine_id)
    : server_(server), peer_(peer), player_id_(player_id), machine_id_(machine_id) {
    if (peer) host_ = VskNet::getHostString(peer->address.host);
}

namespace {

// Great-circle metres at 111195 m a degree.
double distanceTo(double lat1, double lon1, double lat2, double lon2) {
    double const a = lat1 * Amx::deg_to_rad, b = lat2 * Amx::deg_to_rad;
    double const c = std::sin(a) * std::sin(b) + std::cos(a) * std::cos(b) * std::cos((lon1 - lon2) * Amx::deg_to_rad);
    if (c >= 1.0) return 0.0;
    return std::acos(std::max(c, -1.0)) / Amx::deg_to_rad * 111195.0;
}

}  // namespace

void VskServerAircraft::update(double dt) {
    if (idle_) {
        idle_time_ -= dt;
        return;
    }
    // One thermal a step; those that died or cannot be reached before they
    // die are dropped on the way.
    while (!thermal_queue_.empty()) {
        VskSrvThermal const& t = *thermal_queue_.front();
        double const left = static_cast<double>(t.end()) - server_->curr_time_;
        if (left <= 0.0 ||
            distanceTo(fix_.latitude_, fix_.longitude_, t.latitude, t.longitude) > left * reach_speed) {
            thermal_queue_.pop_front();
            continue;
        }
        KbxDataBuf buf;
        if (t.buildPacket(buf)) server_->sendData(peer_, buf.data(), buf.size(), 0);
        thermal_queue_.pop_front();
        break;
    }
}

void VskServerAircraft::addFix(VskMPFix const& fix) {
    last_fix_ = fix_;
    fix_ = fix;
    bool const had_fix = has_fix_;
    has_fix_ = true;
    // Serves the network: this slot may be disconnected meanwhile, but it
    // stays allocated until the outermost pass ends.
    server_->findTerrainTriangle(fix.latitude_, fix.longitude_, ground_);
    if (had_fix) {
        double const dt = fix_.time_ - last_fix_.time_;
        // Two states of one time (or out of order) say nothing of the
        // speed: the last speed and course stand.
        if (dt > 0.0) {
            double course = 0.0, dist = 0.0;
            TzxTools::courseAndDistance(last_fix_.latitude_ * Amx::deg_to_rad, last_fix_.longitude_ * Amx::deg_to_rad,
                                        fix_.latitude_ * Amx::deg_to_rad, fix_.longitude_ * Amx::deg_to_rad, course,
                                        dist);
            course_ = 360.0 - course / Amx::deg_to_rad;
            ground_speed_ = dist / dt;
        }
        bool const on_ground = ground_speed_ * 3.6 < 3.0 && fix_.altitude_ - ground_.height_ < 2.0;
        if (on_ground != on_ground_)
            VskServer::logPrintf(Kbx::LOG_DEBUG, "%s: on_ground = %s", nick_.c_str(), on_ground ? "true" : "false");
        on_ground_ = on_ground;
    }
    on_rope_ = fix_.hooked_ != 0;

    auto const t = static_cast<float>(fix_.time_);
    if (!fixes_.empty() && t - fixes_.back().time < static_cast<float>(log_interval)) return;
    VskFix f;
    f.time = std::trunc(std::max(0.0f, t));
    f.latitude = fix_.latitude_;
    f.longitude = fix_.longitude_;
    f.altitude = fix_.altitude_;
    f.flags = static_cast<std::uint16_t>((on_ground_ ? VskFix::ON_GROUND : 0) | (fix_.engine_on_ ? VskFix::MOTOR : 0));
    // Only a task reads the log back: without one, the last entry (for the
    // 2-s rule) is all that is kept, so a long flight does not grow it.
    if (task_.tps_.empty()) fixes_.clear();
    fixes_.push_back(f);

    if (task_.tps_.empty()) return;
    VskSituation const& s = server_->situation_;
    if (s.competition_mode && server_->curr_time_ <= s.start_gate_open_time) return;
    task_.recalc(t, fixes_, s.start_gate_open_time);
    int const next = std::clamp(task_.curr_tp_, 0, static_cast<int>(task_.tps_.size()) - 1);
    VskServer::logPrintf(Kbx::LOG_DEBUG, "Task update: %s: d = %.4f km, t = %.4f, start = %.4f, avg = %.4f km/h, next = %s",
                         nick_.c_str(), task_.dist_achieved_ / 1000.0, task_.task_time_, task_.start_time_,
                         task_.speed_, task_.tps_[static_cast<std::size_t>(next)].name.c_str());
}

void VskServerAircraft::initThermalQueue(std::vector<KbxRef<VskSrvThermal>> const& thermals) {
    thermal_queue_.insert(thermal_queue_.end(), thermals.begin(), thermals.end());
}

void VskServerAircraft::insertThermalQueue(VskSrvThermal const* thermal) {
    if (!thermal) return;
    double const key = thermalKey(*thermal, fix_.latitude_, fix_.longitude_);
    auto it = std::find_if(thermal_queue_.begin(), thermal_queue_.end(), [&](KbxRef<VskSrvThermal> const& q) {
        return thermalKey(*q, fix_.latitude_, fix_.longitude_) > key;
    });
    thermal_queue_.insert(it, KbxRef<VskSrvThermal>(const_cast<VskSrvThermal*>(thermal)));
}

bool VskServerAircraft::takeChatLine(double now) {
    while (!chat_times_.empty() && (now - chat_times_.front() >= chat_window || now < chat_times_.front()))
        chat_times_.pop_front();
    if (chat_times_.size() >= static_cast<std::size_t>(chat_lines)) return false;
    chat_times_.push_back(now);
    return true;
}
