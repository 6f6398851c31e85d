/*
 * Holds the parts of the protocol that the messages share: the opcode questions, the wording of a
 * refusal, the task block and the checks on texts and positions. buildTaskPacket and readTaskBlock
 * mirror each other field by field, so a change to one needs the same change in the other. The
 * sending side makes values fit by clamping, wrapping and cleaning them; the reading side refuses
 * what fails a check instead of mending it. A refusal travels back as a ReadStatus, which text()
 * puts into words and logRefused writes to the log. Nothing is remembered between calls.
 */
#include "VskNet.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

#include "KbxLogger.h"
#include "VskFixCheck.h"
#include "VskNetCoding.h"
#include "VskNetWire.h"
#include "VskSceneryPath.h"

namespace VskNet {

// isOpcode searches this table, so an opcode left out here counts as unknown there even when
// opcodeName has a name for it.
unsigned char const all_opcodes[23] = {NOOP,
                                       CONNECT,
                                       LOGIN,
                                       LOGOUT,
                                       EXISTING_AIRCRAFT,
                                       AIRCRAFT_UPDATE,
                                       AIRCRAFT_DISCONNECT,
                                       NEW_AIRCRAFT,
                                       THERMAL,
                                       CHAT_MSG,
                                       SERVER_SYNC,
                                       SERVER_INFO,
                                       AIRCRAFT_INACTIVE,
                                       TASK_UPDATE,
                                       TOWPLANE_UPDATE,
                                       TOWPLANE_INACTIVE,
                                       VOICE_CHAT,
                                       COMM_FRQ,
                                       SYSTEM_MSG,
                                       CONNECT_OK,
                                       SERVER_FULL,
                                       UNKNOWN_PLAYER,
                                       VERSION_TOO_OLD};

// The values have gaps (2 and 5, and 21 to 159), so a range test would not do; the table is
// searched instead.
bool isOpcode(unsigned char value) {
    return std::find(std::begin(all_opcodes), std::end(all_opcodes), value) != std::end(all_opcodes);
}

// The names are string literals, so the pointer stays valid for the whole run and nobody has to
// free it.
char const* opcodeName(unsigned char value) {
    switch (value) {
    case NOOP: return "NOOP";
    case CONNECT: return "CONNECT";
    case LOGIN: return "LOGIN";
    case LOGOUT: return "LOGOUT";
    case EXISTING_AIRCRAFT: return "EXISTING_AIRCRAFT";
    case AIRCRAFT_UPDATE: return "AIRCRAFT_UPDATE";
    case AIRCRAFT_DISCONNECT: return "AIRCRAFT_DISCONNECT";
    case NEW_AIRCRAFT: return "NEW_AIRCRAFT";
    case THERMAL: return "THERMAL";
    case CHAT_MSG: return "CHAT_MSG";
    case SERVER_SYNC: return "SERVER_SYNC";
    case SERVER_INFO: return "SERVER_INFO";
    case AIRCRAFT_INACTIVE: return "AIRCRAFT_INACTIVE";
    case TASK_UPDATE: return "TASK_UPDATE";
    case TOWPLANE_UPDATE: return "TOWPLANE_UPDATE";
    case TOWPLANE_INACTIVE: return "TOWPLANE_INACTIVE";
    case VOICE_CHAT: return "VOICE_CHAT";
    case COMM_FRQ: return "COMM_FRQ";
    case SYSTEM_MSG: return "SYSTEM_MSG";
    case CONNECT_OK: return "CONNECT_OK";
    case SERVER_FULL: return "SERVER_FULL";
    case UNKNOWN_PLAYER: return "UNKNOWN_PLAYER";
    case VERSION_TOO_OLD: return "VERSION_TOO_OLD";
    default: return "unknown";
    }
}

// The minor number counts only when the majors are equal: 1.7 is refused, 1.8 and 1.12 pass, and
// so does 2.0 although its minor is below 8.
bool versionAccepted(int major, int minor) {
    return major > VT_PROTOCOL_MAJ || (major == VT_PROTOCOL_MAJ && minor >= VT_PROTOCOL_MIN);
}

// The same opcode can go either way depending on who sends it. An opcode without a case here, even
// an unknown one, is reliable.
bool isReliable(unsigned char opcode, Sender sender) {
    switch (opcode) {
    case LOGOUT: return sender != Sender::launcher;  // the launcher's may be lost
    case AIRCRAFT_UPDATE:
    case TOWPLANE_UPDATE:
    case THERMAL:
    case TASK_UPDATE: return false;  // the next one replaces a lost one
    case AIRCRAFT_INACTIVE:
    // A simulator's or launcher's notice goes reliably; the server's own does not.
    case TOWPLANE_INACTIVE: return sender != Sender::server;
    default: return true;
    }
}

// Builds the sentence from left to right: message, what went wrong, index if there is one, field.
// missing(VOICE_CHAT, "length", 2) becomes "VOICE_CHAT: missing voice packet 2 length". Indexes
// count from 0.
std::string ReadStatus::text() const {
    // NOOP carries no fields: a refusal under it is of a bare task block.
    std::string s = opcode == NOOP && (code == MISSING || code == INVALID) ? "task block" : opcodeName(opcode);
    switch (code) {
    case OK: return s + ": ok";
    case EMPTY: return "empty packet";
    case UNKNOWN_OPCODE: {
        char buf[48];
        std::snprintf(buf, sizeof buf, "unknown opcode 0x%X", opcode);
        return buf;
    }
    case WRONG_OPCODE: return s + ": not the message expected";
    case MISSING: s += ": missing "; break;
    case INVALID: s += ": bad "; break;
    }
    // Two kinds of element carry an index, and the opcode tells them apart: under VOICE_CHAT it is
    // a voice packet, under other opcodes a task point.
    if (index >= 0) {
        bool const voice = opcode == VOICE_CHAT;
        s += (voice ? "voice packet " : "task point ") + std::to_string(index) + " ";
    }
    // A null field must not reach the string addition, so a general word takes its place.
    return s + (field ? field : "field");
}

void logRefused(char const* who, ReadStatus const& status) {
    Kbx::logError() << (who ? who : "VskNet") << ": packet refused: " << status.text() << Kbx::endl;
}

// --- task block ---------------------------------------------------------

bool buildTaskPacket(std::vector<VskTaskPoint> const& points, KbxDataBuf& buf) {
    // The cut has to come before the count is narrowed to a byte: 300 points would otherwise be
    // announced as 44 and followed by 300.
    std::size_t n = points.size();
    if (n > static_cast<std::size_t>(max_task_points)) {
        Kbx::logWarning() << "Task of " << n << " points cut to " << max_task_points << " for sending" << Kbx::endl;
        n = max_task_points;
    }
    // Only an estimate to save reallocations. A sector takes 17 bytes before its name, which
    // leaves 15 for the name; longer names make the buffer grow as usual.
    buf.bytes_.reserve(buf.bytes_.size() + 1 + n * 32);
    bool ok = buf.addUInt8(static_cast<unsigned char>(n));
    for (std::size_t i = 0; i < n; ++i) {
        VskTaskPoint const& p = points[i];
        // The zone type decides which angle fields follow, so an unknown type is sent as a
        // cylinder; the reader would refuse the whole block over it.
        int const oz = (p.oz == VskTaskPoint::SECTOR || p.oz == VskTaskPoint::LINE) ? p.oz : VskTaskPoint::CYLINDER;
        // After a failed append the rest is skipped, but what was already written stays in the
        // buffer. Builder::finish removes it for messages; a direct caller has to do so itself.
        ok = ok && buf.addFloat32(static_cast<float>(p.latitude));
        ok = ok && buf.addFloat32(static_cast<float>(p.longitude));
        ok = ok && buf.addInt16(truncClamp<short>(p.elevation));
        ok = ok && buf.addUInt8(static_cast<unsigned char>(oz));
        // Sent in steps of 10: a radius of 1234 goes out as 123 and is read back as 1230. The
        // largest that fits is 655350.
        ok = ok && buf.addUInt16(truncClamp<unsigned short>(p.radius / 10.0));
        if (oz == VskTaskPoint::SECTOR || oz == VskTaskPoint::LINE)
            ok = ok && buf.addUInt16(truncClamp<unsigned short>(wrapDegrees(p.angle1)));
        if (oz == VskTaskPoint::SECTOR) ok = ok && buf.addUInt16(truncClamp<unsigned short>(wrapDegrees(p.angle2)));
        ok = ok && addText(buf, p.name, max_name_length);
    }
    return ok;
}

// Appends to points without clearing them, and expects the buffer to stand at the count byte.
// Reading moves the buffer's position, so a message's remaining fields can be read straight after.
ReadStatus readTaskBlock(KbxDataBuf const& buf, std::vector<VskTaskPoint>& points, unsigned char opcode) {
    unsigned char count = 0;
    if (!buf.getUInt8(count)) return ReadStatus::missing(opcode, "task point count");
    points.reserve(points.size() + count);
    for (int i = 0; i < count; ++i) {
        float lat = 0.0f, lon = 0.0f;
        short elevation = 0;
        unsigned char type = 0;
        unsigned short radius = 0, angle1 = 0, angle2 = 180;
        if (!buf.getFloat32(lat)) return ReadStatus::missing(opcode, "latitude", i);
        if (!buf.getFloat32(lon)) return ReadStatus::missing(opcode, "longitude", i);
        if (!buf.getInt16(elevation)) return ReadStatus::missing(opcode, "elevation", i);
        if (!buf.getUInt8(type)) return ReadStatus::missing(opcode, "zone type", i);
        // Checked before reading on, because the type tells how many angles follow; with an
        // unknown type the later fields could not be located.
        if (type > VskTaskPoint::LINE) return ReadStatus::invalid(opcode, "zone type", i);
        if (!buf.getUInt16(radius)) return ReadStatus::missing(opcode, "radius", i);
        // The getter runs only for zones that carry the angle: a line has the first, a sector
        // both, a cylinder neither.
        if (type != VskTaskPoint::CYLINDER && !buf.getUInt16(angle1)) return ReadStatus::missing(opcode, "angle 1", i);
        if (type == VskTaskPoint::SECTOR && !buf.getUInt16(angle2)) return ReadStatus::missing(opcode, "angle 2", i);
        std::string name;
        if (!getText(buf, name)) return ReadStatus::missing(opcode, "name", i);
        // Content is checked once the point's fields are all there, and before it is appended, so
        // points never gains a half-filled entry.
        if (!isOnGlobe(lat, lon, elevation)) return ReadStatus::invalid(opcode, "position", i);
        if (!isNameText(name)) return ReadStatus::invalid(opcode, "name", i);

        VskTaskPoint& p = points.emplace_back();  // in place: a point is a few hundred bytes
        p.latitude = lat;
        p.longitude = lon;
        p.elevation = elevation;
        p.oz = type;
        p.radius = radius * 10.0;
        p.angle1 = type == VskTaskPoint::CYLINDER ? 0.0 : angle1;
        p.angle2 = type == VskTaskPoint::SECTOR ? angle2 : 180.0;
        p.name = std::move(name);
    }
    return {};
}

// NOOP marks a block outside a message; the reason for a refusal is dropped here, so callers who
// want to log it use readTaskBlock.
bool parseTaskPacket(KbxDataBuf const& buf, std::vector<VskTaskPoint>& points) {
    return static_cast<bool>(readTaskBlock(buf, points, NOOP));
}

// --- host strings ---------------------------------------------------------

bool getHostString(unsigned long address, char* out) {
    std::snprintf(out, 16, "%u.%u.%u.%u", static_cast<unsigned>(address & 0xff),
                  static_cast<unsigned>((address >> 8) & 0xff), static_cast<unsigned>((address >> 16) & 0xff),
                  static_cast<unsigned>((address >> 24) & 0xff));
    return true;
}

std::string getHostString(unsigned long address) {
    char buf[16];
    getHostString(address, buf);
    return buf;
}

// --- checks -----------------------------------------------------------------

namespace {

// Bytes from 0x80 up are not control characters, so UTF-8 text passes.
bool isControl(unsigned char c) { return c < 0x20 || c == 0x7f; }

// An empty text passes. The length is in bytes, not characters, and an embedded zero byte fails as
// a control character.
bool plainText(std::string const& text, std::size_t max, bool lines) {
    if (text.size() > max) return false;
    return std::none_of(text.begin(), text.end(), [lines](char ch) {
        // char may be signed; without the cast a byte such as 0xC3 would be negative and count as
        // below 0x20.
        auto const c = static_cast<unsigned char>(ch);
        return isControl(c) && !(lines && (c == '\n' || c == '\t'));
    });
}

}  // namespace

bool isNameText(std::string const& text) { return plainText(text, max_name_length, false); }
bool isChatText(std::string const& text) { return plainText(text, max_chat_length, false); }
bool isPathText(std::string const& text) { return plainText(text, max_path_length, false); }
bool isMessageText(std::string const& text) { return plainText(text, max_message_length, true); }
// The cheap text check comes first, so isPlainName sees at most 63 bytes without control
// characters.
bool isIdName(std::string const& text) { return isNameText(text) && Vsk::isPlainName(text); }

bool isOnGlobe(double latitude, double longitude, double altitude) {
    return VskFixCheck::onGlobe(latitude, longitude, altitude);
}

// The result passes plainText with the same max and lines, so a text cleaned here is accepted by
// the matching check on the other side.
std::string sendableText(std::string const& text, std::size_t max, bool lines) {
    std::string out;
    out.reserve(std::min(text.size(), max));
    for (char ch : text) {
        auto const c = static_cast<unsigned char>(ch);
        if (c == 0) break;
        // Dropped characters do not use up the limit: with max 2, the bytes 'a', 0x01, 'b', 'c'
        // give "ab".
        if (isControl(c) && !(lines && (c == '\n' || c == '\t'))) continue;
        if (out.size() == max) break;
        out += ch;
    }
    return out;
}

}  // namespace VskNet
