#include "VskServer.h"

#include <enet/enet.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "NyxScene.h"
#include "TzxSceneryBlocks.h"
#include "TzxTerrain.h"
#include "TzxTerrainGroup.h"
#include "TzxTools.h"
#include "VskDataDir.h"
#include "VskNet.h"
#include "VskSceneryPath.h"
#include "forest/TzxForestGen.h"
#include "requests/TzxTerrainReader.h"
#include "tiles/TzxTinTile.h"

KbxLogger& VskServer::log_ = Kbx::log;

// Marks a pass (or another user of slots) under way; slots disconnected
// meanwhile are freed when the last one ends.
class VskServerBusy {
public:
    explicit VskServerBusy(VskServer& s) : s_(s) { ++s_.busy_; }
    ~VskServerBusy() {
        if (--s_.busy_ == 0) s_.freeRetired();
    }
    VskServerBusy(VskServerBusy const&) = delete;
    VskServerBusy& operator=(VskServerBusy const&) = delete;

private:
    VskServer& s_;
};

namespace {

constexpr int line_limit = 1023;  // characters read of a line of the control and message files

// One line of at most line_limit characters, the rest of a longer line
// skipped; false at the end of the stream.
bool readLine(std::istream& in, std::string& line) {
    if (!std::getline(in, line)) return false;
    if (line.size() > line_limit) line.resize(line_limit);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

// Minutes from the leading digits of a line; no digits give 0. Large values
// are held at limit before anything multiplies them.
int leadingMinutes(std::string const& line, int limit, bool& clamped) {
    clamped = false;
    long v = 0;
    std::size_t i = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    for (; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i) {
        v = v * 10 + (line[i] - '0');
        if (v > limit) {
            clamped = true;
            return limit;
        }
    }
    return static_cast<int>(v);
}

// Clock steps are whole milliseconds, and sums of their thousandths round:
// a timer is due within a microsecond of zero.
bool due(double timer) { return timer <= 1e-6; }

}  // namespace

VskServer::VskServer() : now_ms_(&KbxTime::localTime), exit_hook_([](int status) { std::exit(status); }) {}

VskServer::~VskServer() {
    for (VskServerAircraft* a : players_) delete a;
    for (VskServerAircraft* a : retired_) delete a;
    if (host_) enet_host_destroy(host_);
    ground_.reset();
    terrain_ = nullptr;
}

// ---- log ----

bool VskServer::startLog(std::string const& path, Kbx::LogLevel level) {
    if (!log_.open(path.c_str(), level, true)) {
        std::fputs("Couldn't open log file!\n", stderr);
        return false;
    }
    return true;
}

void VskServer::stopLog() { log_.close(); }

void VskServer::logPrintf(Kbx::LogLevel level, char const* format, ...) {
    char buf[4096];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    log_.logPuts(level, buf);
}

// ---- start-up ----

std::string VskServer::serversPath(std::string const& file) const { return Vsk::data_dir + "/servers/" + file; }

bool VskServer::init(int argc, char const* const* argv) {
    VskServerArgs args;
    std::string bad;
    if (!parseServerArgs(argc, argv, args, bad)) {
        std::fprintf(stderr, "unknown option: %s\n", bad.c_str());
        return false;
    }
    if (!args.data_dir.empty()) {
        Vsk::data_dir = args.data_dir;
    } else {
        std::string root;
        if (!Vsk::getSimulatorDir(root)) return false;
        Vsk::data_dir = root + "/data";
    }
    web_host_ = args.web_host;
    web_port_ = args.web_port;
    web_enabled_ = !web_host_.empty();
    web_interval_ = args.web_interval;
    startLog(args.log_path.empty() ? Vsk::data_dir + "/vtserver.log" : args.log_path, Kbx::LOG_DEBUG);
    logPrintf(Kbx::LOG_INFO, "Starting Ventara server %s (%s), protocol V%d.%02d", VT_SERVER_VERSION_STRING, "Linux",
              VskNet::VT_PROTOCOL_MAJ, VskNet::VT_PROTOCOL_MIN);
    if (args.nice > 0) {
        logPrintf(Kbx::LOG_INFO, "Set priority = %d", args.nice);
        if (setpriority(PRIO_PROCESS, 0, args.nice) != 0) logPrintf(Kbx::LOG_WARNING, "Couldn't set the priority");
    }

    std::string const stn = args.stn.empty() ? "VTServer.stn" : args.stn;
    server_name_ = serverNameOf(stn);
    logPrintf(Kbx::LOG_INFO, "server name: %s", server_name_.c_str());
    // A request left from an earlier run must not stop this one.
    std::remove(serversPath(server_name_ + ".kill").c_str());

    logPrintf(Kbx::LOG_INFO, "situation file: %s", stn.c_str());
    std::string const stn_path = serversPath(stn);
    if (!situation_.load(stn_path)) {
        logPrintf(Kbx::LOG_FATAL, "Couldn't open situation file: %s", stn_path.c_str());
        return false;
    }
    curr_time_ = situation_.hour * 3600.0 + situation_.minute * 60.0 + situation_.second;
    logPrintf(Kbx::LOG_INFO, "Simulation time: %02d:%02d:%02d", situation_.hour, situation_.minute, situation_.second);
    if (!situation_.mp_server_message_file.empty()) loadMotd(situation_.mp_server_message_file);

    if (!initTerrain(situation_.terrainId)) {
        std::fprintf(stderr, "Init terrain model: %s failed!\n", situation_.terrainId.c_str());
        return false;
    }
    logPrintf(Kbx::LOG_INFO, "scenery: %s (%s)", situation_.terrainId.c_str(), scenery_name_.c_str());

    if (terrain_) {
        TzxTerrainGroup const& g = *terrain_;
        double const ns = TzxTools::calcGCDistance(g.lat_min_, g.lon_min_, g.lat_max_, g.lon_min_);
        double const mid = 0.5 * (g.lat_min_ + g.lat_max_);
        double const ew = TzxTools::calcGCDistance(mid, g.lon_min_, mid, g.lon_max_);
        grid_rows_ = static_cast<int>(ns / 20000.0) + 1;
        grid_cols_ = static_cast<int>(ew / 20000.0) + 1;
        logPrintf(Kbx::LOG_DEBUG, "Total area: %.1f km NS, %.1f km EW", ns / 1000.0, ew / 1000.0);
        logPrintf(Kbx::LOG_DEBUG, "Cell size: %lf x %lf", ns / grid_rows_, ew / grid_cols_);
        logPrintf(Kbx::LOG_DEBUG, "Thermal grid: %d x %d", grid_rows_, grid_cols_);
    }

    ENetAddress address;
    address.host = ENET_HOST_ANY;
    if (!bind_host_.empty() && enet_address_set_host(&address, bind_host_.c_str()) != 0) {
        logPrintf(Kbx::LOG_ERROR, "Couldn't resolve the host to bind: %s", bind_host_.c_str());
        return false;
    }
    int const port = situation_.mp_server_port;
    address.port = static_cast<enet_uint16>(port >= 0 && port <= 65535 ? port : VskNet::default_port);
    host_ = enet_host_create(&address, max_players, 2, 0, 0);
    if (!host_) {
        std::fputs("An error occurred while trying to create an ENet server host.\n", stderr);
        logPrintf(Kbx::LOG_ERROR, "An error occurred while trying to create an ENet server host.");
        return false;
    }

    double const ch = (situation_.mp_comm_frq - 118.0) * 40.0;
    comm_channel_ = std::isfinite(ch) && ch >= 0.0 && ch <= 65535.0 ? static_cast<std::uint16_t>(ch) : 218;
    players_.assign(static_cast<std::size_t>(std::clamp(situation_.mp_max_players, 0, max_players)), nullptr);
    return true;
}

bool VskServer::loadMotd(std::string const& name) {
    // The name comes from the situation file: one plain component, so it
    // cannot reach outside the servers directory.
    if (!Vsk::isPlainName(name)) {
        logPrintf(Kbx::LOG_ERROR, "MOTD file name is not a plain file name, no message: %s",
                  VskNet::sendableText(name, VskNet::max_path_length).c_str());
        return false;
    }
    std::string const path = serversPath(name);
    std::ifstream in(path);
    if (!in) {
        logPrintf(Kbx::LOG_ERROR, "Couldn't open MOTD file: %s", path.c_str());
        return false;
    }
    std::string line;
    while (readLine(in, line)) motd_ += line + "\n";
    // The login answer carries at most this much.
    if (motd_.size() > VskNet::max_message_length) {
        logPrintf(Kbx::LOG_WARNING, "MOTD file %s cut at %zu bytes", path.c_str(), VskNet::max_message_length);
        motd_.resize(VskNet::max_message_length);
    }
    return true;
}

bool VskServer::initTerrain(std::string const& terrain_id) {
    std::string dir;
    if (!Vsk::resolveSceneryPath(terrain_id, dir)) return false;
    std::size_t const slash = dir.rfind('/');
    scenery_name_ =
        terrain_id.empty() || terrain_id[0] != '/' || slash == std::string::npos ? terrain_id : dir.substr(slash + 1);
    // The server never draws.
    TzxTerrainReader::use_mipmaps_ = false;
    Tzx::use_tile_models = false;
    Tzx::use_forest = false;
    if (!scene_) scene_ = std::make_unique<NyxScene>();
    ++scene_->frame_;
    ground_.reset();
    terrain_ = new TzxTerrainGroup(scene_.get());
    terrain_->do_shadows_ = false;
    // The group logs each block and a scenery it cannot open.
    if (terrain_->addScenery(dir) == 0) {
        std::fprintf(stderr, "VskServer: couldn't open any of the terrains in %s\n", dir.c_str());
        terrain_ = nullptr;
        return false;
    }
    terrain_->calcLimits();
    ground_ = std::make_unique<VskServerTerrainGround>(terrain_.get());
    return true;
}

bool VskServer::findTerrainTriangle(double lat, double lon, TzxSearchTriangle& tri) {
    if (!ground_ || !ground_->findTriangle(lat, lon, tri)) {
        logPrintf(Kbx::LOG_ERROR, "findTerrainTriangle: Missing tile for %lfN, %lfE", lat, lon);
        return false;
    }
    // Packets keep flowing while terrain is read; inside a pass this serves
    // the network only.
    processEvents(0);
    return true;
}

double VskServer::calcTerrainElevation(double lat, double lon) {
    TzxSearchTriangle tri(0.0f);
    return findTerrainTriangle(lat, lon, tri) ? tri.height_ : 0.0;
}

int VskServer::port() const { return host_ ? host_->address.port : 0; }

// ---- main loop ----

int VskServer::clockStep() {
    int const now = now_ms_();
    int const ms = KbxTime::interval(clock_.ms_, now);
    clock_.ms_ = now;
    return ms;
}

void VskServer::startLoop() {
    logPrintf(Kbx::LOG_DEBUG, "Starting main loop...");
    clock_.ms_ = two_second_timer_.ms_ = now_ms_();
    start_time_ = static_cast<std::int64_t>(KbxTime::epoch());
}

void VskServer::run() {
    startLoop();
    while (!stopped_) loopStep(100);
}

void VskServer::loopStep(unsigned timeout_ms) {
    if (stopped_) return;
    if (connect_event_ || KbxTime::interval(two_second_timer_.ms_, now_ms_()) >= 2000) twoSecondWork();
    processEvents(timeout_ms);
}

void VskServer::twoSecondWork() {
    VskServerBusy busy(*this);
    // The shared thermals come with their grid; until then none is alive.
    bool const thermals = false;
    int const start = situation_.hour * 3600 + situation_.minute * 60 + situation_.second;
    if (!thermals && getNumConnectedPlayers() == 0 && curr_time_ > situation_.start_gate_open_time) {
        curr_time_ = start;
        logPrintf(Kbx::LOG_DEBUG, "Timer reset: curr_time = %f", curr_time_);
    }
    two_second_timer_.ms_ = now_ms_();
    connect_event_ = false;
    if (ground_) {
        std::int64_t before = 0, after = 0, limit = 0;
        ground_->cacheCleanup(before, after, limit);
        logPrintf(Kbx::LOG_DEBUG, "Terrain cache cleanup: memsize = %d K max = %d K (freed %d K)",
                  static_cast<int>(after / 1000), static_cast<int>(limit / 1000),
                  static_cast<int>(before / 1000 - after / 1000));
    }
}

void VskServer::processEvents(unsigned timeout_ms) {
    if (stopped_ || !host_) return;
    if (busy_ > 0) {
        // Nested (a ground lookup under way): the network only, one level
        // deep. The clock is not read, so the outer pass's next step counts
        // the time spent here.
        if (nested_ > 0) return;
        VskServerBusy busy(*this);
        ++nested_;
        processNetworkEvents(timeout_ms);
        --nested_;
        return;
    }
    VskServerBusy busy(*this);
    double const dt = clockStep() / 1000.0;
    curr_time_ += dt;

    // Each timer is set again before its work, which may serve the network.
    sync_timer_ -= dt;
    if (due(sync_timer_)) {
        sync_timer_ = 5.0;
        bcastSync();
    }

    for (std::size_t i = 0; i < players_.size(); ++i) {
        VskServerAircraft* a = players_[i];
        if (!a) continue;
        a->update(dt);
        if (a->idle_ && due(a->idle_time_)) {
            logPrintf(Kbx::LOG_INFO, "Idle timeout for player %d, disconnecting", static_cast<int>(i));
            disconnectPlayer(static_cast<unsigned>(i));
        }
    }

    task_update_timer_ -= dt;
    if (due(task_update_timer_)) task_update_timer_ = 15.0;  // players' tasks come with their scoring

    if (shutdown_timer_ > no_shutdown) {
        shutdown_timer_ -= dt;
        if (due(shutdown_timer_)) {
            shutdown();
            return;
        }
    }

    kill_poll_timer_ -= dt;
    if (shutdown_timer_ == no_shutdown && kill_poll_timer_ < 0.0) {
        kill_poll_timer_ = 1.0;
        pollKillFile();
    }

    // Web reports are handed over only when enabled; until then the timer
    // rests at zero rather than running away.
    web_timer_ = std::max(0.0, web_timer_ - dt);

    ++pass_count_;
    processNetworkEvents(timeout_ms);
}

int VskServer::processNetworkEvents(unsigned timeout_ms) {
    if (!host_) return -1;
    ENetEvent event;
    int const r = enet_host_service(host_, &event, timeout_ms);
    if (r <= 0) return r;
    switch (event.type) {
    case ENET_EVENT_TYPE_CONNECT:
        handleConnect(event.peer);
        break;
    case ENET_EVENT_TYPE_RECEIVE:
        parsePacket(event.packet, event.peer);
        enet_packet_destroy(event.packet);
        break;
    case ENET_EVENT_TYPE_DISCONNECT:
        handleDisconnect(event.peer);
        break;
    default:
        break;
    }
    return r;
}

void VskServer::handleConnect(_ENetPeer* peer) {
    std::string const host = VskNet::getHostString(peer->address.host);
    logPrintf(Kbx::LOG_INFO, "New connection from %s (peer = %d/%d)", host.c_str(), peer->outgoingPeerID,
              peer->incomingPeerID);
    std::fprintf(stderr, "New connection from %s\n", host.c_str());
}

void VskServer::handleDisconnect(_ENetPeer* peer) {
    logPrintf(Kbx::LOG_INFO, "Peer disconnected (peer = %d/%d)", peer->outgoingPeerID, peer->incomingPeerID);
    int const id = findPlayerID(peer);
    if (id < 0) return;
    VskServerAircraft* a = players_[static_cast<std::size_t>(id)];
    std::fprintf(stderr, "player_id = %d idle\n", id);
    a->idle_ = true;
    a->peer_ = nullptr;
    a->idle_time_ = std::max(a->idle_time_, idle_after_drop);
    logPrintf(Kbx::LOG_INFO, "Player %d (%s) is idle (%f seconds left)", id, a->nick_.c_str(), a->idle_time_);
}

void VskServer::bcastSync() {
    for (std::size_t i = 0; i < players_.size(); ++i) {
        auto active = [&] { return players_[i] && !players_[i]->idle_ && players_[i]->peer_; };
        // Fresh round-trip samples first.
        for (int n = 0; n < 5 && active(); ++n) {
            sendMessage(players_[i]->peer_, VskNet::Code{VskNet::NOOP});
            processNetworkEvents(0);
        }
        if (!active()) continue;
        VskServerAircraft* a = players_[i];
        ENetPeer* p = a->peer_;
        logPrintf(Kbx::LOG_DEBUG,
                  "Player %d (%s): RTT = %d ms, Packet loss = %f%%, (%d, %d), bandwidth = %d in, %d out",
                  static_cast<int>(i), a->nick_.c_str(), static_cast<int>(p->roundTripTime), p->packetLoss / 65536.0,
                  static_cast<int>(p->packetsSent), static_cast<int>(p->packetsLost),
                  static_cast<int>(p->incomingBandwidth), static_cast<int>(p->outgoingBandwidth));
        double const t = curr_time_ + p->roundTripTime * 0.5 / 1000.0;
        sendMessage(p, VskNet::ServerSync{static_cast<float>(t)});
        processNetworkEvents(0);
    }
}

void VskServer::pollKillFile() {
    std::string const path = serversPath(server_name_ + ".kill");
    std::ifstream in(path);
    if (!in) return;
    std::string first, message;
    readLine(in, first);
    readLine(in, message);
    bool clamped = false;
    int const minutes = leadingMinutes(first, max_kill_minutes, clamped);
    if (clamped) logPrintf(Kbx::LOG_WARNING, "Shutdown: minutes held at %d", max_kill_minutes);
    if (!message.empty()) bcastSystemMessage(message);
    shutdown_timer_ = static_cast<double>(minutes * 60);
    logPrintf(Kbx::LOG_INFO, "Shutdown: %d min, msg = %s", minutes, message.empty() ? "(no message)" : message.c_str());
}

void VskServer::shutdown() {
    logPrintf(Kbx::LOG_INFO, "Server Shutdown");
    std::remove(serversPath(server_name_ + ".kill").c_str());
    std::remove(serversPath(server_name_ + ".pid").c_str());
    if (host_) enet_host_destroy(host_);
    host_ = nullptr;
    // Only the outermost pass calls this: no slot is in use.
    for (VskServerAircraft*& a : players_) {
        delete a;
        a = nullptr;
    }
    freeRetired();
    stopLog();
    stopped_ = true;
    exit_hook_(0);
}

int VskServer::getUptime() const {
    double const m = (KbxTime::epoch() - static_cast<double>(start_time_)) / 60.0;
    return static_cast<int>(std::clamp(m, 0.0, 2147483647.0));
}

// ---- packets and slots ----

void VskServer::sendData(_ENetPeer* peer, unsigned char const* data, int length, unsigned flag) {
    if (!peer) {
        logPrintf(Kbx::LOG_ERROR, "Trying to send data to empty peer");
        if (length < 1)
            logPrintf(Kbx::LOG_ERROR, "empty packet");
        else
            logPrintf(Kbx::LOG_ERROR, "packet signature = 0x%X", data[0]);
        return;
    }
    if (length < 1) return;
    ENetPacket* packet = enet_packet_create(data, static_cast<std::size_t>(length), flag);
    if (enet_peer_send(peer, flag == ENET_PACKET_FLAG_RELIABLE ? 0 : 1, packet) < 0) enet_packet_destroy(packet);
}

void VskServer::sendMessage(_ENetPeer* peer, VskNet::Message const& message) {
    KbxDataBuf buf;
    if (!VskNet::build(message, buf)) return;
    bool const reliable = VskNet::isReliable(VskNet::opcodeOf(message), VskNet::Sender::server);
    sendData(peer, buf.data(), buf.size(), reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
}

VskServerAircraft* VskServer::senderSlot(unsigned id, _ENetPeer* peer) {
    if (id >= players_.size() || !players_[id]) return nullptr;
    VskServerAircraft* a = players_[id];
    if (a->peer_ == peer) return a;
    if (a->idle_ && a->host_ == VskNet::getHostString(peer->address.host)) return a;
    return nullptr;
}

bool VskServer::parsePacket(_ENetPacket* packet, _ENetPeer* peer) {
    if (packet->dataLength == 0) return false;
    KbxDataBuf const buf(packet->data, static_cast<int>(std::min<std::size_t>(packet->dataLength, 1u << 24)));
    VskNet::Message m;
    VskNet::ReadStatus const st = VskNet::read(buf, m);
    if (!st) {
        VskNet::logRefused("VskServer", st);
        return false;
    }
    if (auto const* login = std::get_if<VskNet::Login>(&m)) {
        unsigned char result = VskNet::VERSION_TOO_OLD;
        int id = 0;
        if (VskNet::versionAccepted(login->major, login->minor))
            id = newPlayer(peer, login->machine_id, login->major, login->minor, login->pilot_name, login->nick, result);
        logPrintf(Kbx::LOG_DEBUG, "LOGIN(%s): result = %d", login->nick.c_str(), result);
        if (result == VskNet::CONNECT_OK)
            sendServerInfo(static_cast<unsigned>(id));
        else
            sendMessage(peer, VskNet::Code{result});
        return true;
    }
    if (auto const* c = std::get_if<VskNet::Connect>(&m)) {
        VskServerAircraft* a = c->player_id < players_.size() ? players_[c->player_id] : nullptr;
        if (!a || a->machine_id_ != c->machine_id || a->host_ != VskNet::getHostString(peer->address.host)) {
            sendMessage(peer, VskNet::Code{VskNet::UNKNOWN_PLAYER});
            return true;
        }
        a->peer_ = peer;
        a->aircraft_id_ = c->aircraft_id;
        a->registration_ = c->registration;
        a->comp_id_ = c->comp_id;
        a->idle_ = false;
        a->idle_time_ = 0.0;
        logPrintf(Kbx::LOG_INFO, "Connect player: ID = %d, HW = 0x%X, AC = %s, Reg = %s, Comp = %s",
                  static_cast<int>(c->player_id), c->machine_id, a->aircraft_id_.c_str(), a->registration_.c_str(),
                  a->comp_id_.c_str());
        VskNet::ConnectOk ok;
        ok.flags = static_cast<std::uint8_t>(situation_.mp_server_flags & 0xff);
        ok.month = static_cast<std::uint8_t>(situation_.month);
        ok.day = static_cast<std::uint8_t>(situation_.day);
        ok.server_time = static_cast<float>(curr_time_);
        ok.voice_codec = static_cast<std::uint8_t>(situation_.mp_voice_codec & 0xff);
        ok.channel = comm_channel_;
        sendMessage(peer, ok);
        connect_event_ = true;
        return true;
    }
    if (auto const* n = std::get_if<VskNet::PlayerNotice>(&m); n && n->op == VskNet::LOGOUT) {
        if (VskServerAircraft* a = senderSlot(n->player_id, peer)) {
            logPrintf(Kbx::LOG_INFO, "Player %d (%s) logged out", static_cast<int>(n->player_id), a->nick_.c_str());
            disconnectPlayer(n->player_id);
        }
        return true;
    }
    if (auto const* u = std::get_if<VskNet::AircraftUpdate>(&m); u && !u->towplane) {
        if (VskServerAircraft* a = senderSlot(u->player_id, peer)) {
            if (a->idle_)
                logPrintf(Kbx::LOG_INFO, "Player %d (%s) is no longer idle (%f seconds left) opcode = 0x%X",
                          static_cast<int>(u->player_id), a->nick_.c_str(), a->idle_time_, VskNet::AIRCRAFT_UPDATE);
            a->peer_ = peer;
            a->idle_ = false;
            a->idle_time_ = 0.0;
            updateAircraft(u->player_id, u->state);
        }
        return true;
    }
    // The relay of the other messages is not here yet.
    logPrintf(Kbx::LOG_DEBUG, "Not handled: %s", VskNet::opcodeName(VskNet::opcodeOf(m)));
    return false;
}

int VskServer::newPlayer(_ENetPeer* peer, unsigned machine_id, int major, int minor, std::string const& pilot_name,
                         std::string const& nick, unsigned char& result) {
    std::string const host = VskNet::getHostString(peer->address.host);
    for (std::size_t i = 0; i < players_.size(); ++i) {
        VskServerAircraft* a = players_[i];
        if (!a || a->machine_id_ != machine_id || a->host_ != host) continue;
        logPrintf(Kbx::LOG_INFO, "Reconnect player: ID = %d. HW = 0x%X, host = %s, name = %s, nick = %s",
                  static_cast<int>(i), machine_id, host.c_str(), pilot_name.c_str(), nick.c_str());
        a->protocol_major_ = major;
        a->protocol_minor_ = minor;
        a->pilot_name_ = pilot_name;
        a->nick_ = nick;
        a->peer_ = peer;
        a->idle_ = true;
        a->idle_time_ = 300.0;
        result = VskNet::CONNECT_OK;
        return static_cast<int>(i);
    }
    auto const free_slot = std::find(players_.begin(), players_.end(), nullptr);
    if (free_slot == players_.end()) {
        result = VskNet::SERVER_FULL;
        return 0;
    }
    int const id = static_cast<int>(free_slot - players_.begin());
    logPrintf(Kbx::LOG_INFO, "New player: ID = %d. HW = 0x%X, host = %s, name = %s, nick = %s", id, machine_id,
              host.c_str(), pilot_name.c_str(), nick.c_str());
    auto* a = new VskServerAircraft(this, peer, static_cast<unsigned>(id), machine_id);
    a->protocol_major_ = major;
    a->protocol_minor_ = minor;
    a->pilot_name_ = pilot_name;
    a->nick_ = nick;
    a->idle_time_ = 300.0;
    a->channel_ = comm_channel_;
    *free_slot = a;
    result = VskNet::CONNECT_OK;
    return id;
}

void VskServer::sendServerInfo(unsigned id) {
    VskServerAircraft* a = id < players_.size() ? players_[id] : nullptr;
    if (!a) return;
    VskSituation const& s = situation_;
    VskNet::ServerInfo info;
    info.player_id = static_cast<std::uint8_t>(id);
    info.flags = static_cast<std::uint8_t>(s.mp_server_flags & 0xff);
    info.month = static_cast<std::uint8_t>(s.month);
    info.day = static_cast<std::uint8_t>(s.day);
    info.server_time = static_cast<float>(curr_time_);
    info.scenery = scenery_name_;
    info.airport = s.airport.name;
    info.runway = s.airport.runway;
    info.thermal_strength = s.thermal_strength;
    info.thermal_radius = s.thermal_radius;
    info.thermal_ceiling = s.thermal_ceiling;
    info.cloud_base = s.cumulus_base;
    info.max_thermals = s.max_num_thermals;
    info.wind_strength = s.wind_str;
    info.wind_direction = s.wind_dir;
    info.gate_open_time = s.start_gate_open_time;
    info.regatta_start = s.regatta_start;
    info.gate_altitude = s.start_gate_altitude;
    info.task = s.task;
    info.motd = motd_;
    sendMessage(a->peer_, info);
}

void VskServer::disconnectPlayer(unsigned id) {
    if (id >= players_.size() || !players_[id]) return;
    VskServerAircraft* a = players_[id];
    players_[id] = nullptr;
    for (VskServerAircraft* other : players_)
        if (other && !other->idle_ && other->peer_)
            sendMessage(other->peer_, VskNet::PlayerNotice{VskNet::AIRCRAFT_DISCONNECT, static_cast<std::uint8_t>(id)});
    // A caller further up may still be working on the record.
    if (busy_ > 0)
        retired_.push_back(a);
    else
        delete a;
}

void VskServer::freeRetired() {
    for (VskServerAircraft* a : retired_) delete a;
    retired_.clear();
}

int VskServer::findPlayerID(_ENetPeer* peer) const {
    for (std::size_t i = 0; i < players_.size(); ++i)
        if (players_[i] && players_[i]->peer_ == peer) return static_cast<int>(i);
    return -1;
}

int VskServer::getNumConnectedPlayers() const {
    return static_cast<int>(std::count_if(players_.begin(), players_.end(), [](auto* a) { return a != nullptr; }));
}

int VskServer::getNumActivePlayers() const {
    return static_cast<int>(
        std::count_if(players_.begin(), players_.end(), [](auto* a) { return a != nullptr && !a->idle_; }));
}

void VskServer::updateAircraft(int id, VskMPFix const& fix) {
    VskServerBusy busy(*this);
    if (id < 0 || static_cast<std::size_t>(id) >= players_.size() || !players_[static_cast<std::size_t>(id)]) return;
    players_[static_cast<std::size_t>(id)]->addFix(fix);
}

void VskServer::bcastSystemMessage(std::string const& text) {
    for (VskServerAircraft* a : players_) {
        if (!a || a->idle_ || !a->peer_) continue;
        if (!VskNet::versionAccepted(a->protocol_major_, a->protocol_minor_)) continue;
        sendMessage(a->peer_, VskNet::SystemMsg{VskNet::sendableText(text, VskNet::max_chat_length)});
    }
}
