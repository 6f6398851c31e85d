#pragma once
// Telemetry of the flown aircraft as UDP datagrams to one host and port,
// for outside instrument panels and cockpit hardware: a text line per
// record ("simmeters"), 29 key=value datagrams per record ("condor") or a
// 132-byte little-endian binary record (anything else).
//
// Sends never block: a datagram the socket cannot take now is lost, and
// the record reports it.

#include <netinet/in.h>

#include <cstddef>
#include <string>

#include "control/VskFilter.h"

class VskAircraft;
class VskAtmosphere;

class VskOutputUDP {
public:
    enum Protocol { Binary = 0, SimMeters = 1, Condor = 2 };
    static constexpr int binary_size = 132;
    static constexpr int condor_lines = 29;

    VskOutputUDP();
    ~VskOutputUDP();
    VskOutputUDP(VskOutputUDP const&) = delete;
    VskOutputUDP& operator=(VskOutputUDP const&) = delete;

    // "simmeters" and "condor" in any case; every other name is Binary.
    static int protocolFromName(std::string const& name);

    void setProtocol(int protocol) { protocol_ = protocol; }
    int protocol() const { return protocol_; }
    // Units of the simmeters record: knots and feet, else m/s and m.
    void setImperial(bool on) { imperial_ = on; }

    // Resolves the host (name or dotted address, its first IPv4 address)
    // and makes the socket. The simmeters protocol then sends its units
    // line ("sys=imp" or "sys=mts") and returns whether it went out. False,
    // with a log line, when the host does not resolve or the port is not
    // 1 to 65535.
    bool open(std::string const& host, int port);
    void close();
    bool isOpen() const { return socket_ >= 0; }

    // One record of the chosen protocol; time_of_day in seconds, the radio
    // channel as the flight keeps it (118 MHz + channel / 40). True when
    // every datagram went out whole.
    bool writeData(float time_of_day, VskAircraft const& aircraft, VskAtmosphere const& atmosphere,
                   int radio_channel = 0);
    bool writeSimMeters(float time_of_day, VskAircraft const& aircraft);
    bool writeCondor(float time_of_day, VskAircraft const& aircraft, int radio_channel);
    bool writeBinary(VskAircraft const& aircraft, VskAtmosphere const& atmosphere);

    // The binary record without sending it.
    static void buildBinary(VskAircraft const& aircraft, VskAtmosphere const& atmosphere,
                            unsigned char (&record)[binary_size]);

private:
    bool send(void const* data, std::size_t size);

    int socket_ = -1;
    sockaddr_in dest_{};
    int protocol_ = Binary;
    bool imperial_ = false;
    VskFilter vario_filter_;
    VskFilter slip_filter_;
    VskFilter load_filter_;
    double prev_time_ = -1.0;  // of the previous condor record; negative before the first
    char condor_text_[condor_lines][400];
};
