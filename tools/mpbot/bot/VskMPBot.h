#pragma once
// A headless multiplayer player for tests and load runs: it logs in as the
// launcher does, joins as the simulator does, flies a scripted circle,
// straight line or recorded track sending its state by the simulator's rules (at most every
// 0.1 s, and only when needUpdate says so), chats, sends voice frames and
// logs out, recording everything it receives with time stamps.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "VskMPFix.h"
#include "VskNetMessages.h"

// A point of a recorded track: seconds from its first point, position.
struct VskMPBotTrackPoint {
    double t;
    double latitude, longitude, altitude;
};

struct VskMPBotOptions {
    std::string server = "127.0.0.1";
    int port = 1610;
    std::string data_dir;  // holds the bot's own machine_id
    std::string pilot_name = "Bot Pilot";
    std::string nick = "bot";
    std::string aircraft_id = "ls4";
    std::string registration = "D-0BOT";
    std::string comp_id = "BT";
    int player_id = -1;  // set by login, or given for joining only
    // For the connection, and then for the answer to a login or a join.
    int timeout_ms = 5000;

    // The flight: a circle of this radius around the centre (0: a straight
    // line north-east from it) at this speed, climbing or sinking.
    double latitude = 46.5;
    double longitude = 7.25;
    double altitude = 1500.0;
    double speed = 25.0;    // m/s
    double radius = 150.0;  // m
    double climb = 0.0;     // m/s
    double duration = 10.0; // s
    // A recorded track flown instead of the circle: the bot joins at
    // track_start seconds into it and stays at its last point after the end.
    std::vector<VskMPBotTrackPoint> track;
    double track_start = 0.0;
    double step = 0.1;      // s between send steps
    bool every_step = false;  // send at each step, as a manoeuvring glider does
    std::vector<std::pair<double, std::string>> chats;  // (s after joining, text)
    // An aerotow start: a tug (towplane_id) flies rope_length metres ahead
    // on the same path and leaves after this many seconds (0: no tug).
    double tow_release = 0.0;
    std::string towplane_id = "pawnee";
    double rope_length = 40.0;
    double voice_interval = 0.0;  // s between voice packets; 0: none
    int voice_frames = 5;         // frames per voice packet
};

class VskMPBot {
public:
    struct Received {
        double time;  // s since the bot started
        std::string text;
    };

    explicit VskMPBot(VskMPBotOptions options);

    // LOGIN; true with the server's answer read and player_id set. A refusal
    // code is recorded and gives false.
    bool login(VskNet::ServerInfo* info = nullptr);
    // CONNECT, the scripted flight and LOGOUT; false when the server did not
    // take the CONNECT.
    bool fly();

    // The multiplayer keys of a situation file, as the launcher writes them
    // after its login: the file is read when it exists, the keys set, and it
    // is written back.
    static bool writeSituation(std::string const& path, std::string const& server, int port, std::string const& nick,
                               int player_id);

    // The fixes of an IGC file as a track (GNSS altitude, else pressure
    // altitude; a day's end in the file carries on past 24 h). False, with a
    // log line, for a file that does not read or holds fewer than two fixes.
    static bool loadIgcTrack(std::string const& path, std::vector<VskMPBotTrackPoint>& track);

    // The state the bot flies at t seconds after joining.
    VskMPFix stateAt(double t, double clock) const;

    std::vector<Received> const& received() const { return received_; }
    // One line per packet: "<time> <summary>".
    bool writeRecord(std::string const& path) const;
    int updatesSent() const { return updates_sent_; }
    std::vector<double> const& updateTimes() const { return update_times_; }
    VskMPBotOptions const& options() const { return options_; }
    // The steady clock's seconds at the bot's start: received times are
    // counted from here.
    double startTime() const { return start_; }

private:
    // Reads the packet once into m and records its summary.
    VskNet::ReadStatus record(KbxDataBuf const& packet, VskNet::Message& m);
    void record(KbxDataBuf const& packet);
    double now() const;

    VskMPBotOptions options_;
    std::uint32_t machine_id_ = 0;
    double start_;
    std::vector<Received> received_;
    int updates_sent_ = 0;
    std::vector<double> update_times_;
};

// A summary line of a packet as the record holds it, from what reading it
// gave: the message, or "refused: " and what was wrong.
std::string describeMessage(VskNet::ReadStatus const& st, VskNet::Message const& m);
