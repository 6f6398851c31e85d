/*
 * Sends the state of an aircraft as UDP datagrams in one of three forms: a single text line, a
 * record of many short text lines, or a packed binary record. open() resolves the host once and
 * keeps the address in dest_; writeData() then picks the form from protocol_ on each call. The
 * text record also carries state from call to call, namely the previous time and three smoothing
 * filters. The socket does not block, so data the kernel cannot take at once makes the call return
 * false instead of holding up the caller.
 */
#include "VskOutputUDP.h"

#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "Amx.h"
#include "KbxLogger.h"
#include "VskAircraft.h"
#include "VskAtmosphere.h"
#include "VskSimClock.h"

namespace {

constexpr float ms2kts = 1.9438446603753485f;
constexpr float meter2feet = 3.2808399f;

// Single precision as the records carry it; beyond its range the value
// becomes an infinity (a plain cast would be undefined there).
float single(double v) {
    // NaN fails both tests and goes through the cast, which keeps it NaN.
    if (v > static_cast<double>(FLT_MAX)) return HUGE_VALF;
    if (v < -static_cast<double>(FLT_MAX)) return -HUGE_VALF;
    return static_cast<float>(v);
}

// Little-endian fields of the binary record, whatever the host.
void putU32(unsigned char* p, std::uint32_t v) {
    // Lowest byte first: 0x01020304 is stored as 04 03 02 01.
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
void putF32(unsigned char* p, double v) {
    float const f = single(v);
    std::uint32_t u;
    // Copies the bit pattern of the float; the shifts in putU32() then fix the byte order.
    std::memcpy(&u, &f, 4);
    putU32(p, u);
}
void putF64(unsigned char* p, double v) {
    std::uint64_t u;
    std::memcpy(&u, &v, 8);
    for (int i = 0; i < 8; ++i) p[i] = static_cast<unsigned char>(u >> (8 * i));
}

}  // namespace

VskOutputUDP::VskOutputUDP() {
    vario_filter_.tau_ = 2.0;
    vario_filter_.value_ = 0.0;
    slip_filter_.tau_ = 1.0;
    slip_filter_.value_ = 0.0;
    // The load starts from 1, its value in steady level flight, where the other two start from 0.
    load_filter_.tau_ = 0.5;
    load_filter_.value_ = 1.0;
}

VskOutputUDP::~VskOutputUDP() { close(); }

// Case does not matter, and any name not listed, an empty one included, selects the binary record.
int VskOutputUDP::protocolFromName(std::string const& name) {
    if (strcasecmp(name.c_str(), "simmeters") == 0) return SimMeters;
    if (strcasecmp(name.c_str(), "condor") == 0) return Condor;
    return Binary;
}

void VskOutputUDP::close() {
    if (socket_ >= 0) ::close(socket_);
    socket_ = -1;
}

bool VskOutputUDP::open(std::string const& host, int port) {
    // The old socket goes first, so a bad port or an unknown host leaves the output closed rather
    // than sending to the earlier address.
    close();
    if (port < 1 || port > 65535) {
        Kbx::log.logPrintf(Kbx::LOG_ERROR, "VskOutputUDP: port %d is not a UDP port", port);
        return false;
    }
    addrinfo hints{};
    // Restricting the lookup to IPv4 is what makes the copy into dest_ below fit its type.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    int const rc = getaddrinfo(host.c_str(), nullptr, &hints, &found);
    if (rc != 0 || !found) {
        Kbx::log.logPrintf(Kbx::LOG_ERROR, "VskOutputUDP: getaddrinfo(%s) failed: %s", host.c_str(),
                           rc != 0 ? gai_strerror(rc) : "no address");
        if (found) freeaddrinfo(found);
        return false;
    }
    // The address has to be copied before the list is freed. Only the first result is used, and as
    // no service was asked for, the port is filled in separately.
    std::memcpy(&dest_, found->ai_addr, sizeof dest_);
    freeaddrinfo(found);
    dest_.sin_port = htons(static_cast<std::uint16_t>(port));

    socket_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (socket_ < 0) {
        Kbx::log.logPrintf(Kbx::LOG_ERROR, "VskOutputUDP: no socket: %s", std::strerror(errno));
        return false;
    }
    // This line tells the receiver the units, once per opening, so protocol_ and imperial_ must be
    // set before open(). Its result becomes that of open(), but the socket stays open either way.
    if (protocol_ == SimMeters) {
        char const* units = imperial_ ? "sys=imp\r\n" : "sys=mts\r\n";
        return send(units, std::strlen(units));
    }
    return true;
}

bool VskOutputUDP::send(void const* data, std::size_t size) {
    if (socket_ < 0) return false;
    ssize_t const n = ::sendto(socket_, data, size, MSG_NOSIGNAL, reinterpret_cast<sockaddr const*>(&dest_),
                               sizeof dest_);
    // A datagram counts as sent only when the kernel took all of it.
    return n >= 0 && static_cast<std::size_t>(n) == size;
}

bool VskOutputUDP::writeData(float time_of_day, VskAircraft const& aircraft, VskAtmosphere const& atmosphere,
                             int radio_channel) {
    switch (protocol_) {
        case SimMeters: return writeSimMeters(time_of_day, aircraft);
        case Condor: return writeCondor(time_of_day, aircraft, radio_channel);
        default: return writeBinary(aircraft, atmosphere);
    }
}

bool VskOutputUDP::writeSimMeters(float time_of_day, VskAircraft const& a) {
    // The factors convert metres per second to knots and metres to feet: 10 m/s prints as 19.44
    // and 100 m as 328.08.
    float const speed = imperial_ ? ms2kts : 1.0f;
    float const length = imperial_ ? meter2feet : 1.0f;
    auto f = [](double v) { return single(v); };
    float const deg = static_cast<float>(Amx::rad_to_deg);
    char line[512];
    int const n = std::snprintf(
        line, sizeof line,
        "tme=%.3f;asi=%.2f;asl=%.2f;agl=%.2f;evi=%.2f;vsi=%.2f;trn=%.2f;hdg=%.2f;yaw=%.2f;pit=%.2f;bnk=%.2f;\r\n",
        double(time_of_day / 3600.0f), double(f(a.eas_) * speed), double(f(a.alt_) * length),
        double(f(a.alt_ - a.search_triangle_.height_) * length), double(f(a.te_vario_) * speed),
        double(f(-a.v_body_.z) * speed), double(f(a.turn_rate_)), double(f(a.heading_deg_)),
        double(f(a.heading_) * deg), double(f(a.pitch_) * deg), double(f(a.roll_) * deg));
    // snprintf returns the length it needed, so a result of the buffer size or more means a cut
    // line, which is not sent.
    if (n <= 0 || n >= static_cast<int>(sizeof line)) return false;
    return send(line, static_cast<std::size_t>(n));
}

bool VskOutputUDP::writeCondor(float time_of_day, VskAircraft const& a, int radio_channel) {
    double const t = time_of_day;
    // A negative value marks that no record came before. The first call then has a time step of 0
    // instead of the whole time of day.
    if (prev_time_ < 0.0) prev_time_ = t;
    double const dt = t - prev_time_;
    prev_time_ = t;

    // The filters advance before the socket is looked at, so they keep following the aircraft
    // while the output is closed.
    double const vario = vario_filter_.eval(a.te_vario_, dt);
    AmxVector3d const& force = a.force_sum_;
    double const force_len = force.length();
    // The sideways share of the total force, from -1 to 1. With almost no force the division would
    // be meaningless, and 0.5 is used instead.
    double const r = force_len > 1e-6 ? std::clamp(force.y / force_len, -1.0, 1.0) : 0.5;
    // A share of 1 stands for 15 degrees, with the sign turned: a filtered 0.1 gives -1.5 degrees,
    // about -0.026 rad.
    double const slip = slip_filter_.eval(r, dt) * (-15.0 * Amx::deg_to_rad);
    double const beta = a.beta_;
    // Nearly doubles small angles and leaves large ones almost alone: 0.1 becomes about 0.2, while
    // 3.0 becomes about 3.04.
    double const yaw_string = beta + beta / (beta * beta * beta * beta + 1.0);
    double const gforce = load_filter_.eval(-a.calcGForce().z, dt);

    struct Line {
        char const* format;
        double value;
    };
    // The yaw string and the load skip this narrowing, so those two can print with the full length
    // of a double.
    auto f = [](double v) { return static_cast<double>(single(v)); };
    // The order here is the order of sending. The number of rows must equal condor_lines, since a
    // missing row would leave a null format. The radio channel counts steps of 0.025 from 118, so
    // channel 40 gives 119.000.
    Line const lines[condor_lines] = {
        {"time=%.2f\r\n", f(t / 3600.0)},
        {"airspeed=%.3f\r\n", f(a.eas_)},
        {"altitude=%.3f\r\n", f(a.alt_ - a.qfe_elevation_)},
        {"vario=%.3f\r\n", f(vario)},
        {"evario=%.3f\r\n", f(a.te_vario_)},
        {"nettovario=%.3f\r\n", f(a.updraft_)},
        {"integrator=%.3f\r\n", f(a.te_average_)},
        {"compass=%.2f\r\n", f(a.heading_deg_)},
        {"slipball=%.3f\r\n", f(slip)},
        {"turnrate=%.3f\r\n", f(-a.turn_rate_ * Amx::deg_to_rad)},
        {"yawstringangle=%.3f\r\n", yaw_string},
        {"radiofrequency=%.3f\r\n", f(118.0 + radio_channel / 40.0)},
        {"yaw=%.3f\r\n", f(a.heading_)},
        {"pitch=%.3f\r\n", f(a.pitch_)},
        {"bank=%.3f\r\n", f(-a.roll_)},
        {"quaternionx=%.3f\r\n", f(a.quat_.x)},
        {"quaterniony=%.3f\r\n", f(a.quat_.y)},
        {"quaternionz=%.3f\r\n", f(a.quat_.z)},
        {"quaternionw=%.3f\r\n", f(a.quat_.w)},
        {"ax=%.3f\r\n", f(a.accel_body_.x)},
        {"ay=%.3f\r\n", f(a.accel_body_.y)},
        {"az=%.3f\r\n", f(a.accel_body_.z)},
        {"vx=%.3f\r\n", f(a.v_ned_.x)},
        {"vy=%.3f\r\n", f(a.v_ned_.y)},
        {"vz=%.3f\r\n", f(a.v_ned_.z)},
        {"rollrate=%.3f\r\n", f(-a.omega_.x)},
        {"pitchrate=%.3f\r\n", f(a.omega_.y)},
        {"yawrate=%.3f\r\n", f(a.omega_.z)},
        {"gforce=%.3f\r\n", gforce},
    };
    // Each line its own datagram, all handed to the kernel in one call.
    // Lines have room for any double in full (a damaged state's 1e300).
    if (socket_ < 0) return false;
    mmsghdr msgs[condor_lines];
    iovec iov[condor_lines];
    // All lines are formatted before any is sent, so one that does not fit stops the whole record.
    // The headers only point at condor_text_, iov and dest_, which must stay unchanged until the
    // send is over.
    for (int i = 0; i < condor_lines; ++i) {
        char* text = condor_text_[i];
        int const n = std::snprintf(text, sizeof condor_text_[i], lines[i].format, lines[i].value);
        if (n <= 0 || n >= static_cast<int>(sizeof condor_text_[i])) return false;
        iov[i] = {text, static_cast<std::size_t>(n)};
        msgs[i] = {};
        msgs[i].msg_hdr.msg_name = &dest_;
        msgs[i].msg_hdr.msg_namelen = sizeof dest_;
        msgs[i].msg_hdr.msg_iov = &iov[i];
        msgs[i].msg_hdr.msg_iovlen = 1;
    }
    // Sent in order; the first one the socket does not take ends the record.
    int sent = 0;
    while (sent < condor_lines) {
        // The kernel may take fewer messages than offered; the loop then goes on with the first
        // one left.
        int const n = sendmmsg(socket_, msgs + sent, static_cast<unsigned>(condor_lines - sent), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        // Lines sent before this point are already out, so false can also mean that part of the
        // record was delivered.
        if (n <= 0) return false;
        for (int i = sent; i < sent + n; ++i)
            if (msgs[i].msg_len != iov[i].iov_len) return false;
        sent += n;
    }
    return true;
}

// The layout is 4 bytes of time, two 8-byte doubles for the position, then 4-byte floats from
// offset 20. Latitude and longitude stay in double precision because a float would round them to
// steps of up to a metre or so.
void VskOutputUDP::buildBinary(VskAircraft const& a, VskAtmosphere const& atmosphere,
                               unsigned char (&r)[binary_size]) {
    double const deg = Amx::rad_to_deg;
    double const agl = a.alt_ - a.search_triangle_.height_;
    float const alt = single(a.alt_);
    putU32(r + 0, Vsk::sim_time);
    putF64(r + 4, a.lat_);
    putF64(r + 12, a.lon_);
    double const fields[] = {
        a.alt_,
        agl,
        agl / std::sin(45.0 * Amx::deg_to_rad),
        0.0,
        a.roll_ * deg,
        a.pitch_ * deg,
        a.heading_ * deg,
        a.omega_.x * deg,
        a.omega_.y * deg,
        a.omega_.z * deg,
        a.v_ned_.x,
        a.v_ned_.y,
        a.v_ned_.z,
        a.v_air_.x,
        a.v_air_.y,
        a.v_air_.z,
        a.eas_,
        a.accel_body_.x,
        a.accel_body_.y,
        a.accel_body_.z,
        a.alpha_ * deg,
        a.beta_ * deg,
        a.te_vario_,
        a.heading_deg_,
        a.turn_rate_,
        atmosphere.getPressure(alt),
        atmosphere.getDensity(alt),
        atmosphere.getTemperature(alt),
    };
    // Stops the build when the list and binary_size disagree, which would otherwise overrun the
    // record or leave its end unset.
    static_assert(20 + 4 * std::size(fields) == binary_size);
    unsigned char* p = r + 20;
    for (double v : fields) {
        putF32(p, v);
        p += 4;
    }
}

bool VskOutputUDP::writeBinary(VskAircraft const& aircraft, VskAtmosphere const& atmosphere) {
    unsigned char record[binary_size];
    buildBinary(aircraft, atmosphere, record);
    return send(record, sizeof record);
}
