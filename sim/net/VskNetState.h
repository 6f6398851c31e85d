#pragma once
// The 59-byte aircraft state block of AIRCRAFT_UPDATE and TOWPLANE_UPDATE:
// time and position as floats, attitude scaled into 16-bit fields, four
// vectors as a magnitude and a direction, seven controls in 4-bit fields and
// the state bits.

#include <cstdint>

#include "KbxDataBuf.h"
#include "VskMPFix.h"
#include "VskNet.h"

namespace VskNet {

inline constexpr int state_block_size = 59;
inline constexpr int update_size = 61;  // opcode, player id, state block

inline constexpr double velocity_scale = 200.0;  // 0 .. 327.67 m/s
inline constexpr double motion_scale = 500.0;    // 0 .. 131.07 (rates, accelerations)

// A vector as sent: |v| x scale, then the direction's components x 32767.
struct CodedVector {
    std::uint16_t magnitude = 0;
    std::int16_t x = 0, y = 0, z = 0;
};

// Roll and pitch within +-pi, heading within 0 .. 2 pi (2 pi itself kept);
// angles outside are brought into range, NaN is 0.
std::int16_t codeRoll(double rad);
std::uint16_t codeHeading(double rad);
double decodeRoll(std::int16_t value);
double decodeHeading(std::uint16_t value);

// A zero vector is four zeros; a magnitude beyond the field is sent as the
// largest it carries, in the vector's direction; NaN components count as 0.
CodedVector codeVector(double x, double y, double z, double scale);
void decodeVector(CodedVector const& v, double scale, double& x, double& y, double& z);

// Each control is held within its range before it is packed (ailerons,
// elevator plus trim and rudder -1 .. 1; flaps, throttle and airbrakes
// 0 .. 1), so a control beyond its travel sends its end stop.
std::uint32_t packControls(double ailerons, double elevator, double trim, double rudder, double flaps,
                           double throttle, double airbrakes);
// The seven fields in bit order into the fix, the spare rudder copy into
// extra_control_.
void unpackControls(std::uint32_t word, VskMPFix& fix);

std::uint8_t packFlags(VskMPFix const& fix);
void unpackFlags(std::uint8_t flags, VskMPFix& fix);

// Appends the state block of the fix; elevator_trim is added to the
// elevator. False only when the buffer cannot grow.
bool writeStateBlock(VskMPFix const& fix, double elevator_trim, KbxDataBuf& buf);
// Reads a whole state block at the buffer's position into the fix. A short
// block is refused whole, and so are a time that is not finite and a
// position off the globe; fix is then unchanged. opcode names the message.
ReadStatus readStateBlock(KbxDataBuf const& buf, VskMPFix& fix, unsigned char opcode);

// The sending rule of state updates: against the last state sent, a new
// one is due when more than 1 s has passed since it, or when the change of
// the acceleration times that time exceeds 0.5 (m/s), or the change of the
// angular acceleration times it exceeds 0.05 (rad/s). A steady glider sends
// about once a second, a manoeuvring one at every step. A state older
// than the last one sent (the clock set back) is due at once.
bool needUpdate(VskMPFix const& next, VskMPFix const& last);

}  // namespace VskNet
