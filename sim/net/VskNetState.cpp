/*
 * Turns an aircraft state into its fixed block of bytes for the wire and back, and decides when a
 * new state is worth sending. On the way out, the angle, vector, control and flag coders each
 * reduce their values to small integers, which are laid into a local block through a moving
 * pointer and appended in one step. Reading takes the same fields in the same order, checks time
 * and position, then decodes into a local fix that replaces the caller's only at the end. Writer,
 * reader and field table share one layout, so a change to one must be made in the others too.
 */
#include "VskNetState.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "KbxFileUtil.h"
#include "VskNetCoding.h"

namespace VskNet {

// Pi maps to 32767, so a quarter turn gives 16383.5 and is sent as 16383. The cut fraction costs
// less than one step, about 0.0001 rad.
std::int16_t codeRoll(double rad) { return truncClamp<std::int16_t>(wrapPi(rad) * 32767.0 / pi); }

std::uint16_t codeHeading(double rad) { return truncClamp<std::uint16_t>(wrapTwoPi(rad) * 65535.0 / two_pi); }

double decodeRoll(std::int16_t value) { return value * pi / 32767.0; }

double decodeHeading(std::uint16_t value) { return value * two_pi / 65535.0; }

// For 3, 4, 0 at scale 200 the length is 5, so the magnitude is 1000 and the direction 19660,
// 26213, 0. Decoding gives back about 2.99997 and 3.9999.
CodedVector codeVector(double x, double y, double z, double scale) {
    if (std::isnan(x)) x = 0.0;
    if (std::isnan(y)) y = 0.0;
    if (std::isnan(z)) z = 0.0;
    if (std::isinf(x) || std::isinf(y) || std::isinf(z)) {
        // Only the infinite components give the direction.
        x = std::isinf(x) ? std::copysign(1.0, x) : 0.0;
        // With x and y infinite and z finite, each of the two becomes 1 and n is the root of 2, so
        // both are sent as 23169 and z as 0.
        y = std::isinf(y) ? std::copysign(1.0, y) : 0.0;
        z = std::isinf(z) ? std::copysign(1.0, z) : 0.0;
        double const n = std::sqrt(x * x + y * y + z * z);
        return {std::numeric_limits<std::uint16_t>::max(), truncClamp<std::int16_t>(x * 32767.0 / n),
                truncClamp<std::int16_t>(y * 32767.0 / n), truncClamp<std::int16_t>(z * 32767.0 / n)};
    }
    double m = std::sqrt(x * x + y * y + z * z);
    // Leaves before the divisions by m below, which a zero length would spoil. Components so tiny
    // that their squares vanish end here too.
    if (!(m > 0.0)) return {};
    if (std::isinf(m)) {
        // The squares overflowed: the direction from the scaled-down vector.
        double const k = std::fmax(std::fabs(x), std::fmax(std::fabs(y), std::fabs(z)));
        // After this the largest component is 1 in size, so n lies between 1 and the root of 3 and
        // cannot overflow again.
        x /= k;
        y /= k;
        z /= k;
        double const n = std::sqrt(x * x + y * y + z * z);
        return {std::numeric_limits<std::uint16_t>::max(), truncClamp<std::int16_t>(x * 32767.0 / n),
                truncClamp<std::int16_t>(y * 32767.0 / n), truncClamp<std::int16_t>(z * 32767.0 / n)};
    }
    // Only the magnitude is clamped; the direction is divided by the true length. At scale 200 a
    // speed of 400 m/s would need 80000, is sent as 65535 and reads as about 327.7 m/s the same
    // way.
    return {truncClamp<std::uint16_t>(m * scale), truncClamp<std::int16_t>(x * 32767.0 / m),
            truncClamp<std::int16_t>(y * 32767.0 / m), truncClamp<std::int16_t>(z * 32767.0 / m)};
}

void decodeVector(CodedVector const& v, double scale, double& x, double& y, double& z) {
    // The direction is not normalised again, so the truncation of its components makes the decoded
    // vector slightly shorter than the magnitude says.
    double const m = v.magnitude / scale;
    x = v.x * m / 32767.0;
    y = v.y * m / 32767.0;
    z = v.z * m / 32767.0;
}

namespace {

// Maps -1, 0 and 1 to 1, 8 and 15, so a centred control survives exactly. Others are cut
// downwards: 0.5 gives 11.5, is sent as 11 and reads as 3/7.
std::uint32_t signedNibble(double x) { return truncClamp<std::uint32_t>(7.0 * clampOrZero(x, -1.0, 1.0) + 8.0); }

// Only a full 1.0 reaches 15; 0.5 gives 7.5, is sent as 7 and reads as about 0.47.
std::uint32_t unsignedNibble(double x) { return truncClamp<std::uint32_t>(15.0 * clampOrZero(x, 0.0, 1.0)); }

// A nibble of 0 is never sent but reads below -1: held at the end stop.
float readSigned(std::uint32_t n) { return static_cast<float>(std::fmax((static_cast<int>(n) - 8) / 7.0, -1.0)); }

float readUnsigned(std::uint32_t n) { return static_cast<float>(n / 15.0); }

}  // namespace

std::uint32_t packControls(double ailerons, double elevator, double trim, double rudder, double flaps,
                           double throttle, double airbrakes) {
    // Elevator and trim are clamped before they are added as well as after: an elevator of 3 with
    // a trim of -1 gives 0, not 1. The receiver gets only the sum and cannot separate the two.
    double const pitch = clampOrZero(clampOrZero(elevator, -1.0, 1.0) + clampOrZero(trim, -1.0, 1.0), -1.0, 1.0);
    std::uint32_t const r = signedNibble(rudder);
    // Shifts bind tighter than the bitwise or, so each nibble lands in its own place. Bits 28 to
    // 31 stay zero, and unpackControls ignores them.
    return signedNibble(ailerons) | signedNibble(pitch) << 4 | r << 8 | unsignedNibble(flaps) << 12 |
           unsignedNibble(throttle) << 16 | unsignedNibble(airbrakes) << 20 | r << 24;
}

void unpackControls(std::uint32_t word, VskMPFix& fix) {
    fix.ailerons_ = readSigned(word & 0xf);
    fix.elevator_ = readSigned(word >> 4 & 0xf);
    fix.rudder_ = readSigned(word >> 8 & 0xf);
    fix.flaps_ = readUnsigned(word >> 12 & 0xf);
    fix.throttle_ = readUnsigned(word >> 16 & 0xf);
    fix.airbrakes_ = readUnsigned(word >> 20 & 0xf);
    fix.extra_control_ = readSigned(word >> 24 & 0xf);
}

std::uint8_t packFlags(VskMPFix const& fix) {
    // The top two bits are sent as zero and not looked at on reading.
    return static_cast<std::uint8_t>((fix.gear_down_ ? 1 : 0) | (fix.water_open_ ? 2 : 0) | (fix.engine_on_ ? 4 : 0) |
                                     (fix.canopy_open_ ? 8 : 0) | (fix.hooked_ ? 16 : 0) |
                                     (fix.thermal_visuals_ ? 32 : 0));
}

void unpackFlags(std::uint8_t flags, VskMPFix& fix) {
    fix.gear_down_ = flags & 1;
    fix.water_open_ = flags >> 1 & 1;
    fix.engine_on_ = flags >> 2 & 1;
    fix.canopy_open_ = flags >> 3 & 1;
    fix.hooked_ = flags >> 4 & 1;
    fix.thermal_visuals_ = flags >> 5 & 1;
}

namespace {

// The block is coded in one piece, little-endian whatever the host, and
// appended or read in one step: it is the message sent most often.
void put16(unsigned char*& p, std::uint16_t v) {
    // The pointer is taken by reference, so each put or get moves it past its field. None of these
    // helpers checks bounds: the caller must have room for the whole block.
    Kbx::putLE16(p, v);
    p += 2;
}

void put32(unsigned char*& p, std::uint32_t v) {
    Kbx::putLE32(p, v);
    p += 4;
}

void putF32(unsigned char*& p, double v) {
    float const f = static_cast<float>(v);
    std::uint32_t u;
    // Copying the bytes gives the float's bit pattern without breaking the aliasing rules; put32
    // then fixes the byte order.
    std::memcpy(&u, &f, 4);
    put32(p, u);
}

void putVector(unsigned char*& p, CodedVector const& v) {
    put16(p, v.magnitude);
    // The cast keeps the bit pattern: -1 goes out as 65535, and the cast in getVector makes it -1
    // again.
    put16(p, static_cast<std::uint16_t>(v.x));
    put16(p, static_cast<std::uint16_t>(v.y));
    put16(p, static_cast<std::uint16_t>(v.z));
}

std::uint16_t get16(unsigned char const*& p) {
    auto const v = static_cast<std::uint16_t>(Kbx::getLE16(p));
    p += 2;
    return v;
}

std::uint32_t get32(unsigned char const*& p) {
    std::uint32_t const v = Kbx::getLE32(p);
    p += 4;
    return v;
}

float getF32(unsigned char const*& p) {
    std::uint32_t const u = get32(p);
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}

CodedVector getVector(unsigned char const*& p) {
    CodedVector v;
    v.magnitude = get16(p);
    v.x = static_cast<std::int16_t>(get16(p));
    v.y = static_cast<std::int16_t>(get16(p));
    v.z = static_cast<std::int16_t>(get16(p));
    return v;
}

// Field ends within the block, for naming the first one a short block lacks.
struct Field {
    // Offset just past the field's last byte, counted from the start of the block.
    int end;
    char const* name;
};
// Must stay in ascending order and end at the block size, because readStateBlock reports the first
// entry that reaches beyond the bytes left.
Field const fields[] = {{4, "time"},
                        {8, "latitude"},
                        {12, "longitude"},
                        {16, "altitude"},
                        {18, "roll"},
                        {20, "pitch"},
                        {22, "heading"},
                        {30, "velocity"},
                        {38, "angular velocity"},
                        {46, "acceleration"},
                        {54, "angular acceleration"},
                        {58, "controls"},
                        {59, "flags"}};

}  // namespace

bool writeStateBlock(VskMPFix const& f, double elevator_trim, KbxDataBuf& buf) {
    unsigned char block[state_block_size];
    unsigned char* p = block;
    putF32(p, f.time_);
    putF32(p, f.latitude_);
    putF32(p, f.longitude_);
    putF32(p, f.altitude_);
    put16(p, static_cast<std::uint16_t>(codeRoll(f.roll_)));
    put16(p, static_cast<std::uint16_t>(codeRoll(f.pitch_)));
    put16(p, codeHeading(f.heading_));
    putVector(p, codeVector(f.v_north_, f.v_east_, f.v_down_, velocity_scale));
    putVector(p, codeVector(f.rate_p_, f.rate_q_, f.rate_r_, motion_scale));
    putVector(p, codeVector(f.acc_north_, f.acc_east_, f.acc_down_, motion_scale));
    putVector(p, codeVector(f.acc_p_, f.acc_q_, f.acc_r_, motion_scale));
    put32(p, packControls(f.ailerons_, f.elevator_, elevator_trim, f.rudder_, f.flaps_, f.throttle_, f.airbrakes_));
    *p = packFlags(f);
    // Tested by subtracting from the limit, since adding to the size could itself overflow.
    // Nothing has been appended yet when this fails.
    if (buf.size() > std::numeric_limits<int>::max() - state_block_size) return false;
    buf.bytes_.insert(buf.bytes_.end(), block, block + state_block_size);
    buf.setPos(buf.getPos() + state_block_size);
    return true;
}

ReadStatus readStateBlock(KbxDataBuf const& buf, VskMPFix& fix, unsigned char opcode) {
    int const left = buf.remaining();
    if (left < state_block_size) {
        // With 17 bytes left, longitude and altitude still fit but roll ends at 18, so roll is
        // named. The last entry ends at 59, so a short block always returns here.
        for (Field const& field : fields)
            if (field.end > left) return ReadStatus::missing(opcode, field.name);
    }
    unsigned char const* p = buf.data() + buf.getPos();
    // One statement per field fixes the order of the reads; as arguments of a single call they
    // could run in any order.
    float const time = getF32(p);
    float const lat = getF32(p);
    float const lon = getF32(p);
    float const alt = getF32(p);
    auto const roll = static_cast<std::int16_t>(get16(p));
    auto const pitch = static_cast<std::int16_t>(get16(p));
    std::uint16_t const heading = get16(p);
    CodedVector const vel = getVector(p);
    CodedVector const rate = getVector(p);
    CodedVector const acc = getVector(p);
    CodedVector const ang_acc = getVector(p);
    std::uint32_t const controls = get32(p);
    std::uint8_t const flags = *p;
    // The position moves before the values are checked, so a refused time or position leaves the
    // buffer past the block, while a short block leaves it where it was.
    buf.setPos(buf.getPos() + state_block_size);
    if (!std::isfinite(time)) return ReadStatus::invalid(opcode, "time");
    if (!isOnGlobe(lat, lon, alt)) return ReadStatus::invalid(opcode, "position");

    VskMPFix f;
    f.time_ = time;
    f.latitude_ = lat;
    f.longitude_ = lon;
    f.altitude_ = alt;
    f.roll_ = decodeRoll(roll);
    f.pitch_ = decodeRoll(pitch);
    f.heading_ = decodeHeading(heading);
    decodeVector(vel, velocity_scale, f.v_north_, f.v_east_, f.v_down_);
    decodeVector(rate, motion_scale, f.rate_p_, f.rate_q_, f.rate_r_);
    decodeVector(acc, motion_scale, f.acc_north_, f.acc_east_, f.acc_down_);
    decodeVector(ang_acc, motion_scale, f.acc_p_, f.acc_q_, f.acc_r_);
    unpackControls(controls, f);
    unpackFlags(flags, f);
    // Replaces the whole fix, so members the block does not carry get the values of a fresh
    // VskMPFix, not the caller's earlier ones.
    fix = f;
    return {};
}

bool needUpdate(VskMPFix const& next, VskMPFix const& last) {
    double const dt = next.time_ - last.time_;
    // A clock set back by the server's time makes the last state lie ahead:
    // waiting for it would hold the updates back that long.
    if (!(dt >= 0.0 && dt <= 1.0)) return true;  // also when a time is not a number
    double const da = std::sqrt((next.acc_north_ - last.acc_north_) * (next.acc_north_ - last.acc_north_) +
                                (next.acc_east_ - last.acc_east_) * (next.acc_east_ - last.acc_east_) +
                                (next.acc_down_ - last.acc_down_) * (next.acc_down_ - last.acc_down_));
    double const dw = std::sqrt((next.acc_p_ - last.acc_p_) * (next.acc_p_ - last.acc_p_) +
                                (next.acc_q_ - last.acc_q_) * (next.acc_q_ - last.acc_q_) +
                                (next.acc_r_ - last.acc_r_) * (next.acc_r_ - last.acc_r_));
    // An acceleration change of 2 m/s² is not due after 0.2 s (0.4) but is after 0.3 s (0.6). If a
    // change is not a number its comparison is false, and the one-second limit above still brings
    // an update.
    return da * dt > 0.5 || dw * dt > 0.05;
}

}  // namespace VskNet
