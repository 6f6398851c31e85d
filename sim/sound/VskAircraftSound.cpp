/*
 * Turns the state of the viewed aircraft into running sounds: loops whose gain and pitch follow
 * speed, angles, engine and gear, and single sounds for events. initialize() must come first; it
 * reads a configuration file block by block, and each block's reader loads its samples and stores
 * the finished sounds in members. update() then runs once per frame, compares the aircraft with
 * the positions and flags remembered from earlier frames, and starts, adjusts or stops the sounds.
 * When another aircraft is viewed, update() calls disable(), which silences the loops; active_
 * records whether there is anything to silence.
 */
#include "VskAircraftSound.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "KbxCfgFile.h"
#include "KbxLogger.h"
#include "VskAircraft.h"
#include "VskAircraftControls.h"
#include "VskFlightContext.h"
#include "VskSample.h"
#include "engines/VskEngineModel.h"
#include "gear/VskGearPart.h"

namespace {

constexpr double pi = std::numbers::pi;
// Engine speeds are configured in revolutions per minute but compared in radians per second: 300
// rpm becomes about 31.4.
constexpr double rpm_to_rad = 2.0 * pi / 60.0;

// Starts a loop that is not playing; stops one that is.
void start(VskSound* s) {
    // A null pointer is ignored, so callers need not check whether a sound was configured. Leaving
    // a playing sound alone lets update() call this every frame without restarting the loop.
    if (s && !s->playing_) s->play();
}
void stop(VskSound* s) {
    if (s && s->playing_) s->stop();
}
// Plays from the start whatever the state.
void fire(VskSound* s) {
    if (s) s->play();
}

// A name inside the sound directory: not absolute, no ".." component.
bool plainSampleName(std::string const& name) {
    if (name.empty()) return true;  // tried, and fails, as the bare directory
    if (name[0] == '/') return false;
    // Compares whole components, so "a/../b" is refused while "a..b" passes. The bound is
    // inclusive so that a name ending in a slash still has its last, empty component looked at;
    // start then equals the size, which compare() accepts, whereas a larger one would throw.
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        if (name.compare(start, end - start, "..") == 0) return false;
        start = end + 1;
    }
    return true;
}

}  // namespace

// These speeds stand until an engine_part block replaces them, about 31.4 and 157 rad/s for idle
// and full. updateEngine() divides by those two to get the pitch, so they must not be zero.
VskAircraftSound::VskAircraftSound(VskMixerControl* mixer)
    : idle_rpm_(300.0 * rpm_to_rad),
      full_rpm_(1500.0 * rpm_to_rad),
      startstop_rpm_(20.0 * rpm_to_rad),
      mixer_(mixer) {}

VskAircraftSound::~VskAircraftSound() {
    Kbx::log.logPuts(Kbx::LOG_DEBUG, "~VskAircraftSound()");
    disable();
}

std::string VskAircraftSound::samplePath(std::string const& name) const {
    if (!plainSampleName(name)) {
        Kbx::log.logPrintf(Kbx::LOG_ERROR, "VskAircraftSound: error: sample name %s leaves the sound directory",
                           name.c_str());
        // The empty string marks a refused name. An accepted one cannot produce it, since
        // initialize() has set a directory ending in "/sound/" before any block is read.
        return std::string();
    }
    return sound_dir_ + name;
}

// S is the plain or the interpolating sound class. A refused name or a file that does not load
// gives a null reference after an error line, and each caller decides what a missing sound means
// for its block.
template <class S>
KbxRef<S> VskAircraftSound::makeSound(std::string const& name, bool looping, double gain, double pitch) {
    std::string const path = samplePath(name);
    if (path.empty()) return KbxRef<S>();
    KbxRef<VskSample> sample = new VskSample();
    if (!sample->loadWav(path.c_str())) {
        Kbx::log.logPrintf(Kbx::LOG_ERROR, "VskAircraftSound: error: failed to load sound file %s", path.c_str());
        return KbxRef<S>();
    }
    KbxRef<S> sound = new S(sample.get(), mixer_.get());
    sound->setLooping(looping);
    sound->setGain(float(gain));
    sound->setPitch(float(pitch));
    return sound;
}

bool VskAircraftSound::initialize(char const* path, VskAircraft const& aircraft) {
    Kbx::log.logPrintf(Kbx::LOG_DEBUG, "VskAircraftSound::initialize(%s)", path ? path : "");
    KbxCfgFile cfg(path ? path : "");
    if (!path || cfg.fail()) {
        Kbx::log.logPrintf(Kbx::LOG_ERROR, "VskAircraftSound: error: failed to load sound config file %s",
                           path ? path : "");
        return false;
    }
    std::string const p(path);
    // Samples are looked up beside the configuration file: "planes/a.cfg" gives "planes/sound/",
    // and a bare "a.cfg" gives "./sound/".
    std::size_t const slash = p.rfind('/');
    std::string const dir = slash == std::string::npos ? "." : p.substr(0, slash);
    sound_dir_ = dir + "/sound/";

    // The block readers get this buffer as a bare pointer and pass bufsize as its length, so it
    // must be exactly that large or larger.
    char line[KbxCfgFile::bufsize];
    // A block reader consumes the lines up to its end mark through the same cfg and buffer, so
    // this loop goes on with the line after the block. Lines that open no known block are passed
    // over.
    while (cfg.getLine(line, sizeof line)) {
        if (cfg.getStartBlock(line, "wind"))
            readAirflow(cfg, line, wind_, nullptr, nullptr, 0.0, 1.0);
        else if (cfg.getStartBlock(line, "gear_wind"))
            readAirflow(cfg, line, gear_wind_, nullptr, nullptr, 0.0, 1.0);
        else if (cfg.getStartBlock(line, "airbrake_wind"))
            readAirflow(cfg, line, airbrake_wind_, "airbrake_min", "airbrake_max", 0.0, 1.0);
        else if (cfg.getStartBlock(line, "slip_wind"))
            readAirflow(cfg, line, slip_wind_, "beta_min", "beta_max", 5.0, 15.0);
        else if (cfg.getStartBlock(line, "stall_wind"))
            readAirflow(cfg, line, stall_wind_, "alpha_min", "alpha_max", 10.0, 20.0);
        else if (cfg.getStartBlock(line, "vario"))
            readVario(cfg, line);
        else if (cfg.getStartBlock(line, "gear_ext"))
            readMovement(cfg, line, gear_ext_);
        else if (cfg.getStartBlock(line, "gear_ret"))
            readMovement(cfg, line, gear_ret_);
        else if (cfg.getStartBlock(line, "flaps_ext"))
            readMovement(cfg, line, flaps_ext_);
        else if (cfg.getStartBlock(line, "airbrakes_ext"))
            readMovement(cfg, line, airbrakes_ext_);
        else if (cfg.getStartBlock(line, "release"))
            readMovement(cfg, line, release_);
        else if (cfg.getStartBlock(line, "crash"))
            readMovement(cfg, line, crash_);
        else if (cfg.getStartBlock(line, "creak"))
            readMovement(cfg, line, creak_);
        else if (cfg.getStartBlock(line, "impact"))
            readMovement(cfg, line, impact_);
        else if (cfg.getStartBlock(line, "gear_part"))
            readGearPart(cfg, line, aircraft);
        else if (cfg.getStartBlock(line, "engine_part"))
            readEngine(cfg, line);
    }

    // Takes over the present lever positions, so that the first update() does not play a gear or
    // flap sound for a position the aircraft already had.
    VskAircraftControls const* c = aircraft.controls_;
    gear_down_ = c ? c->gear_down_ : false;
    flaps_ = c ? float(c->flaps_) : 0.0f;
    airbrakes_open_ = false;
    // Events raised before the sounds were loaded are forgotten instead of being played late.
    creak_pending_ = release_pending_ = crash_pending_ = impact_pending_ = false;
    active_ = true;
    return true;
}

// ---- blocks ----

void VskAircraftSound::readAirflow(KbxCfgFile& cfg, char* line, std::vector<KbxRef<VskSoundInterpolator>>& list,
                                   char const* in2_min_key, char const* in2_max_key, double in2_min,
                                   double in2_max) {
    // A key left out of the block keeps its default. For the second input the defaults come from
    // the caller, 5 to 15 degrees for slip and 10 to 20 for stall, and a null key name means that
    // the block has no such setting.
    char sample[KbxCfgFile::bufsize] = "";
    double speed_min = 0.0, speed_max = 0.0, gain = 1.0;
    bool quad = false;
    while (cfg.getLine(line, KbxCfgFile::bufsize)) {
        if (cfg.getStringVal(line, "sample", sample) || cfg.getRealVal(line, "speed_min", speed_min) ||
            cfg.getRealVal(line, "speed_max", speed_max) ||
            (in2_min_key && cfg.getRealVal(line, in2_min_key, in2_min)) ||
            (in2_max_key && cfg.getRealVal(line, in2_max_key, in2_max)) || cfg.getRealVal(line, "gain", gain) ||
            cfg.getBoolVal(line, "quad_gain", quad))
            continue;
        // An unknown line is skipped. The sound is built only at the end mark, because the keys
        // may come in any order; if the file ends first, nothing is added.
        if (!cfg.getEndBlock(line)) continue;
        KbxRef<VskSoundInterpolator> s = makeSound<VskSoundInterpolator>(sample, true, gain);
        if (s) {
            s->in_min_ = float(speed_min);
            s->in_max_ = float(speed_max);
            s->in2_min_ = float(in2_min);
            s->in2_max_ = float(in2_max);
            s->max_gain_ = float(gain);
            s->quad_ = quad;
            // Only sounds that loaded enter the list, which is why update() and disable() use its
            // entries without a null check.
            list.push_back(s);
        }
        return;
    }
}

void VskAircraftSound::readVario(KbxCfgFile& cfg, char* line) {
    char lift[KbxCfgFile::bufsize] = "", sink[KbxCfgFile::bufsize] = "";
    double v = 0.0;
    while (cfg.getLine(line, KbxCfgFile::bufsize)) {
        if (cfg.getStringVal(line, "lift_sample", lift) || cfg.getStringVal(line, "sink_sample", sink)) continue;
        if (cfg.getRealVal(line, "sink_limit", v)) {
            // A positive limit becomes 0. The sink sound plays at or below the limit and the lift
            // sound from 0.1 up, so the two cannot overlap.
            sink_limit_ = std::min(v, 0.0);
            continue;
        }
        // These gains go straight into members because updateVario() multiplies them by the volume
        // in every frame.
        if (cfg.getRealVal(line, "lift_gain", lift_gain_) || cfg.getRealVal(line, "sink_gain", sink_gain_)) continue;
        if (cfg.getRealVal(line, "vario_speed", v)) {
            // The speed is a divisor in updateVario(), so zero and negative values become 0.05.
            // Values above 1 become 1, and 0.3 stays 0.3.
            vario_speed_ = v > 1.0 ? 1.0 : v <= 0.0 ? 0.05 : v;
            continue;
        }
        if (cfg.getRealVal(line, "vario_base", v)) {
            // Kept above zero because the sink pitch uses 1 / vario_base_: 3 becomes 2, 0 becomes
            // 0.1, and 0.5 is kept.
            vario_base_ = v > 2.0 ? 2.0 : v <= 0.0 ? 0.1 : v;
            continue;
        }
        if (!cfg.getEndBlock(line)) continue;
        if (*lift) {
            lift_ = makeSound<VskSound>(lift, true, lift_gain_);
            // A lift sample that is named but does not load ends the block without the sink
            // sample. With no lift sample named, the sink sample is still loaded.
            if (!lift_) return;
        }
        if (*sink) sink_ = makeSound<VskSound>(sink, true, sink_gain_);
        return;
    }
}

void VskAircraftSound::readMovement(KbxCfgFile& cfg, char* line, KbxRef<VskSound>& slot) {
    char sample[KbxCfgFile::bufsize] = "";
    double gain = 0.7, pitch = 1.0;
    while (cfg.getLine(line, KbxCfgFile::bufsize)) {
        if (cfg.getStringVal(line, "sample", sample) || cfg.getRealVal(line, "gain", gain) ||
            cfg.getRealVal(line, "pitch", pitch))
            continue;
        if (!cfg.getEndBlock(line)) continue;
        KbxRef<VskSound> s = makeSound<VskSound>(sample, false, gain, pitch);
        // The slot changes only when the new sample has loaded. Of several blocks for the same
        // slot the last one that loads counts, unlike the airflow lists, where each block adds a
        // sound.
        if (s) slot = s;
        return;
    }
}

void VskAircraftSound::readGearPart(KbxCfgFile& cfg, char* line, VskAircraft const& aircraft) {
    char sample[KbxCfgFile::bufsize] = "", contact[KbxCfgFile::bufsize] = "", name[KbxCfgFile::bufsize] = "";
    double pitch_min = 0.0, pitch_max = 10.0, speed_min = 0.0, speed_max = 2.0, gain = 0.7, contact_gain = 0.7;
    // Stays null when the block names no part or an unknown one. The entry may still be stored,
    // and update() passes over it.
    VskGearPart* part = nullptr;
    while (cfg.getLine(line, KbxCfgFile::bufsize)) {
        if (cfg.getStringVal(line, "sample", sample) || cfg.getStringVal(line, "contact", contact)) continue;
        if (cfg.getStringVal(line, "name", name)) {
            part = aircraft.gear_.findPart(name);
            if (!part) std::fprintf(stderr, "VskAircraftSound: Warning: Couldn't find gear part '%s'\n", name);
            continue;
        }
        if (cfg.getRealVal(line, "pitch_min", pitch_min) || cfg.getRealVal(line, "pitch_max", pitch_max) ||
            cfg.getRealVal(line, "speed_min", speed_min) || cfg.getRealVal(line, "speed_max", speed_max) ||
            cfg.getRealVal(line, "gain", gain) || cfg.getRealVal(line, "contact_gain", contact_gain))
            continue;
        if (!cfg.getEndBlock(line)) continue;
        GearSound g;
        g.part = part;
        g.rolling = makeSound<VskSoundInterpolator>(sample, true, gain);
        // An entry needs both samples: without the rolling loop the block ends here, and without
        // the contact sound it is not stored below.
        if (!g.rolling) return;
        g.rolling->in_min_ = float(speed_min);
        g.rolling->in_max_ = float(speed_max);
        g.rolling->pitch_min_ = float(pitch_min);
        g.rolling->pitch_max_ = float(pitch_max);
        g.rolling->max_gain_ = float(gain);
        g.contact = makeSound<VskSound>(contact, false, contact_gain);
        if (g.contact) gear_sounds_.push_back(g);
        return;
    }
}

void VskAircraftSound::readEngine(KbxCfgFile& cfg, char* line) {
    char pylon[KbxCfgFile::bufsize] = "", idle[KbxCfgFile::bufsize] = "", full[KbxCfgFile::bufsize] = "",
         start_s[KbxCfgFile::bufsize] = "", stop_s[KbxCfgFile::bufsize] = "", extend[KbxCfgFile::bufsize] = "",
         retract[KbxCfgFile::bufsize] = "", seek[KbxCfgFile::bufsize] = "";
    // Most gains serve only to create their sounds. The idle and full gains are also copied into
    // members, because updateEngine() scales them anew in each frame.
    double v = 0.0, pylon_min = 0.0, pylon_max = 0.0, pylon_gain = 0.7, idle_gain = 0.7, full_gain = 0.7,
           start_gain = 0.7, stop_gain = 0.7, extend_gain = 0.7, retract_gain = 0.7, seek_gain = 0.7;
    while (cfg.getLine(line, KbxCfgFile::bufsize)) {
        if (cfg.getStringVal(line, "pylon_sample", pylon) || cfg.getStringVal(line, "idle_sample", idle) ||
            cfg.getStringVal(line, "full_sample", full) || cfg.getStringVal(line, "start_sample", start_s) ||
            cfg.getStringVal(line, "stop_sample", stop_s) || cfg.getStringVal(line, "extend_sample", extend) ||
            cfg.getStringVal(line, "retract_sample", retract) || cfg.getStringVal(line, "seek_sample", seek))
            continue;
        if (cfg.getRealVal(line, "idle_rpm", v)) {
            // Stored in rad/s to match the engine's omega_: 600 in the file becomes about 62.8.
            idle_rpm_ = v * rpm_to_rad;
            continue;
        }
        if (cfg.getRealVal(line, "full_rpm", v)) {
            full_rpm_ = v * rpm_to_rad;
            continue;
        }
        if (cfg.getRealVal(line, "startstop_rpm", v)) {
            startstop_rpm_ = v * rpm_to_rad;
            continue;
        }
        if (cfg.getRealVal(line, "pylon_speed_min", pylon_min) || cfg.getRealVal(line, "pylon_speed_max", pylon_max) ||
            cfg.getRealVal(line, "pylon_gain", pylon_gain))
            continue;
        if (cfg.getRealVal(line, "idle_gain", idle_gain)) {
            idle_gain_ = idle_gain;
            continue;
        }
        if (cfg.getRealVal(line, "full_gain", full_gain)) {
            full_gain_ = full_gain;
            continue;
        }
        if (cfg.getRealVal(line, "start_gain", start_gain) || cfg.getRealVal(line, "stop_gain", stop_gain) ||
            cfg.getRealVal(line, "extend_gain", extend_gain) || cfg.getRealVal(line, "retract_gain", retract_gain) ||
            cfg.getRealVal(line, "seek_gain", seek_gain))
            continue;
        if (!cfg.getEndBlock(line)) continue;
        // Each sample is optional and an empty name is skipped without an error line. A name that
        // fails to load leaves its slot null, also when an earlier block had filled it.
        if (*pylon) {
            pylon_ = makeSound<VskSoundInterpolator>(pylon, true, pylon_gain);
            if (pylon_) {
                pylon_->in_min_ = float(pylon_min);
                pylon_->in_max_ = float(pylon_max);
                pylon_->max_gain_ = float(pylon_gain);
            }
        }
        if (*idle) idle_ = makeSound<VskSound>(idle, true, idle_gain);
        if (*full) full_ = makeSound<VskSound>(full, true, full_gain);
        if (*start_s) start_ = makeSound<VskSound>(start_s, false, start_gain);
        if (*stop_s) stop_ = makeSound<VskSound>(stop_s, false, stop_gain);
        if (*extend) extend_ = makeSound<VskSound>(extend, false, extend_gain);
        if (*retract) retract_ = makeSound<VskSound>(retract, false, retract_gain);
        if (*seek) seek_ = makeSound<VskSound>(seek, true, seek_gain);
        return;
    }
}

// ---- per frame ----

void VskAircraftSound::update(VskAircraft const& aircraft, VskFlightContext const& context) {
    // This may run every frame for an aircraft out of view, since disable() returns at once after
    // the first time.
    if (!context.isViewedAircraft(aircraft)) {
        disable();
        return;
    }
    // Set again after a change of view, so that the loops started below can be stopped by the next
    // disable().
    active_ = true;
    bool const on = aircraft.active_;
    VskAircraftControls const* c = aircraft.controls_;
    // The factor 3.6 makes km/h of m/s, so 30 becomes 108; speed_min and speed_max of the airflow
    // and pylon sounds are therefore in km/h. An inactive aircraft counts as standing still, with
    // all these inputs at 0.
    float const V = on ? float(aircraft.tas_ * 3.6) : 0.0f;
    // Degrees without sign, so that a slip to either side sounds the same: -0.1745 rad gives about
    // 10.
    float const beta = on ? float(std::fabs(aircraft.beta_) * 180.0 / pi) : 0.0f;
    float const alpha = on ? float(std::fabs(aircraft.alpha_) * 180.0 / pi) : 0.0f;
    float const b = on && c ? float(c->airbrakes_) : 0.0f;
    double const S = on ? aircraft.v_abs_ : 0.0;

    // Wind loops are not stopped at low speed; only their gain follows the speed.
    for (auto& s : wind_) {
        start(s);
        s->setGain(s->factor(V) * s->max_gain_);
    }
    for (auto& s : airbrake_wind_) {
        start(s);
        // The two factors are multiplied, so the sound is silent as soon as either of them is 0.
        s->setGain(s->factor(V) * s->factor2(b) * s->max_gain_);
    }
    for (auto& s : slip_wind_) {
        start(s);
        s->setGain(s->factor(V) * s->factor2(beta) * s->max_gain_);
    }
    for (auto& s : stall_wind_) {
        start(s);
        s->setGain(s->factor(V) * s->factor2(alpha) * s->max_gain_);
    }
    // Without controls the gear counts as up, and its wind loops are stopped.
    bool const gear_down = c && c->gear_down_;
    for (auto& s : gear_wind_) {
        if (gear_down) {
            start(s);
            s->setGain(s->factor(V) * s->max_gain_);
        } else {
            stop(s);
        }
    }

    if (aircraft.engine_) updateEngine(aircraft, V);

    for (GearSound& g : gear_sounds_) {
        if (!g.part || !g.rolling) continue;
        double const comp = g.part->compression_;
        VskSoundInterpolator* r = g.rolling.get();
        if (comp > 0.0) {
            // The flag allows one contact sound per touch-down. It is set only above a compression
            // of 0.05 and cleared only at 0 or below, so a wheel wavering around 0.05 does not
            // repeat the sound.
            if (!g.contact_played && comp > 0.05) {
                g.contact_played = true;
                fire(g.contact);
            }
            start(r);
            double const span = double(r->pitch_max_) - r->pitch_min_;
            // Places the speed S, in m/s, within the pitch range: with 0 to 10, a speed of 5 gives
            // 0.5 and 20 gives 2, as there is no upper bound. Below the range the result is held
            // at 0, and an empty range gives pitch 1 instead of a division by zero.
            double const pitch = span != 0.0 ? (S - r->pitch_min_) / span : 1.0;
            r->setPitch(float(std::max(0.0, pitch)));
            r->setGain(r->factor(float(S)) * r->max_gain_);
        } else {
            stop(r);
            // Off the ground the next touch-down is heard again, also when
            // the contact sound has already played to its end.
            stop(g.contact);
            g.contact_played = false;
        }
    }

    updateVario(aircraft, context.atmosphere(), S, on);

    if (c) {
        // The remembered position follows the lever whether or not a sound
        // is configured for the change, so the next change is heard.
        if (c->gear_down_ != gear_down_) {
            fire(c->gear_down_ ? gear_ext_.get() : gear_ret_.get());
            gear_down_ = c->gear_down_;
        }
        // Both sides must be float. A double such as 0.1 differs from its float copy, so comparing
        // it directly would report a change in every frame.
        if (float(c->flaps_) != flaps_) {
            // start() and not fire(): while the lever moves over several frames, the sample plays
            // on instead of beginning again each time.
            start(flaps_ext_);
            flaps_ = float(c->flaps_);
        }
        if (airbrakes_ext_) {
            // One sample serves opening and closing. Only leaving 0 and coming back to exactly 0
            // count; a move from 0.2 to 0.8 makes no sound.
            if (c->airbrakes_ > 0.0 && !airbrakes_open_) {
                fire(airbrakes_ext_);
                airbrakes_open_ = true;
            } else if (c->airbrakes_ == 0.0 && airbrakes_open_) {
                fire(airbrakes_ext_);
                airbrakes_open_ = false;
            }
        }
    }

    struct Event {
        VskSound* sound;
        // A reference, so that clearing it in the loop clears the member itself although the loop
        // works on copies of Event.
        bool& pending;
    };
    for (Event e : {Event{release_, release_pending_}, Event{crash_, crash_pending_}, Event{creak_, creak_pending_},
                    Event{impact_, impact_pending_}}) {
        // An event that comes while its sound still plays keeps its flag and is heard afterwards.
        // Several such events merge into one, since the flag only says yes or no.
        if (e.pending && e.sound && !e.sound->playing_) {
            e.sound->play();
            e.pending = false;
        }
    }
}

void VskAircraftSound::updateEngine(VskAircraft const& aircraft, float V) {
    VskEngineModel const& e = *aircraft.engine_;
    double const w = e.omega_;
    if (pylon_) {
        // Runs for as long as the pylon is out at all, also when it rests halfway, and stops only
        // at an extension of exactly 0.
        if (!pylon_->playing_ && e.extension_ > 0.0)
            pylon_->play();
        else if (pylon_->playing_ && e.extension_ == 0.0)
            pylon_->stop();
        pylon_->setGain(pylon_->factor(V) * pylon_->max_gain_);
    }
    if (idle_) {
        // The threshold of pi rad/s is 30 rpm. The full-power loop below already starts at pi / 3,
        // which is 10 rpm.
        if (w > pi) {
            start(idle_);
            idle_->setPitch(float(w / idle_rpm_));
            // The gain rises with the speed and reaches idle_gain_ at 10 pi rad/s, or 300 rpm; at
            // 150 rpm it is half of that.
            idle_->setGain(float(std::min(idle_gain_, w * idle_gain_ / (10.0 * pi))));
        } else {
            stop(idle_);
        }
    }
    if (full_) {
        if (w > pi / 3.0) {
            start(full_);
            full_->setPitch(float(w / full_rpm_));
            // The gain follows the share of rated power, so half the power gives half of
            // full_gain_. A rated power of 0 gives silence instead of a division by zero.
            full_->setGain(float(e.rated_power_ > 0.0 ? full_gain_ * e.power_ / e.rated_power_ : 0.0));
        } else {
            stop(full_);
        }
    }
    if (e.parking_)
        start(seek_);
    else
        stop(seek_);
    // The two flags alternate around pi / 6 rad/s, or 5 rpm, so each crossing plays its sound
    // once. They change even when no sample is configured, because fire() ignores null.
    if (w > pi / 6.0 && !start_played_) {
        fire(start_);
        start_played_ = true;
        stop_played_ = false;
    }
    if (w <= pi / 6.0 && !stop_played_) {
        fire(stop_);
        start_played_ = false;
        stop_played_ = true;
    }
    if (e.extending_) {
        // Without the flag, a sample shorter than the movement would begin again when it ended.
        // The flag is cleared and the sample cut off once the engine no longer extends.
        if (!extend_played_ && extend_ && !extend_->playing_) {
            extend_->play();
            extend_played_ = true;
            retract_played_ = false;
        }
    } else {
        extend_played_ = false;
        stop(extend_);
    }
    // The same scheme in the other direction. When the engine neither extends nor retracts, both
    // samples are stopped.
    if (e.retracting_) {
        if (!retract_played_ && retract_ && !retract_->playing_) {
            retract_->play();
            retract_played_ = true;
            extend_played_ = false;
        }
    } else {
        retract_played_ = false;
        stop(retract_);
    }
}

void VskAircraftSound::updateVario(VskAircraft const& aircraft, VskAtmosphere const& atmosphere, double S,
                                   bool active) {
    VskAircraftControls const* c = aircraft.controls_;
    double v = 0.0;
    if (active) {
        // In this mode v comes from a speed difference in m/s; 0.2777778 is 1 / 3.6. Dividing by
        // vario_speed_ cancels the multiplication in the lift pitch: a difference of 15 with
        // vario_speed_ 0.5 gives v = 1, which adds 0.5 to the pitch, and 0.25 would also add 0.5.
        if (c && c->stf_mode_)
            v = (S - aircraft.calcTrueVSTF(atmosphere) * 0.2777778) / (30.0 * vario_speed_);
        else
            v = aircraft.te_vario_;
    }
    // Must come before the clamp, which would let a NaN through to the pitch and turn an infinite
    // value into full lift or sink.
    if (!std::isfinite(v)) v = 0.0;
    v = std::clamp(v, -10.0, 10.0);
    double const volume = c ? c->vario_volume_ : 0.0;
    if (lift_) {
        // Between sink_limit_ and 0.1 neither loop plays. Above that, v = 2 with speed 0.5 and
        // base 1 gives pitch 2.
        if (v >= 0.1) {
            start(lift_);
            lift_->setPitch(float(v * vario_speed_ + vario_base_));
            lift_->setGain(float(volume * lift_gain_));
        } else {
            stop(lift_);
        }
    }
    if (sink_) {
        if (v > sink_limit_) {
            stop(sink_);
        } else {
            start(sink_);
            // As v is negative here, d grows with the sink and the pitch falls from vario_base_
            // towards 0: v = -2 with speed 0.5 and base 1 gives d = 2 and pitch 0.5. If d is close
            // to 0, the sound keeps its previous pitch.
            double const d = 1.0 / vario_base_ - v * vario_speed_;
            if (std::fabs(d) > 0.01) sink_->setPitch(float(1.0 / d));
            sink_->setGain(float(volume * sink_gain_));
        }
    }
}

void VskAircraftSound::disable() {
    // Keeps repeated calls from stopping the sounds and writing the log lines again.
    if (!active_) return;
    Kbx::log.logPuts(Kbx::LOG_DEBUG, "VskAircraftSound: stopping sounds...");
    for (auto* list : {&wind_, &slip_wind_, &stall_wind_, &airbrake_wind_, &gear_wind_})
        for (auto& s : *list) s->stop();
    for (GearSound& g : gear_sounds_)
        if (g.rolling) g.rolling->stop();
    // The cast gives all the entries one type, without which the list's element type could not be
    // deduced. Only loops are listed; single sounds such as the gear or crash sample play to their
    // end.
    for (VskSound* s : {static_cast<VskSound*>(pylon_.get()), idle_.get(), full_.get(), seek_.get(), lift_.get(),
                        sink_.get()})
        if (s) s->stop();
    Kbx::log.logPuts(Kbx::LOG_DEBUG, "VskAircraftSound: - ok");
    active_ = false;
}
