/*
 * Plays one multiplayer pilot against a server over two separate connections, one for the login
 * and one for the flight. The login leaves the machine identifier and the player id in the bot,
 * and the flight needs both; a caller that already has a player id can fly without logging in. In
 * flight a fixed-step loop asks stateAt for the scripted state, sends what is due and drains the
 * incoming queue. Packets taken from a client's queue go through record, so the received list is
 * the history that writeRecord later prints, with times counted from the bot's construction.
 */
#include "VskMPBot.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "IGC.h"
#include "KbxLogger.h"
#include "VskClient.h"
#include "VskMachineId.h"
#include "VskNetState.h"
#include "VskSituation.h"

namespace {

// Length of a degree of latitude on a sphere of 6371 km radius. A degree of longitude is shorter
// by the cosine of the latitude, so east-west conversions need that factor as well.
constexpr double metres_per_degree = 111195.0;
constexpr double gravity = 9.80665;

// The steady clock is not moved by changes to the system time, so waits and time-outs built on it
// can't jump.
double seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Gives the client's send kind, 1 for reliable and 2 for unreliable, by the rules for a simulator
// as sender. The login goes out as a launcher and so looks its kind up itself.
unsigned sendKind(std::uint8_t op) { return VskNet::isReliable(op, VskNet::Sender::simulator) ? 1 : 2; }

}  // namespace

VskMPBot::VskMPBot(VskMPBotOptions options) : options_(std::move(options)), start_(seconds()) {}

double VskMPBot::now() const { return seconds() - start_; }

// A packet that fails to read is recorded too, as a refusal with its reason. Callers must test the
// returned status before they use m.
VskNet::ReadStatus VskMPBot::record(KbxDataBuf const& packet, VskNet::Message& m) {
    VskNet::ReadStatus const st = VskNet::read(packet, m);
    received_.push_back({now(), describeMessage(st, m)});
    return st;
}

void VskMPBot::record(KbxDataBuf const& packet) {
    VskNet::Message m;
    record(packet, m);
}

bool VskMPBot::login(VskNet::ServerInfo* info) {
    if (!Vsk::getMachineId(options_.data_dir, machine_id_)) return false;
    VskClient client;
    if (!client.init(0, 0) || !client.connect(options_.server.c_str(), options_.port, options_.timeout_ms))
        return false;
    KbxDataBuf out;
    VskNet::Login{VskNet::VT_PROTOCOL_MAJ, VskNet::VT_PROTOCOL_MIN, machine_id_, options_.pilot_name, options_.nick}
        .build(out);
    // The reliability is asked for the launcher as sender, since this message is the launcher's;
    // sendKind would ask for the simulator.
    client.sendData(out, VskNet::isReliable(VskNet::LOGIN, VskNet::Sender::launcher) ? 1 : 2);
    // As the launcher waits: passes of 50 ms until the answer comes, for
    // the time-out at most.
    bool answered = false, accepted = false;
    // The wait for the answer gets the full time-out again, whatever the connection used of its
    // own.
    double const give_up = now() + options_.timeout_ms / 1000.0;
    for (double left = give_up - now(); !answered && left > 0.0; left = give_up - now()) {
        // Rounding up keeps a last remainder below a millisecond from becoming a pass of 0 ms:
        // 12.3 ms left gives 13, 0.4 ms gives 1, and 200 ms left is cut to 50.
        client.processEvents(static_cast<unsigned>(std::min(50.0, std::ceil(left * 1000.0))));
        KbxDataBuf in;
        while (!answered && client.popData(in)) {
            VskNet::Message m;
            // An unreadable packet is recorded but doesn't count as the answer, so the wait goes
            // on.
            if (!record(in, m)) continue;
            if (auto const* si = std::get_if<VskNet::ServerInfo>(&m)) {
                answered = true;
                // An answer with an unsuitable version still ends the wait, but leaves player_id
                // and info untouched and the login fails.
                accepted = VskNet::versionAccepted(si->major, si->minor);
                if (accepted) {
                    options_.player_id = si->player_id;
                    if (info) *info = *si;
                }
            } else if (auto const* code = std::get_if<VskNet::Code>(&m); code && code->op != VskNet::NOOP) {
                // A bare code other than NOOP is a refusal: the wait ends with accepted still
                // false.
                answered = true;
            }
        }
    }
    if (!answered)
        Kbx::logError() << "mpbot: no answer to the login within " << options_.timeout_ms << " ms" << Kbx::endl;
    client.disconnect();
    return accepted;
}

namespace {

// The track's state at s seconds: position on the segment that holds s,
// velocity of that segment, heading and turn rate from it and the next.
void trackState(std::vector<VskMPBotTrackPoint> const& track, double s, VskMPFix& f) {
    // Needs at least two points with rising times, as loadIgcTrack delivers them. The search stops
    // at the last segment, so b exists even past the end: with points at 0, 10 and 20 s, both s =
    // 10 and s = 35 give i = 1.
    std::size_t i = 0;
    while (i + 2 < track.size() && track[i + 1].t <= s) ++i;
    VskMPBotTrackPoint const& a = track[i];
    VskMPBotTrackPoint const& b = track[i + 1];
    double const span = b.t - a.t;
    bool const ended = s >= b.t;
    // The clamp holds the position at the first point for times before the track and at the last
    // one after it. Halfway through a 10 s segment u is 0.5.
    double const u = ended ? 1.0 : std::max(0.0, (s - a.t) / span);
    f.latitude_ = a.latitude + u * (b.latitude - a.latitude);
    f.longitude_ = a.longitude + u * (b.longitude - a.longitude);
    f.altitude_ = a.altitude + u * (b.altitude - a.altitude);
    double const east_scale = metres_per_degree * std::cos(a.latitude * M_PI / 180.0);
    // With east as the first argument and north as the second, atan2 gives a compass course: 0 is
    // north and a quarter turn clockwise is east.
    auto course = [&](VskMPBotTrackPoint const& p, VskMPBotTrackPoint const& q) {
        return std::atan2((q.longitude - p.longitude) * east_scale, (q.latitude - p.latitude) * metres_per_degree);
    };
    double const heading = course(a, b);
    // atan2 ranges from -pi to pi, so a full turn is added first: west, -pi/2, becomes 3 pi/2.
    f.heading_ = std::fmod(heading + 2.0 * M_PI, 2.0 * M_PI);
    f.pitch_ = -0.05;
    // At the end the glider stands where the track left it.
    if (ended) return;
    f.v_north_ = (b.latitude - a.latitude) * metres_per_degree / span;
    f.v_east_ = (b.longitude - a.longitude) * east_scale / span;
    f.v_down_ = -(b.altitude - a.altitude) / span;
    if (i + 2 < track.size()) {
        double turn = course(b, track[i + 2]) - heading;
        // Takes the short way round: from 350 to 10 degrees is a right turn of 20, not a left turn
        // of 340.
        turn = std::remainder(turn, 2.0 * M_PI);
        // The turn is spread over half the time of both segments, the distance between their
        // midpoints. A right angle between two legs of 10 s gives pi/2 / 20 * 2 = 0.157 rad/s.
        double const w = turn / std::max(1e-3, track[i + 2].t - a.t) * 2.0;
        double const v = std::hypot(f.v_north_, f.v_east_);
        f.rate_r_ = w;
        // Bank of a coordinated turn, tan(roll) = v * w / g: 25 m/s at 0.157 rad/s gives about 22
        // degrees, positive to the right.
        f.roll_ = std::atan(v * w / gravity);
    }
}

}  // namespace

bool VskMPBot::loadIgcTrack(std::string const& path, std::vector<VskMPBotTrackPoint>& track) {
    IGC::LogFile log;
    if (!log.load(path)) {
        Kbx::logError() << "mpbot: cannot read the IGC file " << path << Kbx::endl;
        return false;
    }
    track.clear();
    double first = 0.0, day = 0.0, last = -1.0;
    for (int i = 0; i < log.getNumFixes(); ++i) {
        IGC::Fix const& x = log.getFix(i);
        double s = x.time_.hour_ * 3600.0 + x.time_.minute_ * 60.0 + x.time_.second_ + day;
        // A time earlier than the last kept one is taken as past midnight, and day carries the
        // shift to all later fixes: 23:59:50 is 86390 s and the next 00:00:00 becomes 86400 s.
        if (last >= 0.0 && s < last) {
            day += 86400.0;
            s += 86400.0;
        }
        if (track.empty()) first = s;
        // Two fixes of the same second would make a segment of no time.
        if (last >= 0.0 && s <= last) continue;
        last = s;
        // A GNSS altitude of zero counts as not given.
        int const alt = x.getGNSSAltitude() != 0 ? x.getGNSSAltitude() : x.getPressAltitude();
        track.push_back({s - first, x.pos_.getLatitude(), x.pos_.getLongitude(), static_cast<double>(alt)});
    }
    if (track.size() < 2) {
        Kbx::logError() << "mpbot: fewer than two fixes in " << path << Kbx::endl;
        return false;
    }
    return true;
}

// Depends only on its arguments and the options, so it can be asked for any moment in any order;
// fly uses this to place the tug ahead. The clock is only stamped into the fix and doesn't affect
// the motion.
VskMPFix VskMPBot::stateAt(double t, double clock) const {
    VskMPFix f;
    if (options_.track.size() >= 2) {
        trackState(options_.track, options_.track_start + t, f);
        f.time_ = clock;
        return f;
    }
    double const v = options_.speed;
    double north = 0.0, east = 0.0;
    if (options_.radius > 0.0) {
        // The circle starts due north of the centre and runs clockwise, a being the angle from
        // north. At 25 m/s and 150 m, w is 0.167 rad/s, a round takes about 38 s and the bank is
        // about 23 degrees.
        double const r = options_.radius, w = v / r, a = w * t;
        north = r * std::cos(a);
        east = r * std::sin(a);
        f.heading_ = std::fmod(a + M_PI / 2.0, 2.0 * M_PI);
        // Velocity and acceleration are the first and second derivatives of north and east above;
        // a change to the path must be carried through all of them.
        f.v_north_ = -v * std::sin(a);
        f.v_east_ = v * std::cos(a);
        f.acc_north_ = -v * w * std::cos(a);
        f.acc_east_ = -v * w * std::sin(a);
        f.roll_ = std::atan(v * w / gravity);
        f.rate_r_ = w;
        f.ailerons_ = 0.1f;
    } else {
        north = east = v * t / std::sqrt(2.0);
        f.heading_ = M_PI / 4.0;
        f.v_north_ = f.v_east_ = v / std::sqrt(2.0);
    }
    f.time_ = clock;
    f.latitude_ = options_.latitude + north / metres_per_degree;
    f.longitude_ = options_.longitude + east / (metres_per_degree * std::cos(options_.latitude * M_PI / 180.0));
    f.altitude_ = options_.altitude + options_.climb * t;
    f.v_down_ = -options_.climb;
    f.pitch_ = -0.05;
    return f;
}

bool VskMPBot::fly() {
    // Zero means that no login has fetched the identifier in this object yet.
    if (machine_id_ == 0 && !Vsk::getMachineId(options_.data_dir, machine_id_)) return false;
    // The range check comes before the cast to one byte, which would turn the default of -1 into
    // 255.
    if (options_.player_id < 0 || options_.player_id >= VskNet::server_player_id) {
        Kbx::logError() << "mpbot: no player id to join with" << Kbx::endl;
        return false;
    }
    auto const id = static_cast<std::uint8_t>(options_.player_id);
    VskClient client;
    if (!client.init(0, 0) || !client.connect(options_.server.c_str(), options_.port, options_.timeout_ms))
        return false;
    VskNet::Connect join;
    join.machine_id = machine_id_;
    join.player_id = id;
    join.aircraft_id = options_.aircraft_id;
    join.registration = options_.registration;
    join.comp_id = options_.comp_id;
    if (options_.tow_release > 0.0) {
        join.launch.method = VskNet::LaunchData::AEROTOW;
        join.launch.towplane_id = options_.towplane_id;
        join.launch.rope_length = options_.rope_length;
    }
    KbxDataBuf greeting;
    if (!join.build(greeting)) return false;
    client.setGreeting(greeting);
    client.sendData(greeting, 1);
    client.start();

    // Until the server takes the CONNECT or refuses it.
    double clock0 = 0.0;
    std::uint16_t channel = 0;
    bool joined = false, refused = false;
    double const give_up = now() + options_.timeout_ms / 1000.0;
    KbxDataBuf in;
    while (!joined && !refused && now() < give_up) {
        // The queue is drained even after CONNECT_OK, so messages that arrived right behind it are
        // recorded too.
        while (client.popData(in)) {
            VskNet::Message m;
            if (!record(in, m)) continue;
            if (auto const* ok = std::get_if<VskNet::ConnectOk>(&m)) {
                joined = true;
                clock0 = ok->server_time;
                channel = ok->channel;
            } else if (auto const* code = std::get_if<VskNet::Code>(&m); code && code->op == VskNet::UNKNOWN_PLAYER) {
                refused = true;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }

    if (joined) {
        double const t0 = now();
        VskMPFix last;  // no state sent yet: the first is due at once
        VskMPFix last_tug;
        bool tug_flying = options_.tow_release > 0.0;
        // The tug runs the rope's length ahead on the glider's path.
        double const tug_lead = options_.speed > 0.0 ? options_.rope_length / options_.speed : 0.0;
        std::size_t next_chat = 0;
        double next_voice = options_.voice_interval;
        std::uint16_t sequence = 0;
        // The time is computed from k rather than summed, so rounding errors don't pile up. The
        // first state is due one step after joining.
        for (int k = 1;; ++k) {
            double const t = k * options_.step;
            // The tolerance keeps the last step: 3 * 0.1 comes out slightly above 0.3 and would
            // otherwise be dropped from a flight of 0.3 s.
            if (t > options_.duration + 1e-9) break;
            // Each step waits for its own moment counted from t0, so a late step shortens the next
            // wait instead of delaying the rest of the flight.
            double const wait = t0 + t - now();
            if (wait > 0) std::this_thread::sleep_for(std::chrono::duration<double>(wait));
            // Without a connection the flight time runs on and nothing is sent. Chats and the
            // tug's release are not marked as done then, so they go out at the first connected
            // step.
            if (client.getStatus() == VskClient::CONNECTED) {
                VskMPFix const fix = stateAt(t, clock0 + t);
                if (options_.every_step || VskNet::needUpdate(fix, last)) {
                    KbxDataBuf out;
                    VskNet::AircraftUpdate{false, id, fix, 0.0}.build(out);
                    client.sendData(out, sendKind(VskNet::AIRCRAFT_UPDATE));
                    // Set only on sending, because needUpdate has to compare with the state the
                    // server was last sent.
                    last = fix;
                    ++updates_sent_;
                    update_times_.push_back(t);
                }
                if (tug_flying && t < options_.tow_release) {
                    // The tug is the glider's own path seen tug_lead seconds later, under the same
                    // time stamp: 40 m of rope at 25 m/s is 1.6 s.
                    VskMPFix tug = stateAt(t + tug_lead, clock0 + t);
                    tug.altitude_ += 5.0;
                    if (options_.every_step || VskNet::needUpdate(tug, last_tug)) {
                        KbxDataBuf out;
                        VskNet::AircraftUpdate{true, id, tug, 0.0}.build(out);
                        client.sendData(out, sendKind(VskNet::TOWPLANE_UPDATE));
                        last_tug = tug;
                    }
                } else if (tug_flying) {
                    // Clearing the flag makes this notice go out once. With a release at 0.5 s and
                    // steps of 0.1 s, steps 1 to 4 may carry tug states and step 5 sends the
                    // notice.
                    tug_flying = false;
                    KbxDataBuf out;
                    VskNet::PlayerNotice{VskNet::TOWPLANE_INACTIVE, id}.build(out);
                    client.sendData(out, sendKind(VskNet::TOWPLANE_INACTIVE));
                }
                // Expects the chats in order of time, as an entry holds back those behind it.
                // Several that are due go out in the same step.
                for (; next_chat < options_.chats.size() && options_.chats[next_chat].first <= t; ++next_chat) {
                    KbxDataBuf out;
                    VskNet::Chat{id, options_.chats[next_chat].second}.build(out);
                    client.sendData(out, sendKind(VskNet::CHAT_MSG));
                }
                if (options_.voice_interval > 0.0 && t >= next_voice) {
                    // Advancing by the interval, not from t, keeps the average rate when a packet
                    // goes out late.
                    next_voice += options_.voice_interval;
                    // Frames behind the voice header (version, codec 1,
                    // sequence, frame count, payload length); the bot has
                    // no encoder, so the payload is silence.
                    VskNet::Voice voice{id, channel, {}};
                    for (int i = 0; i < options_.voice_frames; ++i) {
                        // Sequence and payload length are stored low byte first: frame 258 is
                        // written as 2, 1. The length bytes 8, 0 must match the 8 zeros appended
                        // below.
                        std::vector<std::uint8_t> frame{1, 1, static_cast<std::uint8_t>(sequence),
                                                        static_cast<std::uint8_t>(sequence >> 8), 1, 8, 0};
                        frame.resize(frame.size() + 8, 0);
                        ++sequence;
                        voice.packets.push_back(std::move(frame));
                    }
                    KbxDataBuf out;
                    voice.build(out);
                    client.sendData(out, sendKind(VskNet::VOICE_CHAT));
                }
            }
            while (client.popData(in)) record(in);
        }
        KbxDataBuf bye;
        VskNet::PlayerNotice{VskNet::LOGOUT, id}.build(bye);
        client.sendData(bye, sendKind(VskNet::LOGOUT));
        // As the simulator ends: about a second for the thread to send it.
        for (int i = 0; i <= 100; ++i) {
            // These passes also keep recording what the server sends after the LOGOUT.
            client.flush();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            while (client.popData(in)) record(in);
        }
    }
    client.stop();
    client.disconnect();
    // Tells whether the server took the CONNECT, even if the connection was lost later in the
    // flight.
    return joined;
}

bool VskMPBot::writeSituation(std::string const& path, std::string const& server, int port, std::string const& nick,
                              int player_id) {
    VskSituation s;
    std::ifstream probe(path);
    // A missing file starts from a default situation, but one that exists and doesn't load is left
    // as it is rather than overwritten.
    if (probe.good() && !s.load(path)) return false;
    s.multiplayer = true;
    s.mp_server = server;
    s.mp_port = port;
    s.mp_nick = nick;
    s.mp_player_id = player_id;
    return s.save(path);
}

bool VskMPBot::writeRecord(std::string const& path) const {
    std::ofstream out(path);
    for (auto const& r : received_) {
        char t[32];
        std::snprintf(t, sizeof t, "%.3f ", r.time);
        out << t << r.text << '\n';
    }
    // Closing first writes out the buffered text, so that an error at that point still shows in
    // the result.
    out.close();
    return !out.fail();
}

std::string describeMessage(VskNet::ReadStatus const& st, VskNet::Message const& m) {
    if (!st) return "refused: " + st.text();
    std::ostringstream s;
    // Kinds without a branch below give just their name, as a bare code does: "SERVER_FULL".
    s << VskNet::opcodeName(VskNet::opcodeOf(m));
    if (auto const* p = std::get_if<VskNet::ServerInfo>(&m)) {
        // The casts to int make one-byte fields print as numbers; a stream would write them as
        // characters.
        s << " player=" << int(p->player_id) << " version=" << int(p->major) << '.' << int(p->minor)
          << " scenery=" << p->scenery << " task=" << p->task.size();
    } else if (auto const* p = std::get_if<VskNet::ConnectOk>(&m)) {
        s << " time=" << p->server_time << " channel=" << p->channel << " codec=" << int(p->voice_codec);
    } else if (auto const* p = std::get_if<VskNet::AircraftInfo>(&m)) {
        s << " player=" << int(p->player_id) << " aircraft=" << p->aircraft_id << " nick=" << p->nick
          << " method=" << int(p->launch.method);
    } else if (auto const* p = std::get_if<VskNet::AircraftUpdate>(&m)) {
        s << " player=" << int(p->player_id) << " time=" << p->state.time_ << " lat=" << p->state.latitude_
          << " lon=" << p->state.longitude_ << " alt=" << p->state.altitude_;
    } else if (auto const* p = std::get_if<VskNet::PlayerNotice>(&m)) {
        s << " player=" << int(p->player_id);
    } else if (auto const* p = std::get_if<VskNet::Chat>(&m)) {
        s << " player=" << int(p->player_id) << " text=" << p->text;
    } else if (auto const* p = std::get_if<VskNet::SystemMsg>(&m)) {
        s << " text=" << p->text;
    } else if (auto const* p = std::get_if<VskNet::Voice>(&m)) {
        s << " player=" << int(p->player_id) << " channel=" << p->channel << " packets=" << p->packets.size();
    } else if (auto const* p = std::get_if<VskNet::ServerSync>(&m)) {
        s << " time=" << p->server_time;
    } else if (auto const* p = std::get_if<VskNet::Thermal>(&m)) {
        s << " lat=" << p->latitude << " lon=" << p->longitude << " strength=" << p->strength;
    } else if (auto const* p = std::get_if<VskNet::TaskUpdate>(&m)) {
        s << " player=" << int(p->player_id) << " status=" << int(p->status) << " turnpoint=" << int(p->turnpoint);
    }
    return s.str();
}
