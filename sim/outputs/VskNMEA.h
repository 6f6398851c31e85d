#pragma once
// NMEA 0183 sentences of the flown aircraft on a serial port, as a GPS and
// a flight computer would send them: position (GPRMC, GPGGA), logger
// (PCAID), wind and air data ("!w", "!s") and a set of attitude only ("!st").
//
// The port is written without blocking. At 4800 baud a full set takes about
// half a second of line, so a set that comes while the previous one is still
// queued is skipped (and counted) instead of stalling the frame; a set the
// port took only in part has its rest sent before anything new.

#include <cstddef>
#include <string>

#include "AmxVector.h"

class VskAircraftState;
class VskAircraftControls;
class VskAtmosphere;

class VskNMEA {
public:
    VskNMEA();
    ~VskNMEA();
    VskNMEA(VskNMEA const&) = delete;
    VskNMEA& operator=(VskNMEA const&) = delete;

    // Opens the serial device for writing at 4800, 9600, 19200, 38400,
    // 57600 or 115200 baud, 8N1, no flow control, raw output. False (and
    // the port closed) when the device cannot be opened or the speed is
    // none of these.
    bool openport(std::string const& path, int baud);
    void closeport();
    bool isOpen() const { return port_ >= 0; }
    int fd() const { return port_; }

    // One full sentence set; bit 0 of flags marks a running engine. False
    // when the port is not open or the set did not go out (skipped, error).
    bool writeNMEA(float time_of_day, VskAircraftState const& state, VskAircraftControls const& controls,
                   VskAtmosphere const& atmosphere, unsigned short flags);
    bool writeNMEA(float time_of_day, VskAircraftState const& state, VskAircraftControls const& controls,
                   AmxVector3d const& wind, unsigned short flags);
    // The attitude sentence alone; the other arguments are not used.
    bool writeNMEASpecial(float time_of_day, VskAircraftState const& state, VskAircraftControls const& controls,
                          VskAtmosphere const& atmosphere, unsigned short flags);

    // The sentences of the last set, built but not yet written by the
    // calls above; the build* calls only build.
    void buildNMEA(float time_of_day, VskAircraftState const& state, VskAircraftControls const& controls,
                   VskAtmosphere const& atmosphere, unsigned short flags);
    // The same with the air's velocity (north, east, down; m/s) given.
    void buildNMEA(float time_of_day, VskAircraftState const& state, VskAircraftControls const& controls,
                   AmxVector3d const& wind, unsigned short flags);
    void buildNMEASpecial(VskAircraftState const& state);
    std::string const& buffer() const { return buffer_; }

    // Writes the buffer. True when the port took it, whole or in part (the
    // rest goes first next time); false when it is closed, still busy with
    // the previous set (the set is skipped) or the write failed.
    bool writeNMEAString();

    // Sets skipped because the line was still busy, and failed writes.
    unsigned long skippedSets() const { return skipped_sets_; }
    unsigned long failedWrites() const { return failed_writes_; }
    // Bytes of an earlier set still waiting in this object.
    std::size_t pendingBytes() const { return pending_.size() - pending_pos_; }

private:
    bool lineReady();
    bool writeBuffer();
    bool flushPending();
    void append(char start, char const* body);

    int port_ = -1;
    std::string buffer_;
    std::string pending_;
    std::size_t pending_pos_ = 0;
    unsigned long skipped_sets_ = 0;
    unsigned long failed_writes_ = 0;
    bool error_reported_ = false;
};

namespace Vsk {

// "ddmm.mm…" of an angle's magnitude: whole degrees (deg_digits wide) and
// minutes with the given decimals, rounded before 60 minutes carry into
// the degrees. Non-finite angles give zero.
std::string nmeaAngle(double value, int deg_digits, int decimals);

// Baud rate constant of a supported speed, 0 for any other.
unsigned nmeaBaud(int speed);

}  // namespace Vsk
