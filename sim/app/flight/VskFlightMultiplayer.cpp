// The flight in a multiplayer session: joining the server, the states sent
// every 0.1 s, the packets the server relays (peers joining, moving and
// leaving, chat, thermals, the shared clock) and the peers' aircraft built
// off the frame loop.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <thread>
#include <type_traits>

#include "KbxLogger.h"
#include "VskSceneryPath.h"
#include "VskSimClock.h"
#include "VskAircraft.h"
#include "VskAircraftControls.h"
#include "VskAircraftVisual.h"
#include "VskApplication.h"
#include "VskAtmosphere.h"
#include "VskClient.h"
#include "VskDataDir.h"
#include "VskMPAircraft.h"
#include "VskMachineId.h"
#include "VskNetMessages.h"
#include "VskNetState.h"
#include "VskSituation.h"
#include "VskVoiceCodec.h"
#include "voice/VskVoiceChat.h"
#include "flight/VskFlightModule.h"
#include "hooks/VskTowHook.h"
#include "launch/VskWinch.h"
#include "multiplayer/VskPeerLoader.h"
#include "setup/VskFlightRules.h"
#include "setup/VskSimBuilder.h"
#include "task/VskTask.h"
#include "windows/VskTextWindow.h"

namespace {

// Given only to lines addChatLine is told are system lines; a player's chat passes no colour.
NyxColor4f const system_red(1.0f, 0.2f, 0.2f, 1.0f);

// The longest life a shared thermal may have, s.
constexpr double longest_peer_thermal = 7200.0;

// Thermals a peer's server may hand out: anything else is a damaged or
// hostile packet, and the atmosphere would carry it for hours.
bool plausibleThermal(VskNet::Thermal const& t) {
    // Latitude, longitude, base and start time have no range test below, so finiteness is the only
    // check they get. An infinite start time would leave weatherBirth with no remainder to take.
    double const values[] = {t.latitude, t.longitude, t.base, t.height, t.radius, t.strength, t.strength2, t.duration,
                             t.start_time};
    for (double v : values)
        if (!std::isfinite(v)) return false;
    // The limits themselves pass: a duration of 7200 s is accepted, 7200.5 s is not, and zero is
    // refused. Negative strengths pass down to -20. The duration limit also keeps weatherBirth's
    // result from going below zero, so raise it only through the shared constant.
    return t.radius >= 50.0 && t.radius <= 5000.0 && std::fabs(t.strength) <= 20.0 && std::fabs(t.strength2) <= 20.0 &&
           t.duration > 0.0 && t.duration <= longest_peer_thermal && t.height >= 0.0;
}

// The server dates a thermal's birth in seconds of its day; the atmosphere
// ages its items on a weather clock that starts at 0 with the flight. The
// birth keeps its distance to the server's present, across midnight too. A
// birth a little ahead of our copy of the server clock is that copy's lag.
// Gives the birth on the weather clock (s), or a negative value for a thermal
// that is already over.
double weatherBirth(VskNet::Thermal const& t, double server_now, VskAtmosphere& atmosphere) {
    // The remainder picks the nearest distance on a 86400 s circle. With the server at 100 s and a
    // start at 86300 s the plain difference is -86200, and the remainder gives an age of 200 s. A
    // start 5 s ahead gives -5, which becomes age 0.
    double const age = std::max(0.0, std::remainder(server_now - t.start_time, 86400.0));
    // An age equal to the duration still counts as alive. The -1 cannot be confused with a real
    // birth, because the result below is never negative for a thermal that passed
    // plausibleThermal.
    if (age > t.duration) return -1.0;
    // Births before the clock's zero cannot be dated on it, so the shared
    // sky's clock runs from no earlier than the oldest birth a server sends.
    auto const floor_ms = static_cast<std::int64_t>(longest_peer_thermal * 1000.0);
    // With the clock at 30 s, a thermal 900 s old would be born at -870 s and be taken for one
    // that is over. Raising the clock to 7200 s first dates it at 6300 s. The clock is only ever
    // moved forward here, and one already past the floor is left alone.
    if (atmosphere.clock().now() < floor_ms) atmosphere.setWeatherTime(floor_ms);
    return static_cast<double>(atmosphere.clock().now()) / 1000.0 - age;
}

}  // namespace

// Takes the motion from VskMPAircraft::motionOf at the shared clock, then writes position,
// controls and flags over it. The result serves both as the content of the packet and as the
// reference that sendOwnState compares the next state with.
VskMPFix VskFlightModule::fixOf(VskAircraft const& a) const {
    VskMPFix f = VskMPAircraft::motionOf(a, mp_time_);
    // The sent position is single precision; the fix keeps what was sent.
    f.latitude_ = static_cast<float>(a.lat_);
    f.longitude_ = static_cast<float>(a.lon_);
    f.altitude_ = static_cast<float>(a.alt_);
    // An aircraft without controls keeps whatever motionOf put in these fields.
    if (VskAircraftControls const* c = a.controls_) {
        f.ailerons_ = static_cast<float>(c->ailerons_);
        f.elevator_ = static_cast<float>(c->elevator_);
        f.rudder_ = static_cast<float>(c->pedals_);
        f.flaps_ = static_cast<float>(c->flaps_);
        f.throttle_ = static_cast<float>(c->throttle_);
        f.airbrakes_ = static_cast<float>(c->airbrakes_);
        f.gear_down_ = c->gear_down_ ? 1 : 0;
        // Only open or shut is sent: any valve setting above zero becomes 1.
        f.water_open_ = c->open_water_valves_ > 0 ? 1 : 0;
        f.canopy_open_ = c->canopy_open_ ? 1 : 0;
    }
    // Either hook sets the same flag, so a receiver cannot tell from it whether the aircraft hangs
    // on a tug or on a winch.
    bool const hooked = (a.tow_hook_ && a.tow_hook_->attached_) || (a.winch_hook_ && a.winch_hook_->attached_);
    f.hooked_ = hooked ? 1 : 0;
    // This comes from the flight module and not from the aircraft, so the player's glider and tug
    // report the same value.
    f.thermal_visuals_ = thermals_visible_ ? 1 : 0;
    return f;
}

// Fills two outputs: buf gets the finished packet, and fix the state it was built from, which the
// caller needs to decide on sending and to remember what was sent.
void VskFlightModule::buildAircraftUpdatePacket(VskAircraft const& aircraft, bool towplane, KbxDataBuf& buf,
                                                VskMPFix& fix) const {
    fix = fixOf(aircraft);
    VskNet::AircraftUpdate update;
    update.towplane = towplane;
    // The id fits one byte because initMultiplayer refuses anything above 254.
    update.player_id = static_cast<std::uint8_t>(player_id_);
    update.state = fix;
    // The time is rounded to single precision for the packet. Around 70000 s into the day
    // neighbouring float values lie 1/128 s apart, so the sent time is good to a few milliseconds.
    update.state.time_ = static_cast<float>(mp_time_);
    update.elevator_trim = aircraft.controls_ ? aircraft.controls_->elevator_trim_ : 0.0;
    update.build(buf);
}

bool VskFlightModule::needMPUpdate(VskMPFix const& next, VskMPFix const& last) { return VskNet::needUpdate(next, last); }

// Connects, sends the greeting, starts the client's thread and sets up the peer loader. Aircraft,
// tow, winch and scene must be in place before, since the greeting and the loader read them. True
// means only that the greeting is on its way: connected_ is set later, when parsePacket reads the
// server's ConnectOk. Every failure returns before multiplayer_ is set.
bool VskFlightModule::initMultiplayer(VskSituation const& situation) {
    VskOptions const& o = VskApplication::opts_;
    // The shared flight's thermals are the server's: the atmosphere makes
    // none of its own, which the others would not have.
    if (atmosphere_) atmosphere_->multiplayer_ = true;
    Kbx::log.logPrintf(Kbx::LOG_INFO, "Multiplayer connect: server = %s, port = %d, bw. in = %d, out = %d",
                       situation.mp_server.c_str(), situation.mp_port, o.bandwidth_in, o.bandwidth_out);
    client_ = std::make_unique<VskClient>();
    if (!client_->init(o.bandwidth_in, o.bandwidth_out)) {
        Kbx::log.logPrintf(Kbx::LOG_ERROR, "Init MP client failed!");
        return false;
    }
    if (!client_->connect(situation.mp_server.c_str(), situation.mp_port, 5000)) {
        Kbx::log.logPrintf(Kbx::LOG_ERROR, "Connection failed!");
        return false;
    }
    // The cast turns negative ids into huge numbers, so one comparison refuses both ends: -1
    // becomes 4294967295. 255 must stay free, as parsePacket takes it for the server's own chat.
    if (static_cast<unsigned>(situation.mp_player_id) > 254u) {
        Kbx::log.logPrintf(Kbx::LOG_ERROR, "Invalid player id: %d", situation.mp_player_id);
        return false;
    }
    player_id_ = situation.mp_player_id;
    Kbx::log.logPrintf(Kbx::LOG_INFO, "Connection OK, player ID = %d", player_id_);
    nick_ = situation.mp_nick;

    VskNet::Connect connect;
    Vsk::getMachineId(Vsk::data_dir, connect.machine_id);
    connect.player_id = static_cast<std::uint8_t>(player_id_);
    connect.aircraft_id = situation.aircraftId;
    if (player_aircraft_) {
        connect.registration = player_aircraft_->registration_;
        connect.comp_id = player_aircraft_->comp_id_;
    }
    VskNet::LaunchData& launch = connect.launch;
    // The order decides when more than one applies: aerotow wins over winch, and winch over
    // self-launch. With none of them the method stays as LaunchData sets it.
    if (aerotow_) {
        launch.method = VskNet::LaunchData::AEROTOW;
        launch.rope_length = static_cast<int>(o.tow_rope_length);
        launch.towplane_id = situation.towplaneId;
    } else if (winch_) {
        launch.method = VskNet::LaunchData::WINCH;
        // The truncated length is what gets tested, so 0.6 counts as 0 and the cable length from
        // the options is used, just as for a zero or negative length.
        int const cable = static_cast<int>(situation.winch_cable_length);
        launch.rope_length = cable > 0 ? cable : static_cast<int>(o.winch_cable_length);
        launch.winch_model = o.winch_model;
        launch.winch_latitude = static_cast<float>(winch_->lat_);
        launch.winch_longitude = static_cast<float>(winch_->lon_);
        launch.winch_altitude = static_cast<float>(winch_->alt_);
        launch.winch_direction = static_cast<int>(winch_->heading_);
    } else if (situation.selflaunch) {
        launch.method = VskNet::LaunchData::SELF_LAUNCH;
    }
    connect.task = situation.task;
    KbxDataBuf packet;
    if (!connect.build(packet)) return false;
    // Sent again first after every reconnect, so the server knows us.
    client_->setGreeting(packet);
    client_->sendData(packet, 1);
    if (!client_->start()) {
        Kbx::log.logPrintf(Kbx::LOG_ERROR, "Init MP client failed!");
        return false;
    }

    // This only clears the slots and deletes nothing. Packets are parsed from updateMultiplayer,
    // not from here, so the tables are empty before the first peer can be entered.
    mp_aircraft_.fill(nullptr);
    mp_towplanes_.fill(nullptr);
    // Peers' registrations are drawn on flight frames: their font is read now.
    VskAircraftVisual::preloadFont(VskAircraftVisual::Settings::fromOptions(o));
    // The callback holds this module's pointer, so the loader must not run on after the module is
    // gone.
    peer_loader_ = std::make_unique<VskPeerLoader>([this](VskPeerLoader::Request const& r) { return loadPeer(r); });

    pause(false);
    multiplayer_ = true;
    return true;
}

// Runs for the loader, off the frame loop, and hands everything back in the Result. Nothing is
// entered into the flight or the player tables here; takeLoadedPeer does that on the frame loop. A
// failure is reported through the message, with no aircraft in the result.
VskPeerLoader::Result VskFlightModule::loadPeer(VskPeerLoader::Request const& r) const {
    VskPeerLoader::Result result;
    VskOptions const& o = VskApplication::opts_;
    auto build = [&](std::string const& id, char const* file) -> std::unique_ptr<VskMPAircraft> {
        // Names that are not one plain folder under the aircraft tree fall
        // back to the options' defaults.
        std::string const dir = Vsk::data_dir + "/aircraft/" + id;
        auto aircraft = std::make_unique<VskMPAircraft>();
        VskSimBuilder builder(scene_.get());
        builder.env_map_ = env_map_;
        // initialize wants a module it may change, so the const of loadPeer is no promise that the
        // module stays untouched while this runs.
        auto* self = const_cast<VskFlightModule*>(this);
        if (!aircraft->initialize(dir.c_str(), file, *self, &builder)) return nullptr;
        // An aircraft without an external visual counts as failed, so the caller goes on to the
        // default model.
        if (!aircraft->ext_visual_) return nullptr;
        return aircraft;
    };
    // The id came over the network and becomes part of a path, so it has to pass isPlainName
    // before build joins it to the data directory.
    std::string id = Vsk::isPlainName(r.aircraft_id) ? r.aircraft_id : o.default_ac;
    if (id != r.aircraft_id) Kbx::log.logPrintf(Kbx::LOG_WARNING, "Peer aircraft id refused, using %s", id.c_str());
    result.aircraft = build(id, "AI_aircraft.cfg");
    // The default is tried only if it was not the model that just failed. The message below names
    // the first model tried, even when the default failed after it.
    if (!result.aircraft && id != o.default_ac) result.aircraft = build(o.default_ac, "AI_aircraft.cfg");
    if (!result.aircraft) {
        result.message = "aircraft initialization failed (" + Vsk::data_dir + "/aircraft/" + id + ")!";
        return result;
    }
    VskMPAircraft& a = *result.aircraft;
    a.nickname_ = r.nick;
    a.pilot_name_ = r.nick;
    a.comp_id_ = r.comp_id;
    a.registration_ = r.registration;
    // A task needs at least a start and an end. A peer with fewer points gets none here, and
    // parsePacket skips task updates for a peer without a task.
    if (r.task.size() >= 2) {
        a.task_ = new VskTask;
        a.task_->tps_ = r.task;
        a.task_->initTaskCalculations();
    }
    // Comes after the names, competition id and registration are set, so that the label can be
    // made from them.
    a.updateTextLabel();
    // A peer on aerotow that names no towplane is still loaded, just without a tug.
    if (r.method == VskNet::LaunchData::AEROTOW && !r.towplane_id.empty()) {
        std::string tug = Vsk::isPlainName(r.towplane_id) ? r.towplane_id : o.default_tp;
        result.towplane = build(tug, "aircraft.cfg");
        if (!result.towplane && tug != o.default_tp) result.towplane = build(o.default_tp, "aircraft.cfg");
        if (!result.towplane) {
            // A peer on tow is loaded whole or not at all: without the tug the finished glider is
            // given up too, so takeLoadedPeer never sees a glider that lacks its announced tug.
            result.aircraft.reset();
            result.message = "towplane initialization failed (" + Vsk::data_dir + "/aircraft/" + tug + ")!";
            return result;
        }
        result.towplane->nickname_ = r.nick + " (tug)";
        result.rope_length = r.rope_length;
    }
    // Called whatever the launch method was. takeLoadedPeer looks at a winch only when the result
    // holds no towplane.
    buildPeerWinch(r, a, result);
    return result;
}

// The log gets the line even when there is no chat window. Sender and text are passed as arguments
// and never as the format, so percent signs in a player's message are printed as they are.
void VskFlightModule::addChatLine(char const* sender, std::string const& text, bool system) {
    // The shared flight's lines in the log too: what others said and who
    // came and went. Received texts are clean (the readers refuse control
    // characters).
    Kbx::log.logPrintf(Kbx::LOG_INFO, "Chat line: %s %s", sender, text.c_str());
    if (!chat_window_) return;
    if (system)
        chat_window_->addMessage(sender, text.c_str(), system_red);
    else
        chat_window_->addMessage(sender, text.c_str());
}

// Takes a player's decoder, ropes, tug and glider out of the flight and frees them. The id must
// already be within the tables. Empty slots are skipped, so it may be called for a player who
// never finished loading.
void VskFlightModule::dropPeer(int id) {
    mp_decoders_[static_cast<std::size_t>(id)] = nullptr;
    // What hangs on the glider goes before either aircraft is deleted, because a rope joins the
    // two and must not be left pointing at a freed one.
    if (VskMPAircraft* glider = mp_aircraft_[static_cast<std::size_t>(id)]) removePeerLaunches(glider);
    // The reference is to the slot itself, so setting it to nullptr below clears the table and not
    // a copy.
    if (VskMPAircraft*& tug = mp_towplanes_[static_cast<std::size_t>(id)]) {
        removePeerLaunches(tug);
        removeAircraft(tug);
        delete tug;
        tug = nullptr;
    }
    if (VskMPAircraft*& glider = mp_aircraft_[static_cast<std::size_t>(id)]) {
        removeAircraft(glider);
        delete glider;
        glider = nullptr;
    }
}

// Called once per frame. Until the server has answered, each frame only reads packets, since
// ConnectOk arrives that way. After that, sending, reading and taking in loaded peers all happen
// in the same step of about 0.1 s, while the shared clock advances every frame.
void VskFlightModule::updateMultiplayer() {
    if (!client_) return;
    if (connected_) {
        mp_time_ += frame_time_;
        client_->calcBandwidth();
        mp_update_timer_ -= frame_time_;
        // The timer restarts at 0.1 and does not carry the overshoot. With frames of 0.03 s it
        // runs 0.07, 0.04, 0.01, -0.02, so a step comes every fourth frame, and a long frame is
        // not followed by a burst of steps.
        if (mp_update_timer_ > 0.0) return;
        mp_update_timer_ = 0.1;
        VskClient::ConnectionStatus const status = client_->getStatus();
        // connected_ stays true through an outage; the client's status tells the difference.
        // connection_lost_shown_ limits the lines to one set per outage, and nothing is sent until
        // the status is CONNECTED again.
        if (status == VskClient::CONNECTING) {
            if (!connection_lost_shown_) {
                addChatLine("<system>", "Lost connection to server!", true);
                addChatLine("<system>", "reconnect...", true);
                connection_lost_shown_ = true;
                Kbx::log.logPrintf(Kbx::LOG_WARNING, "Lost server connection - trying to reconnect..");
            }
        } else if (status == VskClient::CONNECTED) {
            if (connection_lost_shown_) {
                addChatLine("<system>", "Connection to server restored.", true);
                connection_lost_shown_ = false;
                Kbx::log.logPrintf(Kbx::LOG_WARNING, "Reconnected to server");
            }
            sendOwnState(player_aircraft_, false, last_sent_fix_);
            if (tug_aircraft_) sendOwnState(tug_aircraft_, true, last_sent_tug_fix_);
            sendVoice();
        }
    }
    // The result of parsePacket is not looked at, so one unreadable packet does not hold up those
    // behind it.
    KbxDataBuf packet;
    while (client_->dataWaiting() && client_->popData(packet)) parsePacket(packet);
    // Comes after the packets, so that a disconnect just read has cancelled its load before a
    // finished one is taken.
    takeLoadedPeer();
}

// Serves the player's aircraft and the tug, each with its own last fix. An active aircraft sends
// its state, an inactive one a notice that it is out.
void VskFlightModule::sendOwnState(VskAircraft* aircraft, bool towplane, VskMPFix& last) {
    if (!aircraft) return;
    KbxDataBuf buf;
    if (aircraft->active_) {
        VskMPFix fix;
        buildAircraftUpdatePacket(*aircraft, towplane, buf, fix);
        // The comparison is with the last state sent, not the last one computed. Slow changes
        // therefore add up until they are large enough to send, which would fail if last were
        // updated on every call.
        if (!needMPUpdate(fix, last)) return;
        // The 0 marks an unreliable packet and the 1 used elsewhere a reliable one. A lost state
        // is made good by a later one.
        client_->sendData(buf, 0);
        last = fix;
    } else {
        // Goes out again at each step while the aircraft stays inactive. playerNotice on the
        // receiving side acts only on a glider still active or a tug still present, so repeats
        // change nothing there.
        VskNet::PlayerNotice notice;
        notice.op = towplane ? VskNet::TOWPLANE_INACTIVE : VskNet::AIRCRAFT_INACTIVE;
        notice.player_id = static_cast<std::uint8_t>(player_id_);
        if (notice.build(buf)) client_->sendData(buf, 1);
    }
}

// Enters at most one finished peer per call into the flight, so several players arriving together
// are spread over several steps.
void VskFlightModule::takeLoadedPeer() {
    if (!peer_loader_) return;
    VskPeerLoader::Result loaded;
    if (!peer_loader_->take(loaded)) return;
    if (loaded.failed()) {
        Kbx::log.logPrintf(Kbx::LOG_ERROR, "VskMPLoaderThread failed: %s", loaded.message.c_str());
        return;
    }
    int const id = loaded.player_id;
    // Must come before the id is used as an index, here and in dropPeer.
    if (id < 0 || id >= max_players) {
        Kbx::log.logPrintf(Kbx::LOG_ERROR, "VskMPLoaderThread: Illegal player ID: %d", id);
        return;
    }
    // A player announced again: the old glider, tug, rope and winch leave
    // first.
    if (VskMPAircraft* old = mp_aircraft_[static_cast<std::size_t>(id)])
        Kbx::log.logPrintf(Kbx::LOG_INFO, "Removing MP aircraft: %s", old->nickname_.c_str());
    // The slots hold plain pointers, so filling them without this would lose the old aircraft and
    // leave them in the flight.
    dropPeer(id);
    // Ownership passes from the result to the player table; from here on dropPeer, or playerNotice
    // for a tug, must delete the aircraft.
    VskMPAircraft* glider = loaded.aircraft.release();
    // Puts the newcomer on the shared clock; setServerTime reaches only aircraft already in the
    // tables.
    glider->curr_time_ = mp_time_;
    addAircraft(glider);
    mp_aircraft_[static_cast<std::size_t>(id)] = glider;
    if (loaded.towplane) {
        VskMPAircraft* tug = loaded.towplane.release();
        tug->curr_time_ = mp_time_;
        addAircraft(tug);
        mp_towplanes_[static_cast<std::size_t>(id)] = tug;
        // Both ends are in the flight before the rope is made between them.
        addPeerRope(glider, tug, loaded.rope_length);
        Kbx::log.logPrintf(Kbx::LOG_INFO, "Player %s is on aerotow: tug and rope in the flight", glider->nickname_.c_str());
    } else if (loaded.winch) {
        addPeerWinch(glider, std::move(loaded.winch), std::move(loaded.winch_model));
        Kbx::log.logPrintf(Kbx::LOG_INFO, "Player %s is on the winch: winch and cable in the flight",
                           glider->nickname_.c_str());
    }
    addChatLine("<system>", glider->nickname_ + " has joined", true);
    Kbx::log.logPrintf(Kbx::LOG_INFO, "VskMPLoaderThread finished. Player %s joined", glider->nickname_.c_str());
}

// Reads one packet and acts on it by message type. Returns 1 when the message was handled or
// deliberately ignored, and 0 when it was unreadable, of an unknown type or a ConnectOk without a
// usable time.
int VskFlightModule::parsePacket(KbxDataBuf& buf) {
    VskNet::Message message;
    VskNet::ReadStatus const status = VskNet::read(buf, message);
    if (!status) {
        // The empty buffer is tested first because the next test reads the first byte.
        if (buf.size() == 0) {
            Kbx::log.logPrintf(Kbx::LOG_ERROR, "VskClient: Read opcode failed!");
        } else if (!VskNet::isOpcode(buf.data()[0])) {
            Kbx::log.logPrintf(Kbx::LOG_ERROR, "VskClient: Unknown opcode: 0x%x received",
                               static_cast<unsigned>(buf.data()[0]));
        } else {
            VskNet::logRefused("VskClient", status);
        }
        return 0;
    }
    // Gives nullptr both for an id outside the table and for a player whose aircraft is not
    // loaded, so callers need a single test.
    auto peer = [this](int id) -> VskMPAircraft* {
        return id >= 0 && id < max_players ? mp_aircraft_[static_cast<std::size_t>(id)] : nullptr;
    };
    return std::visit(
        [&](auto const& m) -> int {
            using T = std::decay_t<decltype(m)>;
            if constexpr (std::is_same_v<T, VskNet::AircraftInfo>) {
                if (m.player_id >= max_players) return 1;
                Kbx::log.logPrintf(Kbx::LOG_INFO, "Player %s connected. Starting loader thread...", m.nick.c_str());
                // The request gets its own copy of all fields, because the message ends with this
                // call while the loader works on.
                VskPeerLoader::Request r;
                r.player_id = m.player_id;
                r.aircraft_id = m.aircraft_id;
                r.pilot_name = m.pilot_name;
                r.nick = m.nick;
                r.registration = m.registration;
                r.comp_id = m.comp_id;
                r.method = m.launch.method;
                r.rope_length = m.launch.rope_length;
                r.towplane_id = m.launch.towplane_id;
                r.winch_model = m.launch.winch_model;
                r.winch_latitude = m.launch.winch_latitude;
                r.winch_longitude = m.launch.winch_longitude;
                r.winch_altitude = m.launch.winch_altitude;
                r.winch_direction = m.launch.winch_direction;
                r.task = m.task;
                if (peer_loader_) peer_loader_->request(std::move(r));
                return 1;
            } else if constexpr (std::is_same_v<T, VskNet::AircraftUpdate>) {
                if (m.player_id >= max_players) return 1;
                VskMPAircraft* a = (m.towplane ? mp_towplanes_ : mp_aircraft_)[m.player_id];
                // States that arrive while the peer is still loading find an empty slot and are
                // dropped.
                if (a) a->newFix(m.state);
                return 1;
            } else if constexpr (std::is_same_v<T, VskNet::PlayerNotice>) {
                return playerNotice(m.op, m.player_id);
            } else if constexpr (std::is_same_v<T, VskNet::Thermal>) {
                if (!plausibleThermal(m)) {
                    Kbx::log.logPrintf(Kbx::LOG_WARNING, "THERMAL refused: values out of range");
                    return 1;
                }
                // The limit counts all thermals in the atmosphere, so a new one is ignored when it
                // is full, not exchanged for an older one.
                if (!atmosphere_ || atmosphere_->thermals().size() >= max_peer_thermals) return 1;
                // mp_time_ is our copy of the server's clock, the same seconds of the day in which
                // the thermal's start is given.
                double const birth = weatherBirth(m, mp_time_, *atmosphere_);
                if (birth >= 0.0)
                    atmosphere_->addThermal(m.latitude, m.longitude, m.base, m.height, m.radius, m.strength,
                                            m.strength2, m.duration, birth);
                return 1;
            } else if constexpr (std::is_same_v<T, VskNet::Chat>) {
                if (m.player_id == 255) {
                    addChatLine("<server>", m.text, true);
                } else {
                    VskMPAircraft* a = peer(m.player_id);
                    // The joined name is a temporary that lives until the end of this statement,
                    // long enough for the call; its c_str() must not be kept beyond it.
                    addChatLine(a ? ("<" + a->nickname_ + ">").c_str() : "<Unknown>", m.text, false);
                }
                return 1;
            } else if constexpr (std::is_same_v<T, VskNet::SystemMsg>) {
                addChatLine("<server>", m.text, true);
                return 1;
            } else if constexpr (std::is_same_v<T, VskNet::ServerSync>) {
                setServerTime(m.server_time);
                return 1;
            } else if constexpr (std::is_same_v<T, VskNet::TaskUpdate>) {
                VskMPAircraft* a = peer(m.player_id);
                if (!a || !a->task_) return 1;
                VskTask& t = *a->task_;
                bool const outlanded = m.status & VskNet::TaskUpdate::OUTLANDED;
                bool const finished = m.status & VskNet::TaskUpdate::FINISHED;
                // Both tests compare with the flags from the previous update, so they must stay
                // ahead of the assignments below. Otherwise no change would be seen and neither
                // line would appear.
                if (outlanded && !t.outlanded_) addChatLine("<system>", a->nickname_ + " has outlanded", true);
                if (finished && !t.finished_) addChatLine("<system>", a->nickname_ + " has finished the task", true);
                t.curr_tp_ = m.turnpoint;
                t.finished_ = finished;
                t.in_start_zone_ = m.status & VskNet::TaskUpdate::IN_START_ZONE;
                t.outlanded_ = outlanded;
                t.task_time_ = m.task_time;
                t.dist_achieved_ = m.task_distance;
                // The factor 3.6 turns m/s into km/h: 30000 m in 1200 s is 25 m/s, or 90. Up to
                // 5000 m, or without a task time, -1 stands for no speed yet, which also avoids a
                // division by zero.
                t.speed_ = m.task_distance > 5000.0f && m.task_time > 0.0f ? m.task_distance / m.task_time * 3.6 : -1.0;
                return 1;
            } else if constexpr (std::is_same_v<T, VskNet::ConnectOk>) {
                Vsk::server_flags = m.flags;
                double const t = m.server_time;
                // Returning here on a first ConnectOk leaves connected_ false, so no states go out
                // on an undated clock.
                if (!std::isfinite(t) || t < 0.0 || t >= 86400.0) {
                    Kbx::log.logPrintf(Kbx::LOG_ERROR, "VskNet::CONNECT_OK: missing server time!");
                    return 0;
                }
                // 45296.5 s gives 12, 34 and 56. The half second is lost in these values, but
                // setServerTime below receives the full time.
                int const h = static_cast<int>(t / 3600.0) % 24, mi = static_cast<int>(t / 60.0) % 60,
                          s = static_cast<int>(t) % 60;
                setTime(m.month, m.day, h, mi, s);
                setServerTime(t);
                // A second CONNECT_OK keeps the voice chat it has.
                VskOptions const& o = VskApplication::opts_;
                // Codec 0 means the server offers no voice. An unknown codec or a failed
                // initialize leaves voice_chat_ empty, and the flight goes on connected without
                // it.
                if (o.enable_sound && m.voice_codec != 0 && !voice_chat_) {
                    if (m.voice_codec != VskVoiceCodec::opus_8k) {
                        Kbx::log.logPrintf(Kbx::LOG_WARNING, "CONNECT_OK: voice codec %d unknown: no voice chat",
                                           m.voice_codec);
                    } else {
                        auto chat = std::make_unique<VskVoiceChat>();
                        if (chat->initialize()) {
                            chat->gain_ = static_cast<float>(o.radio_volume);
                            setVoiceChat(std::move(chat));
                            Kbx::log.logPrintf(Kbx::LOG_INFO, "CONNECT_OK: Init voice chat: codec = %d", m.voice_codec);
                        }
                    }
                }
                comm_channel_ = m.channel;
                // Opens the sending side: updateMultiplayer, sendChat, setCommChannel and
                // sendTugGone all wait for this flag. It is set after the clock, so the first
                // state sent already carries the server's time.
                connected_ = true;
                Kbx::log.logPrintf(Kbx::LOG_INFO, "CONNECT_OK: server time: %02d:%02d:%02d", h, mi, s);
                return 1;
            } else if constexpr (std::is_same_v<T, VskNet::Code>) {
                if (m.op == VskNet::UNKNOWN_PLAYER) {
                    Kbx::log.logPrintf(Kbx::LOG_ERROR, "Connection failed: UNKNOWN_PLAYER");
                    // One window, however many times the server says it.
                    if (!connection_error_) {
                        connection_error_ = new VskTextWindow(0.5f * width_, 0.5f * height_, 400, 300,
                                                              "Connection Error", 3);
                        connection_error_->addTextLine("Connection to multiplayer server failed!", VskTextItem::Left);
                        connection_error_->addTextLine("Please try connecting again from the main menu.",
                                                       VskTextItem::Left);
                        connection_error_->show();
                        windows_.add(connection_error_.get());
                    }
                }
                return 1;
            } else if constexpr (std::is_same_v<T, VskNet::Voice>) {
                if (!voice_chat_) return 1;
                Kbx::log.logPrintf(Kbx::LOG_DEBUG, "Voice: p = %d, n = %d", m.player_id,
                                   static_cast<int>(m.packets.size()));
                // Also guards the index into mp_decoders_ below, since peer() gives nullptr for
                // ids outside the table. Speakers whose aircraft is not loaded are not heard.
                if (!peer(m.player_id)) return 1;
                // One decoder per speaker, made at its first words.
                KbxRef<VskVoiceChat::Decoder>& decoder = mp_decoders_[m.player_id];
                // The decoder is kept from packet to packet and let go by dropPeer, so a player
                // who joins again starts with a new one.
                if (!decoder) decoder = new VskVoiceChat::Decoder;
                for (auto const& p : m.packets) voice_chat_->receivePacket(p.data(), p.size(), decoder.get());
                return 1;
            } else {
                Kbx::log.logPrintf(Kbx::LOG_ERROR, "VskClient: Unknown opcode: 0x%x received",
                                   static_cast<unsigned>(VskNet::opcodeOf(message)));
                return 0;
            }
        },
        message);
}

// Sets the shared clock, every loaded peer and the simulation time together, so that they agree. 0
// is accepted and 86400 refused; a refused time leaves all of them as they were.
bool VskFlightModule::setServerTime(double t) {
    if (!std::isfinite(t) || t < 0.0 || t >= 86400.0) {
        Kbx::log.logPrintf(Kbx::LOG_WARNING, "Server time refused: %g", t);
        return false;
    }
    mp_time_ = t;
    for (VskMPAircraft* a : mp_aircraft_)
        if (a) a->curr_time_ = t;
    for (VskMPAircraft* a : mp_towplanes_)
        if (a) a->curr_time_ = t;
    // Milliseconds of the day: the largest accepted time stays below 86400000, well within 32
    // bits.
    Vsk::sim_time = static_cast<std::uint32_t>(t * 1000.0);
    return true;
}

// Handles the notices that carry only an opcode and a player. Returns as parsePacket does, with 0
// for an opcode it does not know.
int VskFlightModule::playerNotice(std::uint8_t op, int id) {
    if (id >= max_players) return 1;
    VskMPAircraft* glider = mp_aircraft_[static_cast<std::size_t>(id)];
    switch (op) {
        case VskNet::AIRCRAFT_DISCONNECT:
            // A load still running is dropped: the player has gone.
            if (peer_loader_) peer_loader_->cancel(id);
            // A player who leaves while still loading was never announced as joined, so no line is
            // shown either.
            if (!glider) return 1;
            Kbx::log.logPrintf(Kbx::LOG_INFO, "AIRCRAFT_DISCONNECT: %s", glider->nickname_.c_str());
            // The nickname is read here because dropPeer deletes the glider that holds it.
            addChatLine("<system>", glider->nickname_ + " has logged off", true);
            dropPeer(id);
            return 1;
        case VskNet::AIRCRAFT_INACTIVE:
            // The test of active_ makes repeated notices announce a crash once. The glider is only
            // switched off and keeps its slot until the player disconnects or is announced again.
            if (glider && glider->active_) {
                Kbx::log.logPrintf(Kbx::LOG_INFO, "AIRCRAFT_INACTIVE: %s", glider->nickname_.c_str());
                addChatLine("<system>", glider->nickname_ + " crashed!", true);
                glider->setActive(false);
            }
            return 1;
        case VskNet::TOWPLANE_INACTIVE:
            if (VskMPAircraft*& tug = mp_towplanes_[static_cast<std::size_t>(id)]) {
                if (glider)
                    Kbx::log.logPrintf(Kbx::LOG_INFO, "TOWPLANE_INACTIVE: %s", glider->nickname_.c_str());
                else
                    Kbx::log.logPrintf(Kbx::LOG_ERROR, "TOWPLANE_INACTIVE: No player found!!");
                // The rope goes before the tug it is tied to. The glider stays in the flight, and
                // the cleared slot makes later notices about this tug do nothing.
                removePeerLaunches(tug);
                removeAircraft(tug);
                delete tug;
                tug = nullptr;
            }
            return 1;
        default:
            Kbx::log.logPrintf(Kbx::LOG_ERROR, "VskClient: Unknown opcode: 0x%x received", static_cast<unsigned>(op));
            return 0;
    }
}

void VskFlightModule::sendVoice() {
    if (!voice_chat_ || voice_chat_->output_packets_.empty()) return;
    // Everything spoken in this step travels in one packet.
    VskNet::Voice voice;
    voice.player_id = static_cast<std::uint8_t>(player_id_);
    voice.channel = comm_channel_;
    // The sound data is moved out, which leaves the queue's entries hollow, so the queue has to be
    // cleared right after. That happens even if the packet cannot be built, and this speech is
    // then not sent later.
    for (auto& p : voice_chat_->output_packets_) voice.packets.push_back(std::move(p.data));
    voice_chat_->output_packets_.clear();
    KbxDataBuf buf;
    if (voice.build(buf)) client_->sendData(buf, 1);
}

// updateMultiplayer reports on the tug only while tug_aircraft_ is set, so a tug taken out of the
// flight needs this separate notice. The flush sends it on without waiting for the next step.
void VskFlightModule::sendTugGone() {
    if (!connected_ || !client_) return;
    KbxDataBuf buf;
    if (!VskNet::PlayerNotice{VskNet::TOWPLANE_INACTIVE, static_cast<std::uint8_t>(player_id_)}.build(buf)) return;
    client_->sendData(buf, 1);
    client_->flush();
}

// Says goodbye if the connection is up, then shuts it down. Clearing connected_ makes a second
// call return at once and stops the other senders.
void VskFlightModule::leaveMultiplayer() {
    if (!multiplayer_ || !connected_ || !client_) return;
    Kbx::log.logPuts(Kbx::LOG_DEBUG, "Shutdown MP connection");
    KbxDataBuf buf;
    if (client_->getStatus() == VskClient::CONNECTED &&
        VskNet::PlayerNotice{VskNet::LOGOUT, static_cast<std::uint8_t>(player_id_)}.build(buf)) {
        client_->sendData(buf, 1);
        // The thread hands it to the connection within a pass; a second of
        // flushing lets it leave before the connection goes.
        for (int i = 0; i < 100; ++i) {
            // A hundred passes of 10 ms hold the calling thread for about one second. This is
            // skipped when the connection is already lost.
            client_->flush();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    // The client's thread is stopped before the connection it works on is closed.
    client_->stop();
    client_->disconnect();
    connected_ = false;
    setVoiceChat(nullptr);
}

// The channel is stored even without a connection, and sendVoice stamps it on each voice packet.
// The server hears of it only on a real change, and a ConnectOk replaces it with the server's own
// choice.
void VskFlightModule::setCommChannel(std::uint16_t channel) {
    if (channel == comm_channel_) return;
    comm_channel_ = channel;
    if (!connected_ || !client_) return;
    KbxDataBuf buf;
    if (VskNet::CommFrq{static_cast<std::uint8_t>(player_id_), channel}.build(buf)) client_->sendData(buf, 1);
}

// Reliable, unlike the states: a line is typed once, and a lost one is not
// made good by the next. Unreliable packets go whenever ENet throttles the
// connection (the upload budget of the options, a late round trip).
void VskFlightModule::sendChat(std::string const& text) {
    // Without a connection the line is dropped, not kept for later.
    if (!connected_ || !client_) return;
    KbxDataBuf buf;
    if (VskNet::Chat{static_cast<std::uint8_t>(player_id_), text}.build(buf)) client_->sendData(buf, 1);
}
