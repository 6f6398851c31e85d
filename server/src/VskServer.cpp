/*
 * Runs the multiplayer session: it takes ENet events, turns them into slot changes and relayed
 * packets, and advances the timers for clock, task and web reports. init sets up the situation,
 * the terrain and the ENet host; run then repeats loopStep, which does the two-second housekeeping
 * when due and one processEvents pass. A terrain lookup in the middle of a pass calls
 * processEvents again, so a player can leave while a caller further up still holds its record;
 * busy_ and retired_ keep such records alive until the outermost user ends. players_ is indexed by
 * player id: a null entry is a free slot, and an idle record keeps its slot while its idle time
 * runs.
 */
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
#include <limits>

#include "NyxScene.h"
#include "TzxSceneryBlocks.h"
#include "TzxTerrain.h"
#include "TzxTerrainGroup.h"
#include "TzxTools.h"
#include "VskDataDir.h"
#include "VskNet.h"
#include "VskNetState.h"
#include "VskNetWire.h"
#include "VskSceneryPath.h"
#include "forest/TzxForestGen.h"
#include "requests/TzxTerrainReader.h"
#include "tiles/TzxTinTile.h"

// A reference to the shared Kbx::log, so stopLog closes the log for everything else in the process
// that writes through it.
KbxLogger& VskServer::log_ = Kbx::log;

// Marks a pass (or another user of slots) under way; slots disconnected
// meanwhile are freed when the last one ends.
class VskServerBusy {
public:
    explicit VskServerBusy(VskServer& s) : s_(s) { ++s_.busy_; }
    // Scopes nest: twoSecondWork brings busy_ to 1, a processEvents called from a lookup inside it
    // to 2, and the retired records are freed on the way back to 0, when no caller can hold one.
    ~VskServerBusy() {
        if (--s_.busy_ == 0) s_.freeRetired();
    }
    // A copy would count busy_ down twice for one count up and free records still in use.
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
    // getline has already taken the whole line from the stream, so the part cut off here does not
    // turn up as the next line.
    if (line.size() > line_limit) line.resize(line_limit);
    // getline drops the LF; in a file with CR LF line ends the CR is still there and would end up
    // in the message text.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

// Minutes from the leading digits of a line; no digits give 0. Large values
// are held at limit before anything multiplies them.
int leadingMinutes(std::string const& line, int limit, bool& clamped) {
    // Blanks and tabs in front are skipped and reading stops at the first other character: "15
    // min" gives 15, while "-5" gives 0 because the sign is not a digit.
    clamped = false;
    long v = 0;
    std::size_t i = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    for (; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i) {
        v = v * 10 + (line[i] - '0');
        // Checked after each digit: v was at most limit before it, so it reaches at most 10 *
        // limit + 9 here, however many digits the line has.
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

// The clock and the exit are held as callables. With the default hook the process ends inside
// shutdown; with another one, such as the load run's, shutdown returns and the loop ends through
// stopped_.
VskServer::VskServer() : now_ms_(&KbxTime::localTime), exit_hook_([](int status) { std::exit(status); }) {}

// After shutdown the slots and host_ are null and retired_ is empty, so nothing is freed twice.
VskServer::~VskServer() {
    for (VskServerAircraft* a : players_) delete a;
    for (VskServerAircraft* a : retired_) delete a;
    if (host_) enet_host_destroy(host_);
    // ground_ was built on the bare pointer from terrain_.get(), so it goes before the terrain it
    // points to.
    ground_.reset();
    terrain_ = nullptr;
}

// ---- log ----

bool VskServer::startLog(std::string const& path, Kbx::LogLevel level) {
    // init does not look at the result, so a log that cannot be opened does not stop the start-up.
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
    // Longer messages are cut at 4095 characters; the last byte holds the terminating zero.
    std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    log_.logPuts(level, buf);
}

// ---- start-up ----

std::string VskServer::serversPath(std::string const& file) const { return Vsk::data_dir + "/servers/" + file; }

// The steps build on each other: the log and the servers directory need data_dir, the terrain
// needs the situation, the thermal grid needs the terrain's limits, and the web reports need the
// scenery name and the size of players_. On false, what was set up so far stays for the
// destructor, and run must not be called.
bool VskServer::init(int argc, char const* const* argv) {
    VskServerArgs args;
    std::string bad;
    // The log is not open yet, as its path depends on these arguments, so the message goes to
    // stderr.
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
    // An empty host turns the web reports off: startLoop then leaves the thread unstarted and
    // sendWebUpdate returns at once.
    web_enabled_ = !web_host_.empty();
    web_interval_ = args.web_interval;
    startLog(args.log_path.empty() ? Vsk::data_dir + "/vtserver.log" : args.log_path, Kbx::LOG_DEBUG);
    logPrintf(Kbx::LOG_INFO, "Starting Ventara server %s (%s), protocol V%d.%02d", VT_SERVER_VERSION_STRING, "Linux",
              VskNet::VT_PROTOCOL_MAJ, VskNet::VT_PROTOCOL_MIN);
    if (args.nice > 0) {
        logPrintf(Kbx::LOG_INFO, "Set priority = %d", args.nice);
        // The 0 means the calling process. A refusal is logged and the server goes on at its old
        // priority.
        if (setpriority(PRIO_PROCESS, 0, args.nice) != 0) logPrintf(Kbx::LOG_WARNING, "Couldn't set the priority");
    }

    std::string const stn = args.stn.empty() ? "VTServer.stn" : args.stn;
    // The name also forms the .kill and .pid file names, so it must be known before the old
    // request is removed. Two servers of the same name on one data directory would answer to the
    // same kill file.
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
    // Seconds since midnight: 10:30:15 gives 36000 + 1800 + 15 = 37815.
    curr_time_ = situation_.hour * 3600.0 + situation_.minute * 60.0 + situation_.second;
    logPrintf(Kbx::LOG_INFO, "Simulation time: %02d:%02d:%02d", situation_.hour, situation_.minute, situation_.second);
    // The result is not used: a server without its message still starts, and the login answer then
    // carries an empty one.
    if (!situation_.mp_server_message_file.empty()) loadMotd(situation_.mp_server_message_file);

    if (!initTerrain(situation_.terrainId)) {
        std::fprintf(stderr, "Init terrain model: %s failed!\n", situation_.terrainId.c_str());
        return false;
    }
    logPrintf(Kbx::LOG_INFO, "scenery: %s (%s)", situation_.terrainId.c_str(), scenery_name_.c_str());

    if (terrain_) {
        TzxTerrainGroup const& g = *terrain_;
        double ns = 0.0, ew = 0.0;
        // gridSize fills in the rows, the columns and the two side lengths; the lengths are in
        // metres, as the log line divides them by 1000 for km.
        VskSrvThermalGrid::gridSize(g.lat_min_, g.lon_min_, g.lat_max_, g.lon_max_, grid_rows_, grid_cols_, ns, ew);
        logPrintf(Kbx::LOG_DEBUG, "Total area: %.1f km NS, %.1f km EW", ns / 1000.0, ew / 1000.0);
        logPrintf(Kbx::LOG_DEBUG, "Cell size: %lf x %lf", ns / grid_rows_, ew / grid_cols_);
        logPrintf(Kbx::LOG_DEBUG, "Thermal grid: %d x %d", grid_rows_, grid_cols_);
        VskSrvThermalWeather w;
        w.strength = situation_.thermal_strength;
        w.radius = situation_.thermal_radius;
        w.ceiling = situation_.thermal_ceiling;
        w.area = situation_.thermal_area;
        w.dist = situation_.thermal_dist;
        thermal_grid_.initialize(this, w, g.lat_min_, g.lon_min_, g.lat_max_, g.lon_max_, grid_rows_, grid_cols_);
    }

    ENetAddress address;
    address.host = ENET_HOST_ANY;
    // Without a host to bind, the server listens on all interfaces. setBindHost has to come before
    // init, as in the load run, which keeps to 127.0.0.1.
    if (!bind_host_.empty() && enet_address_set_host(&address, bind_host_.c_str()) != 0) {
        logPrintf(Kbx::LOG_ERROR, "Couldn't resolve the host to bind: %s", bind_host_.c_str());
        return false;
    }
    int const port = situation_.mp_server_port;
    // A number outside 0 to 65535, say 70000, falls back to default_port. 0 passes and leaves the
    // choice to the system; port() then gives the number really bound.
    address.port = static_cast<enet_uint16>(port >= 0 && port <= 65535 ? port : VskNet::default_port);
    // There are more peers than slots, so a player over the limit can still connect and be told
    // SERVER_FULL. The 2 is the channel count that sendData relies on, and the zeros set no
    // bandwidth limit.
    host_ = enet_host_create(&address, max_players + spare_peers, 2, 0, 0);
    if (!host_) {
        std::fputs("An error occurred while trying to create an ENet server host.\n", stderr);
        logPrintf(Kbx::LOG_ERROR, "An error occurred while trying to create an ENet server host.");
        return false;
    }
    // One address cannot hold every peer, nor one peer the server's memory.
    per_address_ = args.per_address;
    // ENet counts connections here; newPlayer applies the same figure to slots, because an idle
    // slot without a connection would escape this limit.
    host_->duplicatePeers = static_cast<std::size_t>(per_address_);
    host_->maximumPacketSize = max_packet_size;
    host_->maximumWaitingData = max_waiting_data;

    // Channels are steps of 0.025 from 118.0: 123.5 gives 5.5 * 40 = 220. A frequency that is not
    // finite or does not fit 16 bits gives channel 218, which is 123.45.
    double const ch = (situation_.mp_comm_frq - 118.0) * 40.0;
    comm_channel_ = std::isfinite(ch) && ch >= 0.0 && ch <= 65535.0 ? static_cast<std::uint16_t>(ch) : 218;
    // Player ids are indices into this vector, so its size is the highest number of slots. A
    // setting of 0 is allowed and means that a login of an accepted version is answered
    // SERVER_FULL.
    players_.assign(static_cast<std::size_t>(std::clamp(situation_.mp_max_players, 0, max_players)), nullptr);
    if (web_enabled_) initWebReports();
    return true;
}

// The fields are written without mutex_, which is sound because the thread is not started until
// startLoop. Call it after players_ has its size, which is copied here.
void VskServer::initWebReports() {
    VskUpdateThread& u = update_thread_;
    u.web_host_ = web_host_;
    u.web_port_ = web_port_;
    u.srv_name_ = situation_.mp_server_name;
    u.srv_description_ = situation_.flight_desc;
    u.srv_address_ = situation_.mp_server_address;
    if (u.srv_address_.empty()) {
        // gethostname may leave a cut name without its end; the buffer is zeroed and one byte is
        // held back, so the string is terminated in any case.
        char host[257] = {};
        if (gethostname(host, sizeof host - 1) == 0) u.srv_address_ = host;
    }
    u.srv_scenery_ = scenery_name_;
    u.srv_port_ = situation_.mp_server_port;
    u.max_players_ = static_cast<int>(players_.size());
    // A course needs at least two points to have a length. With fewer, the thread keeps its own
    // default text and a distance of 0.
    if (situation_.task.size() >= 2) {
        VskTask task;
        task.tps_ = situation_.task;
        task.calcTotalDist();
        u.task_desc_ = task.genDescStr();
        // The task counts in metres, the report in km: 312500 becomes 312.5.
        u.task_dist_ = static_cast<float>(task.total_dist_ / 1000.0);
        u.task_points_ = situation_.task;
    }
}

bool VskServer::loadMotd(std::string const& name) {
    // The name comes from the situation file: one plain component, so it
    // cannot reach outside the servers directory.
    if (!Vsk::isPlainName(name)) {
        // The refused name goes through sendableText, which removes control characters and limits
        // the length, so it cannot break up the log.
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
    // readLine removes a CR and the loop adds a plain LF, so the message has the same line ends
    // whatever the file used.
    std::string line;
    while (readLine(in, line)) motd_ += line + "\n";
    // The login answer carries at most this much.
    if (motd_.size() > VskNet::max_message_length) {
        logPrintf(Kbx::LOG_WARNING, "MOTD file %s cut at %zu bytes", path.c_str(), VskNet::max_message_length);
        // The cut is made on the joined text, after the whole file has been read, so it can fall
        // in the middle of a line.
        motd_.resize(VskNet::max_message_length);
    }
    return true;
}

bool VskServer::initTerrain(std::string const& terrain_id) {
    std::string dir;
    if (!Vsk::resolveSceneryPath(terrain_id, dir)) return false;
    std::size_t const slash = dir.rfind('/');
    // This name goes to the players and the web directory. A relative id is used as it stands; an
    // absolute path is reduced to the last part of the resolved directory, so "/data/scenery/flat"
    // resolved to itself gives "flat".
    scenery_name_ =
        terrain_id.empty() || terrain_id[0] != '/' || slash == std::string::npos ? terrain_id : dir.substr(slash + 1);
    // The server never draws.
    TzxTerrainReader::use_mipmaps_ = false;
    Tzx::use_tile_models = false;
    Tzx::use_forest = false;
    if (!scene_) scene_ = std::make_unique<NyxScene>();
    ++scene_->frame_;
    // ground_ still points into the old terrain, so it must be gone before the next line replaces
    // that.
    ground_.reset();
    terrain_ = new TzxTerrainGroup(scene_.get());
    terrain_->do_shadows_ = false;
    // The group logs each block and a scenery it cannot open.
    if (terrain_->addScenery(dir) == 0) {
        std::fprintf(stderr, "VskServer: couldn't open any of the terrains in %s\n", dir.c_str());
        terrain_ = nullptr;
        return false;
    }
    // init reads the group's smallest and largest latitude and longitude for the thermal grid
    // after this.
    terrain_->calcLimits();
    ground_ = std::make_unique<VskServerTerrainGround>(terrain_.get());
    return true;
}

// A successful lookup also serves the network, so on return a slot may have been emptied. Callers
// hold a VskServerBusy and look at their slot again, as updateAircraft does. Outside such a scope
// the call would run a whole pass, timers included. A miss returns before any packet is handled.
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
    // A missing tile gives 0.0, the same as ground at sea level. A caller that must tell the two
    // apart uses findTerrainTriangle.
    TzxSearchTriangle tri(0.0f);
    return findTerrainTriangle(lat, lon, tri) ? tri.height_ : 0.0;
}

// Gives 0 before init has made the host and again after shutdown.
int VskServer::port() const { return host_ ? host_->address.port : 0; }

// ---- main loop ----

int VskServer::clockStep() {
    // Gives the milliseconds since the last call and moves the mark, so each stretch of time is
    // counted once. An extra call elsewhere would take its share away from the timers and from
    // curr_time_.
    int const now = now_ms_();
    int const ms = KbxTime::interval(clock_.ms_, now);
    clock_.ms_ = now;
    return ms;
}

void VskServer::startLoop() {
    logPrintf(Kbx::LOG_DEBUG, "Starting main loop...");
    // Both marks are set just before the loop; otherwise the time spent loading the scenery would
    // arrive as one large first step.
    clock_.ms_ = two_second_timer_.ms_ = now_ms_();
    start_time_ = static_cast<std::int64_t>(KbxTime::epoch());
    if (web_enabled_ && !update_thread_.running()) update_thread_.start();
}

void VskServer::run() {
    // shutdown, called from inside a pass, sets stopped_ and so ends the loop below.
    startLoop();
    while (!stopped_) loopStep(100);
}

void VskServer::loopStep(unsigned timeout_ms) {
    if (stopped_) return;
    // A join sets connect_event_, so the work, thermals included, is done on the next step instead
    // of up to two seconds later.
    if (connect_event_ || KbxTime::interval(two_second_timer_.ms_, now_ms_()) >= 2000) twoSecondWork();
    processEvents(timeout_ms);
}

void VskServer::twoSecondWork() {
    // With busy_ raised, a processEvents reached from the thermal update serves the network and
    // leaves the timers alone.
    VskServerBusy busy(*this);
    // Lookups and new thermals serve the network on the way (nested).
    thermal_grid_.update(curr_time_);
    bool const thermals = thermal_grid_.thermal_count_ > 0;
    int const start = situation_.hour * 3600 + situation_.minute * 60 + situation_.second;
    // An empty server goes back to its starting time once the start gate has opened: started at
    // 36000 with the gate at 39600, it returns to 36000 at the first check after 39600. Idle
    // players count as connected here, so someone who may still come back holds the clock.
    if (!thermals && getNumConnectedPlayers() == 0 && curr_time_ > situation_.start_gate_open_time) {
        curr_time_ = start;
        logPrintf(Kbx::LOG_DEBUG, "Timer reset: curr_time = %f", curr_time_);
    }
    // The mark is taken after the work, so two seconds pass between the end of one round and the
    // start of the next, however long the lookups took.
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
    // After shutdown host_ is null and the slots are empty, so a late call must do nothing.
    if (stopped_ || !host_) return;
    if (busy_ > 0) {
        // Nested (a ground lookup under way): the network only, one level
        // deep. The clock is not read, so the outer pass's next step counts
        // the time spent here.
        if (nested_ > 0) return;
        VskServerBusy busy(*this);
        // While nested_ is raised, a lookup made by the packet being handled comes back here and
        // returns at once. Without this, packets could be handled inside packets to any depth.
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
        // The timer starts afresh instead of being added to, so lateness is not made up: after a
        // sync that ran 0.08 s late the next is again 5 s away.
        sync_timer_ = 5.0;
        bcastSync();
    }

    for (std::size_t i = 0; i < players_.size(); ++i) {
        VskServerAircraft* a = players_[i];
        if (!a) continue;
        // This pass counts as busy, so the record stays valid even if its player leaves while
        // update runs.
        a->update(dt);
        if (a->idle_ && due(a->idle_time_)) {
            logPrintf(Kbx::LOG_INFO, "Idle timeout for player %d, disconnecting", static_cast<int>(i));
            disconnectPlayer(static_cast<unsigned>(i));
        }
    }

    task_update_timer_ -= dt;
    if (due(task_update_timer_)) {
        task_update_timer_ = 15.0;
        sendTaskUpdates();
    }

    // no_shutdown marks that no request is pending; any larger value is a countdown in seconds.
    if (shutdown_timer_ > no_shutdown) {
        shutdown_timer_ -= dt;
        if (due(shutdown_timer_)) {
            shutdown();
            // The host and the slots are gone by now, so nothing further down may run.
            return;
        }
    }

    // Polled about once a second, and no longer once a countdown runs: later edits of the file
    // neither change nor cancel it.
    kill_poll_timer_ -= dt;
    if (shutdown_timer_ == no_shutdown && kill_poll_timer_ < 0.0) {
        kill_poll_timer_ = 1.0;
        pollKillFile();
    }

    // Until the data is handed over the timer stays expired (held at
    // zero), and the next pass tries again.
    web_timer_ = std::max(0.0, web_timer_ - dt);
    if (due(web_timer_) && sendWebUpdate()) web_timer_ = web_interval_;

    ++pass_count_;
    // The wait comes last, and the time spent in it reaches the timers through the next pass's
    // clockStep.
    processNetworkEvents(timeout_ms);
}

int VskServer::processNetworkEvents(unsigned timeout_ms) {
    if (!host_) return -1;
    ENetEvent event;
    // Sends what is queued and waits up to timeout_ms, less if something arrives. One call hands
    // over at most one event; others wait for the next call. 0 means nothing came, a negative
    // value an error.
    int const r = enet_host_service(host_, &event, timeout_ms);
    if (r <= 0) return r;
    switch (event.type) {
    case ENET_EVENT_TYPE_CONNECT:
        handleConnect(event.peer);
        break;
    case ENET_EVENT_TYPE_RECEIVE:
        parsePacket(event.packet, event.peer);
        // A received packet belongs to the receiver. It can go right after parsePacket because
        // sendData makes new packets from copies of the bytes, so no relay still refers to it.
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

// A connection alone takes no slot: LOGIN gives it one through newPlayer, and CONNECT makes it
// active through connectPlayer.
void VskServer::handleConnect(_ENetPeer* peer) {
    std::string const host = VskNet::getHostString(peer->address.host);
    logPrintf(Kbx::LOG_INFO, "New connection from %s (peer = %d/%d)", host.c_str(), peer->outgoingPeerID,
              peer->incomingPeerID);
    std::fprintf(stderr, "New connection from %s\n", host.c_str());
    // ENet slows unreliable traffic whenever a round trip comes back late,
    // which on a lossy line (resent reliable packets) means dropping the
    // very states the players steer by. They are small and at most 20 a
    // second a player, so both ends keep sending them all.
    enet_peer_throttle_configure(peer, ENET_PEER_PACKET_THROTTLE_INTERVAL, ENET_PEER_PACKET_THROTTLE_ACCELERATION, 0);
}

void VskServer::handleDisconnect(_ENetPeer* peer) {
    logPrintf(Kbx::LOG_INFO, "Peer disconnected (peer = %d/%d)", peer->outgoingPeerID, peer->incomingPeerID);
    // A peer that logged in twice holds two slots: both go idle.
    for (std::size_t id = 0; id < players_.size(); ++id) {
        VskServerAircraft* a = players_[id];
        if (!a || a->peer_ != peer) continue;
        std::fprintf(stderr, "player_id = %d idle\n", static_cast<int>(id));
        a->idle_ = true;
        // ENet uses its peer structures again for later connections; a pointer left here could
        // send this player's packets to someone else.
        a->peer_ = nullptr;
        // Time left beyond idle_after_drop is kept, so a drop does not shorten it. Until it runs
        // out, the same machine can take the slot back.
        a->idle_time_ = std::max(a->idle_time_, idle_after_drop);
        logPrintf(Kbx::LOG_INFO, "Player %d (%s) is idle (%f seconds left)", static_cast<int>(id), a->nick_.c_str(),
                  a->idle_time_);
    }
}

void VskServer::bcastSync() {
    for (std::size_t i = 0; i < players_.size(); ++i) {
        // Looks the slot up afresh each time, since the processNetworkEvents calls between the
        // sends may handle this player's logout or disconnect.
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
        // Half the round trip, in seconds, is added so that the value fits the moment of arrival:
        // at 36000 s with 80 ms there and back, 36000.04 is sent.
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
    // The first line holds the minutes, the second an optional message. A missing line leaves its
    // string empty, so an empty file means shutdown in 0 minutes without a message.
    readLine(in, first);
    readLine(in, message);
    bool clamped = false;
    int const minutes = leadingMinutes(first, max_kill_minutes, clamped);
    if (clamped) logPrintf(Kbx::LOG_WARNING, "Shutdown: minutes held at %d", max_kill_minutes);
    if (!message.empty()) bcastSystemMessage(message);
    // From here on the timer is a countdown in seconds, 5 minutes giving 300. With 0 it is due on
    // the next pass. The file stays in place until shutdown removes it.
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
        // Deleted directly and not through retired_; the loop variable is a reference, so the
        // slots themselves become null and the destructor finds nothing.
        delete a;
        a = nullptr;
    }
    freeRetired();
    stopLog();
    // Set before the hook, because a hook that returns leads back to the loop, which must then
    // end.
    stopped_ = true;
    exit_hook_(0);
}

int VskServer::getUptime() const {
    // Whole minutes, rounded down: 150 s gives 2. A system clock set back behind the start gives 0
    // instead of a negative number.
    double const m = (KbxTime::epoch() - static_cast<double>(start_time_)) / 60.0;
    return static_cast<int>(std::clamp(m, 0.0, 2147483647.0));
}

// ---- packets and slots ----

void VskServer::sendData(_ENetPeer* peer, unsigned char const* data, int length, unsigned flag) {
    if (!peer) {
        logPrintf(Kbx::LOG_ERROR, "Trying to send data to empty peer");
        // An empty packet has no first byte, so data[0] is read for the log only when there is
        // one.
        if (length < 1)
            logPrintf(Kbx::LOG_ERROR, "empty packet");
        else
            logPrintf(Kbx::LOG_ERROR, "packet signature = 0x%X", data[0]);
        return;
    }
    if (length < 1) return;
    // ENet copies the bytes, so the broadcasts can build one buffer and send it to one player
    // after another.
    ENetPacket* packet = enet_packet_create(data, static_cast<std::size_t>(length), flag);
    // Reliable packets use channel 0, the rest channel 1. ENet keeps order within each channel, so
    // a reliable packet being resent does not hold up the aircraft states. Once sent, the packet
    // belongs to ENet; after a failure it is still ours and must be freed.
    if (enet_peer_send(peer, flag == ENET_PACKET_FLAG_RELIABLE ? 0 : 1, packet) < 0) enet_packet_destroy(packet);
}

void VskServer::sendMessage(_ENetPeer* peer, VskNet::Message const& message) {
    KbxDataBuf buf;
    // A message that cannot be built is dropped here, and the caller is not told.
    if (!VskNet::build(message, buf)) return;
    bool const reliable = VskNet::isReliable(VskNet::opcodeOf(message), VskNet::Sender::server);
    sendData(peer, buf.data(), buf.size(), reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
}


std::string VskServer::maskedId(unsigned machine_id) {
    char buf[16];
    // Keeps the last byte, enough to tell players apart in the log: 0x12345678 is written as
    // 0x******78.
    std::snprintf(buf, sizeof buf, "0x******%02X", machine_id & 0xffu);
    return buf;
}

namespace {

// Refusals of a flooding player are logged now and then, not each one.
void noteRefusal(VskServerAircraft* a, char const* what) {
    // Logs the 1st, 101st, 201st refusal and so on; the counter is raised on each call, and the
    // text shows it after the increase.
    if (a->refused_++ % 100 == 0)
        VskServer::logPrintf(Kbx::LOG_WARNING, "Player %u (%s): %s refused (%u so far)", a->player_id_,
                             a->nick_.c_str(), what, a->refused_);
}

// The test the broadcasts use. A player who has logged in again but not yet joined has a peer and
// is still idle, so it gets no traffic of the flight.
bool isActive(VskServerAircraft const* a) { return a && !a->idle_ && a->peer_; }

}  // namespace

VskServerAircraft* VskServer::senderSlot(unsigned id, _ENetPeer* peer, unsigned char op) {
    // The id comes out of the packet, so it is checked against the slots first and then counts
    // only if the slot belongs to the connection that sent it.
    if (id >= players_.size() || !players_[id]) return nullptr;
    VskServerAircraft* a = players_[id];
    if (!a->idle_ && a->peer_ == peer) return a;
    // Only a connect with its identity takes an idle slot back; its
    // computer may still give it up.
    if (a->idle_ && op == VskNet::LOGOUT && (a->peer_ == peer || a->host_ == VskNet::getHostString(peer->address.host)))
        return a;
    return nullptr;
}

bool VskServer::parsePacket(_ENetPacket* packet, _ENetPeer* peer) {
    // Must come first: an empty packet has no opcode byte to read.
    if (packet->dataLength == 0) return false;
    if (packet->dataLength > max_packet_size) {
        logPrintf(Kbx::LOG_ERROR, "Packet of %zu bytes refused", packet->dataLength);
        return false;
    }
    int const length = static_cast<int>(packet->dataLength);
    KbxDataBuf const buf(packet->data, length);
    unsigned char const op = packet->data[0];
    // Relayed as received: only the one size each may have.
    int const exact = op == VskNet::AIRCRAFT_UPDATE || op == VskNet::TOWPLANE_UPDATE       ? VskNet::update_size
                      : op == VskNet::AIRCRAFT_INACTIVE || op == VskNet::TOWPLANE_INACTIVE ? 2
                                                                                             : 0;
    if (exact > 0 && length != exact) {
        logPrintf(Kbx::LOG_ERROR, "%s of %d bytes refused (%d expected)", VskNet::opcodeName(op), length, exact);
        return false;
    }
    if (op == VskNet::VOICE_CHAT && static_cast<std::size_t>(length) > max_voice_size) {
        logPrintf(Kbx::LOG_ERROR, "VOICE_CHAT of %d bytes refused", length);
        return false;
    }
    // Chat takes its own path, where the text is stripped and cut before it goes out.
    if (op == VskNet::CHAT_MSG) return parseChat(buf, peer);
    VskNet::Message m;
    VskNet::ReadStatus const st = VskNet::read(buf, m);
    if (!st) {
        VskNet::logRefused("VskServer", st);
        // A join naming what may not be named (an aircraft that is not a
        // plain name, a text too long) is told so; garbage is not answered.
        if (st.code == VskNet::ReadStatus::INVALID && st.opcode == VskNet::CONNECT)
            sendMessage(peer, VskNet::Code{VskNet::UNKNOWN_PLAYER});
        return false;
    }
    // Keeps the sender's record alive when the message is a logout or leads to a terrain lookup,
    // and keeps such a lookup from running a whole pass.
    VskServerBusy busy(*this);
    handleMessage(m, packet, peer);
    // True means that the message could be read, not that it was granted: a login answered
    // SERVER_FULL also ends here.
    return true;
}

bool VskServer::parseChat(KbxDataBuf const& buf, _ENetPeer* peer) {
    std::uint8_t id = 0;
    std::string text;
    // Byte 0 is the opcode; the player id and the text follow.
    buf.setPos(1);
    if (!buf.getUInt8(id)) {
        logPrintf(Kbx::LOG_ERROR, "CHAT_MSG: missing player ID");
        return false;
    }
    if (!VskNet::getText(buf, text)) {
        logPrintf(Kbx::LOG_ERROR, "CHAT_MSG: missing text");
        return false;
    }
    VskServerAircraft* a = senderSlot(id, peer, VskNet::CHAT_MSG);
    if (!a) return false;
    // Control characters go, the line is cut; a chatty player waits.
    text = VskNet::sendableText(text, VskNet::max_chat_length);
    // A line of nothing but control characters is empty by now and is dropped before it uses up
    // any of the chat allowance.
    if (text.empty()) return false;
    if (!a->takeChatLine(curr_time_)) {
        noteRefusal(a, "chat line");
        return false;
    }
    bcastChatMessage(id, text);
    return true;
}

void VskServer::handleMessage(VskNet::Message const& m, _ENetPacket* packet, _ENetPeer* peer) {
    int const length = static_cast<int>(packet->dataLength);
    if (auto const* login = std::get_if<VskNet::Login>(&m)) {
        // This answer stands unless the version is accepted; newPlayer then replaces it with
        // CONNECT_OK or SERVER_FULL.
        unsigned char result = VskNet::VERSION_TOO_OLD;
        int id = 0;
        if (VskNet::versionAccepted(login->major, login->minor))
            id = newPlayer(peer, login->machine_id, login->major, login->minor, login->pilot_name, login->nick, result);
        logPrintf(Kbx::LOG_DEBUG, "LOGIN(%s): result = %d", login->nick.c_str(), result);
        if (result == VskNet::CONNECT_OK)
            sendServerInfo(static_cast<unsigned>(id));
        else
            sendMessage(peer, VskNet::Code{result});
    } else if (auto const* c = std::get_if<VskNet::Connect>(&m)) {
        // The competition's start gate overrides the player's: its height
        // over the ground, if it is given so. The lookup serves the network.
        VskNet::Connect join = *c;
        VskSituation const& s = situation_;
        // A gate of 1000 given above ground that lies at 450 becomes 1450. With any other
        // reference, or where the terrain has no tile, the figure is used as it is.
        if (s.competition_mode && !join.task.empty()) {
            double alt = s.start_gate_altitude;
            TzxSearchTriangle tri(0.0f);
            if (s.start_gate_altitude_ref == Vsk::alt_agl &&
                findTerrainTriangle(join.task[0].latitude, join.task[0].longitude, tri))
                alt += tri.height_;
            join.task[0].alt_limit = alt;
        }
        unsigned char result = VskNet::UNKNOWN_PLAYER;
        // The slot is looked up in there, after the terrain lookup, so a player who left in the
        // meantime is refused as unknown.
        if (!connectPlayer(peer, join, result)) {
            sendMessage(peer, VskNet::Code{result});
            return;
        }
        VskNet::ConnectOk ok;
        ok.flags = static_cast<std::uint8_t>(s.mp_server_flags & 0xff);
        ok.month = static_cast<std::uint8_t>(s.month);
        ok.day = static_cast<std::uint8_t>(s.day);
        ok.server_time = static_cast<float>(curr_time_);
        ok.voice_codec = static_cast<std::uint8_t>(s.mp_voice_codec & 0xff);
        ok.channel = comm_channel_;
        // The newcomer is sent its answer and the aircraft already flying before the others are
        // told of it.
        sendMessage(peer, ok);
        sendExistingAircraft(join.player_id);
        bcastNewAircraft(join.player_id);
        connect_event_ = true;
    } else if (auto const* n = std::get_if<VskNet::PlayerNotice>(&m)) {
        // AIRCRAFT_DISCONNECT is the server's own notice, made in bcastDisconnect; one sent in by
        // a player is dropped.
        VskServerAircraft* a = n->op == VskNet::AIRCRAFT_DISCONNECT ? nullptr : senderSlot(n->player_id, peer, n->op);
        if (!a) return;
        if (n->op == VskNet::LOGOUT) {
            logPrintf(Kbx::LOG_INFO, "Player %d (%s) logged out", static_cast<int>(n->player_id), a->nick_.c_str());
            disconnectPlayer(n->player_id);
            // The record is out of its slot and the others have been told, so the logout itself is
            // not relayed.
            return;
        }
        // The flag makes the log name a crash once, while each further notice is still relayed.
        if (n->op == VskNet::AIRCRAFT_INACTIVE && !a->crashed_) {
            a->crashed_ = true;
            logPrintf(Kbx::LOG_INFO, "%s crashed!", a->nick_.c_str());
        }
        bcastAircraftUpdate(n->player_id, packet->data, length);
    } else if (auto const* u = std::get_if<VskNet::AircraftUpdate>(&m)) {
        VskServerAircraft* a = senderSlot(u->player_id, peer, VskNet::opcodeOf(m));
        if (!a) return;
        // One unit for each state, the player's towplane included. A refused state is neither
        // relayed nor used for the position.
        if (!a->update_budget_.take(1.0, curr_time_)) {
            noteRefusal(a, "update");
            return;
        }
        // Relayed before the ground under it is looked up: the others
        // should not wait for the terrain.
        bcastAircraftUpdate(u->player_id, packet->data, length);
        // The towplane travels under its player's id; its state is relayed, but taken in here it
        // would overwrite the player's own position.
        if (!u->towplane) updateAircraft(u->player_id, u->state);
    } else if (auto const* v = std::get_if<VskNet::Voice>(&m)) {
        VskServerAircraft* a = senderSlot(v->player_id, peer, VskNet::VOICE_CHAT);
        if (!a) return;
        // Voice is charged by its bytes, not by the packet as the states are.
        if (!a->voice_budget_.take(length, curr_time_)) {
            noteRefusal(a, "voice packet");
            return;
        }
        // Speaking on a channel also tunes the player to it, so answers on that channel reach the
        // speaker through bcastVoiceMessage.
        a->channel_ = v->channel;
        logPrintf(Kbx::LOG_DEBUG, "Voice packet (%d packets) from Player %s on channel %d (%.3f)",
                  static_cast<int>(v->packets.size()), a->nick_.c_str(), v->channel, 118.0 + v->channel / 40.0);
        bcastVoiceMessage(v->player_id, packet->data, length, v->channel);
    } else if (auto const* f = std::get_if<VskNet::CommFrq>(&m)) {
        VskServerAircraft* a = senderSlot(f->player_id, peer, VskNet::COMM_FRQ);
        if (!a) return;
        logPrintf(Kbx::LOG_DEBUG, "Player %s changed to channel %d (%.3f)", a->nick_.c_str(), f->channel,
                  118.0 + f->channel / 40.0);
        a->channel_ = f->channel;
    } else {
        logPrintf(Kbx::LOG_WARNING, "Unknown opcode: 0x%X received", VskNet::opcodeOf(m));
    }
}

int VskServer::newPlayer(_ENetPeer* peer, unsigned machine_id, int major, int minor, std::string const& pilot_name,
                         std::string const& nick, unsigned char& result) {
    // A player is known by its address and machine id together, so several machines behind one
    // address keep separate slots. An idle match is handed back before the limits are checked, so
    // a returning player gets in even on a full server.
    std::string const host = VskNet::getHostString(peer->address.host);
    std::string const hw = maskedId(machine_id);
    int from_host = 0;
    for (std::size_t i = 0; i < players_.size(); ++i) {
        VskServerAircraft* a = players_[i];
        if (!a || a->host_ != host) continue;
        // Idle slots count too: they stay taken until their time runs out.
        ++from_host;
        // An active slot stays with its player, whoever else claims it.
        if (a->machine_id_ != machine_id || !a->idle_) continue;
        logPrintf(Kbx::LOG_INFO, "Reconnect player: ID = %d. HW = %s, host = %s, name = %s, nick = %s",
                  static_cast<int>(i), hw.c_str(), host.c_str(), pilot_name.c_str(), nick.c_str());
        a->protocol_major_ = major;
        a->protocol_minor_ = minor;
        a->pilot_name_ = pilot_name;
        a->nick_ = nick;
        a->peer_ = peer;
        // Logged in is not yet joined: the slot stays idle, left out of the broadcasts, until
        // CONNECT arrives. If that takes longer than 300 s, the idle check in processEvents frees
        // the slot.
        a->idle_ = true;
        a->idle_time_ = 300.0;
        result = VskNet::CONNECT_OK;
        return static_cast<int>(i);
    }
    auto const free_slot = std::find(players_.begin(), players_.end(), nullptr);
    // Both cases get the same answer; the log tells them apart by warning when slots are free but
    // the address has used up its share.
    if (free_slot == players_.end() || from_host >= per_address_) {
        if (free_slot != players_.end())
            logPrintf(Kbx::LOG_WARNING, "Login refused: %s holds %d slots already", host.c_str(), from_host);
        result = VskNet::SERVER_FULL;
        // 0 is also a valid player id, so the caller has to go by result, not by this number.
        return 0;
    }
    int const id = static_cast<int>(free_slot - players_.begin());
    logPrintf(Kbx::LOG_INFO, "New player: ID = %d. HW = %s, host = %s, name = %s, nick = %s", id, hw.c_str(),
              host.c_str(), pilot_name.c_str(), nick.c_str());
    // players_ owns the record through a plain pointer; disconnectPlayer, shutdown and the
    // destructor are the places that release it.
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

bool VskServer::connectPlayer(_ENetPeer* peer, VskNet::Connect const& c, unsigned char& result) {
    VskServerAircraft* a = c.player_id < players_.size() ? players_[c.player_id] : nullptr;
    std::string const hw = maskedId(c.machine_id);
    if (!a || a->machine_id_ != c.machine_id || a->host_ != VskNet::getHostString(peer->address.host)) {
        result = VskNet::UNKNOWN_PLAYER;
        logPrintf(Kbx::LOG_INFO, "Connect player failed (unknown player): ID = %d, HW = %s, AC = %s, Reg = %s, Comp = %s",
                  static_cast<int>(c.player_id), hw.c_str(), c.aircraft_id.c_str(), c.registration.c_str(),
                  c.comp_id.c_str());
        return false;
    }
    // This may be another connection than the one that logged in. From here on senderSlot accepts
    // messages from this one.
    a->peer_ = peer;
    a->aircraft_id_ = c.aircraft_id;
    a->registration_ = c.registration;
    a->comp_id_ = c.comp_id;
    VskNet::LaunchData const& l = c.launch;
    a->start_method_ = l.method;
    a->towplane_id_ = l.towplane_id;
    a->winch_model_ = l.winch_model;
    // Held to the range before the cast, as a value that does not fit would be undefined: 70000
    // becomes 65535, and 45.8 becomes 45.
    a->rope_length_ = static_cast<std::uint16_t>(std::clamp(l.rope_length, 0.0, 65535.0));
    bool const winch = l.method == VskNet::LaunchData::WINCH;
    // 9999 lies outside any latitude or longitude and so stands for "no winch".
    a->winch_latitude_ = winch ? l.winch_latitude : 9999.0f;
    a->winch_longitude_ = winch ? l.winch_longitude : 9999.0f;
    a->winch_altitude_ = winch ? l.winch_altitude : 0.0f;
    a->winch_direction_ = winch ? static_cast<std::int16_t>(l.winch_direction) : 0;
    // sendExistingAircraft reads this later to decide whether a newcomer is still shown the
    // launch.
    a->on_rope_ = l.method == VskNet::LaunchData::AEROTOW || winch;
    // A player may join again for another flight, so the old task must go before the new points
    // are added.
    a->task_.clear();
    for (std::size_t i = 0; i < c.task.size(); ++i) {
        a->task_.tps_.push_back(c.task[i]);
        a->task_.total_dist_ = -1.0;
        logPrintf(Kbx::LOG_DEBUG, "Task: TP %d: %s", static_cast<int>(i), c.task[i].name.c_str());
    }
    if (situation_.regatta_start) a->task_.start_at_gate_time_ = true;
    // Lets the finish of this flight bring the web report forward again.
    a->finish_reported_ = false;
    // Makes the player active: from now on the broadcasts reach it, and its own states are
    // accepted.
    a->idle_ = false;
    a->idle_time_ = 0.0;
    result = VskNet::CONNECT_OK;
    logPrintf(Kbx::LOG_INFO, "Connect player: ID = %d, HW = %s, AC = %s, Reg = %s, Comp = %s",
              static_cast<int>(c.player_id), hw.c_str(), a->aircraft_id_.c_str(), a->registration_.c_str(),
              a->comp_id_.c_str());
    return true;
}

void VskServer::sendServerInfo(unsigned id) {
    VskServerAircraft* a = id < players_.size() ? players_[id] : nullptr;
    if (!a || !a->peer_) return;
    VskSituation const& s = situation_;
    VskNet::ServerInfo info;
    info.player_id = static_cast<std::uint8_t>(id);
    info.flags = static_cast<std::uint8_t>(s.mp_server_flags & 0xff);
    info.month = static_cast<std::uint8_t>(s.month);
    info.day = static_cast<std::uint8_t>(s.day);
    // The plain server clock, without allowance for the way to the player; the sync messages of
    // bcastSync add that later.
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
    logPrintf(Kbx::LOG_INFO, "Send server info to player %u", id);
    sendMessage(a->peer_, info);
}

namespace {

// Shared by EXISTING_AIRCRAFT and NEW_AIRCRAFT, so both carry the same fields. The winch values
// can be copied whatever the launch method, because connectPlayer gives them neutral values when
// there is no winch.
VskNet::AircraftInfo announcement(std::uint8_t op, unsigned id, VskServerAircraft const& a) {
    VskNet::AircraftInfo info;
    info.op = op;
    info.player_id = static_cast<std::uint8_t>(id);
    info.aircraft_id = a.aircraft_id_;
    info.pilot_name = a.pilot_name_;
    info.nick = a.nick_;
    info.registration = a.registration_;
    info.comp_id = a.comp_id_;
    VskNet::LaunchData& l = info.launch;
    l.method = a.start_method_;
    l.rope_length = a.rope_length_;
    l.towplane_id = a.towplane_id_;
    l.winch_model = a.winch_model_;
    l.winch_latitude = a.winch_latitude_;
    l.winch_longitude = a.winch_longitude_;
    l.winch_altitude = a.winch_altitude_;
    l.winch_direction = a.winch_direction_;
    info.task = a.task_.tps_;
    return info;
}

}  // namespace

void VskServer::sendExistingAircraft(unsigned id) {
    VskServerAircraft* a = id < players_.size() ? players_[id] : nullptr;
    if (!a) {
        logPrintf(Kbx::LOG_WARNING, "sendExistingAircraft (%u): Missing player!", id);
        return;
    }
    logPrintf(Kbx::LOG_DEBUG, "Sending %d existing aircraft: %u (%s)", static_cast<int>(players_.size()), id,
              a->nick_.c_str());
    for (std::size_t i = 0; i < players_.size(); ++i) {
        VskServerAircraft const* o = players_[i];
        // The newcomer is active by now and must be left out of its own list.
        if (i == id || !isActive(o)) continue;
        VskNet::AircraftInfo info = announcement(VskNet::EXISTING_AIRCRAFT, static_cast<unsigned>(i), *o);
        // Off the rope by now: the newcomer need not see the launch.
        if ((o->start_method_ == VskNet::LaunchData::AEROTOW || o->start_method_ == VskNet::LaunchData::WINCH) &&
            !o->on_rope_)
            info.launch = VskNet::LaunchData{};
        sendMessage(a->peer_, info);
    }
}

void VskServer::bcastNewAircraft(unsigned id) {
    VskServerAircraft* a = id < players_.size() ? players_[id] : nullptr;
    if (!a) {
        logPrintf(Kbx::LOG_WARNING, "bcastNewAircraft (%u): Missing player!", id);
        return;
    }
    KbxDataBuf buf;
    // Built once, then the same bytes go to each active player.
    if (!announcement(VskNet::NEW_AIRCRAFT, id, *a).build(buf)) return;
    for (std::size_t i = 0; i < players_.size(); ++i)
        if (i != id && isActive(players_[i]))
            sendData(players_[i]->peer_, buf.data(), buf.size(), ENET_PACKET_FLAG_RELIABLE);
}

void VskServer::bcastDisconnect(unsigned id) {
    KbxDataBuf buf;
    VskNet::PlayerNotice{VskNet::AIRCRAFT_DISCONNECT, static_cast<std::uint8_t>(id)}.build(buf);
    for (std::size_t i = 0; i < players_.size(); ++i)
        if (i != id && isActive(players_[i]))
            sendData(players_[i]->peer_, buf.data(), buf.size(), ENET_PACKET_FLAG_RELIABLE);
}

void VskServer::bcastChatMessage(unsigned id, std::string const& text) {
    if (id >= players_.size() || !players_[id]) {
        logPrintf(Kbx::LOG_WARNING, "bcastChatMessage (%u): Missing player!", id);
        return;
    }
    KbxDataBuf buf;
    if (!VskNet::Chat{static_cast<std::uint8_t>(id), text}.build(buf)) return;
    for (std::size_t i = 0; i < players_.size(); ++i)
        if (i != id && isActive(players_[i]))
            sendData(players_[i]->peer_, buf.data(), buf.size(), ENET_PACKET_FLAG_RELIABLE);
}

// Sent without the reliable flag: a lost state is soon replaced by a newer one, and resending it
// would deliver old news.
void VskServer::bcastAircraftUpdate(unsigned id, unsigned char const* data, int length) {
    for (std::size_t i = 0; i < players_.size(); ++i)
        if (i != id && isActive(players_[i])) sendData(players_[i]->peer_, data, length, 0);
}

void VskServer::bcastVoiceMessage(unsigned id, unsigned char const* data, int length, unsigned channel) {
    for (std::size_t i = 0; i < players_.size(); ++i)
        if (i != id && isActive(players_[i]) && players_[i]->channel_ == channel)
            sendData(players_[i]->peer_, data, length, ENET_PACKET_FLAG_RELIABLE);
}

void VskServer::sendTaskUpdates() {
    for (std::size_t i = 0; i < players_.size(); ++i) {
        VskServerAircraft* a = players_[i];
        if (!a || a->idle_ || a->task_.tps_.empty()) continue;
        VskTask const& t = a->task_;
        VskNet::TaskUpdate u;
        u.player_id = static_cast<std::uint8_t>(i);
        u.status = static_cast<std::uint8_t>((t.finished_ ? VskNet::TaskUpdate::FINISHED : VskNet::TaskUpdate::NOT_FINISHED) |
                                             (t.in_start_zone_ ? VskNet::TaskUpdate::IN_START_ZONE : 0) |
                                             (t.outlanded_ ? VskNet::TaskUpdate::OUTLANDED : 0));
        // The field is one byte, so a turnpoint index outside 0 to 255 is held at the nearer end
        // instead of wrapping.
        u.turnpoint = static_cast<std::uint8_t>(std::clamp(t.curr_tp_, 0, 255));
        u.task_time = static_cast<float>(t.task_time_);
        u.task_distance = static_cast<float>(t.dist_achieved_);
        // The first report of a finish makes the web timer due, so processEvents tries to hand
        // over the web data later in the same pass.
        if (t.finished_ && !a->finish_reported_) {
            a->finish_reported_ = true;
            web_timer_ = 0.0;
        }
        logPrintf(Kbx::LOG_DEBUG, "Send task update: %s: %.4f sec, %.4f km", a->nick_.c_str(), t.task_time_,
                  t.dist_achieved_ / 1000.0);
        KbxDataBuf buf;
        if (!u.build(buf)) continue;
        for (std::size_t k = 0; k < players_.size(); ++k)
            if (k != i && isActive(players_[k])) sendData(players_[k]->peer_, buf.data(), buf.size(), 0);
    }
}

void VskServer::disconnectPlayer(unsigned id) {
    // An id whose slot is already empty does nothing, so a second disconnect for the same player
    // does no harm.
    if (id >= players_.size() || !players_[id]) return;
    std::fprintf(stderr, "Player %u disconnected\n", id);
    logPrintf(Kbx::LOG_INFO, "Disconnect player: ID = %u", id);
    VskServerAircraft* a = players_[id];
    // The slot is emptied before the others are told, so no later lookup by id finds the leaving
    // player.
    players_[id] = nullptr;
    bcastDisconnect(id);
    logPrintf(Kbx::LOG_DEBUG, "Delete player: ID = %u", id);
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
    // A connection that logged in twice holds two slots; the lower id is returned.
    for (std::size_t i = 0; i < players_.size(); ++i)
        if (players_[i] && players_[i]->peer_ == peer) return static_cast<int>(i);
    return -1;
}

int VskServer::getNumConnectedPlayers() const {
    // Counts each taken slot, idle ones included; getNumActivePlayers leaves the idle ones out.
    return static_cast<int>(std::count_if(players_.begin(), players_.end(), [](auto* a) { return a != nullptr; }));
}

int VskServer::getNumActivePlayers() const {
    return static_cast<int>(
        std::count_if(players_.begin(), players_.end(), [](auto* a) { return a != nullptr && !a->idle_; }));
}

VskServerAircraft* VskServer::findClosestAircraft(double lat, double lon, double& dist) {
    // With nobody in flight, dist keeps this largest value and the result is null, so callers
    // check the pointer before they use dist. Of two equally near aircraft the one with the lower
    // id wins.
    dist = std::numeric_limits<double>::max();
    VskServerAircraft* best = nullptr;
    for (VskServerAircraft* a : players_) {
        if (!a || a->idle_ || !a->hasPosition()) continue;
        double const d = TzxTools::calcGCDistance(lat, lon, a->fix_.latitude_, a->fix_.longitude_);
        if (d < dist) {
            dist = d;
            best = a;
        }
    }
    return best;
}

void VskServer::updateAircraft(int id, VskMPFix const& fix) {
    VskServerBusy busy(*this);
    if (id < 0 || static_cast<std::size_t>(id) >= players_.size() || !players_[static_cast<std::size_t>(id)]) return;
    VskServerAircraft* a = players_[static_cast<std::size_t>(id)];
    // Noted before the fix is added: the existing thermals are sorted by the aircraft's position,
    // so they are sent when the first one is known.
    bool const had_position = a->hasPosition();
    a->addFix(fix);
    // The lookup in addFix may have seen the player leave.
    if (!had_position && players_[static_cast<std::size_t>(id)] == a) sendExistingThermals(static_cast<unsigned>(id));
}

void VskServer::sendExistingThermals(unsigned id) {
    VskServerAircraft* a = id < players_.size() ? players_[id] : nullptr;
    if (!a) return;
    // The references keep the thermals alive while the list is sorted and handed over.
    std::vector<KbxRef<VskSrvThermal>> all;
    if (thermals_)
        thermals_->getAllThermals(all);
    else
        thermal_grid_.getAllThermals(all);
    double const lat = a->fix_.latitude_, lon = a->fix_.longitude_;
    // Thermals with equal keys keep the order in which they were collected.
    std::stable_sort(all.begin(), all.end(), [lat, lon](KbxRef<VskSrvThermal> const& x, KbxRef<VskSrvThermal> const& y) {
        return thermalKey(*x, lat, lon) < thermalKey(*y, lat, lon);
    });
    logPrintf(Kbx::LOG_DEBUG, "Sending %d existing thermals: %u (%s)", static_cast<int>(all.size()), id,
              a->nick_.c_str());
    a->initThermalQueue(all);
}

void VskServer::newThermal(VskSrvThermal* thermal) {
    // Holds a reference of its own, so the thermal outlives the packets served at the end of this
    // method.
    KbxRef<VskSrvThermal> const keep(thermal);
    for (VskServerAircraft* a : players_)
        if (a && !a->idle_) a->insertThermalQueue(thermal);
    // Waits up to 50 ms for one network event. Reached from the grid's update in twoSecondWork,
    // this is the nested case, so no timer runs.
    processEvents(50);
}

void VskServer::bcastSystemMessage(std::string const& text) {
    for (VskServerAircraft* a : players_) {
        if (!isActive(a)) continue;
        if (!VskNet::versionAccepted(a->protocol_major_, a->protocol_minor_)) continue;
        // The text comes from the kill file, up to 1023 characters, and is cut to the length of a
        // chat line here.
        sendMessage(a->peer_, VskNet::SystemMsg{VskNet::sendableText(text, VskNet::max_chat_length)});
    }
}

bool VskServer::sendWebUpdate() {
    // False means that nothing was handed over; the web timer then stays expired and the next pass
    // asks again.
    if (!web_enabled_) return false;
    VskUpdateThread& u = update_thread_;
    // The thread holds the lock while it talks to the directory.
    if (!u.mutex_.tryLock()) return false;
    int const active = getNumActivePlayers();
    int const uptime = getUptime();
    logPrintf(Kbx::LOG_DEBUG, "sendWebUpdate: #players = %d, uptime = %d", active, uptime);
    u.num_players_ = active;
    u.uptime_ = uptime;
    // The record index is the player id, so both bounds apply: the server's slots and the thread's
    // max_players.
    for (std::size_t i = 0; i < players_.size() && i < static_cast<std::size_t>(VskUpdateThread::max_players); ++i) {
        VskServerAircraft const* a = players_[i];
        int const id = static_cast<int>(i);
        VskUpdateThread::Player const* p = u.player(id);
        if (!a) {
            if (p) u.deletePlayer(id);
            continue;
        }
        // Another player in the slot since the record was made.
        if (p && (p->nick != a->nick_ || p->aircraft != a->aircraft_id_)) {
            logPrintf(Kbx::LOG_ERROR, "sendWebUpdate: bogus player: %s, old nick = %s", a->nick_.c_str(),
                      p->nick.c_str());
            u.deletePlayer(id);
            // Makes the code below treat the slot as one without a record, so the new player gets
            // a fresh one if it has joined.
            p = nullptr;
        }
        if (p) {
            // A player who has gone idle keeps its record and is still reported. One who logged in
            // but has not joined yet gets no record.
            u.updatePlayer(*a);
        } else if (!a->idle_) {
            u.newPlayer(*a);
            u.updatePlayer(*a);
        }
    }
    // Released before the post, so the thread finds the lock free when it wakes.
    u.mutex_.unlock();
    u.semaphore_->post();
    return true;
}
