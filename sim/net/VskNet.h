#pragma once
// The multiplayer protocol shared by the simulator, the launcher and the
// server: one message per ENet packet, an opcode byte and packed
// little-endian fields. This header holds the protocol's constants, the
// result of reading a message, the task block, host strings and the checks
// every side applies to what it receives. The messages themselves are in
// VskNetMessages.h, the aircraft state block in VskNetState.h.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "KbxDataBuf.h"
#include "task/VskTaskPoint.h"

namespace VskNet {

inline constexpr int VT_PROTOCOL_MAJ = 1;
inline constexpr int VT_PROTOCOL_MIN = 8;
inline constexpr int default_port = 1610;

inline constexpr int max_task_points = 255;  // the count is one byte
inline constexpr std::size_t max_name_length = 63;
inline constexpr std::size_t max_chat_length = 255;
inline constexpr std::size_t max_path_length = 255;      // a scenery may be a path
inline constexpr std::size_t max_message_length = 4095;  // message of the day
inline constexpr unsigned char server_player_id = 255;   // chat from the server

enum Opcode : unsigned char {
    NOOP = 0,
    CONNECT = 1,
    LOGIN = 3,
    LOGOUT = 4,
    EXISTING_AIRCRAFT = 6,
    AIRCRAFT_UPDATE = 7,
    AIRCRAFT_DISCONNECT = 8,
    NEW_AIRCRAFT = 9,
    THERMAL = 10,
    CHAT_MSG = 11,
    SERVER_SYNC = 12,
    SERVER_INFO = 13,
    AIRCRAFT_INACTIVE = 14,
    TASK_UPDATE = 15,
    TOWPLANE_UPDATE = 16,
    TOWPLANE_INACTIVE = 17,
    VOICE_CHAT = 18,
    COMM_FRQ = 19,
    SYSTEM_MSG = 20,
    CONNECT_OK = 160,
    SERVER_FULL = 166,
    UNKNOWN_PLAYER = 167,
    VERSION_TOO_OLD = 168,
};

// The 23 opcodes, in value order.
extern unsigned char const all_opcodes[23];

bool isOpcode(unsigned char value);
// "CONNECT", "SERVER_INFO", ...; "unknown" for other values.
char const* opcodeName(unsigned char value);

// A peer speaks our protocol when its version is 1.8 or later. The server's
// login, the launcher's server information and the server's announcements
// all ask this one question.
bool versionAccepted(int major, int minor);

enum class Sender { simulator, launcher, server };
// Whether the sender sends the message reliably (channel 0) or not
// (channel 1); a relay is sent as the server's kind.
bool isReliable(unsigned char opcode, Sender sender);

// What became of reading one message. A refusal names the message, the
// first field that was missing or bad, and for a task point or voice packet
// its index.
struct ReadStatus {
    enum Code { OK, EMPTY, UNKNOWN_OPCODE, WRONG_OPCODE, MISSING, INVALID };
    Code code = OK;
    unsigned char opcode = 0;
    char const* field = nullptr;
    int index = -1;

    explicit operator bool() const { return code == OK; }
    // "CONNECT: missing aircraft id", "task point 3: bad latitude", ...
    std::string text() const;

    static ReadStatus missing(unsigned char op, char const* field, int index = -1) {
        return {MISSING, op, field, index};
    }
    static ReadStatus invalid(unsigned char op, char const* field, int index = -1) {
        return {INVALID, op, field, index};
    }
};

// Logs a refusal at error level, after what the caller names (a side's
// prefix such as "VskClient").
void logRefused(char const* who, ReadStatus const& status);

// The task block: a count byte and the points. At most 255 points are sent;
// a longer task is cut with a log line. Names are sent cleaned (see
// sendableText). False only when the buffer cannot grow.
bool buildTaskPacket(std::vector<VskTaskPoint> const& points, KbxDataBuf& buf);
// Reads one task block at the buffer's position and appends its points;
// true after a count of 0. False at the first missing or bad field of a
// point; the points completed before stay appended.
bool parseTaskPacket(KbxDataBuf const& buf, std::vector<VskTaskPoint>& points);
// The same, saying what was wrong; opcode names the message it is part of.
ReadStatus readTaskBlock(KbxDataBuf const& buf, std::vector<VskTaskPoint>& points, unsigned char opcode);

// An IPv4 address held with its first octet in the lowest byte, as
// "a.b.c.d" into out (at least 16 bytes). Always true.
bool getHostString(unsigned long address, char* out);
std::string getHostString(unsigned long address);

// The checks every side applies to what it reads.
// A name: at most 63 bytes, no control characters.
bool isNameText(std::string const& text);
// Chat and announcements: at most 255 bytes, no control characters.
bool isChatText(std::string const& text);
// A scenery id: at most 255 bytes, no control characters.
bool isPathText(std::string const& text);
// The message of the day: at most 4095 bytes; line feeds and tabs are the
// only control characters.
bool isMessageText(std::string const& text);
// Aircraft, tow-plane and model names become directory and file names: a
// name that is also one plain path component.
bool isIdName(std::string const& text);
// Finite, |lat| <= 90, |lon| <= 180, altitude within what a glider reaches.
bool isOnGlobe(double latitude, double longitude, double altitude);

// What a builder sends of a text: cut at an embedded zero byte, control
// characters dropped (line feeds and tabs kept when lines is set), at most
// max bytes.
std::string sendableText(std::string const& text, std::size_t max, bool lines = false);

}  // namespace VskNet
