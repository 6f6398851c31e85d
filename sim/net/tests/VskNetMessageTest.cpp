// Reading and building messages: truncations refused at the field they cut,
// empty packets and unknown opcodes, the task block's count, the one version
// test, and the checks on texts, names and positions that every side makes.

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GoldenMessages.h"
#include "TestSupport.h"
#include "VskNet.h"
#include "VskNetMessages.h"

using namespace VskNet;

namespace {

// Takes the first n bytes into a buffer of its own, so the source packet stays whole for the next
// cut. n must not exceed the size of bytes, since the end iterator is reached by plain addition.
KbxDataBuf cut(std::vector<unsigned char> const& bytes, std::size_t n) {
    return KbxDataBuf(std::vector<unsigned char>(bytes.begin(), bytes.begin() + static_cast<long>(n)));
}

// Sends a message through its own builder and reader and hands back the reader's verdict. The
// buffer is not rewound in between, so read has to find the first byte by itself. The build is
// checked with EXPECT because ASSERT cannot be used in a function that returns a value; after a
// failed build the read still runs.
template <class T>
ReadStatus readBuilt(T const& m) {
    KbxDataBuf buf;
    EXPECT_TRUE(m.build(buf));
    T back;
    return back.read(buf);
}

}  // namespace

TEST(NetMessages, EveryTruncationIsRefusedAsMissingAndNamed) {
    for (auto const& [name, m] : nettest::goldenMessages()) {
        SCOPED_TRACE(name);
        KbxDataBuf full;
        ASSERT_TRUE(build(m, full));
        // Zero bytes are left out because an empty packet reads as EMPTY, not MISSING, and the
        // full size is left out because it is no truncation. A packet of one byte therefore has no
        // round here.
        for (std::size_t n = 1; n < full.bytes().size(); ++n) {
            // The Code put in beforehand is a marker: a refused read must leave the caller's
            // message alone, so the same alternative has to be there afterwards.
            Message got = Code{};
            ReadStatus const st = read(cut(full.bytes(), n), got);
            ASSERT_EQ(st.code, ReadStatus::MISSING) << "cut at " << n << ": " << st.text();
            // The field has to be set for every MISSING status, as the text is built from it. The
            // opcode is known even at n = 1, because it is the first byte.
            ASSERT_NE(st.field, nullptr);
            EXPECT_EQ(st.opcode, opcodeOf(m));
            EXPECT_TRUE(std::holds_alternative<Code>(got)) << "message taken over at " << n;
        }
    }
}

TEST(NetMessages, TruncationsNameTheFirstMissingField) {
    auto const golden = nettest::goldenPackets();
    struct Case {
        char const* packet;
        std::size_t size;
        std::string text;
    };
    // The size is the number of bytes kept. A LOGIN has its opcode, major and minor in bytes 0 to
    // 2 and the machine id in 3 to 6, so 2 bytes lose the minor and 5 bytes leave half the id,
    // which counts as missing. In connect_method1 the point count is byte 30 and the first
    // latitude 31 to 34, so 37 bytes end inside the longitude. A changed golden packet moves these
    // sizes.
    Case const cases[] = {
        {"login", 2, "LOGIN: missing protocol minor"},
        {"login", 5, "LOGIN: missing machine id"},
        {"login", 12, "LOGIN: missing pilot name"},
        {"connect_method1", 8, "CONNECT: missing aircraft id"},
        {"connect_method1", 20, "CONNECT: missing start method"},
        {"connect_method1", 22, "CONNECT: missing rope length"},
        {"connect_method1", 24, "CONNECT: missing tow plane id"},
        {"connect_method1", 30, "CONNECT: missing task point count"},
        {"connect_method1", 37, "CONNECT: missing task point 0 longitude"},
        {"connect_method2", 40, "CONNECT: missing winch latitude"},
        {"server_info", golden.at("server_info").size() - 1, "SERVER_INFO: missing message of the day"},
        {"voice_chat", 5, "VOICE_CHAT: missing packet count"},
        {"voice_chat", 10, "VOICE_CHAT: missing voice packet 0 data"},
        {"voice_chat", 19, "VOICE_CHAT: missing voice packet 1 length"},
        {"thermal", 18, "THERMAL: missing duration"},
        {"chat", 5, "CHAT_MSG: missing text"},
    };
    for (Case const& c : cases) {
        Message m;
        // The lookup by at() throws on a name that is not among the golden packets, so a
        // misspelled row fails instead of being passed over.
        ReadStatus const st = read(cut(golden.at(c.packet), c.size), m);
        EXPECT_EQ(st.text(), c.text) << c.packet << " cut at " << c.size;
    }
}

TEST(NetMessages, EmptyPacketsAndUnknownOpcodesAreRefused) {
    Message m;
    EXPECT_EQ(read(KbxDataBuf(), m).code, ReadStatus::EMPTY);
    int known = 0;
    for (int op = 0; op < 256; ++op) {
        // Three bytes follow the opcode, too few for many messages. A known opcode may thus be
        // refused for other reasons, and the test only asks that it is not called unknown.
        KbxDataBuf one(std::vector<unsigned char>{static_cast<unsigned char>(op), 1, 2, 3});
        ReadStatus const st = read(one, m);
        if (isOpcode(static_cast<unsigned char>(op))) {
            ++known;
            EXPECT_NE(st.code, ReadStatus::UNKNOWN_OPCODE) << op;
        } else {
            EXPECT_EQ(st.code, ReadStatus::UNKNOWN_OPCODE) << op;
        }
    }
    // A new opcode changes this count, and with it the highest index the fuzz test draws from
    // all_opcodes, which is 22 for 23 opcodes.
    EXPECT_EQ(known, 23);
    // The number is written in hex without a leading zero. The row also relies on 2 not being an
    // opcode.
    EXPECT_EQ(read(KbxDataBuf(std::vector<unsigned char>{2}), m).text(), "unknown opcode 0x2");
    // A reader given another message's packet refuses it.
    Login login;
    KbxDataBuf chat;
    ASSERT_TRUE((Chat{1, "x"}.build(chat)));
    EXPECT_EQ(login.read(chat).code, ReadStatus::WRONG_OPCODE);
    Code code;
    // Code stands for several opcodes and so makes its own check of the first byte, apart from the
    // one in Login.
    EXPECT_EQ(code.read(chat).code, ReadStatus::WRONG_OPCODE);
}

TEST(NetMessages, TaskBlockCountEdges) {
    // One point is there before the parse, to show that parsing appends and does not clear the
    // caller's list.
    std::vector<VskTaskPoint> points(1);
    KbxDataBuf empty;
    ASSERT_TRUE(buildTaskPacket({}, empty));
    ASSERT_EQ(empty.bytes(), std::vector<unsigned char>{0});
    // A task block is read from the current position, unlike a whole message, so the test must go
    // back to the start after writing.
    empty.setPos(0);
    EXPECT_TRUE(parseTaskPacket(empty, points));
    EXPECT_EQ(points.size(), 1u);  // appended to, nothing added

    // Types 0 and 2 carry fewer angles and read back with the defaults.
    std::vector<VskTaskPoint> typed(2);
    typed[0].latitude = typed[1].latitude = 10.0;
    typed[0].longitude = typed[1].longitude = 20.0;
    typed[0].oz = VskTaskPoint::CYLINDER;
    // These angles are set to values that differ from the defaults, so a field that was not
    // carried shows up. The cylinder's 77 and 33 come back as 0 and 180; the line keeps its 95 and
    // only its 33 turns into 180.
    typed[0].angle1 = 77.0;
    typed[0].angle2 = 33.0;
    typed[1].oz = VskTaskPoint::LINE;
    typed[1].angle1 = 95.0;
    typed[1].angle2 = 33.0;
    KbxDataBuf buf;
    ASSERT_TRUE(buildTaskPacket(typed, buf));
    buf.setPos(0);
    std::vector<VskTaskPoint> back;
    ASSERT_TRUE(parseTaskPacket(buf, back));
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].angle1, 0.0);
    EXPECT_EQ(back[0].angle2, 180.0);
    EXPECT_EQ(back[1].angle1, 95.0);
    EXPECT_EQ(back[1].angle2, 180.0);

    // 255 points fit; more are cut there with a log line, and the packet
    // stays readable instead of shifting by a wrapped count.
    for (std::size_t n : {255u, 256u, 300u}) {
        SCOPED_TRACE(n);
        std::vector<VskTaskPoint> many(n);
        for (std::size_t i = 0; i < n; ++i) {
            // The steps are small enough to keep the highest latitude, 45 + 299 * 0.01 = 47.99, on
            // the globe; otherwise the parse would refuse the point for its position.
            many[i].latitude = 45.0 + i * 0.01;
            many[i].longitude = 7.0;
            many[i].name = "TP" + std::to_string(i);
        }
        KbxDataBuf big;
        // The capture has to exist before the build, or the log line would be gone by the time it
        // is looked for.
        vttest::StderrCapture log;
        ASSERT_TRUE(buildTaskPacket(many, big));
        // This text marks where the block ends. If 300 were written as a wrapped byte, the count
        // would say 44 and the reader would stop in the middle of the points instead of here.
        ASSERT_TRUE(big.addString("after"));
        std::string const logged = log.text();
        // Both sides are compared as truth values: the line must appear for 256 and 300 and must
        // not appear for 255, which still fits.
        EXPECT_EQ(logged.find("cut to 255") != std::string::npos, n > 255) << logged;
        EXPECT_EQ(big.bytes()[0], 255);
        big.setPos(0);
        std::vector<VskTaskPoint> read_back;
        ASSERT_TRUE(parseTaskPacket(big, read_back));
        ASSERT_EQ(read_back.size(), 255u);
        // The first 255 points are the ones kept, so the last of them has index 254 for all three
        // sizes.
        EXPECT_EQ(read_back.back().name, "TP254");
        std::string rest;
        EXPECT_TRUE(big.getString(rest));
        EXPECT_EQ(rest, "after");
    }

    // A point cut short: false, the points before it kept.
    KbxDataBuf task;
    ASSERT_TRUE(buildTaskPacket(nettest::taskA(), task));
    // Three bytes are less than one point, so only the last point is damaged. Unlike a whole
    // message, the task parser leaves what it has read so far in the list.
    KbxDataBuf short_task = cut(task.bytes(), task.bytes().size() - 3);
    std::vector<VskTaskPoint> partial;
    EXPECT_FALSE(parseTaskPacket(short_task, partial));
    EXPECT_EQ(partial.size(), 2u);
}

TEST(NetMessages, OneVersionTestForEverySide) {
    struct Case {
        int major, minor;
        bool accepted;
    };
    // The major number decides first: 2.0 passes although its minor is below 8, and 0.200 fails
    // although its minor is far above. Only within major 1 does the minor count, from 8 upwards.
    for (Case c : {Case{1, 8, true}, Case{1, 9, true}, Case{2, 0, true}, Case{3, 7, true}, Case{1, 7, false},
                   Case{0, 9, false}, Case{0, 200, false}}) {
        EXPECT_EQ(versionAccepted(c.major, c.minor), c.accepted) << c.major << "." << c.minor;
    }
}

TEST(NetMessages, ReliabilityFollowsTheSender) {
    // The same opcode gives different answers for different senders, so the sender cannot be
    // dropped from the call.
    EXPECT_TRUE(isReliable(LOGOUT, Sender::simulator));
    EXPECT_FALSE(isReliable(LOGOUT, Sender::launcher));
    EXPECT_TRUE(isReliable(CHAT_MSG, Sender::simulator));  // a lost line is never made good
    EXPECT_TRUE(isReliable(CHAT_MSG, Sender::server));
    EXPECT_TRUE(isReliable(AIRCRAFT_INACTIVE, Sender::simulator));
    EXPECT_FALSE(isReliable(TOWPLANE_INACTIVE, Sender::server));
    EXPECT_TRUE(isReliable(VOICE_CHAT, Sender::simulator));
    EXPECT_TRUE(isReliable(VOICE_CHAT, Sender::server));
    for (unsigned char op : {AIRCRAFT_UPDATE, TOWPLANE_UPDATE, THERMAL, TASK_UPDATE})
        EXPECT_FALSE(isReliable(op, Sender::server)) << opcodeName(op);
    for (unsigned char op : {CONNECT, LOGIN, SERVER_INFO, CONNECT_OK, SERVER_SYNC, NOOP, SYSTEM_MSG, COMM_FRQ})
        EXPECT_TRUE(isReliable(op, Sender::server)) << opcodeName(op);
}

TEST(NetMessages, HostStringsPutTheFirstOctetInTheLowestByte) {
    char buf[16];
    EXPECT_TRUE(getHostString(0x0100007Ful, buf));
    EXPECT_STREQ(buf, "127.0.0.1");
    EXPECT_EQ(getHostString(0xFFFFFFFFul), "255.255.255.255");
    // Read from the lowest byte up, the value is C0, A8, 02, 03, which gives 192, 168, 2, 3.
    EXPECT_EQ(getHostString(0x0302A8C0ul), "192.168.2.3");
}

// What any side reads passes one check: names, chat, ids and positions.
TEST(NetMessages, ReadersRefuseWhatNoSideMayTake) {
    // One character over the limit for names; ok_name below sits exactly on it, so the pair pins
    // the limit at 63.
    std::string const long_name(64, 'n');
    std::string const ok_name(63, 'n');

    Login login{1, 8, 7, ok_name, "nick"};
    EXPECT_TRUE(readBuilt(login));

    // Built by hand: our builders clean texts, a peer's need not.
    auto raw = [](std::vector<std::string> const& strings, std::vector<unsigned char> head) {
        KbxDataBuf b(std::move(head));
        // Writing goes on at the current position, so it is moved behind the head first. addString
        // writes control characters as they are, which the bad rows below depend on.
        b.setPos(b.size());
        for (auto const& s : strings) b.addString(s);
        return b;
    };
    // The opcode, version 1.8 and four bytes of machine id, so that the pilot name comes next.
    std::vector<unsigned char> const login_head{LOGIN, 1, 8, 1, 2, 3, 4};
    struct Case {
        KbxDataBuf packet;
        char const* text;
    };
    std::vector<unsigned char> connect_head{CONNECT, 1, 2, 3, 4, 5};
    std::vector<unsigned char> chat_head{CHAT_MSG, 5};
    // Each packet is sound up to the field named in its text, so the refusal can only come from
    // that field. An aircraft id must not be empty, be two dots or contain a slash. The nick with
    // the bell character is split into two literals because a hex escape would otherwise take the
    // following c as another digit.
    Case const cases[] = {
        {raw({long_name, "nick"}, login_head), "LOGIN: bad pilot name"},
        {raw({"pilot", "ni\x07" "ck"}, login_head), "LOGIN: bad nick"},
        {raw({"pilot", "line\nbreak"}, login_head), "LOGIN: bad nick"},
        {raw({"../ls4", "D-1", "X"}, connect_head), "CONNECT: bad aircraft id"},
        {raw({"..", "D-1", "X"}, connect_head), "CONNECT: bad aircraft id"},
        {raw({"", "D-1", "X"}, connect_head), "CONNECT: bad aircraft id"},
        {raw({std::string(256, 'c')}, chat_head), "CHAT_MSG: bad text"},
        {raw({"tab\there"}, chat_head), "CHAT_MSG: bad text"},
    };
    for (Case const& c : cases) {
        Message m;
        EXPECT_EQ(read(c.packet, m).text(), c.text);
    }
    // The longest texts that pass.
    Message m;
    EXPECT_TRUE(read(raw({std::string(255, 'c')}, chat_head), m));
    EXPECT_TRUE(read(raw({ok_name, ok_name}, login_head), m));

    // Tow plane ids and winch models become paths too.
    Connect tow = nettest::connect(1);
    tow.launch.towplane_id = "a/b";
    KbxDataBuf buf;
    {
        vttest::StderrCapture quiet;
        // An id is refused here, not cleaned as a nick would be, since a changed id would name
        // something else.
        EXPECT_FALSE(tow.build(buf));  // we never send it
        EXPECT_NE(quiet.text().find("tow plane id"), std::string::npos);
    }
    EXPECT_TRUE(buf.bytes().empty());
    KbxDataBuf hand = raw({"ls4", "D", "X"}, connect_head);
    // Start method 1 goes on with a 16-bit rope length and the tow plane id, followed by the task
    // point count. All of it is present, so the id is the only thing to refuse.
    hand.addUInt8(1);
    hand.addUInt16(50);
    hand.addString("..");
    hand.addUInt8(0);
    EXPECT_EQ(read(hand, m).text(), "CONNECT: bad tow plane id");

    // Positions: the winch, the task points and the thermals are on the globe.
    Connect winch = nettest::connect(2);
    // 95 degrees is beyond the pole. The builder lets such a position through, and it is the
    // reader that refuses it; the same holds for the task point and the thermal below.
    winch.launch.winch_latitude = 95.0f;
    EXPECT_EQ(readBuilt(winch).text(), "CONNECT: bad winch position");
    Connect task = nettest::connect(0);
    task.task = nettest::taskA();
    // Points are counted from 0 in the status text, so this second point is reported as task point
    // 1.
    task.task[1].longitude = 200.0;
    EXPECT_EQ(readBuilt(task).text(), "CONNECT: bad task point 1 position");
    Thermal thermal{46.0f, std::numeric_limits<float>::infinity(), 0, 0, 0, 0, 0, 0, 0.0f};
    EXPECT_EQ(readBuilt(thermal).text(), "THERMAL: bad longitude");

    // Player 255 is the server's own in chat and nobody's elsewhere.
    EXPECT_TRUE(readBuilt(Chat{255, "from the server"}));
    EXPECT_EQ(readBuilt(PlayerNotice{LOGOUT, 255}).text(), "LOGOUT: bad player id");
    EXPECT_EQ(readBuilt(AircraftUpdate{false, 255, nettest::state1(), 0.0}).text(), "AIRCRAFT_UPDATE: bad player id");

    // Dates, start methods and zone types outside their sets.
    ConnectOk ok{0, 13, 1, 0.0f, 0, 0};
    EXPECT_EQ(readBuilt(ok).text(), "CONNECT_OK: bad date");
    KbxDataBuf method = raw({"ls4", "D", "X"}, connect_head);
    // Nothing follows the method, yet the status is a bad value and not a missing field: the
    // method is judged before anything that depends on it is read.
    method.addUInt8(4);
    EXPECT_EQ(read(method, m).text(), "CONNECT: bad start method");
    KbxDataBuf zone(std::vector<unsigned char>{1});
    zone.setPos(1);
    zone.addFloat32(46.0f);
    zone.addFloat32(7.0f);
    zone.addInt16(500);
    // Zone types run from 0 to 2. The block ends here without angles or a name, so the type must
    // be refused before those are looked for.
    zone.addUInt8(3);
    zone.setPos(0);
    std::vector<VskTaskPoint> pts;
    // The opcode passed in is used to name the message in the status; the block itself has no
    // opcode.
    EXPECT_EQ(readTaskBlock(zone, pts, SERVER_INFO).text(), "SERVER_INFO: bad task point 0 zone type");
}

TEST(NetMessages, BuildersSendTextsCleaned) {
    EXPECT_EQ(sendableText("abc\0def", 63), "abc");  // a literal ends at its zero
    EXPECT_EQ(sendableText(std::string("abc\0def", 7), 63), "abc");
    // Only the control character goes. The rest of the escape sequence is plain text and stays.
    EXPECT_EQ(sendableText("a\tb\nc\x1b[0m", 63), "abc[0m");
    // With the third argument set, tabs and line breaks are kept.
    EXPECT_EQ(sendableText("a\tb\nc", 63, true), "a\tb\nc");
    EXPECT_EQ(sendableText(std::string(100, 'x'), 63).size(), 63u);

    Login login{1, 8, 7, std::string(100, 'p'), "bad\rnick"};
    KbxDataBuf buf;
    // A text that is too long or has control characters does not stop a build: 100 characters
    // become 63, and the carriage return is dropped from the nick. The result must then pass the
    // reader's own checks.
    ASSERT_TRUE(login.build(buf));
    Login back;
    ASSERT_TRUE(back.read(buf));
    EXPECT_EQ(back.pilot_name, std::string(63, 'p'));
    EXPECT_EQ(back.nick, "badnick");

    Chat chat{1, std::string(300, 'c')};
    KbxDataBuf c;
    ASSERT_TRUE(chat.build(c));
    Chat chat_back;
    ASSERT_TRUE(chat_back.read(c));
    EXPECT_EQ(chat_back.text.size(), 255u);

    // Field values beyond their width are held at its ends.
    Thermal t{46.0f, 7.0f, -40000.0, 1e6, -5.0, 30.0, std::numeric_limits<double>::quiet_NaN(), 1e9, 0.0f};
    KbxDataBuf tb;
    ASSERT_TRUE(t.build(tb));
    Thermal tr;
    ASSERT_TRUE(tr.read(tb));
    EXPECT_EQ(tr.base, -32768.0);
    EXPECT_EQ(tr.height, 65535.0);
    EXPECT_EQ(tr.radius, 0.0);
    // The 30 asked for is held at 25.5, which is 255 steps of 0.1. The comparison allows for
    // rounding because 0.1 has no exact binary value.
    EXPECT_DOUBLE_EQ(tr.strength, 25.5);
    EXPECT_EQ(tr.strength2, 0.0);
    EXPECT_EQ(tr.duration, 65535.0);
}

TEST(NetMessages, BuildersRefuseWhatTheirFieldsCannotCarry) {
    vttest::StderrCapture quiet;
    KbxDataBuf buf;
    // A byte already in the buffer makes a refusal that clears or extends the buffer visible at
    // the end.
    ASSERT_TRUE(buf.addUInt8(42));
    Voice voice{1, 2, {}};
    voice.packets.push_back(std::vector<std::uint8_t>(70000, 1));
    EXPECT_FALSE(voice.build(buf));
    // LOGIN has a message type of its own, so Code must not send it as a bare opcode. The two
    // checks that follow do the same for PlayerNotice and AircraftInfo, which also carry their
    // opcode as a value.
    EXPECT_FALSE(Code{LOGIN}.build(buf));
    EXPECT_FALSE((PlayerNotice{CHAT_MSG, 1}.build(buf)));
    AircraftInfo info;
    info.op = AIRCRAFT_UPDATE;
    // The id is a good one, so that the wrong opcode is the only ground for refusal.
    info.aircraft_id = "ls4";
    EXPECT_FALSE(info.build(buf));
    Connect c = nettest::connect(0);
    c.launch.method = 7;
    EXPECT_FALSE(c.build(buf));
    // Refusals leave the buffer as it was.
    EXPECT_EQ(buf.bytes(), std::vector<unsigned char>{42});
    // The position matters as much as the bytes: a caller that goes on writing after a refusal
    // must continue right behind the 42.
    EXPECT_EQ(buf.getPos(), 1);
}
