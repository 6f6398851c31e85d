// Damaged and random packets through every reader: truncated, with flipped
// bytes, cut or grown at random, or random bytes behind a real opcode.
// Each is refused or read as a well-formed message, one that builds again
// and reads back; never a read out of bounds (run under VT_ASAN). The draws
// come from a fixed seed, so a failure repeats.

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GoldenMessages.h"
#include "TestSupport.h"
#include "VskNet.h"
#include "VskNetMessages.h"
#include "VskNetState.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Writes two digits for each byte, leading zero included, so a failing packet can be copied from
// the trace and split again without doubt.
std::string hex(Bytes const& b) {
    std::string s;
    char buf[4];
    for (unsigned char c : b) {
        std::snprintf(buf, sizeof buf, "%02x", c);
        s += buf;
    }
    return s;
}

// A golden message that does not build is left out here without a word; the fuzz test only makes
// sure that some seeds remain.
std::vector<Bytes> seeds() {
    std::vector<Bytes> out;
    for (auto const& [name, m] : nettest::goldenMessages()) {
        KbxDataBuf buf;
        if (VskNet::build(m, buf)) out.push_back(buf.bytes());
    }
    return out;
}

// Works on its own copy, so the seeds stay intact for later rounds. All choices come from the
// generator passed in; adding or removing a draw changes every later packet for the same seed.
Bytes mutate(Bytes b, std::mt19937& rng) {
    // Both ends are included, so a caller that wants an index must pass the size less one, and
    // must first make sure that there is a byte at all.
    auto pick = [&rng](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n)(rng); };
    // The draw is made as int and then narrowed, since the standard distribution is not defined
    // for character types.
    auto byte = [&rng] { return static_cast<unsigned char>(std::uniform_int_distribution<int>(0, 255)(rng)); };
    switch (std::uniform_int_distribution<int>(0, 5)(rng)) {
    case 0:  // truncated
        b.resize(pick(b.size()));
        break;
    case 1:  // flipped bytes
        // One to four flips. The lowest bit of the mask is always set, so a drawn 0 still changes
        // the byte instead of leaving it as it was.
        for (std::size_t k = 1 + pick(3); k > 0 && !b.empty(); --k) b[pick(b.size() - 1)] ^= byte() | 1;
        break;
    case 2:  // a run of random bytes inside
        if (!b.empty()) {
            std::size_t const at = pick(b.size() - 1);
            for (std::size_t k = pick(16); k > 0 && at + k < b.size(); --k) b[at + k] = byte();
        }
        break;
    case 3:  // grown
        // The position may be the very end, or 0, which pushes the opcode back and puts a random
        // byte in its place.
        for (std::size_t k = pick(40); k > 0; --k) b.insert(b.begin() + static_cast<long>(pick(b.size())), byte());
        break;
    case 4: {  // random bytes behind a real opcode
        // pick includes its upper end, so this covers indices 0 to 22, all 23 opcodes.
        unsigned char const op = VskNet::all_opcodes[pick(22)];
        b.assign(pick(300), 0);
        for (auto& c : b) c = byte();
        // The length drawn may be 0, and then there is no first byte to set.
        if (!b.empty()) b[0] = op;
        break;
    }
    default:  // counts and lengths set large
        if (b.size() > 2) {
            // The offset starts at 1 to keep the opcode, so the damage reaches the fields of a
            // known message. With 10 bytes it falls on 1 to 9.
            std::size_t const at = 1 + pick(b.size() - 2);
            // One such byte makes a one-byte count 255, and two together make a 16-bit length
            // 65535, more than these packets hold.
            b[at] = 0xff;
            if (at + 1 < b.size()) b[at + 1] = 0xff;
        }
        break;
    }
    return b;
}

// Latitude, longitude and altitude are not in the list because isOnGlobe judges them at the end.
// Ailerons, elevator and rudder may go from -1 to 1, the other controls from 0 to 1.
bool finiteState(VskMPFix const& f) {
    double const v[] = {f.time_,   f.roll_,    f.pitch_,   f.heading_, f.v_north_,   f.v_east_,   f.v_down_,
                        f.rate_p_, f.rate_q_,  f.rate_r_,  f.acc_north_, f.acc_east_, f.acc_down_, f.acc_p_,
                        f.acc_q_,  f.acc_r_,   f.ailerons_, f.elevator_, f.rudder_,    f.flaps_,    f.throttle_,
                        f.airbrakes_};
    for (double x : v)
        if (!std::isfinite(x)) return false;
    return std::fabs(f.ailerons_) <= 1 && std::fabs(f.elevator_) <= 1 && std::fabs(f.rudder_) <= 1 &&
           f.flaps_ >= 0 && f.flaps_ <= 1 && f.throttle_ >= 0 && f.throttle_ <= 1 && f.airbrakes_ >= 0 &&
           f.airbrakes_ <= 1 && VskNet::isOnGlobe(f.latitude_, f.longitude_, f.altitude_);
}

}  // namespace

TEST(NetFuzz, EveryReaderRefusesOrReadsWellFormed) {
    std::mt19937 rng(vttest::fuzzSeed(75001));
    std::vector<Bytes> const base = seeds();
    ASSERT_FALSE(base.empty());
    int const rounds = vttest::fuzzRounds(40000);
    int accepted = 0, refused = 0;
    for (int r = 0; r < rounds; ++r) {
        // The seeds are taken in turn, so every kind of message gets its share of the rounds,
        // while the kind of damage is drawn.
        Bytes const bytes = mutate(base[r % base.size()], rng);
        KbxDataBuf packet(bytes);
        VskNet::Message m;
        VskNet::ReadStatus const st = VskNet::read(packet, m);
        if (!st) {
            ++refused;
            // A refusal must always be able to say why, whatever bytes led to it.
            ASSERT_FALSE(st.text().empty());
            if (bytes.empty()) {
                ASSERT_EQ(st.code, VskNet::ReadStatus::EMPTY);
            }
            continue;
        }
        ++accepted;
        // Set only for packets that were accepted, so the checks below print the bytes that led to
        // a failure.
        SCOPED_TRACE(hex(bytes));
        ASSERT_EQ(VskNet::opcodeOf(m), bytes[0]);
        if (auto const* u = std::get_if<VskNet::AircraftUpdate>(&m)) {
            ASSERT_TRUE(finiteState(u->state));
        }
        KbxDataBuf again;
        // Whatever a reader accepts, the builder must be able to send, so the reader's limits may
        // not be wider than the builder's.
        ASSERT_TRUE(VskNet::build(m, again));
        VskNet::Message back;
        VskNet::ReadStatus const st2 = VskNet::read(again, back);
        ASSERT_TRUE(st2) << st2.text();
        // Only the type of message is compared. The bytes may differ, for instance where the
        // damaged packet had something behind its last field.
        ASSERT_EQ(back.index(), m.index());
    }
    // Both roads were taken often.
    EXPECT_GT(accepted, rounds / 20);
    EXPECT_GT(refused, rounds / 20);
}

TEST(NetFuzz, TaskAndStateBlocksAtAnyPositionStayInside) {
    std::mt19937 rng(vttest::fuzzSeed(75002));
    int const rounds = vttest::fuzzRounds(20000);
    std::uniform_int_distribution<int> len(0, 200), byte(0, 255);
    for (int r = 0; r < rounds; ++r) {
        Bytes b(static_cast<std::size_t>(len(rng)));
        for (auto& c : b) c = static_cast<unsigned char>(byte(rng));
        // A random count is mostly far more than 200 bytes can fill, so nearly all blocks would be
        // refused. Every other round uses a count of 0 to 3, which lets some blocks through to the
        // checks on their points.
        if (!b.empty() && r % 2) b[0] = static_cast<unsigned char>(byte(rng) % 4);  // small counts
        KbxDataBuf buf(b);
        std::vector<VskTaskPoint> points;
        if (VskNet::readTaskBlock(buf, points, VskNet::SERVER_INFO)) {
            // An empty buffer is allowed to read as a task without points, so there is no count
            // byte to compare with in that case.
            ASSERT_EQ(points.size(), b.empty() ? 0u : b[0]);
            for (auto const& p : points) {
                ASSERT_TRUE(VskNet::isOnGlobe(p.latitude, p.longitude, p.elevation));
                ASSERT_TRUE(VskNet::isNameText(p.name));
                ASSERT_LE(p.oz, 2);
            }
        }
        // This holds after a refusal as well: a failed read must not leave the position behind the
        // end.
        ASSERT_LE(buf.getPos(), buf.size());
        // The same bytes are read again from the start as a state block, whatever the task reader
        // made of them.
        buf.setPos(0);
        VskMPFix fix;
        if (VskNet::readStateBlock(buf, fix, VskNet::AIRCRAFT_UPDATE)) {
            ASSERT_TRUE(finiteState(fix));
        }
        ASSERT_LE(buf.getPos(), buf.size());
    }
}
