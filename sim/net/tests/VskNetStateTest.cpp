// The aircraft state block: the field codings at their ends, controls and
// magnitudes held within their fields instead of wrapping, and a short or
// impossible block refused whole.

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "GoldenMessages.h"
#include "VskNetMessages.h"
#include "VskNetState.h"

using namespace VskNet;

namespace {

double const qnan = std::numeric_limits<double>::quiet_NaN();
double const inf = std::numeric_limits<double>::infinity();

// Index 0 is the lowest four bits, so nibble(0x8F, 1) is 8. The index must stay within 0 to 7,
// since shifting a 32-bit word by 32 is undefined.
unsigned nibble(std::uint32_t word, int index) { return word >> (4 * index) & 15u; }

}  // namespace

TEST(NetState, AttitudeCodesAtTheEndsOfTheirRanges) {
    // A full circle has a code of its own at the top of the range and does not fold to 0, so a
    // heading of 2 pi comes back as 2 pi.
    EXPECT_EQ(codeHeading(2.0 * M_PI), 65535);
    EXPECT_EQ(decodeHeading(65535), 2.0 * M_PI);
    EXPECT_EQ(codeHeading(0.0), 0);
    EXPECT_EQ(codeRoll(M_PI), 32767);
    // The roll range is symmetric: minus pi gives -32767, and -32768 is left unused at this end.
    EXPECT_EQ(codeRoll(-M_PI), -32767);
    EXPECT_EQ(decodeRoll(32767), M_PI);
    // Outside the range: brought in, not wrapped bit-wise.
    EXPECT_EQ(codeHeading(-0.5), codeHeading(2.0 * M_PI - 0.5));
    // A whole turn is taken off first, so 2 pi + 1 codes like 1. For roll the wrap is at plus and
    // minus pi: half a radian past pi comes out as half a radian above minus pi.
    EXPECT_EQ(codeHeading(2.0 * M_PI + 1.0), codeHeading(1.0));
    EXPECT_EQ(codeRoll(M_PI + 0.5), codeRoll(-M_PI + 0.5));
    EXPECT_EQ(codeRoll(-7.0), codeRoll(-7.0 + 2.0 * M_PI));
    // Not a number, or no number at all: level.
    EXPECT_EQ(codeRoll(qnan), 0);
    EXPECT_EQ(codeHeading(qnan), 0);
    EXPECT_EQ(codeHeading(inf), 0);
}

TEST(NetState, VectorsCodeMagnitudeAndDirection) {
    // A vector without length has no direction, so its components must be 0 and not the result of
    // dividing by zero.
    CodedVector const zero = codeVector(0.0, 0.0, 0.0, velocity_scale);
    EXPECT_EQ(zero.magnitude, 0);
    EXPECT_EQ(zero.x, 0);
    EXPECT_EQ(zero.y, 0);
    EXPECT_EQ(zero.z, 0);
    // Starting from 1 shows that decoding really writes the zeros.
    double x = 1, y = 1, z = 1;
    decodeVector(zero, velocity_scale, x, y, z);
    EXPECT_EQ(x, 0.0);
    EXPECT_EQ(y, 0.0);
    EXPECT_EQ(z, 0.0);

    CodedVector const v = codeVector(25.0, 0.0, 0.0, velocity_scale);
    // 25 m/s gives 5000, so one step is 0.005 m/s and the field ends at 65535 * 0.005 = 327.675
    // m/s. That is why the 400 m/s further down is held at the top.
    EXPECT_EQ(v.magnitude, 5000);
    EXPECT_EQ(v.x, 32767);
    decodeVector(v, velocity_scale, x, y, z);
    EXPECT_EQ(x, 25.0);

    // A crash's 200 m/s2 does not fit 131 m/s2: the largest magnitude, the
    // direction kept, never a wrapped small value.
    CodedVector const crash = codeVector(0.0, 0.0, -200.0, motion_scale);
    EXPECT_EQ(crash.magnitude, 65535);
    EXPECT_EQ(crash.z, -32767);
    CodedVector const fast = codeVector(400.0, 0.0, 0.0, velocity_scale);
    EXPECT_EQ(fast.magnitude, 65535);
    // NaN components count as 0; an infinite one gives the direction.
    CodedVector const half_nan = codeVector(qnan, 3.0, 0.0, motion_scale);
    // The NaN is dropped and 3 m/s2 remain; at 0.002 m/s2 a step that is 1500, with the whole
    // direction on y.
    EXPECT_EQ(half_nan.magnitude, 1500);
    EXPECT_EQ(half_nan.x, 0);
    EXPECT_EQ(half_nan.y, 32767);
    EXPECT_EQ(codeVector(qnan, qnan, qnan, motion_scale).magnitude, 0);
    CodedVector const endless = codeVector(1.0, -inf, 0.0, motion_scale);
    EXPECT_EQ(endless.magnitude, 65535);
    // Beside an infinite component a finite one has no weight, so x is 0 and the direction lies on
    // y alone.
    EXPECT_EQ(endless.x, 0);
    EXPECT_EQ(endless.y, -32767);
    // The square of 1e300 is beyond a double, so a length taken as a plain sum of squares would be
    // infinite and the direction lost. Both components should be near 32767 / sqrt(2), about
    // 23170.
    CodedVector const huge = codeVector(1e300, 1e300, 0.0, motion_scale);
    EXPECT_EQ(huge.magnitude, 65535);
    EXPECT_EQ(huge.x, huge.y);
    EXPECT_GT(huge.x, 23000);
}

TEST(NetState, ControlsAreHeldWithinTheirRangeBeforePacking) {
    struct Case {
        double ail, elev, trim, rudder, flaps, throttle, brakes;
        // From the lowest: ailerons, elevator with trim, rudder, flaps, throttle, brakes, and the
        // rudder's value once more as the extra control.
        unsigned n[7];  // nibbles 0..6
    };
    // Two-sided controls are coded as 8 plus or minus 7, so they run from 1 to 15 with 8 in the
    // middle; one-sided ones run from 0 to 15. Elevator 0.8 with trim 0.5 makes 1.3, which is held
    // at 1 and gives 15. A NaN gives the neutral code, 8 or 0.
    Case const cases[] = {
        {1, 0, 0, 0, 0, 0, 0, {15, 8, 8, 0, 0, 0, 8}},
        {0, 0, 0, 0, 0, 0, 0, {8, 8, 8, 0, 0, 0, 8}},
        {-1, 0, 0, 0, 0, 0, 0, {1, 8, 8, 0, 0, 0, 8}},
        {0, 0.8, 0.5, 0, 0, 0, 0, {8, 15, 8, 0, 0, 0, 8}},     // elevator plus trim, held at 1
        {0, -0.8, -0.5, 0, 0, 0, 0, {8, 1, 8, 0, 0, 0, 8}},
        {0, 0, 0, 1.2, 0, 0, 0, {8, 8, 15, 0, 0, 0, 15}},      // not wrapped to full opposite
        {0, 0, 0, -3.0, 0, 0, 0, {8, 8, 1, 0, 0, 0, 1}},
        {0, 0, 0, 0, 1, 1, 1, {8, 8, 8, 15, 15, 15, 8}},
        {0, 0, 0, 0, 1.7, -0.4, 2.0, {8, 8, 8, 15, 0, 15, 8}},
        {qnan, qnan, qnan, qnan, qnan, qnan, qnan, {8, 8, 8, 0, 0, 0, 8}},
    };
    for (Case const& c : cases) {
        std::uint32_t const w = packControls(c.ail, c.elev, c.trim, c.rudder, c.flaps, c.throttle, c.brakes);
        SCOPED_TRACE(::testing::Message() << std::hex << w);
        for (int i = 0; i < 7; ++i) EXPECT_EQ(nibble(w, i), c.n[i]) << "nibble " << i;
        // The top four bits are not used and must stay 0.
        EXPECT_EQ(nibble(w, 7), 0u);
    }
    VskMPFix f;
    // The values are at the ends of their ranges or beyond, where the codes are exact, so the
    // results can be compared without a tolerance. The extra control comes back as -1 because it
    // follows the rudder.
    unpackControls(packControls(1, 0.8, 0.5, -1, 1, 0, 1), f);
    EXPECT_EQ(f.ailerons_, 1.0f);
    EXPECT_EQ(f.elevator_, 1.0f);
    EXPECT_EQ(f.rudder_, -1.0f);
    EXPECT_EQ(f.flaps_, 1.0f);
    EXPECT_EQ(f.throttle_, 0.0f);
    EXPECT_EQ(f.airbrakes_, 1.0f);
    EXPECT_EQ(f.extra_control_, -1.0f);
    // A nibble of 0, never written, reads as the end stop rather than -8/7.
    unpackControls(0u, f);
    EXPECT_EQ(f.ailerons_, -1.0f);
}

TEST(NetState, FlagsKeepEachBit) {
    // Six flags give 64 combinations, and each must come back unchanged, so no two flags can share
    // or swap a bit in one direction only.
    for (int bits = 0; bits < 64; ++bits) {
        VskMPFix f;
        unpackFlags(static_cast<std::uint8_t>(bits), f);
        EXPECT_EQ(packFlags(f), bits);
    }
    VskMPFix f;
    // The two highest bits belong to no flag; they are ignored on reading and not sent on.
    unpackFlags(0xC0, f);
    EXPECT_EQ(packFlags(f), 0);
}

TEST(NetState, AStateRoundTripsWithinOneStep) {
    VskMPFix in = nettest::state1();
    // The ends of the angle ranges and a speed along one axis have exact codes, so they are
    // compared for equality below. The pitch has an ordinary value and is allowed one step of pi /
    // 32767.
    in.heading_ = 2.0 * M_PI;
    in.roll_ = M_PI;
    in.v_north_ = 25.0;
    in.v_east_ = in.v_down_ = 0.0;
    KbxDataBuf buf;
    ASSERT_TRUE(writeStateBlock(in, 0.0, buf));
    ASSERT_EQ(buf.size(), state_block_size);
    // The state block is read from the current position, which stands behind the last byte after
    // writing.
    buf.setPos(0);
    VskMPFix out;
    ASSERT_TRUE(readStateBlock(buf, out, AIRCRAFT_UPDATE));
    EXPECT_EQ(out.heading_, 2.0 * M_PI);
    EXPECT_EQ(out.roll_, M_PI);
    EXPECT_EQ(out.v_north_, 25.0);
    EXPECT_EQ(out.v_east_, 0.0);
    EXPECT_EQ(out.acc_p_, 0.0);  // the zero vector
    EXPECT_NEAR(out.pitch_, in.pitch_, M_PI / 32767.0);
}

TEST(NetState, AShortOrImpossibleBlockIsRefusedWhole) {
    KbxDataBuf full;
    ASSERT_TRUE((AircraftUpdate{false, 4, nettest::state1(), 0.0}.build(full)));
    ASSERT_EQ(full.size(), update_size);
    // Cut after the player id, inside the vectors, before the flags.
    struct Cut {
        int size;
        char const* field;
    };
    // Two bytes are just the opcode and the player id, so the time is the first thing missing.
    // Vectors are reported under one name, whichever of their parts is cut.
    for (Cut c : {Cut{2, "time"}, Cut{10, "longitude"}, Cut{22, "heading"}, Cut{25, "velocity"},
                  Cut{50, "angular acceleration"}, Cut{56, "controls"}, Cut{60, "flags"}}) {
        SCOPED_TRACE(c.size);
        KbxDataBuf cut(std::vector<unsigned char>(full.bytes().begin(), full.bytes().begin() + c.size));
        AircraftUpdate u;
        // This value differs from the 4 in the packet, so even an id that was read before the cut
        // must not reach the message.
        u.player_id = 99;
        ReadStatus const st = u.read(cut);
        EXPECT_EQ(st.code, ReadStatus::MISSING);
        EXPECT_STREQ(st.field, c.field);
        EXPECT_EQ(u.player_id, 99);  // nothing taken over, no peer at 0 N 0 E
        EXPECT_EQ(u.state.latitude_, VskMPFix().latitude_);
    }

    struct Bad {
        double lat, lon, alt, time;
        char const* field;
    };
    // One value is wrong in each row. The NaN needs care: it compares false with both limits, so a
    // test for below or above would let it pass. An altitude of 1e6 counts as a bad position too.
    for (Bad b : {Bad{91.0, 7.0, 1000.0, 1.0, "position"}, Bad{46.0, -181.0, 1000.0, 1.0, "position"},
                  Bad{qnan, 7.0, 1000.0, 1.0, "position"}, Bad{46.0, 7.0, 1e6, 1.0, "position"},
                  Bad{46.0, 7.0, 1000.0, inf, "time"}}) {
        VskMPFix f = nettest::state1();
        f.latitude_ = b.lat;
        f.longitude_ = b.lon;
        f.altitude_ = b.alt;
        f.time_ = b.time;
        KbxDataBuf buf;
        // The builder does not judge the state, so the bad values do reach the reader.
        ASSERT_TRUE((AircraftUpdate{true, 4, f, 0.0}.build(buf)));
        AircraftUpdate u;
        ReadStatus const st = u.read(buf);
        EXPECT_EQ(st.code, ReadStatus::INVALID) << b.lat << " " << b.lon << " " << b.alt;
        EXPECT_STREQ(st.field, b.field);
    }
}

TEST(NetState, UpdatesAreDueByTimeOrByChangedAccelerations) {
    struct Case {
        double dt, acc_change, ang_change;
        bool due;
    };
    // The time limit is strict: 1.0 s is not yet due and 1.1 s is. For accelerations the change
    // times the elapsed time counts, so 4 x 0.1 = 0.4 is not enough and 1.2 x 0.5 = 0.6 is. An
    // angular change of 0.6 is due after only 0.1 s, so it is not held to that same product.
    Case const cases[] = {
        {0.1, 0.0, 0.0, false},  {1.0, 0.0, 0.0, false}, {1.1, 0.0, 0.0, true},
        {0.1, 10.0, 0.0, true},  // 10 m/s2 x 0.1 s = 1 > 0.5
        {0.1, 4.0, 0.0, false},  {0.5, 1.2, 0.0, true},  {0.1, 0.0, 0.6, true},
        {0.1, 0.0, 0.4, false},  {-2.0, 0.0, 0.0, true},  // the clock set back
    };
    for (Case const& c : cases) {
        VskMPFix last, next;
        last.time_ = 100.0;
        last.acc_north_ = 1.0;
        last.acc_q_ = 0.2;
        // The copy makes both fixes equal, so only the three values changed next can make an
        // update due. The accelerations already set to other than zero show that the difference
        // counts, not the size.
        next = last;
        next.time_ = last.time_ + c.dt;
        next.acc_east_ += c.acc_change;
        next.acc_r_ += c.ang_change;
        EXPECT_EQ(needUpdate(next, last), c.due) << c.dt << " " << c.acc_change << " " << c.ang_change;
    }
    VskMPFix never_sent, first;
    first.time_ = 43200.0;
    EXPECT_TRUE(needUpdate(first, never_sent));
    // A NaN makes every ordered comparison false, so the answer must not hang on a time difference
    // being found large enough.
    first.time_ = qnan;
    EXPECT_TRUE(needUpdate(first, never_sent));
}
