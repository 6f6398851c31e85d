/*
 * Builds the test messages as VskNet::Message values keyed by case name, and loads the expected
 * packets from golden.txt into a map with the same keys, so a test can look up one name in both
 * and compare bytes. The task and state helpers feed several cases, so a number changed in one of
 * them changes each packet that embeds it, and the script's packets must change with it. Fractions
 * such as 812.7 or 4.56 are finer than the packet can hold, which makes truncating and rounding
 * give different bytes. The bare task packets task_empty and task_a exist only in the file, since
 * a task alone is not a Message.
 */
#pragma once
// The messages of tools/net_golden.py, built here from the same values, and
// the packets that script wrote (tests/data/golden.txt).

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "VskNetMessages.h"

namespace nettest {

// The three points have three different oz values because the packet treats the angles differently
// for each: angle1 comes back for LINE and SECTOR, angle2 for SECTOR only.
inline std::vector<VskTaskPoint> taskA() {
    std::vector<VskTaskPoint> t(3);
    t[0].latitude = 46.5;
    t[0].longitude = 7.25;
    // Comes back as 812: the fraction is cut off, where rounding would give 813.
    t[0].elevation = 812.7;
    t[0].oz = VskTaskPoint::LINE;
    t[0].radius = 1000.0;
    t[0].angle1 = 123.9;
    t[0].name = "Start Line";
    t[1].latitude = 46.6458;
    t[1].longitude = 7.6512;
    t[1].elevation = 2362.0;
    t[1].oz = VskTaskPoint::SECTOR;
    t[1].radius = 500.0;
    t[1].angle1 = 270.0;
    t[1].angle2 = 45.0;
    t[1].name = "Niesen";
    t[2].latitude = 46.4981;
    t[2].longitude = 7.2713;
    // A height below zero, so the sign has to survive the whole-number coding.
    t[2].elevation = -3.0;
    t[2].oz = VskTaskPoint::CYLINDER;
    t[2].radius = 3000.0;
    t[2].name = "Finish";
    return t;
}

// Fields not assigned here keep the defaults of VskMPFix. The controls mix positive, negative,
// zero and full deflection.
inline VskMPFix state1() {
    VskMPFix f;
    f.time_ = 43215.5;
    f.latitude_ = 46.52;
    f.longitude_ = 7.31;
    f.altitude_ = 1523.4;
    f.roll_ = 0.3;
    f.pitch_ = -0.05;
    f.heading_ = 4.0;
    // The speed vector's length is sqrt(400 + 25 + 1.44), about 20.65; the read-back test derives
    // its tolerance from that length.
    f.v_north_ = 20.0;
    f.v_east_ = -5.0;
    f.v_down_ = 1.2;
    f.rate_p_ = 0.01;
    f.rate_q_ = -0.02;
    f.rate_r_ = 0.15;
    f.acc_north_ = 0.5;
    f.acc_east_ = 0.1;
    f.acc_down_ = -0.3;
    f.ailerons_ = 0.25f;
    f.elevator_ = 0.5f;  // trim 0.25 is added
    f.rudder_ = -0.5f;
    f.flaps_ = 0.5f;
    f.throttle_ = 0.0f;
    f.airbrakes_ = 1.0f;
    f.gear_down_ = 1;
    f.hooked_ = 1;
    f.thermal_visuals_ = 1;
    return f;
}

// Complements state1: it sets the three flags that state1 leaves alone (engine, canopy, water),
// and ailerons and rudder stand at their opposite ends, so two flags exchanged in the coding show
// up in one of the two packets.
inline VskMPFix state2() {
    VskMPFix f;
    f.time_ = 43216.0;
    f.latitude_ = 46.5201;
    f.longitude_ = 7.3102;
    f.altitude_ = 1530.0;
    f.roll_ = -0.2;
    f.pitch_ = 0.1;
    f.heading_ = 0.5;
    f.v_north_ = 30.0;
    f.v_east_ = 10.0;
    f.v_down_ = -2.0;
    f.rate_r_ = -0.05;
    f.acc_north_ = 1.0;
    f.acc_p_ = 0.1;
    f.acc_q_ = -0.2;
    f.acc_r_ = 0.3;
    f.ailerons_ = -1.0f;
    f.rudder_ = 1.0f;
    f.throttle_ = 1.0f;
    f.engine_on_ = 1;
    f.canopy_open_ = 1;
    f.water_open_ = 1;
    return f;
}

// Fills the towplane and winch fields whatever the method is, so the builder has to pick those
// that belong to the method; a field written for the wrong method makes the bytes differ.
inline VskNet::Connect connect(int method) {
    VskNet::Connect c;
    c.machine_id = 0x1234ABCD;
    c.player_id = 5;
    c.aircraft_id = "ls4";
    c.registration = "D-1234";
    c.comp_id = "XY";
    c.launch.method = static_cast<std::uint8_t>(method);
    // Both lengths lose their fraction on the way: 60.9 comes back as 60 and 1200.5 as 1200.
    c.launch.rope_length = method == 1 ? 60.9 : 1200.5;
    c.launch.towplane_id = "pawnee";
    c.launch.winch_model = "skylaunch.nyx";
    c.launch.winch_latitude = 46.51f;
    c.launch.winch_longitude = 7.26f;
    c.launch.winch_altitude = 640.5f;
    c.launch.winch_direction = 245.7;
    // The other methods leave the task empty, so both an empty and a filled task block follow the
    // launch fields.
    if (method == 1) c.task = taskA();
    return c;
}

// The version is not set here, yet the packet is expected to carry 1 and 8: both come from the
// defaults of ServerInfo, and changing those changes this packet.
inline VskNet::ServerInfo serverInfo() {
    VskNet::ServerInfo s;
    s.player_id = 3;
    s.flags = 0x23;
    s.month = 7;
    s.day = 14;
    s.server_time = 43200.5f;
    s.scenery = "demo";
    s.airport = "Bergwiese";
    s.runway = "27";
    s.thermal_strength = 2.5;
    s.thermal_radius = 150.7;
    s.thermal_ceiling = 2200.0;
    s.cloud_base = 1800.0;
    s.max_thermals = 40;
    // Travels in tenths and is cut, not rounded: 4.56 comes back as 4.5.
    s.wind_strength = 4.56;
    s.wind_direction = 270.4;
    // Each layer is altitude, direction, strength. 280.9 comes back as 280 and 12.34 as 12.3.
    s.wind_layers = {{0.0, 270.0, 3.0}, {1000.0, 280.9, 5.5}, {3000.0, 300.0, 12.34}};
    s.gate_open_time = 45000;
    s.regatta_start = true;
    s.gate_altitude = 1500.9;
    s.task = taskA();
    s.motd = "Welcome!\nFly safe.";
    return s;
}

// Every case of the script by name.
inline std::map<std::string, VskNet::Message> goldenMessages() {
    using namespace VskNet;
    std::map<std::string, Message> m;
    m["login"] = Login{1, 8, 0xDEADBEEF, "Anna Muster", "anna"};
    m["server_info"] = serverInfo();
    // Makes the keys connect_method0 to connect_method3; methods 0 and 3 carry no launch fields
    // after the method byte.
    for (int i = 0; i < 4; ++i) m["connect_method" + std::to_string(i)] = connect(i);
    m["connect_ok"] = ConnectOk{0x21, 7, 14, 43210.25f, 1, 218};

    AircraftInfo existing;
    existing.op = EXISTING_AIRCRAFT;
    existing.player_id = 2;
    existing.aircraft_id = "ask21";
    existing.pilot_name = "Anna Muster";
    existing.nick = "anna";
    existing.registration = "HB-1234";
    existing.comp_id = "AM";
    m["existing_aircraft_method0"] = existing;

    AircraftInfo fresh;
    // The same struct serves both aircraft messages; op alone decides which opcode is built.
    fresh.op = NEW_AIRCRAFT;
    fresh.player_id = 6;
    fresh.aircraft_id = "ka8";
    fresh.pilot_name = "Bert";
    fresh.registration = "D-5678";
    fresh.launch.method = LaunchData::WINCH;
    fresh.launch.rope_length = 900.0;
    // Negative coordinates, which the other launch data does not have.
    fresh.launch.winch_latitude = -33.25f;
    fresh.launch.winch_longitude = -70.5f;
    fresh.launch.winch_altitude = 500.0f;
    fresh.launch.winch_direction = 10.0;
    fresh.task = taskA();
    m["new_aircraft_method2"] = fresh;

    // The last value is the elevator trim. Added to the 0.5 of state1 it gives 0.75 in the packet.
    m["aircraft_update"] = AircraftUpdate{false, 4, state1(), 0.25};
    m["towplane_update"] = AircraftUpdate{true, 4, state2(), 0.0};
    m["aircraft_inactive"] = PlayerNotice{AIRCRAFT_INACTIVE, 4};
    m["towplane_inactive"] = PlayerNotice{TOWPLANE_INACTIVE, 4};
    m["aircraft_disconnect"] = PlayerNotice{AIRCRAFT_DISCONNECT, 6};
    m["logout"] = PlayerNotice{LOGOUT, 3};
    m["chat"] = Chat{3, "Thermal at the ridge, 2 m/s"};
    m["chat_server"] = Chat{255, "Server restarts soon"};
    m["system_msg"] = SystemMsg{"Server shuts down in 5 minutes"};
    Voice voice{3, 218, {}};
    // The packets hold zero bytes and differ in length (10, 1 and 4), so a reader that ended one
    // at a zero, as it does with texts, would cut the first after two bytes.
    voice.packets = {{0x01, 0x01, 0x00, 0x07, 0x01, 0x00, 0x03, 'a', 'b', 'c'}, {0x00}, {0xfe, 0xed, 0xfa, 0xce}};
    m["voice_chat"] = voice;
    m["comm_frq"] = CommFrq{3, 218};
    m["server_sync"] = ServerSync{43260.75f};
    m["thermal"] = Thermal{46.55f, 7.4f, 650.8, 1800.0, 220.3, 2.35, 1.8, 900.0, 43000.5f};
    m["task_update"] = TaskUpdate{3, 5, 1, 1234.5f, 45678.25f};
    m["noop"] = Code{NOOP};
    m["server_full"] = Code{SERVER_FULL};
    m["unknown_player"] = Code{UNKNOWN_PLAYER};
    m["version_too_old"] = Code{VERSION_TOO_OLD};
    return m;
}

// golden.txt as name -> bytes; empty when the file is missing.
inline std::map<std::string, std::vector<unsigned char>> goldenPackets() {
    std::map<std::string, std::vector<unsigned char>> out;
    std::ifstream in(std::string(VT_TEST_DATA) + "/golden.txt");
    std::string name, hex;
    while (in >> name) {
        // A # in the place of a name drops the rest of that line, so a remark may hold several
        // words. hex is only scratch space here; the next packet overwrites it.
        if (name[0] == '#') {
            std::getline(in, hex);
            continue;
        }
        in >> hex;
        std::vector<unsigned char> bytes;
        // Takes two digits per byte, so "0a1f" gives 0x0a, 0x1f. The bound i + 1 keeps substr on
        // whole pairs: a single digit left at the end is ignored.
        for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
            bytes.push_back(static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
        out[name] = bytes;
    }
    return out;
}

}  // namespace nettest
