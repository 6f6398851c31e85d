#pragma once
// Reports the server and its players to a web directory. The server's main
// loop fills the data under mutex_ (taken with a try-lock, so the loop
// never waits) and posts the semaphore; each wake-up sends one server post
// and one post per player record as URL-encoded forms over HTTP/1.0, and
// keeps the ids the directory answers with. Every exchange is bounded: the
// connection and the answer each get their time-out, and setExitFlag cuts
// a wait short.

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "KbxMutex.h"
#include "KbxRef.h"
#include "KbxSemaphore.h"
#include "KbxThread.h"
#include "task/VskTaskPoint.h"

class VskServerAircraft;

class VskUpdateThread : public KbxThread {
public:
    static constexpr int max_players = 32;
    static constexpr long default_timeout_ms = 10000;

    struct Player {
        int web_id = -1;
        std::string name, nick, aircraft, registration, comp_id;
        bool crashed = false, on_ground = false, idle = false, finished = false;
        int altitude = 0;  // m
        int heading = 0;   // degrees
        float speed = 0.0f;  // m/s
        int task_time = 0;   // s
        float latitude = 0.0f, longitude = 0.0f;
        float task_distance = 0.0f;  // km
    };

    // How one post ended.
    enum Result { Answered, NoConnection, NoAnswer };

    VskUpdateThread();
    ~VskUpdateThread() override;

    void run() override;
    // Ends the thread after the cycle under way (or the next one).
    void setExitFlag();

    // Record maintenance; the caller holds mutex_.
    void newPlayer(VskServerAircraft const& aircraft);
    void updatePlayer(VskServerAircraft const& aircraft);
    void deletePlayer(int player_id);
    Player const* player(int player_id) const;

    // One post each; false when no connection could be opened or no
    // answer came in time. The caller holds mutex_.
    bool sendServerData();
    bool sendPlayerData(Player* record);
    // Every record in index order, up to the first that fails.
    bool sendPlayerData();

    // The form bodies.
    std::string serverForm() const;
    std::string playerForm(Player const& p) const;

    // Connect and answer time-outs in ms (the tests shorten them).
    void setTimeouts(long connect_ms, long answer_ms) {
        connect_timeout_ms_ = connect_ms;
        answer_timeout_ms_ = answer_ms;
    }
    int serverId() const { return server_id_.load(); }
    bool running() const { return running_.load(); }
    // Cycles of posts completed.
    int cycles() const { return cycles_.load(); }

    KbxMutex mutex_;
    KbxRef<KbxSemaphore> semaphore_;
    std::atomic<bool> exit_flag_{false};
    std::atomic<bool> running_{false};
    int num_players_ = 0;
    int max_players_ = 0;
    int uptime_ = 0;  // minutes
    std::atomic<int> server_id_{-1};
    int web_port_ = 80;
    int srv_port_ = 1610;
    std::string srv_name_;
    std::string srv_description_;
    std::string srv_address_;
    std::string srv_scenery_;
    std::string web_host_;
    std::string task_desc_ = "Free Flight";
    float task_dist_ = 0.0f;  // km
    std::vector<VskTaskPoint> task_points_;
    std::vector<std::unique_ptr<Player>> player_records_;  // index = player id

private:
    // POSTs the body to the path and reads the answer into id (-1: none).
    Result post(char const* path, std::string const& body, bool server, int& id);

    std::atomic<long> connect_timeout_ms_{default_timeout_ms};
    std::atomic<long> answer_timeout_ms_{default_timeout_ms};
    std::atomic<int> cycles_{0};
};
