// The flight in a multiplayer session: what each packet from the server
// does to the flight, peers taken in from their loads, and the flight's
// own packets as a server on 127.0.0.1 receives them.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "EnetTestServer.h"
#include "FakeTerrain.h"
#include "FlightUITest.h"
#include "GLTestSupport.h"
#include "InstantPeerLoads.h"
#include "LogCapture.h"
#include "NyxContext.h"
#include "NyxFontManager.h"
#include "SharedFlightServer.h"
#include "VskAircraft.h"
#include "VskApplication.h"
#include "VskAtmosphere.h"
#include "VskDataDir.h"
#include "VskMPAircraft.h"
#include "VskNetMessages.h"
#include "launch/VskTowRope.h"
#include "VskSimClock.h"
#include "TzxSearchTriangle.h"
#include "VskSituation.h"
#include "VskThermal.h"
#include "VskVoiceCodec.h"
#include "voice/VskVoiceChat.h"
#include "flight/VskFlightModule.h"
#include "task/VskTask.h"
#include "setup/VskFlightRules.h"
#include "widgets/VskStyle.h"
#include "windows/VskChatWindow.h"

namespace {

using ::testing::Contains;

// The failed check inside does not stop the test: the caller still gets the buffer in whatever
// state build left it.
KbxDataBuf packet(VskNet::Message const& m) {
    KbxDataBuf buf;
    EXPECT_TRUE(VskNet::build(m, buf));
    return buf;
}

// The flight has no application behind it and its windows are set up, so a test can hand a packet
// straight to parsePacket and read the effect from the flight's members and the chat rows, with no
// network. Tests that need real traffic start a server of their own and go through
// initMultiplayer.
class VskFlightMultiplayerTest : public FlightUITest {
protected:
    void SetUp() override {
        FlightUITest::SetUp();
        // The flags are a global that a CONNECT_OK overwrites. TearDown puts the saved value back,
        // so one test's flags do not reach the next.
        saved_flags_ = Vsk::server_flags;
        flight_.resizeEvent(1024, 768);
        flight_.initWindows();
        // The tests read the flight's lines through this window. A fatal failure in SetUp keeps
        // the test body from running without it.
        ASSERT_TRUE(flight_.chat_window_);
    }
    void TearDown() override {
        Vsk::server_flags = saved_flags_;
        FlightUITest::TearDown();
    }
    // The rows without the blank the window adds at their end.
    std::vector<std::string> chatRows() const {
        // This method hides the base class's method of the same name, so the call has to be
        // qualified.
        std::vector<std::string> rows = FlightUITest::chatRows(flight_);
        for (auto& row : rows)
            while (!row.empty() && row.back() == ' ') row.pop_back();
        return rows;
    }
    // A peer already loaded, as a finished load leaves it.
    VskMPAircraft* addPeer(int id, std::string nick) {
        // The one object goes both into the flight's aircraft list and into the table slot of its
        // player id; the test never deletes it. Going round the loader means no "has joined" line
        // in the chat, so tests that use this can compare the rows exactly.
        auto* a = new VskMPAircraft;
        a->nickname_ = std::move(nick);
        flight_.addAircraft(a);
        flight_.mp_aircraft_[static_cast<std::size_t>(id)] = a;
        return a;
    }
    // The result is 1 for a packet whose opcode is known, even if its content is then ignored, and
    // 0 for an empty buffer or an unknown opcode.
    int parse(VskNet::Message const& m) {
        KbxDataBuf buf = packet(m);
        return flight_.parsePacket(buf);
    }
    // The atmosphere of a shared flight: no thermals or sink of its own.
    void sharedAtmosphere(vttest::FakeTerrain& ground) {
        // The bounds enclose latitude 44.2 and longitude 5.9, where the thermal tests put their
        // thermals.
        VskGeoBounds const bounds{44.0, 5.7, 44.4, 6.1};
        flight_.atmosphere_ = std::make_unique<VskAtmosphere>(&ground, bounds, nullptr);
        VskSituation stn;
        // With both counts at zero, whatever thermals() holds later came from a packet, so the
        // tests can compare its size with exact numbers.
        stn.max_num_thermals = 0;
        stn.max_num_sink = 0;
        flight_.atmosphere_->initialize(stn);
        // These tests do not go through initMultiplayer, which would set this on an atmosphere
        // that is already there.
        flight_.atmosphere_->multiplayer_ = true;
    }
    int saved_flags_ = 0;
    VskFlightModule flight_{nullptr};
};

TEST_F(VskFlightMultiplayerTest, ChatAndServerLinesWithTheirSenders) {
    // Only id 3 has a peer. Id 4 has none and shows as <Unknown>, while 255 stands for the server
    // itself and shares the <server> name with system messages.
    addPeer(3, "Bob");
    EXPECT_EQ(parse(VskNet::Chat{3, "hello"}), 1);
    EXPECT_EQ(parse(VskNet::Chat{4, "who am I"}), 1);
    EXPECT_EQ(parse(VskNet::Chat{255, "server going down"}), 1);
    EXPECT_EQ(parse(VskNet::SystemMsg{"Welcome"}), 1);
    EXPECT_EQ(chatRows(), (std::vector<std::string>{"<Bob> hello", "<Unknown> who am I", "<server> server going down",
                                                    "<server> Welcome"}));
}

TEST_F(VskFlightMultiplayerTest, ConnectOkSetsTheClockFlagsAndChannel) {
    LogCapture log(Kbx::LOG_INFO);
    VskNet::ConnectOk ok;
    ok.flags = 0x21;
    ok.month = 7;
    ok.day = 3;
    // 45296.5 s is 12 h (43200) + 34 min (2040) + 56.5 s. The simulation clock takes it in
    // milliseconds, 45296500, and the log line drops the half second.
    ok.server_time = 45296.5f;
    ok.channel = 5;
    EXPECT_EQ(parse(ok), 1);
    EXPECT_TRUE(flight_.connected_);
    EXPECT_EQ(Vsk::server_flags, 0x21);
    EXPECT_EQ(flight_.comm_channel_, 5);
    EXPECT_EQ(Vsk::sim_time, 45296500u);
    EXPECT_THAT(log.texts(), Contains("CONNECT_OK: server time: 12:34:56"));
}

TEST_F(VskFlightMultiplayerTest, PeersCrashFinishAndLeaveOnce) {
    VskMPAircraft* bob = addPeer(3, "Bob");
    // The finish speed is stored in the peer's task, so the bare peer needs one.
    bob->task_ = new VskTask;
    // A server may repeat a notice. Only the first makes a chat line, which the rows at the end of
    // the test confirm.
    for (int i = 0; i < 3; ++i) parse(VskNet::PlayerNotice{VskNet::AIRCRAFT_INACTIVE, 3});
    VskNet::TaskUpdate done;
    done.player_id = 3;
    done.status = VskNet::TaskUpdate::FINISHED;
    // 5 km in 1000 s leaves the speed at -1, while 100 km in 3600 s further down gives 100 km/h.
    // The later update still sets the speed although the finish was already announced and is not
    // announced again.
    done.task_distance = 5000.0f;
    done.task_time = 1000.0f;
    parse(done);
    parse(done);
    EXPECT_DOUBLE_EQ(bob->task_->speed_, -1.0);
    done.task_distance = 100000.0f;
    done.task_time = 3600.0f;
    parse(done);
    EXPECT_NEAR(bob->task_->speed_, 100.0, 1e-4);
    EXPECT_FALSE(bob->active_);

    // The shared clock reaches the peers; a time outside the day does not.
    parse(VskNet::ServerSync{1000.0f});
    EXPECT_DOUBLE_EQ(bob->curr_time_, 1000.0);
    parse(VskNet::ServerSync{90000.0f});
    EXPECT_DOUBLE_EQ(bob->curr_time_, 1000.0);

    parse(VskNet::PlayerNotice{VskNet::AIRCRAFT_DISCONNECT, 3});
    EXPECT_EQ(flight_.mp_aircraft_[3], nullptr);
    // The peer has left the flight by now, so the pointer is only compared here and no longer
    // followed.
    EXPECT_EQ(std::count(flight_.aircraftList().begin(), flight_.aircraftList().end(), bob), 0);
    EXPECT_EQ(chatRows(), (std::vector<std::string>{"<system> Bob crashed!", "<system> Bob has finished the task",
                                                    "<system> Bob has logged off"}));
}

TEST_F(VskFlightMultiplayerTest, RefusedAndStrayPackets) {
    LogCapture log(Kbx::LOG_ERROR);
    // With no byte to read there is no opcode, which is a different error from an opcode that
    // nobody knows.
    KbxDataBuf empty;
    EXPECT_EQ(flight_.parsePacket(empty), 0);
    KbxDataBuf unknown;
    unknown.addUInt8(0xee);
    EXPECT_EQ(flight_.parsePacket(unknown), 0);
    // One window however often the server says the player is unknown.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(parse(VskNet::Code{VskNet::UNKNOWN_PLAYER}), 1);
    EXPECT_TRUE(flight_.connection_error_);
    EXPECT_EQ(flight_.connection_error_->title_, "Connection Error");
    EXPECT_FALSE(flight_.connected_);
    // A player id beyond the table changes nothing.
    VskNet::AircraftUpdate far;
    // The packet itself is well formed, so it counts as handled and returns 1; only the id has to
    // be caught before it indexes the table.
    far.player_id = 40;
    far.state.time_ = 10.0;
    EXPECT_EQ(parse(far), 1);
    auto const texts = log.texts();
    EXPECT_THAT(texts, Contains("VskClient: Read opcode failed!"));
    EXPECT_THAT(texts, Contains("VskClient: Unknown opcode: 0xee received"));
    // The window is shown once but the log keeps every refusal, so three packets leave three
    // lines.
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "Connection failed: UNKNOWN_PLAYER"), 3);
}

TEST_F(VskFlightMultiplayerTest, PeersTakenInFromTheirLoads) {
    LogCapture log(Kbx::LOG_INFO);
    // Loads that build a bare peer at once.
    flight_.peer_loader_ = instantPeerLoads();
    // Parsing the announcement only starts the load. The peer enters the flight in a later
    // updateMultiplayer, which is why each announcement is followed by settle().
    auto announce = [&](int id, std::string nick) {
        VskNet::AircraftInfo info;
        info.player_id = static_cast<std::uint8_t>(id);
        info.aircraft_id = "ask21";
        info.nick = std::move(nick);
        parse(info);
    };
    // The pause gives a load time to finish between frames: 200 frames wait at least 0.4 s in all.
    auto settle = [&](int frames) {
        for (int i = 0; i < frames; ++i) {
            flight_.updateMultiplayer();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    };
    flight_.client_ = std::make_unique<VskClient>();  // not connected: packets only
    announce(5, "Ann");
    settle(200);
    ASSERT_NE(flight_.mp_aircraft_[5], nullptr);
    EXPECT_EQ(flight_.mp_aircraft_[5]->nickname_, "Ann");
    // Announced again: the old glider leaves first.
    announce(5, "Ann2");
    settle(200);
    EXPECT_EQ(flight_.mp_aircraft_[5]->nickname_, "Ann2");
    // One aircraft, not two: the replaced peer left the list as well as the table slot.
    EXPECT_EQ(flight_.aircraftList().size(), 1u);
    EXPECT_THAT(log.texts(), Contains("Removing MP aircraft: Ann"));
    // A replaced peer goes without a "has logged off" line; only the log mentions its removal.
    EXPECT_EQ(chatRows(), (std::vector<std::string>{"<system> Ann has joined", "<system> Ann2 has joined"}));
}

TEST_F(VskFlightMultiplayerTest, FinishedLoadsComeInOneAFrameUntilAllAreIn) {
    // Five loads already finished: each frame takes one peer in, never more,
    // in announcement order, and the sixth frame has nothing left.
    flight_.peer_loader_ = instantPeerLoads();
    flight_.client_ = std::make_unique<VskClient>();  // not connected: packets only
    // The ids are deliberately out of numerical order, so taking the peers in by table position
    // instead of by announcement would fail.
    int const ids[] = {7, 3, 12, 1, 30};
    for (int id : ids) {
        VskNet::AircraftInfo info;
        info.player_id = static_cast<std::uint8_t>(id);
        info.aircraft_id = "ask21";
        info.nick = "p" + std::to_string(id);
        parse(info);
    }
    // Waiting until no load is busy makes the frame count below exact, since no frame can then
    // find a load unfinished. The deadline turns a stuck loader into a failed test instead of a
    // hanging one.
    auto const end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (flight_.peer_loader_->busy() > 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(flight_.peer_loader_->busy(), 0u);
    for (std::size_t frame = 1; frame <= 6; ++frame) {
        flight_.updateMultiplayer();
        // In frame 3 this is 3: players 7, 3 and 12 are in, 1 and 30 are still out. In frame 6 it
        // stays at 5.
        std::size_t const expected = std::min<std::size_t>(frame, 5);
        EXPECT_EQ(flight_.aircraftList().size(), expected) << "after frame " << frame;
        for (std::size_t k = 0; k < 5; ++k)
            EXPECT_EQ(flight_.mp_aircraft_[static_cast<std::size_t>(ids[k])] != nullptr, k < expected)
                << "player " << ids[k] << " after frame " << frame;
    }
    for (int id : ids) EXPECT_NE(flight_.mp_aircraft_[static_cast<std::size_t>(id)], nullptr) << id;
}

TEST_F(VskFlightMultiplayerTest, APeersTugFliesOnItsRopeUntilItLeaves) {
    flight_.peer_loader_ = instantPeerLoads();
    flight_.client_ = std::make_unique<VskClient>();
    VskNet::AircraftInfo info;
    info.player_id = 6;
    info.aircraft_id = "twin2";
    info.nick = "Tom";
    info.launch.method = VskNet::LaunchData::AEROTOW;
    info.launch.towplane_id = "pawnee";
    info.launch.rope_length = 55;
    parse(info);
    // The loop ends as soon as the glider is in, and the tug is checked without a further frame,
    // so both have to come in together.
    for (int i = 0; i < 200 && !flight_.mp_aircraft_[6]; ++i) {
        flight_.updateMultiplayer();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    VskMPAircraft* glider = flight_.mp_aircraft_[6];
    // The tug sits in a table of its own under the same player id as its glider.
    VskMPAircraft* tug = flight_.mp_towplanes_[6];
    ASSERT_TRUE(glider && tug);
    ASSERT_EQ(flight_.peer_launches_.size(), 1u);
    EXPECT_EQ(flight_.peer_launches_[0].aircraft, glider);
    EXPECT_EQ(flight_.peer_launches_[0].towplane, tug);
    EXPECT_DOUBLE_EQ(flight_.peer_launches_[0].rope->rest_length_, 55.0);
    // The tug leaves with its rope; the glider flies on.
    parse(VskNet::PlayerNotice{VskNet::TOWPLANE_INACTIVE, 6});
    EXPECT_EQ(flight_.mp_towplanes_[6], nullptr);
    EXPECT_TRUE(flight_.peer_launches_.empty());
    EXPECT_EQ(flight_.mp_aircraft_[6], glider);
    // Glider and tug made two aircraft; only the glider is left.
    EXPECT_EQ(flight_.aircraftList().size(), 1u);
}

// Each announcement of the same player replaces the whole launch of the
// one before: no tug, rope or winch of an earlier glider stays behind.
TEST_F(VskFlightMultiplayerTest, AnnouncedAgainAPlayersOldLaunchLeavesFirst) {
    using L = VskNet::LaunchData;
    flight_.peer_loader_ = instantPeerLoads();
    flight_.client_ = std::make_unique<VskClient>();
    // Each step gives the launch that is announced and what has to exist once it is loaded. The
    // order covers changes between winch and aerotow, a winch replaced by another winch, and
    // launches that leave nothing but the glider.
    struct Step {
        std::uint8_t method;
        char const* winch_model;
        bool tug, rope, winch;
    } const steps[] = {
        {L::WINCH, "skylaunch.nyx", false, false, true},
        {L::AEROTOW, "", true, true, false},
        {L::WINCH, "skylaunch.nyx", false, false, true},
        {L::WINCH, "skylaunch.nyx", false, false, true},
        {L::WINCH, "", false, false, false},  // no model: the glider alone
        {L::AEROTOW, "", true, true, false},
        {L::SELF_LAUNCH, "", false, false, false},
    };
    int n = 0;
    for (Step const& step : steps) {
        SCOPED_TRACE(n);
        VskNet::AircraftInfo info;
        info.player_id = 6;
        info.aircraft_id = "twin2";
        // The number makes each nick unique, from "Tom0" to "Tom6", so the wait below can tell the
        // new glider from the one it replaces.
        info.nick = "Tom" + std::to_string(n++);
        info.launch.method = step.method;
        // Tug and rope length are filled in for every step, also where they do not apply, so the
        // method and the winch model alone decide what is built.
        info.launch.towplane_id = "pawnee";
        info.launch.rope_length = 800;
        info.launch.winch_model = step.winch_model;
        parse(info);
        // A filled slot is not enough to end the wait, because it could still hold an earlier
        // glider. Up to 500 frames of at least 2 ms give the load a second or more.
        for (int i = 0; i < 500 && !(flight_.mp_aircraft_[6] && flight_.mp_aircraft_[6]->nickname_ == info.nick); ++i) {
            flight_.updateMultiplayer();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        VskMPAircraft* glider = flight_.mp_aircraft_[6];
        ASSERT_TRUE(glider && glider->nickname_ == info.nick);
        VskMPAircraft* tug = flight_.mp_towplanes_[6];
        EXPECT_EQ(tug != nullptr, step.tug);
        EXPECT_EQ(flight_.aircraftList().size(), step.tug ? 2u : 1u);
        // A launch takes one slot whether it has a rope or a winch. The || binds tighter than the
        // ?:, so this reads as (rope or winch) ? 1 : 0.
        std::size_t const launches = step.rope || step.winch ? 1u : 0u;
        ASSERT_EQ(flight_.peer_launches_.size(), launches);
        if (launches) {
            auto const& slot = flight_.peer_launches_.front();
            EXPECT_EQ(slot.aircraft, glider);
            // On a winch launch both sides are null: the slot must not keep the tug of the step
            // before.
            EXPECT_EQ(slot.towplane, tug);
            EXPECT_EQ(slot.rope != nullptr, step.rope);
            EXPECT_EQ(slot.winch != nullptr, step.winch);
            if (slot.winch) {
                // The announcement has a single length field, and on a winch launch it is the
                // cable's length.
                EXPECT_DOUBLE_EQ(slot.winch->cable_length_, 800.0);
            }
        }
    }
    parse(VskNet::PlayerNotice{VskNet::AIRCRAFT_DISCONNECT, 6});
    EXPECT_TRUE(flight_.aircraftList().empty());
    EXPECT_TRUE(flight_.peer_launches_.empty());
}

TEST_F(VskFlightMultiplayerTest, JoinsAServerAndSendsStatesChatAndChannel) {
    vttest::EnetTestServer server;
    int const port = server.start();
    ASSERT_GT(port, 0);
    VskSituation situation = vttest::sharedSituation(port, 7);
    situation.mp_nick = "Zed";
    situation.aircraftId = "ask21";
    auto* own = new VskAircraft;
    own->registration_ = "D-1234";
    // The glider needs a position and a speed of its own, since its states are sent from it once
    // the server has answered.
    own->setPosition(45.0, 6.0, 1200.0);
    own->v_ned_ = AmxVector3d(25.0, 0.0, 0.0);
    flight_.addAircraft(own);
    flight_.player_aircraft_ = own;
    ASSERT_TRUE(flight_.initMultiplayer(situation));
    EXPECT_TRUE(flight_.multiplayer_);
    EXPECT_STREQ(flight_.quitText(), "Really quit? [Y/N]");
    // Nothing is sent before the server's CONNECT_OK: the CONNECT stays
    // the first packet.
    VskNet::ConnectOk ok;
    ok.server_time = 43200.0f;
    ok.channel = 188;
    ASSERT_TRUE(vttest::answerConnect(flight_, server, ok));
    {
        // The first packet the server ever got has to be the CONNECT, so anything sent earlier
        // would fail the read or the std::get below.
        auto const first = server.received().front();
        KbxDataBuf buf;
        for (unsigned char b : first.bytes) buf.addUInt8(b);
        VskNet::Message m;
        ASSERT_TRUE(VskNet::read(buf, m));
        auto const& connect = std::get<VskNet::Connect>(m);
        EXPECT_EQ(connect.player_id, 7);
        EXPECT_EQ(connect.aircraft_id, "ask21");
        EXPECT_EQ(connect.registration, "D-1234");
    }
    // States go out on 0.1 s steps of the frame time, so one frame of this length makes one due.
    flight_.frame_time_ = 0.1;
    flight_.updateMultiplayer();
    ASSERT_TRUE(server.waitFor([&] { return server.receivedCount(false) >= 1; }, 5000));
    EXPECT_EQ(server.received().back().bytes.at(0), VskNet::AIRCRAFT_UPDATE);
    // A state starts with its opcode, followed by the player id given in the situation.
    EXPECT_EQ(server.received().back().bytes.at(1), 7);

    flight_.sendChatMessage("hello all");
    // The CONNECT_OK put the flight on channel 188, so this call changes nothing. Only the switch
    // to 12 may send a packet, and the count below has to be 1.
    flight_.setCommChannel(188);  // unchanged: nothing
    flight_.setCommChannel(12);
    auto has = [&](unsigned char op) {
        auto const all = server.received();
        return std::any_of(all.begin(), all.end(), [&](auto const& p) { return p.bytes.at(0) == op; });
    };
    // Packets arrive some time after the call that sent them, so the test waits for both kinds
    // before it counts.
    EXPECT_TRUE(server.waitFor([&] { return has(VskNet::CHAT_MSG) && has(VskNet::COMM_FRQ); }, 5000));
    auto const all = server.received();
    EXPECT_EQ(std::count_if(all.begin(), all.end(), [](auto const& p) { return p.bytes.at(0) == VskNet::COMM_FRQ; }),
              1);

    // A glider that is down says so every 0.1 s step instead of its
    // states.
    auto count = [&](unsigned char op) {
        auto const got = server.received();
        return std::count_if(got.begin(), got.end(), [op](auto const& p) { return p.bytes.at(0) == op; });
    };
    // Taken before the glider goes down, so the check at the end can show that no further state
    // was sent.
    auto const states = count(VskNet::AIRCRAFT_UPDATE);
    own->active_ = false;
    // The frames add up to 0.4 s: three full steps, and two halves that together make the fourth.
    // A notice per frame would give five, and dropping the halves would give three.
    for (double dt : {0.1, 0.1, 0.1, 0.05, 0.05}) {
        flight_.frame_time_ = dt;
        flight_.updateMultiplayer();
    }
    ASSERT_TRUE(server.waitFor([&] { return count(VskNet::AIRCRAFT_INACTIVE) >= 4; }, 5000));
    EXPECT_EQ(count(VskNet::AIRCRAFT_INACTIVE), 4);
    EXPECT_EQ(count(VskNet::AIRCRAFT_UPDATE), states);
    for (auto const& p : server.received())
        if (p.bytes.at(0) == VskNet::AIRCRAFT_INACTIVE) {
            // Unlike a state, which the next one replaces, this notice has to arrive, and it holds
            // nothing beyond its opcode and the player id.
            EXPECT_TRUE(p.reliable);
            EXPECT_EQ(p.bytes, (std::vector<unsigned char>{VskNet::AIRCRAFT_INACTIVE, 7}));
        }

    // The end of the flight logs the player out before the connection
    // closes, once.
    flight_.cleanup();
    // The second call finds the flight already logged out and must not send another LOGOUT.
    flight_.cleanup();
    EXPECT_FALSE(flight_.connected_);
    auto logouts = [&] {
        auto const got = server.received();
        return std::count_if(got.begin(), got.end(), [](auto const& p) {
            // The whole packet is compared, so the LOGOUT has to be exactly its opcode and player
            // id, sent reliably.
            return p.reliable && p.bytes == std::vector<unsigned char>{VskNet::LOGOUT, 7};
        });
    };
    EXPECT_TRUE(server.waitFor([&] { return logouts() >= 1; }, 5000));
    EXPECT_EQ(logouts(), 1);
}

// A line typed once reaches the server even while the glider manoeuvres
// over a small upload budget (225 B/s, a modem's share): ENet then drops
// most unreliable packets, and a dropped state is replaced by the next one,
// a dropped chat line by nothing.
TEST_F(VskFlightMultiplayerTest, AChatLineSentOnceArrivesOverAFullUploadBudget) {
    VskApplication::opts_.bandwidth_in = VskOptions().bandwidth_in;
    // The budget has to be set before initMultiplayer opens the connection.
    VskApplication::opts_.bandwidth_out = 225;
    vttest::EnetTestServer server;
    int const port = server.start();
    ASSERT_GT(port, 0);
    VskSituation situation = vttest::sharedSituation(port, 3);
    situation.mp_nick = "Ann";
    auto* own = new VskAircraft;
    own->setPosition(45.0, 6.0, 1200.0);
    own->v_ned_ = AmxVector3d(25.0, 0.0, 0.0);
    flight_.addAircraft(own);
    flight_.player_aircraft_ = own;
    ASSERT_TRUE(flight_.initMultiplayer(situation));
    ASSERT_TRUE(vttest::answerConnect(flight_, server, VskNet::ConnectOk{}));
    auto count = [&](unsigned char op) {
        auto const got = server.received();
        return std::count_if(got.begin(), got.end(), [op](auto const& p) { return p.bytes.at(0) == op; });
    };
    // Pulling and pushing: a state is due at every 0.1 s step, far more
    // than the budget. ENet weighs the budget once a second.
    auto manoeuvre = [&](int steps) {
        for (int i = 0; i < steps; ++i) {
            // The acceleration flips between -10 and 10 at every step, so the last state sent
            // never describes the motion that follows and a new one is due each time.
            own->accel_ned_.x = (i % 2) ? 10.0 : -10.0;
            flight_.frame_time_ = 0.1;
            flight_.updateMultiplayer();
            // The frame time alone would not do: ENet measures its budget in real time, so the
            // steps have to take as long as they claim.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    };
    // About 2.5 s, enough for ENet to have weighed the budget at least twice before the line is
    // sent. The ten steps after it keep the pressure on while the line is under way.
    manoeuvre(25);
    flight_.sendChatMessage("over the ridge");
    manoeuvre(10);
    EXPECT_TRUE(server.waitFor([&] { return count(VskNet::CHAT_MSG) >= 1; }, 5000));
    auto const got = server.received();
    auto const states = count(VskNet::AIRCRAFT_UPDATE);
    // 25 and 10 steps make 35 states due. If all of them arrived, nothing was dropped and the chat
    // line's arrival would prove nothing.
    EXPECT_LT(states, 35) << "the budget never held the states back: the case does not show the drop";
    for (auto const& p : got) {
        if (p.bytes.at(0) == VskNet::CHAT_MSG) {
            EXPECT_TRUE(p.reliable);
        }
    }
    flight_.cleanup();
}

// The connection's loss and return are each shown once, on the 0.1 s
// steps: a loss over before the next step shows nothing.
TEST_F(VskFlightMultiplayerTest, ALostConnectionIsShownOncePerLoss) {
    LogCapture log(Kbx::LOG_WARNING);
    flight_.client_ = std::make_unique<VskClient>();
    flight_.connected_ = true;
    // Frames 1 to 4 are a loss, its continuation, the return and a quiet step: one loss, one
    // return. Frames 5 and 6 are half steps, so the loss in the first is over when the step is
    // complete and nothing shows. Frames 7 and 8 are the second loss and return.
    struct Frame {
        VskClient::ConnectionStatus status;
        double dt;
    } const frames[] = {
        {VskClient::CONNECTING, 0.1}, {VskClient::CONNECTING, 0.1}, {VskClient::CONNECTED, 0.1},
        {VskClient::CONNECTED, 0.1},  {VskClient::CONNECTING, 0.05}, {VskClient::CONNECTED, 0.05},
        {VskClient::CONNECTING, 0.1}, {VskClient::CONNECTED, 0.1},
    };
    for (Frame const& f : frames) {
        // Setting the status by hand stands in for the network, so the loss falls on an exact
        // frame.
        flight_.client_->setStatus(f.status);
        flight_.frame_time_ = f.dt;
        flight_.updateMultiplayer();
    }
    std::vector<std::string> const loss = {"<system> Lost connection to server!", "<system> reconnect...",
                                           "<system> Connection to server restored."};
    // Two losses count in the table above, so the same three lines are expected twice in a row.
    std::vector<std::string> twice = loss;
    twice.insert(twice.end(), loss.begin(), loss.end());
    EXPECT_EQ(chatRows(), twice);
    auto const texts = log.texts();
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "Lost server connection - trying to reconnect.."), 2);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "Reconnected to server"), 2);
}

// The shared clock keeps counting small frames at midday (a float one
// stands still there) and ignores a server time outside the day.
TEST_F(VskFlightMultiplayerTest, TheSharedClockCountsEveryFrameAtMidday) {
    flight_.client_ = std::make_unique<VskClient>();
    flight_.connected_ = true;
    // Near 43200 neighbouring floats are 1/256 s apart, about 0.0039. Adding 0.001 is less than
    // half of that and would round back to the old value at every frame.
    flight_.mp_time_ = 43200.0;
    flight_.frame_time_ = 0.001;
    for (int i = 0; i < 1000; ++i) flight_.updateMultiplayer();
    EXPECT_NEAR(flight_.mp_time_, 43201.0, 1e-6);
    // The day runs from 0 up to but not including 86400, and NaN lies in no range. Each value must
    // leave the clock where the thousand frames brought it.
    for (float bad : {std::nanf(""), -1.0f, 86400.0f}) {
        parse(VskNet::ServerSync{bad});
        EXPECT_NEAR(flight_.mp_time_, 43201.0, 1e-6) << bad;
    }
}

// The CONNECT tells the server how the player starts: the tug and its rope
// on aerotow, the winch, its model, place and heading on a winch.
TEST_F(VskFlightMultiplayerTest, TheConnectCarriesTheLaunch) {
    using L = VskNet::LaunchData;
    vttest::EnetTestServer server;
    int const port = server.start();
    ASSERT_GT(port, 0);
    VskOptions& o = VskApplication::opts_;  // the fixture restores them
    // The fraction tells cutting from rounding: 52.7 m has to arrive as 52, not 53.
    o.tow_rope_length = 52.7;
    o.winch_cable_length = 900.0;
    o.winch_model = "skylaunch.nyx";
    // A cable length in the situation goes before the one in the options: 750 wins over 900, and 0
    // falls back to 900. Launches without a rope or cable send 0.
    struct Case {
        std::uint8_t method;
        double situation_cable;  // m; 0: the options' length
        int rope;
    } const cases[] = {{L::AEROTOW, 0.0, 52}, {L::WINCH, 750.0, 750}, {L::WINCH, 0.0, 900}, {L::SELF_LAUNCH, 0.0, 0},
                       {L::NONE, 0.0, 0}};
    for (Case const& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.method));
        // The server is shared by all cases, so each one waits for the count to grow past what was
        // there before it.
        int const before = server.receivedCount(true);
        {
            VskFlightModule flight(nullptr);
            VskSituation situation = vttest::sharedSituation(port, 3);
            // The situation names a tug in every case, but only an aerotow may pass the name on;
            // the others have to send it empty.
            situation.towplaneId = "pawnee";
            situation.selflaunch = c.method == L::SELF_LAUNCH;
            situation.winch_cable_length = c.situation_cable;
            // The method is told from what the flight has: a tow, a winch or the situation's
            // self-launch flag. With none of them it is NONE.
            if (c.method == L::AEROTOW) flight.aerotow_ = std::make_unique<VskAerotow>();
            if (c.method == L::WINCH) {
                flight.winch_ = std::make_unique<VskWinch>();
                flight.winch_->setPosition(44.21, 5.91, 545.0);
                flight.winch_->heading_ = 123.0;
            }
            ASSERT_TRUE(flight.initMultiplayer(situation));
            ASSERT_TRUE(server.waitFor([&] { return server.receivedCount(true) > before; }, 5000));
        }
        auto const got = server.received();
        // Searched from the back, because the CONNECTs of the earlier cases are still in the list.
        auto const it = std::find_if(got.rbegin(), got.rend(), [](auto const& p) { return p.bytes.at(0) == VskNet::CONNECT; });
        ASSERT_NE(it, got.rend());
        KbxDataBuf buf;
        for (unsigned char b : it->bytes) buf.addUInt8(b);
        VskNet::Message m;
        ASSERT_TRUE(VskNet::read(buf, m));
        // The reference points into m, which has to stay alive for the checks below.
        L const& launch = std::get<VskNet::Connect>(m).launch;
        EXPECT_EQ(launch.method, c.method);
        EXPECT_EQ(static_cast<int>(launch.rope_length), c.rope);
        EXPECT_EQ(launch.towplane_id, c.method == L::AEROTOW ? "pawnee" : "");
        if (c.method == L::WINCH) {
            EXPECT_EQ(launch.winch_model, "skylaunch.nyx");
            // The position is compared as floats, since that is how it travels.
            EXPECT_FLOAT_EQ(launch.winch_latitude, 44.21f);
            EXPECT_FLOAT_EQ(launch.winch_longitude, 5.91f);
            EXPECT_FLOAT_EQ(launch.winch_altitude, 545.0f);
            EXPECT_DOUBLE_EQ(launch.winch_direction, 123.0);
        }
    }
}

// Shared thermals reach the atmosphere only with values a server hands out,
// and no more than 200 live at once.
TEST_F(VskFlightMultiplayerTest, SharedThermalsAreCheckedAndCapped) {
    vttest::FakeTerrain ground(500.0);
    sharedAtmosphere(ground);
    // The same time as the thermals' start, so each is new on arrival and none is refused for its
    // age.
    flight_.mp_time_ = 43200.0;
    // Starts from values that are accepted and lets the case change one of them, so a refusal can
    // only come from that field.
    auto thermal = [](auto change) {
        VskNet::Thermal t;
        t.latitude = 44.2f;
        t.longitude = 5.9f;
        t.base = 600.0;
        t.height = 1500.0;
        t.radius = 300.0;
        t.strength = 3.0;
        t.strength2 = 1.0;
        t.duration = 1200.0;
        t.start_time = 43200.0f;
        change(t);
        return t;
    };
    double const inf = std::numeric_limits<double>::infinity();
    // The cases sit on both sides of each limit: a radius of 50 to 5000 m, 20 m/s for lift and for
    // sink, and a life of 7200 s. The limit itself is still taken.
    struct Case {
        char const* what;
        std::function<void(VskNet::Thermal&)> change;
        bool taken;
    } const cases[] = {
        {"plain", [](VskNet::Thermal&) {}, true},
        {"radius 50 m", [](VskNet::Thermal& t) { t.radius = 50.0; }, true},
        {"radius 5000 m", [](VskNet::Thermal& t) { t.radius = 5000.0; }, true},
        {"radius 49 m", [](VskNet::Thermal& t) { t.radius = 49.0; }, false},
        {"radius 5001 m", [](VskNet::Thermal& t) { t.radius = 5001.0; }, false},
        {"20 m/s", [](VskNet::Thermal& t) { t.strength = 20.0; }, true},
        {"21 m/s", [](VskNet::Thermal& t) { t.strength = 21.0; }, false},
        {"sink 21 m/s", [](VskNet::Thermal& t) { t.strength2 = 21.0; }, false},
        {"2 h", [](VskNet::Thermal& t) { t.duration = 7200.0; }, true},
        {"2 h 1 s", [](VskNet::Thermal& t) { t.duration = 7201.0; }, false},
        // The wire's floats: the position and the start.
        {"no start", [](VskNet::Thermal& t) { t.start_time = std::nanf(""); }, false},
        {"endless latitude", [&](VskNet::Thermal& t) { t.latitude = static_cast<float>(inf); }, false},
    };
    std::size_t live = 0;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        parse(thermal(c.change));
        // The count carries over from case to case, so a refused thermal must leave it as it was.
        // Five of the cases are taken.
        live += c.taken ? 1 : 0;
        EXPECT_EQ(flight_.atmosphere_->thermals().size(), live);
    }
    // Five thermals are already there, so 195 of these fit and the other 105 are dropped without
    // removing any that live.
    for (int i = 0; i < 300; ++i) parse(thermal([](VskNet::Thermal&) {}));
    EXPECT_EQ(flight_.atmosphere_->thermals().size(), 200u);
}

// The server dates a thermal in seconds of its day while the atmosphere's
// weather clock starts at 0 with the flight: a thermal received keeps its
// age, outlives the atmosphere's clean-ups, is found by the searches and
// lifts a glider in its core until its life is over.
TEST_F(VskFlightMultiplayerTest, ASharedThermalLivesItsServerLifeAndLifts) {
    constexpr double lat = 44.2, lon = 5.9;
    // The age is the server's time minus the start, across midnight if need be: 300 - 86100 +
    // 86400 = 600 s. A start half a second ahead counts as age 0, not as almost a day. At 52200 -
    // 50000 = 2200 s a life of 1200 s is over, while an age equal to the life is still taken.
    struct Case {
        char const* what;
        double server_now, start, duration;
        double age;  // expected at arrival, s; negative: already over
    } const cases[] = {
        {"born now at midday", 52200.0, 52200.0, 1200.0, 0.0},
        {"ten minutes old", 52200.0, 51600.0, 1200.0, 600.0},
        {"born before midnight", 300.0, 86100.0, 1200.0, 600.0},
        {"as old as a server sends", 52200.0, 45000.0, 7200.0, 7200.0},
        {"ahead of a lagging server clock", 52200.0, 52200.5f, 1200.0, 0.0},
        {"already over", 52200.0, 50000.0, 1200.0, -1.0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        vttest::FakeTerrain ground(500.0);
        sharedAtmosphere(ground);
        VskAtmosphere& atm = *flight_.atmosphere_;
        // Set before the packet is parsed, because the age is worked out from this clock on
        // arrival.
        flight_.mp_time_ = c.server_now;
        VskNet::Thermal t;
        t.latitude = static_cast<float>(lat);
        t.longitude = static_cast<float>(lon);
        t.base = 500.0;
        t.height = 1500.0;
        t.radius = 300.0;
        t.strength = 3.0;
        t.strength2 = 1.0;
        t.duration = static_cast<float>(c.duration);
        t.start_time = static_cast<float>(c.start);
        EXPECT_EQ(parse(t), 1);
        if (c.age < 0.0) {
            EXPECT_TRUE(atm.thermals().empty());
            continue;
        }
        ASSERT_EQ(atm.thermals().size(), 1u);
        VskThermal* thermal = atm.thermals().front().get();
        EXPECT_NEAR(thermal->ageSeconds(), c.age, 0.01);
        double const left = c.duration - c.age;
        // A thermal at the very end of its life cannot last the two minutes that follow, so only
        // its arrival is checked.
        if (left < 120.0) {
            EXPECT_TRUE(thermal->isAlive());
            continue;
        }
        // Two minutes on, past the ramp of a young thermal and through the
        // atmosphere's clean-ups.
        for (int i = 0; i < 120 * 10; ++i) atm.update(0.1, lat, lon);
        // The pointer taken on arrival is only good while the atmosphere keeps the thermal, so
        // this has to hold before it is used again.
        ASSERT_EQ(atm.thermals().size(), 1u);
        EXPECT_TRUE(thermal->isAlive());
        double dist = 0.0;
        // The search starts 0.02 degrees south of the thermal, about 2.2 km away.
        EXPECT_EQ(atm.findNextThermal(lat - 0.02, lon, 1000.0, dist, nullptr, -9999.0, 9999.0), thermal);
        std::vector<VskSpatialItem*> items;
        TzxSearchTriangle triangle(20.0f);
        atm.getItems(lat, lon, 1000.0, triangle, items);
        EXPECT_THAT(items, Contains(static_cast<VskSpatialItem*>(thermal)));
        // The core is asked for at the height where the wind is measured, not taken from the
        // position in the packet.
        AmxPoint3d const core = thermal->calcCenter(1000.0);
        // The wind's z points down, so lift is negative there and the sign is turned before the
        // comparison.
        EXPECT_GT(-atm.getWinds(core.x, core.y, 1000.0, triangle).z, 1.0);
        // Past its server life it is gone.
        for (int i = 0; i < static_cast<int>(left) + 10; ++i) atm.update(1.0, lat, lon);
        EXPECT_TRUE(atm.thermals().empty());
    }
}

TEST_F(VskFlightMultiplayerTest, VoiceReachesTheChatWithThePeersDecoder) {
    VskVoiceCodec::Encoder encoder;
    ASSERT_EQ(encoder.setCodec(VskVoiceCodec::opus_8k), VskVoiceCodec::frame_samples);
    std::vector<std::int16_t> speech(2 * VskVoiceCodec::frame_samples);
    // A square wave of amplitude 3000 that changes sign every 20 samples, so the encoder gets a
    // signal and not silence.
    for (std::size_t i = 0; i < speech.size(); ++i) speech[i] = static_cast<std::int16_t>(3000 * ((i / 20) % 2 ? 1 : -1));
    std::vector<std::uint8_t> coded(VskVoiceCodec::max_packet_bytes);
    int const size = encoder.encode(speech.data(), static_cast<int>(speech.size()), coded.data(),
                                    static_cast<int>(coded.size()));
    ASSERT_GT(size, 0);
    // The buffer was made for the largest packet; what goes out is only the part the encoder
    // filled.
    coded.resize(static_cast<std::size_t>(size));
    VskNet::Voice voice;
    voice.player_id = 3;
    voice.channel = 188;
    // One message carries two packets, and each has to become an entry of its own in the voice
    // chat's queue.
    voice.packets = {coded, coded};

    // Without a voice chat the packets are ignored.
    addPeer(3, "Bob");
    EXPECT_EQ(parse(voice), 1);
    flight_.setVoiceChat(std::make_unique<VskVoiceChat>());
    EXPECT_EQ(parse(voice), 1);
    ASSERT_EQ(flight_.voice_chat_->input_packets_.size(), 2u);
    auto const& decoder = flight_.voice_chat_->input_packets_.front().decoder;
    ASSERT_TRUE(decoder);
    // The queued packet uses the decoder kept for this player, not a new one, because an Opus
    // decoder carries its state from packet to packet.
    EXPECT_EQ(decoder.get(), flight_.mp_decoders_[3].get());
    // A speaker without a glider in the flight is not heard.
    voice.player_id = 4;
    EXPECT_EQ(parse(voice), 1);
    // Still the two of player 3: the message of player 4 is handled but adds nothing.
    EXPECT_EQ(flight_.voice_chat_->input_packets_.size(), 2u);
    // Its decoder goes with the peer.
    parse(VskNet::PlayerNotice{VskNet::AIRCRAFT_DISCONNECT, 3});
    EXPECT_FALSE(flight_.mp_decoders_[3]);
}

TEST_F(VskFlightMultiplayerTest, PlayerIdsBeyond254AreRefused) {
    vttest::EnetTestServer server;
    int const port = server.start();
    {
        VskFlightModule flight(nullptr);
        VskSituation situation = vttest::sharedSituation(port, 254);
        // The atmosphere has to be there before initMultiplayer, which switches it to shared
        // weather.
        flight.atmosphere_ = std::make_unique<VskAtmosphere>();
        EXPECT_TRUE(flight.initMultiplayer(situation));
        EXPECT_EQ(flight.player_id_, 254);
        // Its weather is the server's: no thermals of its own.
        EXPECT_TRUE(flight.atmosphere_->multiplayer_);
    }
    // 255 is the id the server's own chat lines carry. The id travels as one byte, where 300 would
    // turn into 44 and -1 into 255, so it has to be checked as an int before it is narrowed.
    for (int id : {255, 300, -1}) {
        // A new capture for each id, so the message found belongs to this attempt.
        LogCapture log(Kbx::LOG_ERROR);
        VskFlightModule flight(nullptr);
        VskSituation const situation = vttest::sharedSituation(port, id);
        EXPECT_FALSE(flight.initMultiplayer(situation));
        EXPECT_FALSE(flight.multiplayer_);
        EXPECT_THAT(log.texts(), Contains("Invalid player id: " + std::to_string(id)));
    }
}

}  // namespace
