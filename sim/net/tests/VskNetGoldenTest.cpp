// Our packets against those of an encoder written on its own from the
// protocol's tables (tools/net_golden.py): byte for byte, and each of its
// packets read back to the fields it was made from.

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GoldenMessages.h"
#include "VskNet.h"
#include "VskNetMessages.h"

namespace {

// High half first, as in golden.txt: 0xAB becomes "ab". Comparing texts makes a failed test print
// both packets in a form that can be searched for in the file.
std::string hex(std::vector<unsigned char> const& bytes) {
    static char const digits[] = "0123456789abcdef";
    std::string s;
    for (unsigned char b : bytes) {
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s;
}

KbxDataBuf packet(std::vector<unsigned char> const& bytes) { return KbxDataBuf(bytes); }

// Compares a decoded task with what the packet can hold of the sent one, not with the sent values
// themselves. The ASSERT on the size leaves only this helper; the calling test goes on after it.
void expectSameTask(std::vector<VskTaskPoint> const& got, std::vector<VskTaskPoint> const& sent) {
    ASSERT_EQ(got.size(), sent.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE("task point " + std::to_string(i));
        // Coordinates travel as floats. 46.6458 has no exact float, so comparing with the double
        // would fail even for a perfect packet.
        EXPECT_EQ(got[i].latitude, static_cast<float>(sent[i].latitude));
        EXPECT_EQ(got[i].longitude, static_cast<float>(sent[i].longitude));
        EXPECT_EQ(got[i].elevation, std::trunc(sent[i].elevation));
        EXPECT_EQ(got[i].oz, sent[i].oz);
        // The radius is coded in steps of ten: 1234 would come back as 1230. Those of taskA are
        // multiples of ten and return unchanged.
        EXPECT_EQ(got[i].radius, std::trunc(sent[i].radius / 10.0) * 10.0);
        // For taskA the expected angle pairs are 123 and 180 for the line, 270 and 45 for the
        // sector, 0 and 180 for the cylinder: an angle the zone does not carry is filled in by the
        // reader.
        EXPECT_EQ(got[i].angle1, sent[i].oz == VskTaskPoint::CYLINDER ? 0.0 : std::trunc(sent[i].angle1));
        EXPECT_EQ(got[i].angle2, sent[i].oz == VskTaskPoint::SECTOR ? std::trunc(sent[i].angle2) : 180.0);
        EXPECT_EQ(got[i].name, sent[i].name);
        EXPECT_EQ(got[i].alt_limit, VskTaskPoint().alt_limit);
    }
}

}  // namespace

// Goes through our messages and demands a golden packet for each. Packets in the file without a
// message here are not noticed by this loop.
TEST(NetGolden, EveryMessageWeBuildEqualsTheIndependentEncoder) {
    auto const golden = nettest::goldenPackets();
    auto const messages = nettest::goldenMessages();
    ASSERT_FALSE(golden.empty()) << "golden.txt missing";
    // Every message kind is among the cases.
    for (unsigned char op : VskNet::all_opcodes) {
        // Stays false for an opcode that has no case in goldenMessages, so a new entry in
        // all_opcodes fails here until a case is added.
        bool found = false;
        for (auto const& [name, m] : messages) found = found || VskNet::opcodeOf(m) == op;
        EXPECT_TRUE(found) << VskNet::opcodeName(op);
    }
    for (auto const& [name, m] : messages) {
        SCOPED_TRACE(name);
        // Must be an ASSERT: without the entry, the at() below would throw.
        ASSERT_EQ(golden.count(name), 1u);
        KbxDataBuf buf;
        ASSERT_TRUE(VskNet::build(m, buf));
        EXPECT_EQ(hex(buf.bytes()), hex(golden.at(name)));
    }
    // The task packets have a build function of their own and are not part of the Message variant,
    // so they are checked apart from the loop.
    KbxDataBuf empty, task;
    ASSERT_TRUE(VskNet::buildTaskPacket({}, empty));
    EXPECT_EQ(hex(empty.bytes()), hex(golden.at("task_empty")));
    ASSERT_TRUE(VskNet::buildTaskPacket(nettest::taskA(), task));
    EXPECT_EQ(hex(task.bytes()), hex(golden.at("task_a")));
}

// Reading a golden packet and building it again gives the same bytes: the
// reader restores every field the builder codes. The state block is the
// exception: a decoded angle or control coded again may truncate one step
// lower, so its fields are compared within a step below.
TEST(NetGolden, EveryGoldenPacketReadsBackAndBuildsTheSameBytes) {
    for (auto const& [name, bytes] : nettest::goldenPackets()) {
        // rfind with position 0 tests for the prefix only. It skips task_empty and task_a, which
        // read() is not asked to take, but task_update shares the prefix and is an ordinary
        // message, hence the exception.
        if (name.rfind("task_", 0) == 0 && name != "task_update") continue;
        if (name == "aircraft_update" || name == "towplane_update") continue;
        SCOPED_TRACE(name);
        VskNet::Message m;
        VskNet::ReadStatus const st = VskNet::read(packet(bytes), m);
        ASSERT_TRUE(st) << st.text();
        KbxDataBuf again;
        ASSERT_TRUE(VskNet::build(m, again));
        EXPECT_EQ(hex(again.bytes()), hex(bytes));
    }
}

// The sent message has towplane and winch fields filled for all four methods, so the defaults
// expected below show that the foreign ones were left out of the packet.
TEST(NetGolden, ConnectReadsBackEachStartMethod) {
    auto const golden = nettest::goldenPackets();
    for (int method = 0; method < 4; ++method) {
        SCOPED_TRACE(method);
        VskNet::Connect sent = nettest::connect(method), got;
        ASSERT_TRUE(got.read(packet(golden.at("connect_method" + std::to_string(method)))));
        EXPECT_EQ(got.machine_id, 0x1234ABCDu);
        EXPECT_EQ(got.player_id, 5);
        EXPECT_EQ(got.aircraft_id, "ls4");
        EXPECT_EQ(got.registration, "D-1234");
        EXPECT_EQ(got.comp_id, "XY");
        EXPECT_EQ(got.launch.method, method);
        // Only the method's own fields travel; the rest keep their defaults.
        EXPECT_EQ(got.launch.rope_length, method == 1 ? 60.0 : method == 2 ? 1200.0 : 0.0);
        // Method 1 brings back the towplane, method 2 the winch, 0 and 3 neither.
        EXPECT_EQ(got.launch.towplane_id, method == 1 ? "pawnee" : "");
        EXPECT_EQ(got.launch.winch_model, method == 2 ? "skylaunch.nyx" : "");
        // These three travel as floats and compare exactly, while the direction below loses its
        // fraction: 245.7 becomes 245.
        EXPECT_EQ(got.launch.winch_latitude, method == 2 ? 46.51f : 0.0f);
        EXPECT_EQ(got.launch.winch_longitude, method == 2 ? 7.26f : 0.0f);
        EXPECT_EQ(got.launch.winch_altitude, method == 2 ? 640.5f : 0.0f);
        EXPECT_EQ(got.launch.winch_direction, method == 2 ? 245.0 : 0.0);
        // Only method 1 was sent with a task; for the others this checks that the task comes back
        // empty.
        expectSameTask(got.task, sent.task);
    }
}

TEST(NetGolden, ExistingAircraftWithMethodZeroCarriesNoLaunchFields) {
    // A copy, not a reference: the map returned by goldenPackets is gone after this statement.
    auto const bytes = nettest::goldenPackets().at("existing_aircraft_method0");
    VskNet::AircraftInfo got;
    ASSERT_TRUE(got.read(packet(bytes)));
    EXPECT_EQ(got.op, VskNet::EXISTING_AIRCRAFT);
    EXPECT_EQ(got.player_id, 2);
    EXPECT_EQ(got.aircraft_id, "ask21");
    EXPECT_EQ(got.pilot_name, "Anna Muster");
    EXPECT_EQ(got.nick, "anna");
    EXPECT_EQ(got.registration, "HB-1234");
    EXPECT_EQ(got.comp_id, "AM");
    EXPECT_EQ(got.launch.method, 0);
    EXPECT_TRUE(got.task.empty());
    // Method byte, then straight the empty task block: nothing in between.
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes[bytes.size() - 2], 0);
    EXPECT_EQ(bytes.back(), 0);
}

// The expected numbers are those of serverInfo after the packet's truncation, for example 150.7 to
// 150 for the thermal radius and 1500.9 to 1500 for the gate.
TEST(NetGolden, ServerInfoReadsBackWindLayersAndTask) {
    VskNet::ServerInfo got;
    VskNet::ReadStatus const st = got.read(packet(nettest::goldenPackets().at("server_info")));
    ASSERT_TRUE(st) << st.text();
    EXPECT_EQ(got.major, 1);
    EXPECT_EQ(got.minor, 8);
    EXPECT_EQ(got.player_id, 3);
    EXPECT_EQ(got.flags, 0x23);
    EXPECT_EQ(got.month, 7);
    EXPECT_EQ(got.day, 14);
    EXPECT_EQ(got.server_time, 43200.5f);
    EXPECT_EQ(got.scenery, "demo");
    EXPECT_EQ(got.airport, "Bergwiese");
    EXPECT_EQ(got.runway, "27");
    // Values coded in tenths are scaled back on reading, so the last bits may differ from the
    // literal; DOUBLE_EQ allows for that. Whole numbers are compared exactly.
    EXPECT_DOUBLE_EQ(got.thermal_strength, 2.5);
    EXPECT_EQ(got.thermal_radius, 150.0);
    EXPECT_EQ(got.thermal_ceiling, 2200.0);
    EXPECT_EQ(got.cloud_base, 1800.0);
    EXPECT_EQ(got.max_thermals, 40);
    EXPECT_DOUBLE_EQ(got.wind_strength, 4.5);
    EXPECT_EQ(got.wind_direction, 270.0);
    ASSERT_EQ(got.wind_layers.size(), 3u);
    // Altitude, direction, strength, in the order the layers were sent.
    double const want[3][3] = {{0, 270, 3.0}, {1000, 280, 5.5}, {3000, 300, 12.3}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(got.wind_layers[i].altitude, want[i][0]);
        EXPECT_EQ(got.wind_layers[i].direction, want[i][1]);
        EXPECT_DOUBLE_EQ(got.wind_layers[i].strength, want[i][2]);
    }
    EXPECT_EQ(got.gate_open_time, 45000);
    EXPECT_TRUE(got.regatta_start);
    EXPECT_EQ(got.gate_altitude, 1500.0);
    expectSameTask(got.task, nettest::taskA());
    // The line break inside the text has to survive; it must not be treated as a control character
    // to be removed.
    EXPECT_EQ(got.motd, "Welcome!\nFly safe.");
}

TEST(NetGolden, VoiceChatReadsBackEveryPacketInOrder) {
    VskNet::Voice got;
    ASSERT_TRUE(got.read(packet(nettest::goldenPackets().at("voice_chat"))));
    // std::get throws if the case holds another kind of message. The copy is needed because the
    // map is a temporary.
    auto const sent = std::get<VskNet::Voice>(nettest::goldenMessages().at("voice_chat"));
    EXPECT_EQ(got.player_id, 3);
    EXPECT_EQ(got.channel, 218);
    EXPECT_EQ(got.packets, sent.packets);
}

// The first letter follows the opcode at once, with no sender before the text as Chat has.
TEST(NetGolden, SystemMessageTextStartsRightAfterTheOpcode) {
    auto const bytes = nettest::goldenPackets().at("system_msg");
    ASSERT_GT(bytes.size(), 2u);
    EXPECT_EQ(bytes[0], VskNet::SYSTEM_MSG);
    EXPECT_EQ(bytes[1], 'S');
    VskNet::SystemMsg got;
    ASSERT_TRUE(got.read(packet(bytes)));
    EXPECT_EQ(got.text, "Server shuts down in 5 minutes");
}

TEST(NetGolden, UpdatesReadBackWithinOneStepOfEachField) {
    auto const golden = nettest::goldenPackets();
    for (char const* name : {"aircraft_update", "towplane_update"}) {
        SCOPED_TRACE(name);
        auto const& bytes = golden.at(name);
        // The size does not depend on the values: both states, with different fields set, give 61
        // bytes.
        EXPECT_EQ(bytes.size(), 61u);
        auto const sent = std::get<VskNet::AircraftUpdate>(nettest::goldenMessages().at(name));
        VskNet::AircraftUpdate got;
        ASSERT_TRUE(got.read(packet(bytes)));
        EXPECT_EQ(got.towplane, sent.towplane);
        EXPECT_EQ(got.player_id, 4);
        VskMPFix const& a = got.state;
        VskMPFix const& b = sent.state;
        // Time and position are plain floats, so they must match to the last bit once the sent
        // double is narrowed.
        EXPECT_EQ(a.time_, static_cast<float>(b.time_));
        EXPECT_EQ(a.latitude_, static_cast<float>(b.latitude_));
        EXPECT_EQ(a.longitude_, static_cast<float>(b.longitude_));
        EXPECT_EQ(a.altitude_, static_cast<float>(b.altitude_));
        // Half a turn is divided into 32767 steps, about 0.0001 rad each. The heading's step is
        // twice as large because it covers a whole turn: the 4.0 of state1 lies beyond pi.
        double const angle_step = M_PI / 32767.0;
        EXPECT_NEAR(a.roll_, b.roll_, angle_step);
        EXPECT_NEAR(a.pitch_, b.pitch_, angle_step);
        EXPECT_NEAR(a.heading_, b.heading_, 2.0 * angle_step);
        // A vector's error: one magnitude step plus one direction step.
        auto near = [](double got, double want, double mag, double scale) {
            // scale is the number of magnitude steps per unit. For the speed of state1, 1/200 +
            // 20.65/32767 allows an error of about 0.0056; the last term absorbs arithmetic noise.
            EXPECT_NEAR(got, want, 1.0 / scale + mag / 32767.0 + 1e-12);
        };
        // The direction error grows with the vector's length, so the real length is passed on; for
        // state2 it is sqrt(900 + 100 + 4), about 31.7.
        double const v = std::sqrt(b.v_north_ * b.v_north_ + b.v_east_ * b.v_east_ + b.v_down_ * b.v_down_);
        near(a.v_north_, b.v_north_, v, 200.0);
        near(a.v_east_, b.v_east_, v, 200.0);
        near(a.v_down_, b.v_down_, v, 200.0);
        // Here and below mag is an upper bound instead of the exact length: the rates of state1
        // have a length of about 0.15, the angular accelerations of state2 about 0.37.
        near(a.rate_r_, b.rate_r_, 0.2, 500.0);
        near(a.acc_north_, b.acc_north_, 1.0, 500.0);
        near(a.acc_r_, b.acc_r_, 0.4, 500.0);
        EXPECT_EQ(a.gear_down_, b.gear_down_);
        EXPECT_EQ(a.water_open_, b.water_open_);
        EXPECT_EQ(a.engine_on_, b.engine_on_);
        EXPECT_EQ(a.canopy_open_, b.canopy_open_);
        EXPECT_EQ(a.hooked_, b.hooked_);
        EXPECT_EQ(a.thermal_visuals_, b.thermal_visuals_);
        // One nibble step of each control: 1/7 for the signed, 1/15 for the others.
        EXPECT_NEAR(a.ailerons_, b.ailerons_, 1.0 / 7);
        // The trim is not returned on its own; the decoded elevator already contains it, limited
        // to 1. For state1 that is 0.5 + 0.25, so 0.75 is expected.
        EXPECT_NEAR(a.elevator_, std::min(1.0, b.elevator_ + sent.elevator_trim), 1.0 / 7);
        EXPECT_NEAR(a.rudder_, b.rudder_, 1.0 / 7);
        // The sent states never set extra_control_; the reader gives it the decoded rudder, so
        // both sides come from the same packet and need no tolerance.
        EXPECT_EQ(a.extra_control_, a.rudder_);
        // The 0.5 of state1 falls between two steps, 7/15 and 8/15; either passes.
        EXPECT_NEAR(a.flaps_, b.flaps_, 1.0 / 15);
        EXPECT_NEAR(a.throttle_, b.throttle_, 1.0 / 15);
        EXPECT_NEAR(a.airbrakes_, b.airbrakes_, 1.0 / 15);
    }
}
