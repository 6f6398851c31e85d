/*
 * Turns an aircraft state into checksummed text sentences in buffer_ and writes them to a serial
 * descriptor that does not block. A write call first asks lineReady(), which sends what is left in
 * pending_ and refuses while the line is busy; only then is the new set built and handed to
 * writeBuffer(). What the port does not take of that set moves to pending_ and goes out ahead of
 * the next one. The build functions need no open port and replace the earlier contents of buffer_.
 * Values are clamped or made finite on the way into the text, so a damaged state does not break
 * the format.
 */
#include "VskNMEA.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "Amx.h"
#include "VskAircraftControls.h"
#include "VskAircraftState.h"
#include "VskAtmosphere.h"
#include "VskConstants.h"

namespace {

// Knots per metre per second: 10 m/s prints as 19.4.
constexpr double ms2kts = 1.9438446603753485;

// Truncation toward zero that stays defined for values out of range (and
// gives 0 for NaN), so damaged states still make well-formed sentences.
int toInt(double v) {
    // NaN is the one value unequal to itself. It has to be caught here, since both range tests
    // below are false for it and the cast would be undefined.
    if (!(v == v)) return 0;
    if (v >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    if (v <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

double finiteOr0(double v) { return std::isfinite(v) ? v : 0.0; }

// A printed value: a damaged state (not a number, or far beyond anything an
// aircraft reaches) still makes sentences an instrument can parse.
double val(double v) { return std::clamp(finiteOr0(v), -1e7, 1e7); }

}  // namespace

namespace Vsk {

// The sign is dropped, so the caller has to add the hemisphere letter. With two decimals,
// 47.508333 gives 47 degrees and 3050 hundredths of a minute, printed as 4730.50.
std::string nmeaAngle(double value, int deg_digits, int decimals) {
    double v = std::fabs(finiteOr0(value));
    long long scale = 1;
    for (int i = 0; i < decimals; ++i) scale *= 10;
    // Whole degrees and minutes in units of the last printed decimal; a
    // rounded 60.00 becomes the next degree.
    v = std::min(v, 1e6);
    long long deg = static_cast<long long>(v);
    long long units = std::llround((v - static_cast<double>(deg)) * 60.0 * static_cast<double>(scale));
    // For 7.99999 with two decimals the minutes round to 6000 hundredths; the carry makes that 8
    // degrees 00.00 instead of 7 degrees 60.00.
    if (units >= 60 * scale) {
        ++deg;
        units -= 60 * scale;
    }
    char buf[48];
    // The remainder is padded with zeros to the number of decimals, so 5 hundredths print as 05
    // and not as 5.
    std::snprintf(buf, sizeof buf, "%0*lld%02lld.%0*lld", deg_digits, deg, units / scale, decimals, units % scale);
    return buf;
}

unsigned nmeaBaud(int speed) {
    switch (speed) {
        case 4800: return B4800;
        case 9600: return B9600;
        case 19200: return B19200;
        case 38400: return B38400;
        case 57600: return B57600;
        case 115200: return B115200;
        default: return 0;
    }
}

}  // namespace Vsk

// Room up front, so that appending the sentences of a set need not keep growing the string.
VskNMEA::VskNMEA() { buffer_.reserve(512); }

VskNMEA::~VskNMEA() { closeport(); }

bool VskNMEA::openport(std::string const& path, int baud) {
    // From here port_ is -1 until the end of the function, so each early return leaves the object
    // closed.
    if (port_ >= 0) closeport();
    std::fprintf(stderr, "VskNMEA: open serial port: %s\n", path.c_str());
    // Not the controlling terminal, not inherited by the programs we start,
    // and never waiting for carrier on the open or the line on a write.
    int const fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        std::fprintf(stderr, "VskNMEA: Wasn't able to open serial port %s - check permissions?\n", path.c_str());
        return false;
    }
    unsigned const speed = Vsk::nmeaBaud(baud);
    // Zero is also the value of B0, which asks the driver to hang up, so it must not reach the
    // speed settings.
    if (speed == 0) {
        std::fputs("Invalid baud rate \n", stderr);
        ::close(fd);
        return false;
    }
    termios tio;
    if (tcgetattr(fd, &tio) == 0) {
        cfsetispeed(&tio, speed);
        cfsetospeed(&tio, speed);
        // The character size is a field of several bits and has to be cleared before CS8 is set.
        // Without CREAD the receiver stays off, as the port is only written.
        tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS | CREAD);
        tio.c_cflag |= CS8 | CLOCAL;
        tio.c_iflag |= INPCK | ISTRIP;
        // With output processing on, the driver could turn the line feed of each sentence into a
        // second carriage return and line feed.
        tio.c_oflag &= ~static_cast<tcflag_t>(OPOST);
        if (tcsetattr(fd, TCSANOW, &tio) != 0)
            std::fprintf(stderr, "VskNMEA: line settings of %s refused: %s\n", path.c_str(), std::strerror(errno));
    } else {
        std::fprintf(stderr, "VskNMEA: %s is not a terminal, written without line settings\n", path.c_str());
    }
    // The descriptor is taken over only now. A tail meant for the previous device must not reach
    // this one, and a write error may be reported once again.
    port_ = fd;
    pending_.clear();
    pending_pos_ = 0;
    error_reported_ = false;
    return true;
}

// May be called when nothing is open. A waiting tail is dropped, not sent; the counts of skipped
// sets and failed writes carry on over a reopening.
void VskNMEA::closeport() {
    std::fputs("VskNMEA::close()\n", stderr);
    if (port_ >= 0) ::close(port_);
    port_ = -1;
    pending_.clear();
    pending_pos_ = 0;
}

// The checksum is the exclusive or of the body alone, without the start character or the star. For
// the body "A,B" it is 41 ^ 2C ^ 42 = 2F in hexadecimal, so "*2F" and the line end follow.
void VskNMEA::append(char start, char const* body) {
    unsigned char sum = 0;
    for (char const* p = body; *p; ++p) sum ^= static_cast<unsigned char>(*p);
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X\r\n", sum);
    buffer_ += start;
    buffer_ += body;
    buffer_ += tail;
}

void VskNMEA::buildNMEA(float time_of_day, VskAircraftState const& state, VskAircraftControls const& controls,
                        VskAtmosphere const& atmosphere, unsigned short flags) {
    buildNMEA(time_of_day, state, controls, atmosphere.getWinds(state), flags);
}

void VskNMEA::buildNMEA(float time_of_day, VskAircraftState const& state, VskAircraftControls const& controls,
                        AmxVector3d const& wind, unsigned short flags) {
    buffer_.clear();
    // Whole seconds of the day; the clock may run past midnight.
    long long s = static_cast<long long>(std::clamp(finiteOr0(time_of_day), -1e15, 1e15));
    // The remainder of a negative number is negative in C++, hence the second step: -1 becomes
    // 86399, or 23:59:59, and 90061 becomes 3661, or 01:01:01.
    s = ((s % 86400) + 86400) % 86400;
    int const hh = static_cast<int>(s / 3600), mm = static_cast<int>(s / 60 % 60), ss = static_cast<int>(s % 60);

    // A position off the globe (a damaged state) is brought back onto it.
    double const lat = std::clamp(finiteOr0(state.lat_), -90.0, 90.0);
    // Brings the longitude into -180 to 180, so 190 becomes -170 and prints as 170 West.
    double const lon = std::remainder(finiteOr0(state.lon_), 360.0);
    char const ns = lat < 0.0 ? 'S' : 'N';
    char const ew = lon < 0.0 ? 'W' : 'E';
    std::string const lat2 = Vsk::nmeaAngle(lat, 2, 2), lon2 = Vsk::nmeaAngle(lon, 3, 2);
    std::string const lat4 = Vsk::nmeaAngle(lat, 2, 4), lon4 = Vsk::nmeaAngle(lon, 3, 4);

    double const wind_speed = std::sqrt(wind.x * wind.x + wind.y * wind.y);
    double wind_dir = 0.0;
    // The speed test also fails for NaN and for components so small that their squares vanish; the
    // direction then stays 0 and nothing is divided by zero.
    if ((wind.x != 0.0 || wind.y != 0.0) && wind_speed > 0.0) {
        wind_dir = std::acos(std::clamp(wind.x / wind_speed, -1.0, 1.0));
        // The arc cosine covers only 0 to 180 degrees, so the sign of y picks the half: a wind of
        // (0, -5) gives 90 and then 270.
        if (wind.y < 0.0) wind_dir = 2.0 * Amx::pi - wind_dir;
    }

    double const speed = val(state.v_abs_), alt = val(state.alt_);
    char body[256];
    std::snprintf(body, sizeof body, "GPRMC,%02d%02d%02d,A,%s,%c,%s,%c,%.1f,%03.1f,290404,000.0,E", hh, mm, ss,
                  lat2.c_str(), ns, lon2.c_str(), ew, speed * ms2kts, val(state.heading_deg_));
    append('$', body);
    std::snprintf(body, sizeof body, "GPGGA,%02d%02d%02d,%s,%c,%s,%c,1,07,1.5,%.1f,M,0.0,M,0,0000", hh, mm, ss,
                  lat4.c_str(), ns, lon4.c_str(), ew, alt);
    append('$', body);
    std::snprintf(body, sizeof body, "PCAID,L,%d,%d,0", toInt(alt), (flags & 1) ? 500 : 0);
    append('$', body);
    // Tenths of a knot shifted by 200, which keeps moderate sink positive: 1 m/s gives 219, -1 m/s
    // gives 180. Anything below about -10.3 m/s is held at 0.
    auto dial = [](double ms) { return std::max(0, toInt(ms * 10.0 * ms2kts + 200.0)); };
    // The vertical wind is positive downward, so its sign is turned to make rising air read above
    // 200.
    std::snprintf(body, sizeof body, "w,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d",
                  toInt(wind_dir * Amx::rad_to_deg), toInt(wind_speed * 10.0), 1, 500, toInt(alt + 1000.0), 1013,
                  toInt(state.tas_ * 100.0), dial(state.te_vario_), dial(state.te_average_), dial(-wind.z),
                  toInt(static_cast<double>(controls.maccready_) * 10.0 * ms2kts), 0, 0);
    append('!', body);
    // The last field is a load factor: no body acceleration along z prints as 1.00.
    std::snprintf(body, sizeof body, "s,%.2f,%.2f,%.2f,%.2f,%.2f,%.2f", val(state.pitch_ * Amx::rad_to_deg),
                  val(state.roll_ * Amx::rad_to_deg), val(state.alpha_ * Amx::rad_to_deg),
                  val(state.beta_ * Amx::rad_to_deg), val(state.te_vario_),
                  val(1.0 + state.accel_body_.z / Vsk::gravity_accel));
    append('!', body);
}

void VskNMEA::buildNMEASpecial(VskAircraftState const& state) {
    buffer_.clear();
    char body[256];
    std::snprintf(body, sizeof body, "st,%.3f,%.3f,%.3f,%.3f,%.3f,%.3f", val(state.pitch_ * Amx::rad_to_deg),
                  val(state.roll_ * Amx::rad_to_deg), val(state.alpha_ * Amx::rad_to_deg),
                  val(state.beta_ * Amx::rad_to_deg), val(state.te_vario_),
                  val(1.0 + state.accel_body_.z / Vsk::gravity_accel));
    append('!', body);
}

bool VskNMEA::writeNMEA(float time_of_day, VskAircraftState const& state, VskAircraftControls const& controls,
                        VskAtmosphere const& atmosphere, unsigned short flags) {
    // Tested here as well as in the overload below, so that a closed port does not cost a wind
    // calculation.
    if (port_ < 0) {
        std::fputs("VskNMEA: The serial port is not open! \n", stderr);
        return false;
    }
    return writeNMEA(time_of_day, state, controls, atmosphere.getWinds(state), flags);
}

bool VskNMEA::writeNMEA(float time_of_day, VskAircraftState const& state, VskAircraftControls const& controls,
                        AmxVector3d const& wind, unsigned short flags) {
    if (port_ < 0) {
        std::fputs("VskNMEA: The serial port is not open! \n", stderr);
        return false;
    }
    // A busy line skips the set before any of it is built.
    if (!lineReady()) return false;
    buildNMEA(time_of_day, state, controls, wind, flags);
    return writeBuffer();
}

bool VskNMEA::writeNMEASpecial(float /*time_of_day*/, VskAircraftState const& state,
                               VskAircraftControls const& /*controls*/, VskAtmosphere const& /*atmosphere*/,
                               unsigned short /*flags*/) {
    if (port_ < 0 || !lineReady()) return false;
    buildNMEASpecial(state);
    return writeBuffer();
}

// The rest of a set the port took only in part; true when nothing is left.
bool VskNMEA::flushPending() {
    // A full port leaves the tail and its position as they are, and the next call goes on from
    // there.
    while (pending_pos_ < pending_.size()) {
        ssize_t const n = ::write(port_, pending_.data() + pending_pos_, pending_.size() - pending_pos_);
        if (n > 0) {
            pending_pos_ += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // Also returns false after dropping the tail: the current set is skipped, but the next one
        // finds nothing in its way.
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            // The line is gone (device unplugged): what is left is dropped.
            ++failed_writes_;
            pending_.clear();
            pending_pos_ = 0;
        }
        return false;
    }
    pending_.clear();
    pending_pos_ = 0;
    return true;
}

// Sends buffer_ as the last build left it. An empty buffer counts as a skipped set and gives
// false.
bool VskNMEA::writeNMEAString() {
    if (port_ < 0 || !lineReady()) return false;
    return writeBuffer();
}

// Whether a new set may go now; a set that may not is counted as skipped.
bool VskNMEA::lineReady() {
    // Bytes the driver still has to put on the line, or no room for more:
    // a new set now would only pile up behind them.
    int queued = 0;
    pollfd p{port_, POLLOUT, 0};
    // The old tail goes first, or a new set would cut into the middle of a sentence. A device that
    // cannot answer TIOCOUTQ is taken as having nothing queued.
    if (!flushPending() || (ioctl(port_, TIOCOUTQ, &queued) == 0 && queued > 0) ||
        (poll(&p, 1, 0) == 1 && !(p.revents & POLLOUT))) {
        ++skipped_sets_;
        return false;
    }
    return true;
}

bool VskNMEA::writeBuffer() {
    std::size_t done = 0;
    while (done < buffer_.size()) {
        ssize_t const n = ::write(port_, buffer_.data() + done, buffer_.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // The port is full; how much it took before that decides below between a skipped set and a
        // stored tail.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        ++failed_writes_;
        // One message per opening, however many frames fail after it; the counter still records
        // each failure.
        if (!error_reported_) {
            std::fprintf(stderr, "VskNMEA: write failed: %s\n", n < 0 ? std::strerror(errno) : "nothing written");
            error_reported_ = true;
        }
        return false;
    }
    if (done == 0) {
        ++skipped_sets_;
        return false;
    }
    if (done < buffer_.size()) {
        // If the port takes 120 of 300 bytes, the other 180 wait here and the set counts as sent.
        // Overwriting pending_ loses nothing, because lineReady() has emptied it before this call.
        pending_.assign(buffer_, done, std::string::npos);
        pending_pos_ = 0;
    }
    return true;
}
