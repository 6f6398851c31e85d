#pragma once
// The multiplayer server: one flight for up to 32 players. It reads its
// situation and scenery, opens an ENet host and runs one loop on the main
// thread that serves the network, keeps the clock and the timers, times out
// idle players and watches for a shutdown request left by the launcher.
//
// Passes nest: a ground lookup serves the network on its way so that
// packets keep flowing while terrain is read. A nested pass serves the
// network only (one level deep, no timers), and a slot that is
// disconnected while a pass is under way is freed only when the outermost
// pass has ended, so no caller is left holding a freed slot.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "KbxDataBuf.h"
#include "KbxLogger.h"
#include "KbxRef.h"
#include "KbxTime.h"
#include "VskClient.h"
#include "VskMPFix.h"
#include "VskNetMessages.h"
#include "VskServerAircraft.h"
#include "VskServerArgs.h"
#include "VskServerGround.h"
#include "VskSituation.h"
#include "VskSrvThermal.h"
#include "VskSrvThermalGrid.h"
#include "VskUpdateThread.h"

struct _ENetHost;
struct _ENetPeer;
struct _ENetPacket;
class NyxScene;
class TzxTerrainGroup;

inline constexpr char const* VT_SERVER_VERSION_STRING = "Ventara Server v1.10.01";

class VskServer : public VskSrvThermalHost {
public:
    static constexpr int max_players = 32;
    static constexpr double no_shutdown = -9999.0;
    static constexpr double idle_after_drop = 360.0;  // s a dropped player's slot is kept
    static constexpr int max_kill_minutes = 7 * 24 * 60;
    // Connections beyond the slots: a launcher's login may linger beside
    // its simulator's connection (up to ENet's 30-s time-out when its
    // disconnect is lost), and a full server can still say so.
    static constexpr int spare_peers = max_players + 8;
    static constexpr std::size_t max_packet_size = 64 * 1024;
    static constexpr std::size_t max_waiting_data = 256 * 1024;  // per peer, queued or in reassembly
    static constexpr std::size_t max_voice_size = 8 * 1024;

    VskServer();
    ~VskServer() override;
    VskServer(VskServer const&) = delete;
    VskServer& operator=(VskServer const&) = delete;

    // Start-up: options, log, situation, message of the day, scenery,
    // thermal grid size, ENet host and slots. False on a fatal failure.
    bool init(int argc, char const* const* argv);
    // The main loop; returns only when the exit hook returns (tests).
    void run();
    // What run does before its loop: the clocks started, the uptime base.
    void startLoop();
    // One turn of the main loop: the 2-s work when due, then a pass.
    void loopStep(unsigned timeout_ms = 100);
    // One pass of the timers, then one network service call.
    void processEvents(unsigned timeout_ms);
    int processNetworkEvents(unsigned timeout_ms);
    void bcastSync();
    // Removes the control files, closes ENet and the log and calls the exit
    // hook with 0.
    void shutdown();
    int getUptime() const;

    static bool startLog(std::string const& path, Kbx::LogLevel level);
    static void stopLog();
    // Formats into at most 4095 characters; the result is written as text.
    static void logPrintf(Kbx::LogLevel level, char const* format, ...) __attribute__((format(printf, 2, 3)));

    bool initTerrain(std::string const& terrain_id);
    bool findTerrainTriangle(double lat, double lon, TzxSearchTriangle& tri) override;
    double calcTerrainElevation(double lat, double lon);

    // Packets and slots, as far as the loop needs them.
    bool parsePacket(_ENetPacket* packet, _ENetPeer* peer);
    void sendData(_ENetPeer* peer, unsigned char const* data, int length, unsigned flag);
    void sendMessage(_ENetPeer* peer, VskNet::Message const& message);
    int newPlayer(_ENetPeer* peer, unsigned machine_id, int major, int minor, std::string const& pilot_name,
                  std::string const& nick, unsigned char& result);
    bool connectPlayer(_ENetPeer* peer, VskNet::Connect const& c, unsigned char& result);
    void disconnectPlayer(unsigned id);
    int findPlayerID(_ENetPeer* peer) const;
    int getNumConnectedPlayers() const;
    int getNumActivePlayers() const;
    // The nearest active player with a position, or null; dist in m.
    VskServerAircraft* findClosestAircraft(double lat, double lon, double& dist) override;
    void updateAircraft(int id, VskMPFix const& fix);
    void sendServerInfo(unsigned id);
    void sendExistingAircraft(unsigned id);
    void bcastNewAircraft(unsigned id);
    void bcastDisconnect(unsigned id);
    void bcastChatMessage(unsigned id, std::string const& text);
    void bcastSystemMessage(std::string const& text);
    // The received bytes as they came, to every other active slot (all of
    // them on the channel, for voice).
    void bcastAircraftUpdate(unsigned id, unsigned char const* data, int length);
    void bcastVoiceMessage(unsigned id, unsigned char const* data, int length, unsigned channel);
    void sendTaskUpdates();
    // Every thermal alive, nearest first, queued for the player.
    void sendExistingThermals(unsigned id);
    // A thermal just made: queued for every active player.
    void newThermal(VskSrvThermal* thermal) override;
    // Hands the player count, uptime and player records to the web status
    // thread and wakes it; false when web reports are off or the thread is
    // busy posting (its lock is only tried).
    bool sendWebUpdate();
    // "0x******EF": enough to tell two computers apart in a log, not to
    // stand in for one.
    static std::string maskedId(unsigned machine_id);

    // ---- hooks for the tests ----

    // Milliseconds since midnight; the local clock unless set before run.
    void setClock(std::function<int()> now_ms) { now_ms_ = std::move(now_ms); }
    // Called with the exit status instead of ending the process.
    void setExitHook(std::function<void(int)> hook) { exit_hook_ = std::move(hook); }
    // Address the host binds (default every interface).
    void setBindHost(std::string host) { bind_host_ = std::move(host); }
    void setGround(std::unique_ptr<VskServerGround> ground) { ground_ = std::move(ground); }
    // Thermals handed to newcomers from this source instead of the grid.
    void setThermals(std::unique_ptr<VskSrvThermalSource> thermals) { thermals_ = std::move(thermals); }
    int port() const;
    // Nested network passes under way (0 or 1).
    int nestedPasses() const { return nested_; }
    bool stopped() const { return stopped_; }

    static KbxLogger& log_;

    _ENetHost* host_ = nullptr;
    KbxTime clock_;
    double curr_time_ = 0.0;  // s of the day; float only on the wire
    double sync_timer_ = 1.0;
    int pass_count_ = 0;
    std::int64_t start_time_ = 0;
    bool connect_event_ = false;
    bool web_enabled_ = false;
    std::string server_name_;
    std::string scenery_name_;
    std::string motd_;
    VskSituation situation_;
    std::unique_ptr<NyxScene> scene_;
    KbxRef<TzxTerrainGroup> terrain_;
    std::vector<VskServerAircraft*> players_;
    double web_timer_ = 0.0;
    double web_interval_ = 60.0;
    double task_update_timer_ = 15.0;
    double shutdown_timer_ = no_shutdown;
    double kill_poll_timer_ = 1.0;
    std::uint16_t comm_channel_ = 218;
    // The shared thermals, on a grid sized from the scenery's extent.
    int grid_rows_ = 0, grid_cols_ = 0;
    VskSrvThermalGrid thermal_grid_;
    std::string web_host_;
    int web_port_ = 80;
    VskUpdateThread update_thread_;
    int per_address_ = 4;  // slots and connections one address may hold

private:
    // The clock's milliseconds since the previous call, across midnight.
    int clockStep();
    void twoSecondWork();
    void pollKillFile();
    bool loadMotd(std::string const& name);
    std::string serversPath(std::string const& file) const;
    void handleConnect(_ENetPeer* peer);
    void handleDisconnect(_ENetPeer* peer);
    // The sender check of packets that name a player: the slot of an
    // active player whose bound peer sent it, or null. A logout is also
    // taken for an idle slot from the slot's address.
    VskServerAircraft* senderSlot(unsigned id, _ENetPeer* peer, unsigned char op);
    bool parseChat(KbxDataBuf const& buf, _ENetPeer* peer);
    void handleMessage(VskNet::Message const& m, _ENetPacket* packet, _ENetPeer* peer);
    void freeRetired();
    void initWebReports();

    VskENetLibrary enet_;
    std::function<int()> now_ms_;
    std::function<void(int)> exit_hook_;
    std::string bind_host_;
    std::unique_ptr<VskServerGround> ground_;
    std::unique_ptr<VskSrvThermalSource> thermals_;
    KbxTime two_second_timer_;
    int busy_ = 0;    // passes and other users of slots under way
    int nested_ = 0;  // nested network passes under way
    bool stopped_ = false;
    // Slots disconnected while a pass was under way.
    std::vector<VskServerAircraft*> retired_;

    friend class VskServerBusy;
};
