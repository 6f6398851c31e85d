// Reading the panel file: top-level keys turn and move the panel, each
// block builds one instrument. A block is built only once read to its end,
// so a file cut inside a block leaves nothing half made.

#include <cstring>
#include <filesystem>
#include <string>
#include <strings.h>
#include <vector>

#include "Amx.h"
#include "KbxCfgFile.h"
#include "KbxLogger.h"
#include "gauges/VskAirspeedInd.h"
#include "VskAircraftVisual.h"
#include "gauges/VskAltimeter.h"
#include "gauges/VskAttitudeIndicator.h"
#include "gauges/VskCompass.h"
#include "VskDataDir.h"
#include "gauges/VskFuelGauge.h"
#include "gauges/VskGMeter.h"
#include "gauges/VskOilTempGauge.h"
#include "gauges/VskTachometer.h"
#include "panel/VskInstrumentPanel.h"
#include "VskOptions.h"
#include "gauges/VskTurnSlipIndicator.h"
#include "gauges/VskVariometer.h"
#include "gauges/VskYawString.h"
#include "glass/VskCAI302.h"
#include "glass/VskCommRadio.h"
#include "glass/VskEDCS.h"
#include "glass/VskGPSNav.h"
#include "glass/VskLNAV.h"
#include "glass/VskPDA.h"

namespace {

// Which keys a block word takes besides the common ones.
enum Keys : unsigned {
    FACE = 1u << 0,      // width, height
    SIZE = 1u << 1,      // size
    PITCH = 1u << 2,     // min_pitch, max_pitch, pitch_scale
    SPEED = 1u << 3,     // min_speed, max_speed
    RPM = 1u << 4,       // min_rpm, max_rpm
    TEMP = 1u << 5,      // min_temp, max_temp
    VARIO = 1u << 6,     // max_sink, max_lift
    RANGE = 1u << 7,     // min, max
    TABLE = 1u << 8,     // args, vals, of equal length
    SCREEN = 1u << 9,    // screen_pos, screen_width, screen_height
    TURN = 1u << 10,     // turn_seconds, ball_scale
    YAW = 1u << 11,      // length, num_segs
    UNITS = 1u << 12,    // units
    GLASS = 1u << 13,    // needs an offscreen screen
};

struct Kind {
    char const* word;
    unsigned keys;
    char const* noun;      // in "Missing position for <noun>!"
    char const* table;     // table mismatch line
    char const* init;      // init failed line
};

// In the order a top-level line is tested.
Kind const kinds[] = {
    {"altimeter", FACE | UNITS, "altimeter", nullptr, "Altimeter init failed!"},
    {"attitude_indicator", FACE | PITCH, "attitude_indicator", nullptr, "AttitudeIndicator init failed!"},
    {"compass", SIZE, "compass", nullptr, "Compass init failed!"},
    {"airspeed", FACE | SPEED | TABLE | UNITS, "airspeed indicator", "Airspeed table mismatch!",
     "Airspeed init failed!"},
    {"tachometer", FACE | RPM | TABLE | UNITS, "tachometer indicator", "Tachometer table mismatch!",
     "Tachometer init failed!"},
    {"fuel", FACE | TABLE, "fuel indicator", "Fuel table mismatch!", "Fuel init failed!"},
    {"oil_temp", FACE | TEMP, "oil temp indicator", nullptr, "Oil temp init failed!"},
    {"variometer", FACE | VARIO | TABLE | UNITS, "variometer", "Variometer table mismatch!",
     "Variometer init failed!"},
    {"lnav_vario", FACE | VARIO | TABLE | UNITS, "variometer", "Variometer table mismatch!",
     "Variometer init failed!"},
    {"cai302", FACE | VARIO | TABLE | SCREEN | UNITS, "CAI302", "CAI302 table mismatch!", "CAI302 init failed!"},
    {"g_meter", FACE | RANGE | TABLE, "g meter", "G Meter table mismatch!", "G meter init failed!"},
    {"pda", FACE | SCREEN | GLASS, "PDA", nullptr, "PDA init failed!"},
    {"lnav", FACE | SCREEN | GLASS, "L-NAV", nullptr, "L-NAVinit failed!"},
    {"gps-nav", FACE | SCREEN | GLASS, "GPS-NAV", nullptr, "GPS-NAV init failed!"},
    {"radio", FACE | SCREEN | GLASS, "radio", nullptr, "Radio init failed!"},
    {"turn_slip", FACE | TURN, "turn/slip", nullptr, "Turn/Slip init failed!"},
    {"yaw_string", YAW, "yaw string", nullptr, "Yaw string init failed!"},
    {"edcs", FACE | SCREEN | GLASS, "EDCS", nullptr, "EDCSinit failed!"},
};

struct Block {
    explicit Block(Kind const& k) : kind(k) {}

    Kind const& kind;
    bool has_pos = false;
    bool has_file = false;
    AmxPoint3f pos{0, 0, 0};
    std::string model;
    NyxGroup* parent = nullptr;
    int units = -1;  // -1 both, else 0 metric or 1 imperial
    AmxTransform3f local;
    double width = 1, height = 1, size = 1;
    double min_pitch = -30, max_pitch = 30, pitch_scale = 0.1;
    double min_speed = 0, max_speed = 250, min_rpm = 0, max_rpm = 250;
    double min_temp = VskOilTempGauge::default_min_temp, max_temp = VskOilTempGauge::default_max_temp;
    double max_sink = 5, max_lift = 5;
    double min = -5, max = 5, turn_seconds = 60, ball_scale = 2, length = 0.1;
    int num_segs = 1;
    std::vector<double> args, vals;
    AmxPoint3f screen_pos{0, 0, 0};
    double screen_width = 0.5, screen_height = 0.5;
};

AmxTransform3f rotation(int axis, double degrees) {
    float const a = static_cast<float>(degrees * Amx::deg_to_rad);
    AmxTransform3f m;
    if (axis == 0)
        m.rotateX(a);
    else if (axis == 1)
        m.rotateY(a);
    else
        m.rotateZ(a);
    return m;
}

AmxTransform3f translation(std::vector<double> const& v) {
    AmxTransform3f m;
    m.setTranslate(static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2]));
    return m;
}

AmxPoint3f point(std::vector<double> const& v) {
    return AmxPoint3f(static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2]));
}

// A model name must stay inside the instruments folder.
bool safeModelName(std::string const& name) {
    if (name.empty() || name.front() == '/') return false;
    for (auto const& part : std::filesystem::path(name))
        if (part == "..") return false;
    return true;
}

void blockError(char const* text) { Kbx::log.logPrintf(Kbx::LOG_ERROR, "VskInstrumentPanel error: %s", text); }

// The line's value for one of the block's number keys; true when taken.
bool numberKey(KbxCfgFile& in, char const* line, Block& b) {
    unsigned const k = b.kind.keys;
    struct Num {
        unsigned key;
        char const* name;
        double Block::*field;
    };
    static Num const nums[] = {
        {FACE, "width", &Block::width},
        {FACE, "height", &Block::height},
        {SIZE, "size", &Block::size},
        {PITCH, "min_pitch", &Block::min_pitch},
        {PITCH, "max_pitch", &Block::max_pitch},
        {PITCH, "pitch_scale", &Block::pitch_scale},
        {SPEED, "min_speed", &Block::min_speed},
        {SPEED, "max_speed", &Block::max_speed},
        {RPM, "min_rpm", &Block::min_rpm},
        {RPM, "max_rpm", &Block::max_rpm},
        {TEMP, "min_temp", &Block::min_temp},
        {TEMP, "max_temp", &Block::max_temp},
        {VARIO, "max_sink", &Block::max_sink},
        {VARIO, "max_lift", &Block::max_lift},
        {RANGE, "min", &Block::min},
        {RANGE, "max", &Block::max},
        {SCREEN, "screen_width", &Block::screen_width},
        {SCREEN, "screen_height", &Block::screen_height},
        {TURN, "turn_seconds", &Block::turn_seconds},
        {TURN, "ball_scale", &Block::ball_scale},
        {YAW, "length", &Block::length},
    };
    for (Num const& n : nums)
        if ((k & n.key) && in.getRealVal(line, n.name, b.*n.field)) return true;
    return (k & YAW) && in.getIntVal(line, "num_segs", b.num_segs);
}

// One line inside a block; true when a key took it.
bool blockKey(KbxCfgFile& in, char* line, Block& b, VskAircraftVisual* visual) {
    std::vector<double> v;
    if (in.getRealArray(line, "pos", v)) {
        // Fewer than three numbers place nothing.
        if (v.size() >= 3) {
            b.pos = point(v);
            b.has_pos = true;
        }
        return true;
    }
    // The value cannot outgrow the line it stands in.
    char text[KbxCfgFile::bufsize];
    if (in.getStringVal(line, "file", text, sizeof text)) {
        if (safeModelName(text)) {
            b.model = Vsk::data_dir + "/instruments/" + text;
            b.has_file = true;
        } else {
            Kbx::log.logPrintf(Kbx::LOG_ERROR, "VskInstrumentPanel: model name %s leaves the instruments folder",
                               text);
            b.has_file = false;
        }
        return true;
    }
    if (in.getStringVal(line, "parent", text, sizeof text)) {
        if (visual && visual->root_) {
            if (NyxNode* node = visual->root_->findNode(text)) b.parent = dynamic_cast<NyxGroup*>(node);
        }
        return true;
    }
    if ((b.kind.keys & UNITS) && in.getStringVal(line, "units", text, sizeof text)) {
        b.units = (strcasecmp(text, "imperial") == 0 || strcasecmp(text, "us") == 0) ? 1 : 0;
        return true;
    }
    if (in.getRealArray(line, "translate", v)) {
        if (v.size() >= 3) b.local = b.local * translation(v);
        return true;
    }
    static char const* const rots[] = {"rot_x", "rot_y", "rot_z"};
    for (int axis = 0; axis < 3; ++axis) {
        double angle = 0;
        if (in.getRealVal(line, rots[axis], angle)) {
            b.local = b.local * rotation(axis, angle);
            return true;
        }
    }
    if (numberKey(in, line, b)) return true;
    if (b.kind.keys & TABLE) {
        if (in.getRealArray(line, "args", b.args)) return true;
        if (in.getRealArray(line, "vals", b.vals)) return true;
    }
    if ((b.kind.keys & SCREEN) && in.getRealArray(line, "screen_pos", v)) {
        if (v.size() >= 3) b.screen_pos = point(v);
        return true;
    }
    return false;
}

enum class Built { ok, failed, skipped };

// The flight computer takes the last navigator and the last variometer
// of its own of the file, once the whole file has been read.
struct NavLinks {
    void remember(std::string const& word, VskInstrument* instrument) {
        if (word == "lnav") lnav = dynamic_cast<VskLNAV*>(instrument);
        if (word == "lnav_vario") vario = dynamic_cast<VskVariometer*>(instrument);
        if (word == "gps-nav") gps = dynamic_cast<VskGPSNav*>(instrument);
    }
    void link() const {
        if (!lnav) return;
        if (vario) lnav->vario_ = vario;
        if (gps) lnav->gps_nav_ = gps;
    }
    KbxRef<VskLNAV> lnav;
    KbxRef<VskVariometer> vario;
    KbxRef<VskGPSNav> gps;
};

// Creates and loads the block's instrument; null when this build has no
// such instrument (skipped) or it failed to load.
Built create(NyxScene* scene, Block const& b, VskOptions const& opts, VskFlightView* flight,
             KbxRef<VskInstrument>& out) {
    std::string const word = b.kind.word;
    char const* file = b.model.c_str();
    bool ok = false;
    if (word == "altimeter") {
        KbxRef<VskAltimeter> i = new VskAltimeter(scene);
        ok = i->initialize(file, b.pos, b.width, b.height);
        out = i.get();
    } else if (word == "attitude_indicator") {
        KbxRef<VskAttitudeIndicator> i = new VskAttitudeIndicator(scene);
        ok = i->initialize(file, b.pos, b.width, b.height);
        i->min_pitch_ = b.min_pitch;
        i->max_pitch_ = b.max_pitch;
        i->pitch_scale_ = b.pitch_scale;
        out = i.get();
    } else if (word == "compass") {
        KbxRef<VskCompass> i = new VskCompass(scene);
        ok = i->initialize(file, b.pos, b.size);
        out = i.get();
    } else if (word == "airspeed") {
        KbxRef<VskAirspeedInd> i = new VskAirspeedInd(scene);
        ok = i->initialize(file, b.pos, b.width, b.height, b.args, b.vals, b.min_speed, b.max_speed);
        out = i.get();
    } else if (word == "tachometer") {
        KbxRef<VskTachometer> i = new VskTachometer(scene);
        ok = i->initialize(file, b.pos, b.width, b.height, b.args, b.vals, b.min_rpm, b.max_rpm);
        out = i.get();
    } else if (word == "oil_temp") {
        KbxRef<VskOilTempGauge> i = new VskOilTempGauge(scene);
        ok = i->initialize(file, b.pos, b.width, b.height, b.min_temp, b.max_temp);
        out = i.get();
    } else if (word == "yaw_string") {
        KbxRef<VskYawString> i = new VskYawString(scene);
        ok = i->initialize(file, b.pos, b.length, b.num_segs);
        out = i.get();
    } else if (word == "fuel") {
        KbxRef<VskFuelGauge> i = new VskFuelGauge(scene);
        ok = i->initialize(file, b.pos, b.width, b.height);
        out = i.get();
    } else if (word == "g_meter") {
        KbxRef<VskGMeter> i = new VskGMeter(scene);
        ok = i->initialize(file, b.pos, b.width, b.height, b.args, b.vals, b.min, b.max);
        out = i.get();
    } else if (word == "variometer" || word == "lnav_vario") {
        KbxRef<VskVariometer> i = new VskVariometer(scene);
        ok = i->initialize(file, b.pos, b.width, b.height, b.args, b.vals, -b.max_sink, b.max_lift);
        out = i.get();
    } else if (word == "turn_slip") {
        KbxRef<VskTurnSlipIndicator> i = new VskTurnSlipIndicator(scene);
        ok = i->initialize(file, b.pos, b.width, b.height, b.turn_seconds, b.ball_scale);
        out = i.get();
    } else if (word == "cai302") {
        KbxRef<VskCAI302> i = new VskCAI302(scene);
        ok = i->initialize(file, b.pos, b.width, b.height, b.args, b.vals, -b.max_sink, b.max_lift, b.screen_pos,
                           b.screen_width, b.screen_height, opts);
        out = i.get();
    } else if (word == "radio") {
        KbxRef<VskCommRadio> i = new VskCommRadio(scene);
        ok = i->initialize(file, b.pos, b.width, b.height, b.screen_pos, b.screen_width, b.screen_height, flight,
                           opts);
        out = i.get();
    } else if (word == "edcs") {
        KbxRef<VskEDCS> i = new VskEDCS(scene);
        ok = i->initialize(file, b.pos, b.width, b.height, b.screen_pos, b.screen_width, b.screen_height, opts);
        out = i.get();
    } else if (word == "gps-nav") {
        KbxRef<VskGPSNav> i = new VskGPSNav(scene);
        ok = i->initialize(file, b.pos, b.width, b.height, b.screen_pos, b.screen_width, b.screen_height, flight,
                           opts);
        out = i.get();
    } else if (word == "lnav") {
        KbxRef<VskLNAV> i = new VskLNAV(scene);
        ok = i->initialize(file, b.pos, b.width, b.height, b.screen_pos, b.screen_width, b.screen_height, opts);
        out = i.get();
    } else if (word == "pda") {
        KbxRef<VskPDA> i = new VskPDA(scene, opts);
        ok = i->initialize(file, b.pos, b.width, b.height, b.screen_pos, b.screen_width, b.screen_height);
        out = i.get();
    } else {
        return Built::skipped;
    }
    if (!ok) out = nullptr;
    return ok ? Built::ok : Built::failed;
}

}  // namespace

bool VskInstrumentPanel::initialize(char const* path, VskAircraftVisual* visual, VskOptions const& opts) {
    Kbx::log.logPrintf(Kbx::LOG_DEBUG, "VskInstrumentPanel::initialize(%s)", path ? path : "");
    KbxCfgFile in;
    if (path) in.open(path);
    if (!path || in.fail()) {
        Kbx::log.logPrintf(Kbx::LOG_ERROR, "VskInstrumentPanel: couldn't open panel config file %s",
                           path ? path : "");
        return false;
    }

    char line[KbxCfgFile::bufsize];
    bool reading = true;
    NavLinks links;
    while (reading && in.getLine(line, sizeof line)) {
        std::vector<double> v;
        double angle = 0;
        if (in.getRealArray(line, "rotate", v)) {
            if (v.size() >= 3) setTransMatrix(getTransMatrix() * rotation(2, v[2]) * rotation(0, v[1]) * rotation(1, v[0]));
            continue;
        }
        bool key = false;
        static char const* const rots[] = {"rotate_x", "rotate_y", "rotate_z"};
        for (int axis = 0; axis < 3 && !key; ++axis) {
            if (in.getRealVal(line, rots[axis], angle)) {
                setTransMatrix(getTransMatrix() * rotation(axis, angle));
                key = true;
            }
        }
        if (key) continue;
        if (in.getRealArray(line, "translate", v)) {
            if (v.size() >= 3) setTransMatrix(getTransMatrix() * translation(v));
            continue;
        }

        for (Kind const& kind : kinds) {
            if (!in.getStartBlock(line, kind.word)) continue;
            Block b(kind);
            bool ended = false;
            while (in.getLine(line, sizeof line)) {
                if (blockKey(in, line, b, visual)) continue;
                if (in.getEndBlock(line)) {
                    ended = true;
                    break;
                }
            }
            // Cut off by the end of the file: dropped, and the file is done.
            if (!ended) {
                reading = false;
                break;
            }
            if (b.units >= 0 && b.units != opts.units) break;
            if (!b.has_pos) {
                blockError(("Missing position for " + std::string(kind.noun) + "!").c_str());
                return false;
            }
            if (!b.has_file) {
                blockError(("Missing filename for " + std::string(kind.noun) + "!").c_str());
                return false;
            }
            if (kind.table && b.args.size() != b.vals.size()) {
                blockError(kind.table);
                return false;
            }
            // Without an offscreen screen only this block is passed over.
            if ((kind.keys & GLASS) && !opts.use_pbuffer && !opts.use_fbo) {
                Kbx::log.logPrintf(Kbx::LOG_WARNING, "VskInstrumentPanel: %s needs PBuffer or FBO, not built",
                                   kind.word);
                break;
            }
            KbxRef<VskInstrument> instrument;
            Built const built = create(scene_, b, opts, flight_, instrument);
            if (built == Built::skipped) {
                Kbx::log.logPrintf(Kbx::LOG_WARNING, "VskInstrumentPanel: no %s instrument here, not built",
                                   kind.word);
                break;
            }
            if (built == Built::failed) {
                blockError(kind.init);
                return false;
            }
            instrument->setTransMatrix(instrument->getTransMatrix() * b.local);
            if (b.parent)
                b.parent->addChild(instrument.get());
            else
                addChild(instrument.get());
            links.remember(kind.word, instrument.get());
            break;
        }
    }
    links.link();

    if (opts.instrument_dock_mode == "bottom")
        dock_mode_ = 1;
    else if (opts.instrument_dock_mode == "top")
        dock_mode_ = 2;
    else
        dock_mode_ = 3;
    if (opts.instrument_dock_size > 0) dock_width_ = opts.instrument_dock_size;
    return true;
}
