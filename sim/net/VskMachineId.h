#pragma once
// The computer's identity in multiplayer logins: a random 32-bit number kept
// in <data>/machine_id (mode 0600), made by the first program that needs
// it. The launcher's login and the simulator's connect send the same number,
// so the server knows the returning player. It is never a hardware address
// or host name, and never logged or shown in full.

#include <cstdint>
#include <string>

namespace Vsk {

// Reads the identifier, making the file first when there is none (or when
// it is damaged). Programs starting together read the same value: the file
// appears whole or not at all. False, with a log line, when the file can be
// neither read nor made.
bool getMachineId(std::string const& data_dir, std::uint32_t& id);

// For traces: all but the last two hex digits hidden ("******3f").
std::string maskMachineId(std::uint32_t id);

}  // namespace Vsk
