#pragma once
// The messages of the multiplayer protocol, one struct per layout, each
// with a builder and a reader.
//
// build() appends the whole packet, opcode first, to a buffer and returns
// false (the buffer left as it was, with a log line) when a field cannot be
// sent: an aircraft or model name that is not a plain name, a list longer
// than its count field. Other texts are sent cleaned (sendableText): names
// cut at 63 bytes, chat at 255. Values that the fields carry truncated are
// held within the field's range first.
//
// read() reads a whole packet from its first byte. It checks the opcode,
// stops at the first missing field and refuses what no side may take:
// texts too long or with control characters, names that are not plain
// where they become paths, positions off the globe, values outside their
// set. The status names the field; the message is unchanged on refusal.
// Bytes after the last field are ignored. Readers do not log: the side that
// reads does, with logRefused or its own words.
//
//   KbxDataBuf buf;
//   VskNet::Chat{3, "hello"}.build(buf);
//   VskNet::Message m;
//   if (auto st = VskNet::read(buf, m); !st) VskNet::logRefused("VskServer", st);

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "KbxDataBuf.h"
#include "VskMPFix.h"
#include "VskNet.h"
#include "task/VskTaskPoint.h"

namespace VskNet {

// How a player is launched, as CONNECT, EXISTING_AIRCRAFT and NEW_AIRCRAFT
// carry it. Only method 1 sends the rope length and tow plane, only method
// 2 the cable length and the winch.
struct LaunchData {
    enum Method : std::uint8_t { NONE = 0, AEROTOW = 1, WINCH = 2, SELF_LAUNCH = 3 };
    std::uint8_t method = NONE;
    double rope_length = 0.0;  // m: tow rope (1) or winch cable (2)
    std::string towplane_id;   // 1: the tow plane's aircraft directory
    std::string winch_model;   // 2: model file of the winch; may be empty
    float winch_latitude = 0.0f;  // 2: degrees
    float winch_longitude = 0.0f;
    float winch_altitude = 0.0f;     // 2: m
    double winch_direction = 0.0;    // 2: launch heading, degrees
};

// A single opcode byte: NOOP and the refusals SERVER_FULL, UNKNOWN_PLAYER,
// VERSION_TOO_OLD.
struct Code {
    std::uint8_t op = NOOP;
    bool build(KbxDataBuf& buf) const;
    ReadStatus read(KbxDataBuf const& buf);
};

struct Login {
    std::uint8_t major = VT_PROTOCOL_MAJ;
    std::uint8_t minor = VT_PROTOCOL_MIN;
    std::uint32_t machine_id = 0;
    std::string pilot_name;
    std::string nick;
    bool build(KbxDataBuf& buf) const;
    ReadStatus read(KbxDataBuf const& buf);
};

struct WindLayer {
    double altitude = 0.0;   // m above ground
    double direction = 0.0;  // degrees
    double strength = 0.0;   // m/s
};

struct ServerInfo {
    std::uint8_t major = VT_PROTOCOL_MAJ;
    std::uint8_t minor = VT_PROTOCOL_MIN;
    std::uint8_t player_id = 0;
    std::uint8_t flags = 0;
    std::uint8_t month = 1;
    std::uint8_t day = 1;
    float server_time = 0.0f;  // s since midnight
    std::string scenery;
    std::string airport;
    std::string runway;
    double thermal_strength = 0.0;  // m/s
    double thermal_radius = 0.0;    // m
    double thermal_ceiling = 0.0;   // m
    double cloud_base = 0.0;        // m
    int max_thermals = 0;
    double wind_strength = 0.0;   // m/s
    double wind_direction = 0.0;  // degrees
    std::vector<WindLayer> wind_layers;  // at most 255
    int gate_open_time = 0;  // s since midnight; <= 0: always open
    bool regatta_start = false;
    double gate_altitude = 0.0;  // m above mean sea level
    std::vector<VskTaskPoint> task;
    std::string motd;
    bool build(KbxDataBuf& buf) const;
    ReadStatus read(KbxDataBuf const& buf);
};

struct Connect {
    std::uint32_t machine_id = 0;
    std::uint8_t player_id = 0;
    std::string aircraft_id;
    std::string registration;
    std::string comp_id;
    LaunchData launch;
    std::vector<VskTaskPoint> task;
    bool build(KbxDataBuf& buf) const;
    ReadStatus read(KbxDataBuf const& buf);
};

struct ConnectOk {
    std::uint8_t flags = 0;
    std::uint8_t month = 1;
    std::uint8_t day = 1;
    float server_time = 0.0f;
    std::uint8_t voice_codec = 0;  // 0: no voice chat
    std::uint16_t channel = 0;     // 118 + channel / 40 MHz
    bool build(KbxDataBuf& buf) const;
    ReadStatus read(KbxDataBuf const& buf);
};

// EXISTING_AIRCRAFT (op 6) or NEW_AIRCRAFT (op 9).
struct AircraftInfo {
    std::uint8_t op = NEW_AIRCRAFT;
    std::uint8_t player_id = 0;
    std::string aircraft_id;
    std::string pilot_name;
    std::string nick;
    std::string registration;
    std::string comp_id;
    LaunchData launch;
    std::vector<VskTaskPoint> task;
    bool build(KbxDataBuf& buf) const;
    ReadStatus read(KbxDataBuf const& buf);
};

// AIRCRAFT_UPDATE, or TOWPLANE_UPDATE with the id of the tow plane's owner.
struct AircraftUpdate {
    bool towplane = false;
    std::uint8_t player_id = 0;
    VskMPFix state;
    double elevator_trim = 0.0;  // added to the elevator when sent; 0 when read
    bool build(KbxDataBuf& buf) const;
    ReadStatus read(KbxDataBuf const& buf);
};

// A message of a player id alone: LOGOUT, AIRCRAFT_DISCONNECT,
// AIRCRAFT_INACTIVE or TOWPLANE_INACTIVE.
struct PlayerNotice {
    std::uint8_t op = LOGOUT;
    std::uint8_t player_id = 0;
    bool build(KbxDataBuf& buf) const;
    ReadStatus read(KbxDataBuf const& buf);
};

// From the server, player id 255 marks a message of the server's own.
struct Chat {
    std::uint8_t player_id = 0;
    std::string text;
    bool build(KbxDataBuf& buf) const;
    ReadStatus read(KbxDataBuf const& buf);
};

// The server operator's announcement; no player id.
struct SystemMsg {
    std::string text;
    bool build(KbxDataBuf& buf) const;
    ReadStatus read(KbxDataBuf const& buf);
};

// Coded voice packets, opaque here; at most 65535 of at most 65535 bytes.
struct Voice {
    std::uint8_t player_id = 0;
    std::uint16_t channel = 0;
    std::vector<std::vector<std::uint8_t>> packets;
    bool build(KbxDataBuf& buf) const;
    ReadStatus read(KbxDataBuf const& buf);
};

struct CommFrq {
    std::uint8_t player_id = 0;
    std::uint16_t channel = 0;
    bool build(KbxDataBuf& buf) const;
    ReadStatus read(KbxDataBuf const& buf);
};

struct ServerSync {
    float server_time = 0.0f;
    bool build(KbxDataBuf& buf) const;
    ReadStatus read(KbxDataBuf const& buf);
};

struct Thermal {
    float latitude = 0.0f;
    float longitude = 0.0f;
    double base = 0.0;       // m, altitude of the foot
    double height = 0.0;     // m above the base
    double radius = 0.0;     // m
    double strength = 0.0;   // m/s
    double strength2 = 0.0;  // m/s
    double duration = 0.0;   // s
    float start_time = 0.0f;  // server time, s
    bool build(KbxDataBuf& buf) const;
    ReadStatus read(KbxDataBuf const& buf);
};

struct TaskUpdate {
    enum Status : std::uint8_t { NOT_FINISHED = 1, FINISHED = 2, IN_START_ZONE = 4, OUTLANDED = 8 };
    std::uint8_t player_id = 0;
    std::uint8_t status = NOT_FINISHED;
    std::uint8_t turnpoint = 0;
    float task_time = 0.0f;      // s since the player's start
    float task_distance = 0.0f;  // m
    bool build(KbxDataBuf& buf) const;
    ReadStatus read(KbxDataBuf const& buf);
};

using Message = std::variant<Code, Login, ServerInfo, Connect, ConnectOk, AircraftInfo, AircraftUpdate, PlayerNotice,
                             Chat, SystemMsg, Voice, CommFrq, ServerSync, Thermal, TaskUpdate>;

// The opcode a message is sent with.
std::uint8_t opcodeOf(Message const& message);
bool build(Message const& message, KbxDataBuf& buf);
// Reads any packet: an empty packet and an unknown opcode are refused, the
// rest goes to the reader of its opcode. message is unchanged on refusal.
ReadStatus read(KbxDataBuf const& buf, Message& message);

}  // namespace VskNet
