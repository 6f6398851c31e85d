/*
 * Turns message structs into packet bytes and back. A build method makes a Builder, hands it the
 * fields in wire order and returns finish(), which takes a failed message out of the buffer again.
 * A read method makes a Reader, asks for the same fields in the same order and returns its status.
 * Apart from the single-byte Code, reading fills a fresh object that replaces *this after the last
 * check, so a refused packet leaves the caller's message unchanged. The functions at the end
 * choose the struct, by the variant's alternative or by the packet's first byte. Order, width and
 * scale of a field must agree in both methods.
 */
#include "VskNetMessages.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>

#include "KbxLogger.h"
#include "VskNetCoding.h"
#include "VskNetState.h"
#include "VskNetWire.h"

namespace VskNet {

namespace {

// Appends one message; on failure the buffer goes back to what it was.
class Builder {
public:
    // The size and position are noted before the opcode goes in, so finish can take back the
    // opcode too. Whatever the buffer held earlier is kept.
    Builder(KbxDataBuf& buf, std::uint8_t op) : buf_(buf), size_(buf.bytes_.size()), pos_(buf.pos_), op_(op) {
        ok_ = buf_.addUInt8(op);
    }

    // Once ok_ is false the append is skipped, here and in the other field methods. That is why
    // build methods can list their fields without testing each one and look at the result once, in
    // finish.
    void u8(std::uint8_t v) { ok_ = ok_ && buf_.addUInt8(v); }
    void i16(std::int16_t v) { ok_ = ok_ && buf_.addInt16(v); }
    void u16(std::uint16_t v) { ok_ = ok_ && buf_.addUInt16(v); }
    void i32(std::int32_t v) { ok_ = ok_ && buf_.addInt32(v); }
    void u32(std::uint32_t v) { ok_ = ok_ && buf_.addUInt32(v); }
    void f32(float v) { ok_ = ok_ && buf_.addFloat32(v); }
    // For text that is only shown or compared: it is cleaned and cut to max, so an overlong name
    // shortens the field and does not stop the message.
    void text(std::string const& s, std::size_t max, bool lines = false) {
        ok_ = ok_ && addText(buf_, s, max, lines);
    }
    void name(std::string const& s) { text(s, max_name_length); }
    // A name that becomes a path on the other side is sent as it is or not
    // at all.
    void id(std::string const& s, char const* field, bool may_be_empty = false) {
        // An empty name is sent as a single zero byte. Callers have to ask for this; the winch
        // model is the one field that does.
        if (may_be_empty && s.empty()) {
            u8(0);
            return;
        }
        // Cleaning or cutting would yield another name, and so another path on the receiving side;
        // the whole message is given up instead.
        if (!isIdName(s)) return fail(field, "not a plain name");
        ok_ = ok_ && buf_.addString(s);
    }
    // buildTaskPacket may leave part of a block behind when it fails; finish clears that away with
    // the rest.
    void task(std::vector<VskTaskPoint> const& points) { ok_ = ok_ && buildTaskPacket(points, buf_); }
    void state(VskMPFix const& fix, double trim) { ok_ = ok_ && writeStateBlock(fix, trim, buf_); }
    // Writes no length of its own. The caller has to send one first, or the reader cannot tell
    // where the bytes end.
    void bytes(std::vector<std::uint8_t> const& b) {
        for (std::uint8_t c : b) ok_ = ok_ && buf_.addUInt8(c);
    }

    // Logs the first failure and stays silent after it, so one bad message gives one line. ok_
    // must be tested before it is cleared.
    void fail(char const* field, char const* why) {
        if (ok_)
            Kbx::logError() << opcodeName(op_) << ": can't send the " << field << ": " << why << Kbx::endl;
        ok_ = false;
    }

    // Each build method has to end here: until then a failed message still has its first fields in
    // the buffer.
    bool finish() {
        if (!ok_) {
            buf_.bytes_.resize(size_);
            buf_.pos_ = pos_;
        }
        return ok_;
    }

private:
    // A reference, so the buffer has to outlive the Builder, and nothing else may append to it
    // meanwhile or a rollback would remove that as well.
    KbxDataBuf& buf_;
    std::size_t size_;
    int pos_;
    std::uint8_t op_;
    bool ok_ = false;
};

// Reads one message from the packet's first byte; the first failure is
// kept and every later call gives false.
class Reader {
public:
    explicit Reader(KbxDataBuf const& buf) : buf_(buf) {}

    // Goes back to the first byte, so a packet can be read again, or by another struct, wherever
    // the last reading stopped. A wrong opcode is kept in the status, so the log names the message
    // that did arrive.
    bool begin(std::initializer_list<std::uint8_t> ops) {
        buf_.setPos(0);
        if (!buf_.getUInt8(op_)) return set({ReadStatus::EMPTY, 0, nullptr, -1});
        if (std::find(ops.begin(), ops.end(), op_) == ops.end()) return set({ReadStatus::WRONG_OPCODE, op_, nullptr, -1});
        return true;
    }
    // Meaningful after a successful begin; until then it is 0, the value of NOOP.
    std::uint8_t op() const { return op_; }

    // missing records the field and returns false, so the expression is true exactly when the
    // value was read. The other number readers work the same way.
    bool u8(std::uint8_t& v, char const* field) { return buf_.getUInt8(v) || missing(field); }
    bool i16(std::int16_t& v, char const* field) { return buf_.getInt16(v) || missing(field); }
    bool u16(std::uint16_t& v, char const* field) { return buf_.getUInt16(v) || missing(field); }
    bool i32(std::int32_t& v, char const* field) { return buf_.getInt32(v) || missing(field); }
    bool u32(std::uint32_t& v, char const* field) { return buf_.getUInt32(v) || missing(field); }
    // NaN and infinities arrive as ordinary bit patterns; they are refused here as a bad field, so
    // later arithmetic and range checks get finite numbers.
    bool f32(float& v, char const* field) { return (buf_.getFloat32(v) || missing(field)) && check(std::isfinite(v), field); }
    // Gives the text as received. Callers add the check that fits the field, since the limits
    // differ between names, chat, sceneries and the message of the day.
    bool str(std::string& s, char const* field) {
        return getText(buf_, s) || missing(field);
    }
    bool name(std::string& s, char const* field) { return str(s, field) && check(isNameText(s), field); }
    // The counterpart of Builder::id: a name that could lead outside its directory is refused at
    // reading, before other code makes a path of it.
    bool id(std::string& s, char const* field) { return str(s, field) && check(isIdName(s), field); }
    // Ids 0 .. 254; 255 is the server's own in chat only.
    bool player(std::uint8_t& id) { return u8(id, "player id") && check(id != server_player_id, "player id"); }
    // readTaskBlock appends, so old points have to go first. Passing op_ makes a refusal name the
    // message the block came in.
    bool task(std::vector<VskTaskPoint>& points) {
        points.clear();
        return ok(readTaskBlock(buf_, points, op_));
    }
    bool state(VskMPFix& fix) { return ok(readStateBlock(buf_, fix, op_)); }
    bool bytes(std::vector<std::uint8_t>& out, std::size_t n, char const* field, int index) {
        // Compared before the pointer is used: the length comes from the packet and may promise
        // more bytes than are left.
        if (static_cast<std::size_t>(buf_.remaining()) < n) return set(ReadStatus::missing(op_, field, index));
        unsigned char const* p = buf_.data() + buf_.getPos();
        out.assign(p, p + n);
        // Copying through the raw pointer does not move the position, so it is moved by hand;
        // otherwise the next field would be read from the same bytes.
        buf_.setPos(buf_.getPos() + static_cast<int>(n));
        return true;
    }

    // The condition is worked out before the call, so the values it looks at must have been read
    // earlier in the && chain.
    bool check(bool condition, char const* field, int index = -1) {
        return condition || set(ReadStatus::invalid(op_, field, index));
    }
    bool missing(char const* field) { return set(ReadStatus::missing(op_, field)); }
    // Takes over the result of a block reader, so its field and point index reach the caller
    // unchanged.
    bool ok(ReadStatus const& s) { return s || set(s); }

    ReadStatus status() const { return status_; }

private:
    // Stores the latest status, even over an earlier one. The first failure is what gets reported
    // because callers stop there, through && or a return; keep to that when adding fields.
    bool set(ReadStatus const& s) {
        status_ = s;
        return false;
    }

    KbxDataBuf const& buf_;
    std::uint8_t op_ = 0;
    // Starts as OK, so a reading in which nothing failed reports success without setting anything.
    ReadStatus status_;
};

// --- launch data, shared by CONNECT and the aircraft announcements ---------

void buildLaunch(Builder& b, LaunchData const& l) {
    // The method decides which fields follow. An unknown one would leave the other side unable to
    // find the task behind it, so the message fails here.
    if (l.method > LaunchData::SELF_LAUNCH) return b.fail("start method", "unknown method");
    b.u8(l.method);
    // Aerotow and winch carry extra fields; for the other methods the method byte is all there is.
    if (l.method == LaunchData::AEROTOW) {
        b.u16(truncClamp<std::uint16_t>(l.rope_length));
        b.id(l.towplane_id, "tow plane id");
    } else if (l.method == LaunchData::WINCH) {
        b.u16(truncClamp<std::uint16_t>(l.rope_length));
        b.id(l.winch_model, "winch model", true);
        b.f32(l.winch_latitude);
        b.f32(l.winch_longitude);
        b.f32(l.winch_altitude);
        // Wrapped before it is narrowed, so the field holds 0 to 359: a direction of -90 is sent
        // as 270.
        b.i16(truncClamp<std::int16_t>(wrapDegrees(l.winch_direction)));
    }
}

// Reads what buildLaunch writes and leaves the buffer at the field after it, where the task
// begins.
bool readLaunch(Reader& r, LaunchData& l) {
    // Fields the method does not carry keep their defaults, so nothing of an earlier launch
    // remains in l.
    l = LaunchData{};
    if (!r.u8(l.method, "start method") || !r.check(l.method <= LaunchData::SELF_LAUNCH, "start method"))
        return false;
    if (l.method == LaunchData::AEROTOW) {
        std::uint16_t length = 0;
        if (!r.u16(length, "rope length") || !r.id(l.towplane_id, "tow plane id")) return false;
        l.rope_length = length;
    } else if (l.method == LaunchData::WINCH) {
        std::uint16_t length = 0;
        std::int16_t direction = 0;
        // Read with str and a check of its own, not with id, because an empty model is allowed
        // here.
        if (!r.u16(length, "cable length") || !r.str(l.winch_model, "winch model") ||
            !r.check(l.winch_model.empty() || isIdName(l.winch_model), "winch model") ||
            !r.f32(l.winch_latitude, "winch latitude") || !r.f32(l.winch_longitude, "winch longitude") ||
            !r.f32(l.winch_altitude, "winch altitude") || !r.i16(direction, "winch direction") ||
            !r.check(isOnGlobe(l.winch_latitude, l.winch_longitude, l.winch_altitude), "winch position"))
            return false;
        // One member serves both methods: the tow rope's length for an aerotow, the cable's for a
        // winch.
        l.rope_length = length;
        l.winch_direction = direction;
    }
    return true;
}

// Month and day are tested separately, with 31 as the upper limit in whichever month.
bool validDate(std::uint8_t month, std::uint8_t day) { return month >= 1 && month <= 12 && day >= 1 && day <= 31; }

}  // namespace

// --- single bytes -------------------------------------------------------------

namespace {
// The same four opcodes stand in Code::read and in the first cases of read(); a new single-byte
// message has to be added in each place.
bool isCodeOp(std::uint8_t op) {
    return op == NOOP || op == SERVER_FULL || op == UNKNOWN_PLAYER || op == VERSION_TOO_OLD;
}
}  // namespace

bool Code::build(KbxDataBuf& buf) const {
    Builder b(buf, op);
    // The opcode byte is already in the buffer at this point; fail marks the message and finish
    // takes the byte out again.
    if (!isCodeOp(op)) b.fail("opcode", "not a single-byte message");
    return b.finish();
}

ReadStatus Code::read(KbxDataBuf const& buf) {
    Reader r(buf);
    // op changes only when begin accepted the packet, so a refusal leaves it alone.
    if (r.begin({NOOP, SERVER_FULL, UNKNOWN_PLAYER, VERSION_TOO_OLD})) op = r.op();
    return r.status();
}

// --- LOGIN ----------------------------------------------------------------------

bool Login::build(KbxDataBuf& buf) const {
    Builder b(buf, LOGIN);
    b.u8(major);
    b.u8(minor);
    b.u32(machine_id);
    // An overlong or unprintable pilot name does not block a login, as it is cleaned on the way;
    // the server then sees the cleaned form.
    b.name(pilot_name);
    b.name(nick);
    return b.finish();
}

ReadStatus Login::read(KbxDataBuf const& buf) {
    Reader r(buf);
    Login m;
    if (r.begin({LOGIN}) && r.u8(m.major, "protocol major") && r.u8(m.minor, "protocol minor") &&
        r.u32(m.machine_id, "machine id") && r.name(m.pilot_name, "pilot name") && r.name(m.nick, "nick"))
        *this = std::move(m);
    return r.status();
}

// --- SERVER_INFO ------------------------------------------------------------------

bool ServerInfo::build(KbxDataBuf& buf) const {
    // An estimate in one go, because this message can be the longest by far: 64 bytes for the
    // small fields, 6 for a wind layer's three 16-bit numbers and 32 for a task point. A low guess
    // costs a reallocation, nothing more.
    buf.bytes_.reserve(buf.bytes_.size() + 64 + scenery.size() + motd.size() + wind_layers.size() * 6 +
                       task.size() * 32);
    Builder b(buf, SERVER_INFO);
    b.u8(major);
    b.u8(minor);
    b.u8(player_id);
    b.u8(flags);
    b.u8(month);
    b.u8(day);
    b.f32(server_time);
    // A scenery may be a path, so it goes as text with the longer limit and not through id, which
    // takes a single path component.
    b.text(scenery, max_path_length);
    b.name(airport);
    b.name(runway);
    // Hundredths in 16 bits: 3.456 goes out as 345 and comes back as 3.45. Negative values become
    // 0, and 655.35 is the most the field holds.
    b.u16(truncClamp<std::uint16_t>(thermal_strength * 100.0));
    b.u16(truncClamp<std::uint16_t>(thermal_radius));
    b.u16(truncClamp<std::uint16_t>(thermal_ceiling));
    b.u16(truncClamp<std::uint16_t>(cloud_base));
    b.u16(truncClamp<std::uint16_t>(max_thermals));
    // Wind strengths travel in tenths, here and in the layers below: 12.34 is sent as 123 and read
    // as 12.3.
    b.u16(truncClamp<std::uint16_t>(wind_strength * 10.0));
    b.u16(truncClamp<std::uint16_t>(wrapDegrees(wind_direction)));
    std::size_t layers = wind_layers.size();
    // The count is one byte, so it is limited before the cast; 260 layers would otherwise be
    // announced as 4, and the rest read as the fields that follow.
    if (layers > 255) {
        Kbx::logWarning() << "SERVER_INFO: " << layers << " wind layers cut to 255 for sending" << Kbx::endl;
        layers = 255;
    }
    b.u8(static_cast<std::uint8_t>(layers));
    for (std::size_t i = 0; i < layers; ++i) {
        WindLayer const& w = wind_layers[i];
        b.u16(truncClamp<std::uint16_t>(w.altitude));
        b.u16(truncClamp<std::uint16_t>(wrapDegrees(w.direction)));
        b.u16(truncClamp<std::uint16_t>(w.strength * 10.0));
    }
    b.i32(gate_open_time);
    b.u8(regatta_start ? 1 : 0);
    b.i32(truncClamp<std::int32_t>(gate_altitude));
    b.task(task);
    // The one text sent with line feeds and tabs kept; isMessageText allows the same two when it
    // is read.
    b.text(motd, max_message_length, true);
    return b.finish();
}

ReadStatus ServerInfo::read(KbxDataBuf const& buf) {
    Reader r(buf);
    ServerInfo m;
    // These take the numbers in their wire width. They are scaled and moved into m further down,
    // once the packet has been read to its end.
    std::uint16_t strength = 0, radius = 0, ceiling = 0, base = 0, count = 0, wind = 0, wind_dir = 0;
    std::uint8_t layers = 0, regatta = 0;
    std::int32_t gate_alt = 0;
    // The order of the chain is the order on the wire. A check stands right behind its field, so
    // the status names the first trouble in the packet. Player id 255 is refused, as it belongs to
    // the server.
    if (!(r.begin({SERVER_INFO}) && r.u8(m.major, "protocol major") && r.u8(m.minor, "protocol minor") &&
          r.player(m.player_id) && r.u8(m.flags, "server flags") && r.u8(m.month, "month") &&
          r.u8(m.day, "day") && r.check(validDate(m.month, m.day), "date") && r.f32(m.server_time, "server time") &&
          r.str(m.scenery, "scenery") && r.check(isPathText(m.scenery), "scenery") && r.name(m.airport, "airport") &&
          r.name(m.runway, "runway") && r.u16(strength, "thermal strength") && r.u16(radius, "thermal radius") &&
          r.u16(ceiling, "thermal ceiling") && r.u16(base, "cloud base") && r.u16(count, "maximum thermals") &&
          r.u16(wind, "wind strength") && r.u16(wind_dir, "wind direction") && r.u8(layers, "wind layer count")))
        return r.status();
    for (int i = 0; i < layers; ++i) {
        std::uint16_t alt = 0, dir = 0, str = 0;
        if (!(r.u16(alt, "wind layer altitude") && r.u16(dir, "wind layer direction") &&
              r.u16(str, "wind layer strength")))
            return r.status();
        // The casts are needed because braces do not allow an implicit conversion from an integer
        // to a double. Dividing by 10.0 undoes the sender's scaling and already gives a double.
        m.wind_layers.push_back({static_cast<double>(alt), static_cast<double>(dir), str / 10.0});
    }
    if (!(r.i32(m.gate_open_time, "start gate time") && r.u8(regatta, "regatta start") &&
          r.i32(gate_alt, "start gate altitude") && r.task(m.task) && r.str(m.motd, "message of the day") &&
          r.check(isMessageText(m.motd), "message of the day")))
        return r.status();
    // Each divisor has to match the factor in build: 100 for the thermal strength, 10 for the
    // wind. The other values were sent unscaled.
    m.thermal_strength = strength / 100.0;
    m.thermal_radius = radius;
    m.thermal_ceiling = ceiling;
    m.cloud_base = base;
    m.max_thermals = count;
    m.wind_strength = wind / 10.0;
    m.wind_direction = wind_dir;
    // Builders send 0 or 1, but a byte other than 0 counts as true.
    m.regatta_start = regatta != 0;
    m.gate_altitude = gate_alt;
    *this = std::move(m);
    return r.status();
}

// --- CONNECT ----------------------------------------------------------------------

bool Connect::build(KbxDataBuf& buf) const {
    Builder b(buf, CONNECT);
    b.u32(machine_id);
    b.u8(player_id);
    // The one name in this message that becomes a path, so a bad aircraft id stops the message,
    // while the registration and competition id are cleaned.
    b.id(aircraft_id, "aircraft id");
    b.name(registration);
    b.name(comp_id);
    // If the launch data is refused, the task call after it appends nothing and finish gives
    // false.
    buildLaunch(b, launch);
    b.task(task);
    return b.finish();
}

ReadStatus Connect::read(KbxDataBuf const& buf) {
    Reader r(buf);
    Connect m;
    // readLaunch takes a varying number of bytes, so the task can be found only by reading the
    // launch data first.
    if (r.begin({CONNECT}) && r.u32(m.machine_id, "machine id") && r.player(m.player_id) &&
        r.id(m.aircraft_id, "aircraft id") && r.name(m.registration, "registration") &&
        r.name(m.comp_id, "competition id") && readLaunch(r, m.launch) && r.task(m.task))
        *this = std::move(m);
    return r.status();
}

// --- CONNECT_OK -----------------------------------------------------------------

bool ConnectOk::build(KbxDataBuf& buf) const {
    Builder b(buf, CONNECT_OK);
    b.u8(flags);
    b.u8(month);
    b.u8(day);
    b.f32(server_time);
    // Codec and channel go out and come in as plain numbers; neither side checks their range here.
    b.u8(voice_codec);
    b.u16(channel);
    return b.finish();
}

ReadStatus ConnectOk::read(KbxDataBuf const& buf) {
    Reader r(buf);
    ConnectOk m;
    // The date gets the same check as in SERVER_INFO, so a month of 0 or 13 is refused in both.
    if (r.begin({CONNECT_OK}) && r.u8(m.flags, "server flags") && r.u8(m.month, "month") && r.u8(m.day, "day") &&
        r.check(validDate(m.month, m.day), "date") && r.f32(m.server_time, "server time") &&
        r.u8(m.voice_codec, "voice codec") && r.u16(m.channel, "radio channel"))
        *this = m;
    return r.status();
}

// --- EXISTING_AIRCRAFT, NEW_AIRCRAFT --------------------------------------------------

bool AircraftInfo::build(KbxDataBuf& buf) const {
    Builder b(buf, op);
    // The opcode comes from a public member, so it is checked; with another value the field calls
    // below do nothing and no bytes remain.
    if (op != EXISTING_AIRCRAFT && op != NEW_AIRCRAFT) b.fail("opcode", "not an aircraft announcement");
    b.u8(player_id);
    b.id(aircraft_id, "aircraft id");
    b.name(pilot_name);
    b.name(nick);
    b.name(registration);
    b.name(comp_id);
    buildLaunch(b, launch);
    b.task(task);
    return b.finish();
}

ReadStatus AircraftInfo::read(KbxDataBuf const& buf) {
    Reader r(buf);
    AircraftInfo m;
    if (r.begin({EXISTING_AIRCRAFT, NEW_AIRCRAFT}) && r.player(m.player_id) &&
        r.id(m.aircraft_id, "aircraft id") && r.name(m.pilot_name, "pilot name") && r.name(m.nick, "nick") &&
        r.name(m.registration, "registration") && r.name(m.comp_id, "competition id") && readLaunch(r, m.launch) &&
        r.task(m.task)) {
        // Both announcements have the same layout. The opcode is the only thing that tells an
        // aircraft already there from a new one, so it is kept.
        m.op = r.op();
        *this = std::move(m);
    }
    return r.status();
}

// --- AIRCRAFT_UPDATE, TOWPLANE_UPDATE -------------------------------------------------

bool AircraftUpdate::build(KbxDataBuf& buf) const {
    // Glider and tow plane share one layout, and the flag chooses the opcode; read sets the flag
    // from the opcode again.
    Builder b(buf, towplane ? TOWPLANE_UPDATE : AIRCRAFT_UPDATE);
    b.u8(player_id);
    // The trim is handed over beside the fix because writeStateBlock takes it separately. read
    // fills state alone and leaves elevator_trim at its default.
    b.state(state, elevator_trim);
    return b.finish();
}

ReadStatus AircraftUpdate::read(KbxDataBuf const& buf) {
    Reader r(buf);
    AircraftUpdate m;
    if (r.begin({AIRCRAFT_UPDATE, TOWPLANE_UPDATE}) && r.player(m.player_id) && r.state(m.state)) {
        m.towplane = r.op() == TOWPLANE_UPDATE;
        *this = m;
    }
    return r.status();
}

// --- notices of a player id ---------------------------------------------------------

namespace {
// These notices consist of the opcode and a player id. The list is repeated in PlayerNotice::read
// and in read(), and the three have to agree.
bool isNoticeOp(std::uint8_t op) {
    return op == LOGOUT || op == AIRCRAFT_DISCONNECT || op == AIRCRAFT_INACTIVE || op == TOWPLANE_INACTIVE;
}
}  // namespace

bool PlayerNotice::build(KbxDataBuf& buf) const {
    Builder b(buf, op);
    if (!isNoticeOp(op)) b.fail("opcode", "not a player notice");
    b.u8(player_id);
    return b.finish();
}

ReadStatus PlayerNotice::read(KbxDataBuf const& buf) {
    Reader r(buf);
    PlayerNotice m;
    // player refuses 255, so a notice cannot name the server itself.
    if (r.begin({LOGOUT, AIRCRAFT_DISCONNECT, AIRCRAFT_INACTIVE, TOWPLANE_INACTIVE}) && r.player(m.player_id)) {
        m.op = r.op();
        *this = m;
    }
    return r.status();
}

// --- CHAT_MSG, SYSTEM_MSG --------------------------------------------------------------

bool Chat::build(KbxDataBuf& buf) const {
    Builder b(buf, CHAT_MSG);
    b.u8(player_id);
    // Text beyond 255 bytes is cut, not refused, so a long line still gets through in part.
    b.text(text, max_chat_length);
    return b.finish();
}

ReadStatus Chat::read(KbxDataBuf const& buf) {
    Reader r(buf);
    Chat m;
    // Read with u8 and not with player, because here 255 is a valid sender: the server.
    if (r.begin({CHAT_MSG}) && r.u8(m.player_id, "player id") && r.str(m.text, "text") &&
        r.check(isChatText(m.text), "text"))
        *this = std::move(m);
    return r.status();
}

bool SystemMsg::build(KbxDataBuf& buf) const {
    Builder b(buf, SYSTEM_MSG);
    // Carries no player id, unlike CHAT_MSG; otherwise the text follows the same limit and check.
    b.text(text, max_chat_length);
    return b.finish();
}

ReadStatus SystemMsg::read(KbxDataBuf const& buf) {
    Reader r(buf);
    SystemMsg m;
    if (r.begin({SYSTEM_MSG}) && r.str(m.text, "text") && r.check(isChatText(m.text), "text")) *this = std::move(m);
    return r.status();
}

// --- VOICE_CHAT -------------------------------------------------------------------------

bool Voice::build(KbxDataBuf& buf) const {
    // The packet count and each packet's length are 16-bit fields, so 65535 is the limit for both.
    constexpr std::size_t max = std::numeric_limits<std::uint16_t>::max();
    Builder b(buf, VOICE_CHAT);
    b.u8(player_id);
    b.u16(channel);
    // Tested before the cast below, which would turn 70000 into 4464. After a failure the cast
    // value is not written.
    if (packets.size() > max) b.fail("voice packets", "more than 65535");
    b.u16(static_cast<std::uint16_t>(packets.size()));
    for (auto const& p : packets) {
        if (p.size() > max) b.fail("voice packet", "longer than 65535 bytes");
        // The length goes in front of the data, since voice bytes may hold any value and no end
        // mark could be told from them.
        b.u16(static_cast<std::uint16_t>(p.size()));
        b.bytes(p);
    }
    return b.finish();
}

ReadStatus Voice::read(KbxDataBuf const& buf) {
    Reader r(buf);
    Voice m;
    std::uint16_t count = 0;
    if (!(r.begin({VOICE_CHAT}) && r.player(m.player_id) && r.u16(m.channel, "radio channel") &&
          r.u16(count, "packet count")))
        return r.status();
    // Each packet takes at least its length field: no more is reserved
    // than the bytes left can hold.
    m.packets.reserve(std::min<std::size_t>(count, static_cast<std::size_t>(buf.remaining()) / 2));
    for (int i = 0; i < count; ++i) {
        std::uint16_t length = 0;
        // Read from buf directly because Reader::missing takes no index. r refers to the same
        // buffer, so the position stays common to both; r knows nothing of this failure, which is
        // why the status is returned from here.
        if (!buf.getUInt16(length)) return ReadStatus::missing(VOICE_CHAT, "length", i);
        // The packet is added first and filled in place, which saves a copy. If the data is
        // missing, m is thrown away with the unfinished packet in it.
        m.packets.emplace_back();
        // A length of 0 is accepted and gives an empty packet.
        if (!r.bytes(m.packets.back(), length, "data", i)) return r.status();
    }
    *this = std::move(m);
    return r.status();
}

// --- COMM_FRQ, SERVER_SYNC ------------------------------------------------------------

bool CommFrq::build(KbxDataBuf& buf) const {
    Builder b(buf, COMM_FRQ);
    b.u8(player_id);
    b.u16(channel);
    return b.finish();
}

ReadStatus CommFrq::read(KbxDataBuf const& buf) {
    Reader r(buf);
    CommFrq m;
    // The channel is taken as it is; only the player id is checked.
    if (r.begin({COMM_FRQ}) && r.player(m.player_id) && r.u16(m.channel, "radio channel")) *this = m;
    return r.status();
}

bool ServerSync::build(KbxDataBuf& buf) const {
    Builder b(buf, SERVER_SYNC);
    // The time goes as a full float, without scaling, so both sides see the same value.
    b.f32(server_time);
    return b.finish();
}

ReadStatus ServerSync::read(KbxDataBuf const& buf) {
    Reader r(buf);
    ServerSync m;
    if (r.begin({SERVER_SYNC}) && r.f32(m.server_time, "server time")) *this = m;
    return r.status();
}

// --- THERMAL ----------------------------------------------------------------------------

bool Thermal::build(KbxDataBuf& buf) const {
    Builder b(buf, THERMAL);
    b.f32(latitude);
    b.f32(longitude);
    // The base is signed because it may lie below zero; height and radius are unsigned and a
    // negative one is sent as 0.
    b.i16(truncClamp<std::int16_t>(base));
    b.u16(truncClamp<std::uint16_t>(height));
    b.u16(truncClamp<std::uint16_t>(radius));
    // One byte in tenths: 3.27 goes out as 32 and is read as 3.2. 25.5 is the upper limit and
    // negative strengths become 0, in both strength fields.
    b.u8(truncClamp<std::uint8_t>(strength * 10.0));
    b.u8(truncClamp<std::uint8_t>(strength2 * 10.0));
    b.u16(truncClamp<std::uint16_t>(duration));
    b.f32(start_time);
    return b.finish();
}

// The position is checked last, with an altitude of 0, because only latitude and longitude are in
// question; the base is limited by its 16 bits alone.
ReadStatus Thermal::read(KbxDataBuf const& buf) {
    Reader r(buf);
    Thermal m;
    std::int16_t foot = 0;
    std::uint16_t h = 0, rad = 0, dur = 0;
    std::uint8_t s1 = 0, s2 = 0;
    if (r.begin({THERMAL}) && r.f32(m.latitude, "latitude") && r.f32(m.longitude, "longitude") &&
        r.i16(foot, "base") && r.u16(h, "height") && r.u16(rad, "radius") && r.u8(s1, "strength") &&
        r.u8(s2, "second strength") && r.u16(dur, "duration") && r.f32(m.start_time, "start time") &&
        r.check(isOnGlobe(m.latitude, m.longitude, 0.0), "position")) {
        m.base = foot;
        m.height = h;
        m.radius = rad;
        // Back from tenths, matching the factor of 10 in build; the values around it were sent in
        // whole units.
        m.strength = s1 / 10.0;
        m.strength2 = s2 / 10.0;
        m.duration = dur;
        *this = m;
    }
    return r.status();
}

// --- TASK_UPDATE ------------------------------------------------------------------------

bool TaskUpdate::build(KbxDataBuf& buf) const {
    Builder b(buf, TASK_UPDATE);
    b.u8(player_id);
    // Status and turnpoint are passed through as bytes; their meaning is left to the code that
    // uses the message.
    b.u8(status);
    b.u8(turnpoint);
    b.f32(task_time);
    b.f32(task_distance);
    return b.finish();
}

ReadStatus TaskUpdate::read(KbxDataBuf const& buf) {
    Reader r(buf);
    TaskUpdate m;
    if (r.begin({TASK_UPDATE}) && r.player(m.player_id) && r.u8(m.status, "status") &&
        r.u8(m.turnpoint, "turnpoint") && r.f32(m.task_time, "task time") && r.f32(m.task_distance, "task distance"))
        *this = m;
    return r.status();
}

// --- any message ----------------------------------------------------------------------

std::uint8_t opcodeOf(Message const& message) {
    // One call operator for each kind of message: a type added to Message without one here does
    // not compile. The structs that serve several opcodes answer from their own members, the
    // others with a constant.
    struct Op {
        std::uint8_t operator()(Code const& m) const { return m.op; }
        std::uint8_t operator()(Login const&) const { return LOGIN; }
        std::uint8_t operator()(ServerInfo const&) const { return SERVER_INFO; }
        std::uint8_t operator()(Connect const&) const { return CONNECT; }
        std::uint8_t operator()(ConnectOk const&) const { return CONNECT_OK; }
        std::uint8_t operator()(AircraftInfo const& m) const { return m.op; }
        std::uint8_t operator()(AircraftUpdate const& m) const { return m.towplane ? TOWPLANE_UPDATE : AIRCRAFT_UPDATE; }
        std::uint8_t operator()(PlayerNotice const& m) const { return m.op; }
        std::uint8_t operator()(Chat const&) const { return CHAT_MSG; }
        std::uint8_t operator()(SystemMsg const&) const { return SYSTEM_MSG; }
        std::uint8_t operator()(Voice const&) const { return VOICE_CHAT; }
        std::uint8_t operator()(CommFrq const&) const { return COMM_FRQ; }
        std::uint8_t operator()(ServerSync const&) const { return SERVER_SYNC; }
        std::uint8_t operator()(Thermal const&) const { return THERMAL; }
        std::uint8_t operator()(TaskUpdate const&) const { return TASK_UPDATE; }
    };
    return std::visit(Op{}, message);
}

// The generic lambda fits each alternative that has a build method, so a new message type needs no
// change here.
bool build(Message const& message, KbxDataBuf& buf) {
    return std::visit([&buf](auto const& m) { return m.build(buf); }, message);
}

namespace {

// message is assigned only on success, so after a refusal it still holds what it held before, even
// if that was another type.
template <class T>
ReadStatus readAs(KbxDataBuf const& buf, Message& message) {
    T m;
    ReadStatus const s = m.read(buf);
    if (s) message = std::move(m);
    return s;
}

}  // namespace

ReadStatus read(KbxDataBuf const& buf, Message& message) {
    // The first byte may be looked at only when there is one, so the empty packet is answered
    // before data() is used.
    if (buf.size() < 1) return {ReadStatus::EMPTY, 0, nullptr, -1};
    // Looks at the opcode without moving the position; the struct's own read starts again from
    // byte 0 and checks it once more.
    std::uint8_t const op = buf.data()[0];
    // Opcodes that share a struct share a return. A new opcode needs its case here as well as in
    // the struct's begin list, or packets with it are refused.
    switch (op) {
    case NOOP:
    case SERVER_FULL:
    case UNKNOWN_PLAYER:
    case VERSION_TOO_OLD: return readAs<Code>(buf, message);
    case LOGIN: return readAs<Login>(buf, message);
    case SERVER_INFO: return readAs<ServerInfo>(buf, message);
    case CONNECT: return readAs<Connect>(buf, message);
    case CONNECT_OK: return readAs<ConnectOk>(buf, message);
    case EXISTING_AIRCRAFT:
    case NEW_AIRCRAFT: return readAs<AircraftInfo>(buf, message);
    case AIRCRAFT_UPDATE:
    case TOWPLANE_UPDATE: return readAs<AircraftUpdate>(buf, message);
    case LOGOUT:
    case AIRCRAFT_DISCONNECT:
    case AIRCRAFT_INACTIVE:
    case TOWPLANE_INACTIVE: return readAs<PlayerNotice>(buf, message);
    case CHAT_MSG: return readAs<Chat>(buf, message);
    case SYSTEM_MSG: return readAs<SystemMsg>(buf, message);
    case VOICE_CHAT: return readAs<Voice>(buf, message);
    case COMM_FRQ: return readAs<CommFrq>(buf, message);
    case SERVER_SYNC: return readAs<ServerSync>(buf, message);
    case THERMAL: return readAs<Thermal>(buf, message);
    case TASK_UPDATE: return readAs<TaskUpdate>(buf, message);
    // The value goes into the status, so the log can show it: a first byte of 2 reads "unknown
    // opcode 0x2".
    default: return {ReadStatus::UNKNOWN_OPCODE, op, nullptr, -1};
    }
}

}  // namespace VskNet
