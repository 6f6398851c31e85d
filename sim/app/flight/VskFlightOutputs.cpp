/*
 * Sends the aircraft's state to a serial port and over UDP, each stream with its own switch in the
 * options and its own timer. The ports are opened first, and their failures differ: a serial port
 * that stays shut clears both NMEA switches, which the per-frame checks then read, while a UDP
 * failure goes back to the caller as false. Each frame then asks the timer of each enabled stream
 * whether it is due before writing it.
 */
#include "flight/VskFlightOutputs.h"

#include "KbxLogger.h"
#include "VskAircraft.h"
#include "VskAircraftControls.h"
#include "VskAtmosphere.h"
#include "VskOptions.h"

void VskFlightOutputs::openNMEA(VskOptions& o) {
    if (!o.use_nmea && o.use_nmea_special < 1) return;
    Kbx::log.logPuts(Kbx::LOG_DEBUG, "Open NMEA Port");
    if (nmea_.openport(o.nmea_port, o.nmea_speed)) return;
    Kbx::log.logPrintf(Kbx::LOG_WARNING, "Couldn't open NMEA port (%s) - disabling NMEA output", o.nmea_port.c_str());
    o.use_nmea = false;
    o.use_nmea_special = 0;
}

bool VskFlightOutputs::openUDP(VskOptions const& o) {
    if (!o.use_output_udp) return true;
    udp_output_.setProtocol(VskOutputUDP::protocolFromName(o.output_udp_protocol));
    udp_output_.setImperial(o.units == 1);
    if (!udp_output_.open(o.output_udp_address, o.output_udp_port)) {
        Kbx::log.logPuts(Kbx::LOG_ERROR, "Couldn't open UDP Port for output!");
        return false;
    }
    Kbx::log.logPrintf(Kbx::LOG_INFO, "Enabling UDP output: Address = %s:%d, protocol = %s, %d Hz",
                       o.output_udp_address.c_str(), o.output_udp_port, o.output_udp_protocol.c_str(),
                       o.output_udp_rate);
    return true;
}

void VskFlightOutputs::frame(double real_dt, double time_of_day, VskAircraft const* aircraft,
                             VskAtmosphere const& atmosphere, VskOptions const& o) {
    if (!aircraft) return;
    float const t = static_cast<float>(time_of_day);
    // Used for an aircraft without controls, so the writers can take a reference in every case.
    static VskAircraftControls const no_controls;
    VskAircraftControls const& controls = aircraft->controls_ ? *aircraft->controls_ : no_controls;
    // The switch is tested before the tick, so a timer stands still while its output is off.
    if (o.use_nmea && nmea_elapsed_.tick(real_dt, o.nmea_frequency))
        nmea_.writeNMEA(t, *aircraft, controls, atmosphere, 0);
    if (o.use_nmea_special > 0 && nmea_special_elapsed_.tick(real_dt, o.use_nmea_special))
        nmea_.writeNMEASpecial(t, *aircraft, controls, atmosphere, 0);
    if (o.use_output_udp && udp_elapsed_.tick(real_dt, o.output_udp_rate))
        udp_output_.writeData(t, *aircraft, atmosphere, radio_channel_);
}
