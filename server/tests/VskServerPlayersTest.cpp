// Logins, joins and what the server relays between players: slots and
// identities, the checks of names and sizes, who receives which message,
// and the budgets that bound what one player can make the server send.

#include <enet/enet.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ServerFixture.h"
#include "TestSupport.h"
#include "VskSituation.h"
#include "VskVoiceCodec.h"

namespace {

using vttest::RawPeer;
using vttest::ServerData;
using vttest::TestServer;

bool has(std::string const& text, std::string const& part) { return text.find(part) != std::string::npos; }

int count(std::string const& text, std::string const& part) {
    int n = 0;
    // Moves on by one character after each match, so overlapping matches count too.
    for (std::size_t p = text.find(part); p != std::string::npos; p = text.find(part, p + 1)) ++n;
    return n;
}

std::vector<unsigned char> bytesOf(VskNet::Message const& m) {
    KbxDataBuf b;
    EXPECT_TRUE(VskNet::build(m, b));
    return b.bytes();
}

// Text goes out with a closing zero byte and no check of length or content, which lets the tests
// send names that the server has to refuse.
void addText(std::vector<unsigned char>& v, std::string const& s) {
    v.insert(v.end(), s.begin(), s.end());
    v.push_back(0);
}

// A CONNECT as a client of its own might send it, names unchecked.
std::vector<unsigned char> rawConnect(std::uint32_t machine_id, std::uint8_t id, std::string const& aircraft,
                                      std::string const& registration = "D-1234", std::string const& comp = "XY",
                                      std::string const* towplane = nullptr) {
    std::vector<unsigned char> v{VskNet::CONNECT};
    // Low byte first: machine id 0x0102 goes out as 02 01 00 00.
    for (int i = 0; i < 4; ++i) v.push_back(static_cast<unsigned char>(machine_id >> (8 * i)));
    v.push_back(id);
    addText(v, aircraft);
    addText(v, registration);
    addText(v, comp);
    if (towplane) {
        // With a tow plane, three bytes of launch data come before its name; without one, a single
        // zero stands in their place. Both forms end with the byte below.
        v.insert(v.end(), {1, 60, 0});
        addText(v, *towplane);
    } else {
        v.push_back(0);
    }
    v.push_back(0);  // no task points
    return v;
}

std::vector<unsigned char> rawLogin(int major, int minor, std::uint32_t machine_id, std::string const& pilot,
                                    std::string const& nick) {
    // The version is passed in, unlike RawPeer::login, which sends the current one, so that old
    // and newer clients can be imitated.
    std::vector<unsigned char> v{VskNet::LOGIN, static_cast<unsigned char>(major), static_cast<unsigned char>(minor)};
    for (int i = 0; i < 4; ++i) v.push_back(static_cast<unsigned char>(machine_id >> (8 * i)));
    addText(v, pilot);
    addText(v, nick);
    return v;
}

// The default position lies inside the flat scenery block that starts at 45.0, 6.0, and 1200 m is
// 700 m above its ground at 500 m.
VskNet::AircraftUpdate update(int id, double t, double lat = 45.005, double lon = 6.005, double alt = 1200.0) {
    VskNet::AircraftUpdate u;
    u.player_id = static_cast<std::uint8_t>(id);
    u.state.time_ = t;
    u.state.latitude_ = lat;
    u.state.longitude_ = lon;
    u.state.altitude_ = alt;
    return u;
}

// A server on a clock the test drives, with players on raw peers.
struct Flight {
    explicit Flight(std::vector<std::string> extra = {"-per_address=64"}, std::string const& keys = "") : ts(data) {
        data.writeSituation("s.stn", keys);
        EXPECT_TRUE(ts.init("s.stn", extra));
    }

    RawPeer& peer(char const* address = nullptr) {
        // Held by pointer so that the references handed out stay valid when the vector grows.
        peers.push_back(std::make_unique<RawPeer>(address));
        EXPECT_TRUE(peers.back()->connect(ts));
        return *peers.back();
    }

    // The first answer to the bytes: its opcode (SERVER_INFO, CONNECT_OK or
    // a refusal), or -1 when none comes.
    int answer(RawPeer& p, std::vector<unsigned char> const& bytes) {
        // Answers to earlier requests on this peer stay in received, so the search starts behind
        // them. Relayed messages that come in between are skipped by the opcode test. A request
        // without an answer runs through all 40 rounds before -1 is returned.
        std::size_t const before = p.received.size();
        p.sendRaw(bytes, true);
        enet_host_flush(p.host);
        for (int i = 0; i < 40; ++i) {
            ts.server.processNetworkEvents(2);
            p.pump();
            for (std::size_t k = before; k < p.received.size(); ++k) {
                std::uint8_t const op = VskNet::opcodeOf(p.received[k]);
                if (op == VskNet::SERVER_INFO || op == VskNet::CONNECT_OK || op == VskNet::SERVER_FULL ||
                    op == VskNet::UNKNOWN_PLAYER || op == VskNet::VERSION_TOO_OLD)
                    return op;
            }
        }
        return -1;
    }

    int connect(RawPeer& p, VskNet::Connect const& c) { return answer(p, bytesOf(c)); }

    // Logged in and joined: the player id, or -1.
    int join(RawPeer& p, std::uint32_t machine_id, std::string const& nick, VskNet::LaunchData launch = {}) {
        // The CONNECT has to repeat the machine id of the login, since the server compares it with
        // the one kept in the slot. Until CONNECT_OK the player is logged in but not announced to
        // others.
        int const id = p.login(ts, machine_id, nick);
        if (id < 0) return -1;
        VskNet::Connect c;
        c.machine_id = machine_id;
        c.player_id = static_cast<std::uint8_t>(id);
        c.aircraft_id = "ls4";
        c.registration = "D-" + nick;
        c.comp_id = nick;
        c.launch = launch;
        return connect(p, c) == VskNet::CONNECT_OK ? id : -1;
    }

    // Everything sent has arrived everywhere.
    void settle() {
        // Sending just queues a packet, so each client is flushed first. Every round then lets the
        // server read and relay before the clients collect; the repeats leave room for messages
        // caused by earlier ones. The test's clock does not move here, so no budget refills.
        for (auto& p : peers) enet_host_flush(p->host);
        for (int round = 0; round < 3; ++round) {
            for (int i = 0; i < 20; ++i) ts.server.processNetworkEvents(1);
            for (auto& p : peers) p->pump();
        }
    }

    void clearAll() {
        for (auto& p : peers) p->clear();
    }

    // Null for a free slot, so a test must know that the slot is taken before it looks inside. The
    // id is not checked against the number of slots.
    VskServerAircraft* slot(int id) { return ts.server.players_[static_cast<std::size_t>(id)]; }

    // The order matters: ts keeps a reference to data, so data is built first. On destruction the
    // peers go first, then the server, and the directory last.
    ServerData data;
    TestServer ts;
    std::vector<std::unique_ptr<RawPeer>> peers;
};

// ---- logins and joins ----

TEST(VskServerLogins, VersionsAndNames) {
    struct Case {
        char const* what;
        std::vector<unsigned char> bytes;
        int answer;
    } const cases[] = {
        {"1.8", rawLogin(1, 8, 1, "Pilot", "a"), VskNet::SERVER_INFO},
        {"2.0", rawLogin(2, 0, 2, "Pilot", "b"), VskNet::SERVER_INFO},
        {"1.7", rawLogin(1, 7, 3, "Pilot", "c"), VskNet::VERSION_TOO_OLD},
        {"0.9", rawLogin(0, 9, 4, "Pilot", "d"), VskNet::VERSION_TOO_OLD},
        {"nick with a control character", rawLogin(1, 8, 5, "Pilot", "e\x1b[2J"), -1},
        {"pilot name of 64 bytes", rawLogin(1, 8, 6, std::string(64, 'p'), "f"), -1},
        {"no nick", {VskNet::LOGIN, 1, 8, 7, 0, 0, 0, 'P', 0}, -1},
    };
    // All the logins share one connection. The two accepted ones carry different machine ids and
    // take a slot each, so one connection can hold more than one slot. Bad names get no answer,
    // while old versions get a refusal.
    Flight f;
    RawPeer& p = f.peer();
    for (Case const& c : cases) EXPECT_EQ(f.answer(p, c.bytes), c.answer) << c.what;
    // Refused logins take no slot.
    EXPECT_EQ(f.ts.server.getNumConnectedPlayers(), 2);
}

TEST(VskServerLogins, ThirtyThreeLoginsOnThirtyTwoSlots) {
    Flight f;
    // Slots are handed out in ascending order, which is why the id must equal i. The machine ids
    // differ, and the limit of 64 per address keeps SERVER_FULL below down to the 32 slots alone.
    for (int i = 0; i < 32; ++i) ASSERT_EQ(f.peer().login(f.ts, 100u + static_cast<unsigned>(i), "p"), i);
    RawPeer& late = f.peer();
    EXPECT_EQ(f.answer(late, bytesOf(VskNet::Login{1, 8, 999, "Pilot", "late"})), VskNet::SERVER_FULL);
    EXPECT_EQ(f.ts.server.getNumConnectedPlayers(), 32);
}

// A CONNECT is accepted when the slot is taken, the machine id and the address match those of its
// login, and the names are plain. It need not come over the connection that logged in: launcher
// stays connected here while the last row joins its slot from a new one.
TEST(VskServerLogins, ConnectNeedsTheSlotsIdentityAndPlainNames) {
    Flight f;
    RawPeer& launcher = f.peer();
    ASSERT_EQ(launcher.login(f.ts, 1, "one"), 0);
    ASSERT_EQ(f.peer().login(f.ts, 2, "two"), 1);
    std::string const bad_tow = "tow/../../x", good_tow = "dr400";
    struct Case {
        char const* what;
        std::vector<unsigned char> bytes;
        bool other_address;
        int answer;
    } const cases[] = {
        {"another computer's slot", rawConnect(2, 0, "ls4"), false, VskNet::UNKNOWN_PLAYER},
        {"same computer, another address", rawConnect(1, 0, "ls4"), true, VskNet::UNKNOWN_PLAYER},
        {"free slot", rawConnect(1, 5, "ls4"), false, VskNet::UNKNOWN_PLAYER},
        {"beyond the slots", rawConnect(1, 40, "ls4"), false, VskNet::UNKNOWN_PLAYER},
        {"aircraft id that is a path", rawConnect(1, 0, "../ls4"), false, VskNet::UNKNOWN_PLAYER},
        {"tow plane id that is a path", rawConnect(1, 0, "ls4", "D-1", "X", &bad_tow), false, VskNet::UNKNOWN_PLAYER},
        {"registration of 64 bytes", rawConnect(1, 0, "ls4", std::string(64, 'R')), false, VskNet::UNKNOWN_PLAYER},
        {"control character in the comp id", rawConnect(1, 0, "ls4", "D-1", "X\x07"), false, VskNet::UNKNOWN_PLAYER},
        {"cut short: no answer", {VskNet::CONNECT, 1, 0, 0}, false, -1},
        {"its own slot", rawConnect(1, 0, "ls4", "D-1", "X", &good_tow), false, VskNet::CONNECT_OK},
    };
    RawPeer& elsewhere = f.peer("127.0.0.2");
    // The accepted row has to stay last. It changes the aircraft id of slot 0, and the rows before
    // it compare against the untouched "Unknown Aircraft" to show that a refusal stores nothing.
    for (Case const& c : cases) {
        // Rows from the same address get a fresh connection each, so no earlier refusal can
        // influence the next answer.
        RawPeer& from = c.other_address ? elsewhere : f.peer();
        EXPECT_EQ(f.answer(from, c.bytes), c.answer) << c.what;
        if (c.answer != VskNet::CONNECT_OK) {
            EXPECT_EQ(f.slot(0)->aircraft_id_, "Unknown Aircraft") << c.what;
        }
    }
    EXPECT_EQ(f.slot(0)->aircraft_id_, "ls4");
    EXPECT_EQ(f.slot(0)->towplane_id_, "dr400");
    // The accepted CONNECT named a tow plane, so the slot starts on the rope.
    EXPECT_TRUE(f.slot(0)->on_rope_);
}

TEST(VskServerLogins, LoginNeverTakesOverAnActiveSlot) {
    Flight f;
    RawPeer& first = f.peer();
    ASSERT_EQ(first.login(f.ts, 0xAB, "first"), 0);
    // Kept to show that the second login leaves slot 0 bound to the connection it had.
    ENetPeer* bound = f.slot(0)->peer_;
    // The same computer again while the first is connected: a slot of its own.
    RawPeer& second = f.peer();
    EXPECT_EQ(second.login(f.ts, 0xAB, "second"), 1);
    EXPECT_EQ(f.slot(0)->peer_, bound);
    EXPECT_FALSE(f.slot(0)->idle_);
    EXPECT_EQ(f.slot(0)->nick_, "first");
    // Once it has gone idle, a login of its computer takes it back, idle.
    first.disconnect(f.ts);
    // The disconnect does not free the slot; it stays reserved for its computer as idle.
    ASSERT_TRUE(f.slot(0)->idle_);
    RawPeer& third = f.peer();
    EXPECT_EQ(third.login(f.ts, 0xAB, "third"), 0);
    // A login alone does not make the slot active again; that takes a CONNECT. It does replace the
    // nick and leaves 300 seconds on the idle timer.
    EXPECT_TRUE(f.slot(0)->idle_);
    EXPECT_DOUBLE_EQ(f.slot(0)->idle_time_, 300.0);
    EXPECT_EQ(f.slot(0)->nick_, "third");
}

TEST(VskServerLogins, IdleSlotIsTakenBackOnlyByItsConnect) {
    Flight f;
    RawPeer& watcher = f.peer();
    // The watcher has joined, so anything the server relayed for slot 1 would reach it.
    ASSERT_EQ(f.join(watcher, 1, "watch"), 0);
    RawPeer& launcher = f.peer();
    ASSERT_EQ(launcher.login(f.ts, 5, "five"), 1);
    launcher.disconnect(f.ts);
    ASSERT_TRUE(f.slot(1)->idle_);
    f.settle();
    // Clears what the logins caused, so that whatever the watcher holds below comes from the
    // intruder.
    f.clearAll();

    // Another program on the same computer names the idle slot.
    RawPeer& intruder = f.peer();
    // One message of each kind that could change or relay something for slot 1. The intruder has
    // the right address but is not the peer bound to the slot, so each is dropped: no position, no
    // crash, and the channel stays at 218 although 300 was asked for.
    intruder.send(update(1, 43200.0));
    intruder.send(VskNet::Chat{1, "hello"});
    intruder.send(VskNet::CommFrq{1, 300});
    intruder.send(VskNet::Voice{1, 218, {{1, 2, 3}}});
    intruder.send(VskNet::PlayerNotice{VskNet::AIRCRAFT_INACTIVE, 1});
    f.settle();
    EXPECT_TRUE(watcher.received.empty());
    EXPECT_TRUE(f.slot(1)->idle_);
    EXPECT_FALSE(f.slot(1)->hasPosition());
    EXPECT_EQ(f.slot(1)->channel_, 218);
    EXPECT_FALSE(f.slot(1)->crashed_);
    VskNet::Connect c;
    // The slot was logged in with machine id 5, so 6 is refused and the slot stays idle. The same
    // CONNECT with 5 succeeds further down, which leaves the machine id as the one difference.
    c.machine_id = 6;
    c.player_id = 1;
    c.aircraft_id = "ls4";
    EXPECT_EQ(f.connect(intruder, c), VskNet::UNKNOWN_PLAYER);
    EXPECT_TRUE(f.slot(1)->idle_);

    // The simulator of its computer joins it.
    RawPeer& sim = f.peer();
    c.machine_id = 5;
    EXPECT_EQ(f.connect(sim, c), VskNet::CONNECT_OK);
    EXPECT_FALSE(f.slot(1)->idle_);
    f.settle();
    // Exactly one announcement: the refused CONNECT caused none.
    ASSERT_EQ(watcher.all<VskNet::AircraftInfo>().size(), 1u);
    EXPECT_EQ(watcher.all<VskNet::AircraftInfo>()[0].player_id, 1);

    // A logout frees an idle slot when it comes from the slot's address.
    RawPeer& launcher2 = f.peer();
    ASSERT_EQ(launcher2.login(f.ts, 7, "seven"), 2);
    launcher2.disconnect(f.ts);
    f.clearAll();
    RawPeer& elsewhere = f.peer("127.0.0.2");
    elsewhere.send(VskNet::PlayerNotice{VskNet::LOGOUT, 2});
    f.settle();
    EXPECT_NE(f.slot(2), nullptr);
    RawPeer& again = f.peer();
    again.send(VskNet::PlayerNotice{VskNet::LOGOUT, 2});
    f.settle();
    EXPECT_EQ(f.slot(2), nullptr);
    auto const gone = watcher.all<VskNet::PlayerNotice>();
    // One notice for two logouts, so the refused one was not announced. The others hear
    // AIRCRAFT_DISCONNECT, not the LOGOUT that was sent.
    ASSERT_EQ(gone.size(), 1u);
    EXPECT_EQ(gone[0].op, VskNet::AIRCRAFT_DISCONNECT);
    EXPECT_EQ(gone[0].player_id, 2);
}

// Connections and slots are limited separately per address. A disconnect frees the connection at
// once but leaves the slot idle and still counted, so the two limits can be reached one after the
// other.
TEST(VskServerLogins, SlotsAndConnectionsPerAddress) {
    Flight f(std::vector<std::string>{});  // the default: four
    std::vector<RawPeer*> local;
    for (int i = 0; i < 4; ++i) {
        local.push_back(&f.peer());
        ASSERT_EQ(local.back()->login(f.ts, 10u + static_cast<unsigned>(i), "p"), i);
    }
    // A fifth connection from the address is not taken.
    RawPeer fifth;
    EXPECT_FALSE(fifth.connect(f.ts));
    // Nor a fifth slot, once a connection is free again.
    local[0]->disconnect(f.ts);
    RawPeer& sixth = f.peer();
    // Machine id 99 matches none of the four logins, so the idle slot 0 cannot be taken back and a
    // new slot would be needed. The refusal reads SERVER_FULL although 28 of the 32 slots are
    // free.
    EXPECT_EQ(f.answer(sixth, bytesOf(VskNet::Login{1, 8, 99, "Pilot", "x"})), VskNet::SERVER_FULL);
    EXPECT_TRUE(has(f.data.log(), "Login refused: 127.0.0.1 holds 4 slots already"));
    // Another computer is welcome.
    RawPeer& other = f.peer("127.0.0.2");
    EXPECT_EQ(other.login(f.ts, 99, "other"), 4);
}

TEST(VskServerLogins, MachineIdIsMaskedInTheLog) {
    Flight f;
    RawPeer& p = f.peer();
    ASSERT_EQ(f.join(p, 0xDEADBEEF, "dee"), 0);
    // Without this, login() would find the SERVER_INFO of the join and return 0 again.
    p.clear();
    // The first slot is active, so the same computer gets a second one and its machine id is
    // logged once more.
    ASSERT_EQ(p.login(f.ts, 0xDEADBEEF, "again"), 1);
    VskNet::Connect c;
    // A wrong machine id is logged with the refusal, so masking is checked there as well as on
    // accepted logins. The last two digits stay readable.
    c.machine_id = 0xCAFEF00D;
    c.player_id = 0;
    c.aircraft_id = "ls4";
    EXPECT_EQ(f.connect(p, c), VskNet::UNKNOWN_PLAYER);
    std::string const log = f.data.log();
    EXPECT_TRUE(has(log, "HW = 0x******EF")) << log;
    EXPECT_TRUE(has(log, "HW = 0x******0D")) << log;
    // Each id is searched for in upper and lower case hexadecimal and in decimal: 0xDEADBEEF is
    // 3735928559.
    for (char const* whole : {"DEADBEEF", "deadbeef", "3735928559", "CAFEF00D", "cafef00d", "3405705229"})
        EXPECT_FALSE(has(log, whole)) << whole;
}

// ---- what is relayed to whom ----

TEST(VskServerRelay, AnnouncementsReachActiveSlotsOnly) {
    // Four kinds of slot meet here: a has left its rope, b still has its winch launch, d is
    // connected but idle, and e joins last. The newcomer is told about the active slots, and the
    // active slots about the newcomer.
    Flight f;
    RawPeer& a = f.peer();
    VskNet::LaunchData tow;
    tow.method = VskNet::LaunchData::AEROTOW;
    tow.rope_length = 60;
    tow.towplane_id = "dr400";
    ASSERT_EQ(f.join(a, 1, "a", tow), 0);
    RawPeer& b = f.peer();
    VskNet::LaunchData winch;
    winch.method = VskNet::LaunchData::WINCH;
    winch.rope_length = 900;
    winch.winch_model = "winch";
    winch.winch_latitude = 45.005f;
    winch.winch_longitude = 6.005f;
    winch.winch_altitude = 500.0f;
    winch.winch_direction = 240;
    ASSERT_EQ(f.join(b, 2, "b", winch), 1);
    // An idle slot whose launcher is connected again.
    RawPeer& d1 = f.peer();
    ASSERT_EQ(d1.login(f.ts, 4, "d"), 2);
    d1.disconnect(f.ts);
    RawPeer& d2 = f.peer();
    // The second login takes slot 2 back without making it active, so d2 has a live connection
    // bound to an idle slot. That separates being connected from having joined.
    ASSERT_EQ(d2.login(f.ts, 4, "d"), 2);
    ASSERT_TRUE(f.slot(2)->idle_);
    // a leaves the rope.
    a.send(update(0, 43200.0));
    f.settle();
    ASSERT_FALSE(f.slot(0)->on_rope_);
    // Drops the announcements of a and b, so that what each peer holds below was caused by e.
    f.clearAll();

    RawPeer& e = f.peer();
    ASSERT_EQ(f.join(e, 5, "e"), 3);
    f.settle();
    auto const existing = e.all<VskNet::AircraftInfo>();
    // Slots 0 and 1 in order; the idle slot 2 and e's own slot 3 are left out.
    ASSERT_EQ(existing.size(), 2u);
    EXPECT_EQ(existing[0].op, VskNet::EXISTING_AIRCRAFT);
    EXPECT_EQ(existing[0].player_id, 0);
    EXPECT_EQ(existing[0].launch.method, VskNet::LaunchData::NONE);  // off the rope: no launch
    EXPECT_TRUE(existing[0].launch.towplane_id.empty());
    EXPECT_EQ(existing[1].player_id, 1);
    EXPECT_EQ(existing[1].launch.method, VskNet::LaunchData::WINCH);
    EXPECT_EQ(existing[1].launch.winch_model, "winch");
    EXPECT_DOUBLE_EQ(existing[1].launch.rope_length, 900.0);
    EXPECT_EQ(existing[1].nick, "b");
    for (RawPeer* p : {&a, &b}) {
        auto const news = p->all<VskNet::AircraftInfo>();
        ASSERT_EQ(news.size(), 1u);
        EXPECT_EQ(news[0].op, VskNet::NEW_AIRCRAFT);
        EXPECT_EQ(news[0].player_id, 3);
        EXPECT_EQ(news[0].registration, "D-e");
    }
    EXPECT_TRUE(d2.all<VskNet::AircraftInfo>().empty());
}

TEST(VskServerRelay, ChatIsRebuiltCleanedAndBounded) {
    Flight f;
    std::vector<RawPeer*> p;
    for (int i = 0; i < 4; ++i) {
        p.push_back(&f.peer());
        ASSERT_EQ(f.join(*p.back(), 10u + static_cast<unsigned>(i), "p" + std::to_string(i)), i);
    }
    f.settle();
    f.clearAll();
    p[3]->send(VskNet::Chat{3, "hello"});  // as the simulator sends it; the raw line unreliable
    std::vector<unsigned char> raw{VskNet::CHAT_MSG, 3};
    // The space after each escape also ends it: \x takes every hexadecimal digit that follows, so
    // "\x1bbell" would swallow the b and the e.
    addText(raw, "ring\x07 the\x1b bell" + std::string(300, '!'));
    p[3]->sendRaw(raw, false);
    f.settle();
    for (int i = 0; i < 3; ++i) {
        auto const chats = p[i]->all<VskNet::Chat>();
        ASSERT_EQ(chats.size(), 2u) << i;
        EXPECT_EQ(chats[0].player_id, 3);
        EXPECT_EQ(chats[0].text, "hello");
        // The two control characters are removed, which leaves the 13 characters of "ring the
        // bell". The line is then cut at 255, so 242 of the 300 exclamation marks remain.
        EXPECT_EQ(chats[1].text, "ring the bell" + std::string(255 - 13, '!'));
        // The raw line was sent unreliably and still arrives reliably: the server builds its own
        // message and does not pass on the sender's packet flags.
        EXPECT_TRUE(std::all_of(p[i]->reliable.begin(), p[i]->reliable.end(), [](bool r) { return r; }));
    }
    EXPECT_TRUE(p[3]->received.empty());

    // Five lines in ten seconds: of four more, three go.
    f.clearAll();
    // The two lines above already count against the five, as the clock has not moved since. That
    // leaves three, and the fourth of these is dropped.
    for (int i = 0; i < 4; ++i) p[3]->send(VskNet::Chat{3, "line " + std::to_string(i)});
    f.settle();
    EXPECT_EQ(p[0]->all<VskNet::Chat>().size(), 3u);
    // Moves the server's clock through the whole ten seconds, after which a line passes again. The
    // count goes from three to four.
    f.ts.step(10000);
    p[3]->send(VskNet::Chat{3, "later"});
    f.settle();
    ASSERT_EQ(p[0]->all<VskNet::Chat>().size(), 4u);
    EXPECT_EQ(p[0]->all<VskNet::Chat>().back().text, "later");
}

// New slots start on channel 218, so player 0 listens there without asking, while players 1 and 2
// move to 219 first.
TEST(VskServerRelay, VoiceGoesToItsChannelWithinItsBudget) {
    Flight f;
    std::vector<RawPeer*> p;
    for (int i = 0; i < 3; ++i) {
        p.push_back(&f.peer());
        ASSERT_EQ(f.join(*p.back(), 20u + static_cast<unsigned>(i), "v" + std::to_string(i)), i);
    }
    p[1]->send(VskNet::CommFrq{1, 219});
    p[2]->send(VskNet::CommFrq{2, 219});
    f.settle();
    ASSERT_EQ(f.slot(1)->channel_, 219);
    f.clearAll();

    // Sent on 218 by a player whose slot is on 219. The channel in the packet decides who hears
    // it, so player 0 does and player 2 does not.
    VskNet::Voice const v{1, 218, {{1, 1, 0, 0, 1, 3, 0, 9, 9, 9}}};
    p[1]->send(v);
    f.settle();
    auto const heard = p[0]->all<VskNet::Voice>();
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].packets, v.packets);
    EXPECT_TRUE(p[0]->reliable[0]);
    EXPECT_TRUE(p[2]->all<VskNet::Voice>().empty());  // on 219
    EXPECT_EQ(f.slot(1)->channel_, 218);              // the sender's channel follows its packet

    // 8 KiB a message, 16 KiB a second.
    f.clearAll();
    // 8200 bytes are over the 8192 allowed and are refused without using the budget. If they were
    // charged, 8200 + 7000 would leave no room for a second message of 7000 within 16384. As it
    // is, two make 14000 and pass, and the third would make 21000.
    p[1]->send(VskNet::Voice{1, 218, {std::vector<std::uint8_t>(8200, 7)}});
    for (int i = 0; i < 3; ++i) p[1]->send(VskNet::Voice{1, 218, {std::vector<std::uint8_t>(7000, 7)}});
    f.settle();
    EXPECT_EQ(p[0]->all<VskNet::Voice>().size(), 2u);
    // One second refills enough for another 7000 bytes, so the total rises from two to three.
    f.ts.step(1000);
    p[1]->send(VskNet::Voice{1, 218, {std::vector<std::uint8_t>(7000, 7)}});
    f.settle();
    EXPECT_EQ(p[0]->all<VskNet::Voice>().size(), 3u);
}

// The simulators' codec through the relay: the bytes arrive as sent and
// decode at the listener; the demo server announces that codec.
TEST(VskServerRelay, VoiceOfOurCodecDecodesAtTheListener) {
    VskSituation demo;
    ASSERT_TRUE(demo.load(std::string(VT_SOURCE_DIR) + "/data/servers/VTServer.stn"));
    EXPECT_EQ(demo.mp_voice_codec, VskVoiceCodec::opus_8k);

    Flight f;
    RawPeer& listener = f.peer();
    RawPeer& speaker = f.peer();
    ASSERT_EQ(f.join(listener, 30u, "l"), 0);
    ASSERT_EQ(f.join(speaker, 31u, "s"), 1);
    f.clearAll();

    VskVoiceCodec::Encoder encoder;
    ASSERT_EQ(encoder.setCodec(VskVoiceCodec::opus_8k), VskVoiceCodec::frame_samples);
    // As many samples as one packet may carry, so the longest packet is the one tested.
    std::vector<std::int16_t> speech(VskVoiceCodec::max_encoded_frames * VskVoiceCodec::frame_samples);
    // A repeating ramp between -1000 and 999, the same on every run and not silent.
    for (std::size_t i = 0; i < speech.size(); ++i) speech[i] = std::int16_t((i * 37) % 2000 - 1000);
    std::vector<std::uint8_t> packet(VskVoiceCodec::max_packet_bytes);
    // The buffer starts at the largest packet size and is then cut to the number of bytes the
    // encoder reports.
    packet.resize(std::size_t(encoder.encode(speech.data(), int(speech.size()), packet.data(), int(packet.size()))));
    ASSERT_FALSE(packet.empty());
    speaker.send(VskNet::Voice{1, 218, {packet}});
    f.settle();

    auto const heard = listener.all<VskNet::Voice>();
    ASSERT_EQ(heard.size(), 1u);
    ASSERT_EQ(heard[0].packets.size(), 1u);
    EXPECT_EQ(heard[0].packets[0], packet);
    VskVoiceCodec::Decoder decoder;
    std::vector<std::int16_t> out(VskVoiceCodec::max_packet_samples);
    // Compares the number of decoded samples with the number encoded, not their values, since the
    // codec is lossy.
    EXPECT_EQ(decoder.decode(heard[0].packets[0].data(), heard[0].packets[0].size(), out.data(), int(out.size())),
              int(speech.size()));
}

TEST(VskServerRelay, UpdatesFromTheBoundPeerOnly) {
    Flight f;
    std::vector<RawPeer*> p;
    for (int i = 0; i < 3; ++i) {
        p.push_back(&f.peer());
        ASSERT_EQ(f.join(*p.back(), 30u + static_cast<unsigned>(i), "u" + std::to_string(i)), i);
    }
    f.settle();
    f.clearAll();
    p[1]->send(update(1, 43200.0));
    // A slightly different latitude, 45.006 against 45.005, shows at the end which of the two
    // states was stored in the slot.
    VskNet::AircraftUpdate tow = update(1, 43200.0, 45.006);
    tow.towplane = true;
    p[1]->send(tow);
    p[1]->send(update(0, 43200.0));  // another player's slot
    f.settle();
    auto const got = p[2]->all<VskNet::AircraftUpdate>();
    // The pilot's own state and the tow plane's arrive; the update naming slot 0 does not. Updates
    // are relayed unreliably, unlike chat and voice.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].player_id, 1);
    EXPECT_FALSE(got[0].towplane);
    EXPECT_TRUE(got[1].towplane);
    EXPECT_FALSE(p[2]->reliable[0]);
    EXPECT_EQ(p[0]->all<VskNet::AircraftUpdate>().size(), 2u);
    // The sender gets none of its own updates back, and slot 0 has no position from the one sent
    // in its name.
    EXPECT_TRUE(p[1]->all<VskNet::AircraftUpdate>().empty());
    EXPECT_FALSE(f.slot(0)->hasPosition());
    // The tow plane's state is relayed, not stored.
    EXPECT_FLOAT_EQ(static_cast<float>(f.slot(1)->fix_.latitude_), 45.005f);
}

TEST(VskServerRelay, DamagedUpdatesAreNeitherRelayedNorStored) {
    Flight f;
    RawPeer& watcher = f.peer();
    ASSERT_EQ(f.join(watcher, 40, "w"), 0);
    RawPeer& sender = f.peer();
    ASSERT_EQ(f.join(sender, 41, "s"), 1);
    f.settle();
    f.clearAll();
    // A valid message is the starting point, so each damaged copy below differs from it in one
    // respect.
    std::vector<unsigned char> const good = bytesOf(update(1, 43200.0));
    ASSERT_EQ(good.size(), 61u);
    auto withLatitude = [&](std::uint32_t bits) {
        std::vector<unsigned char> v = good;
        // Offset 6 is one byte of opcode, one of id and four of time. Writing the bits directly
        // lets a test place patterns that are not ordinary numbers.
        std::memcpy(&v[6], &bits, 4);  // opcode, id, time, then the latitude
        return v;
    };
    // Finite, but beyond the pole at 90 degrees, so a check for finite values alone would let it
    // through.
    float const far_north = 95.0f;
    std::uint32_t far_bits = 0;
    std::memcpy(&far_bits, &far_north, 4);
    // 60 and 62 bytes around the expected 61: the size must match exactly, and extra bytes at the
    // end are refused as well.
    std::vector<unsigned char> shorter(good.begin(), good.end() - 1), longer = good;
    longer.push_back(0);
    // One byte more than an opcode and an id. A valid notice of this kind marks the slot as
    // crashed, so crashed_ below shows whether it was accepted.
    std::vector<unsigned char> const inactive_long{VskNet::AIRCRAFT_INACTIVE, 1, 0};
    // 0x7fc00000 is a NaN and 0x7f800000 is infinity as 32-bit floats.
    for (auto const& bad : {shorter, longer, withLatitude(0x7fc00000u), withLatitude(0x7f800000u),
                            withLatitude(far_bits), inactive_long})
        sender.sendRaw(bad, false);
    f.settle();
    EXPECT_TRUE(watcher.received.empty());
    EXPECT_FALSE(f.slot(1)->hasPosition());
    EXPECT_FALSE(f.slot(1)->crashed_);
    EXPECT_TRUE(has(f.data.log(), "AIRCRAFT_UPDATE of 60 bytes refused (61 expected)"));
}

TEST(VskServerRelay, TwentyUpdatesASecond) {
    Flight f;
    RawPeer& watcher = f.peer();
    ASSERT_EQ(f.join(watcher, 50, "w"), 0);
    RawPeer& sender = f.peer();
    ASSERT_EQ(f.join(sender, 51, "s"), 1);
    f.settle();
    f.clearAll();
    // The budget follows the server's clock, which stands still here, not the times inside the
    // updates. Twenty of the 25 pass and five are refused.
    for (int i = 0; i < 25; ++i) sender.send(update(1, 43200.0 + i * 0.01));
    f.settle();
    EXPECT_EQ(watcher.all<VskNet::AircraftUpdate>().size(), 20u);
    f.ts.step(500);  // half a second refills ten
    // Ten of these fifteen pass, which brings the total to 30. Their times continue after those of
    // the first burst.
    for (int i = 0; i < 15; ++i) sender.send(update(1, 43201.0 + i * 0.01));
    f.settle();
    EXPECT_EQ(watcher.all<VskNet::AircraftUpdate>().size(), 30u);
    // Ten updates were refused over both bursts, yet the log has a single line.
    EXPECT_EQ(count(f.data.log(), "update refused"), 1);  // the first of a run is logged
}

TEST(VskServerRelay, CrashLoggedOnceAndLogoutAnnounced) {
    Flight f;
    RawPeer& watcher = f.peer();
    ASSERT_EQ(f.join(watcher, 60, "w"), 0);
    RawPeer& pilot = f.peer();
    ASSERT_EQ(f.join(pilot, 61, "crasher"), 1);
    f.settle();
    f.clearAll();
    // Repeated crash notices are each relayed but logged once, so the watcher counts three of them
    // plus the one for the tow plane, four in all.
    for (int i = 0; i < 3; ++i) pilot.send(VskNet::PlayerNotice{VskNet::AIRCRAFT_INACTIVE, 1});
    pilot.send(VskNet::PlayerNotice{VskNet::TOWPLANE_INACTIVE, 1});
    f.settle();
    EXPECT_EQ(count(f.data.log(), "crasher crashed!"), 1);
    EXPECT_EQ(watcher.all<VskNet::PlayerNotice>().size(), 4u);

    f.clearAll();
    // The pilot is bound to the slot, so its logout frees the slot at once, with no idle time. The
    // others are told reliably, as AIRCRAFT_DISCONNECT.
    pilot.send(VskNet::PlayerNotice{VskNet::LOGOUT, 1});
    f.settle();
    EXPECT_EQ(f.slot(1), nullptr);
    auto const notices = watcher.all<VskNet::PlayerNotice>();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].op, VskNet::AIRCRAFT_DISCONNECT);
    EXPECT_EQ(notices[0].player_id, 1);
    EXPECT_TRUE(watcher.reliable[0]);
}

}  // namespace
