// Building an aircraft from its definition directory: the definition file
// creates the sub-models in the order of its keys, they read their own files
// in a fixed order afterwards, then come the hooks, the user's per-aircraft
// options and the presentation objects. Every physics reader feeds the
// definition digest; visuals, panel, sound and pilots do not.

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "KbxCfgFile.h"
#include "KbxLogger.h"
#include "VskAircraft.h"
#include "VskAircraftBuilder.h"
#include "VskAircraftConfig.h"
#include "VskAircraftControls.h"
#include "VskDigest.h"
#include "VskFlightContext.h"
#include "VskSceneryPath.h"
#include "aero/VskAeroModel.h"
#include "aero/VskLinearAeroModel.h"
#include "aero/VskPmAeroModel.h"
#include "engines/VskEngineModel.h"
#include "engines/VskSimpleEngine.h"
#include "hooks/VskGeoNodeHook.h"
#include "hooks/VskLabelHook.h"
#include "hooks/VskPanelHook.h"
#include "hooks/VskParticleHook.h"
#include "hooks/VskPilot.h"
#include "hooks/VskRibbonHook.h"
#include "hooks/VskSoundHook.h"
#include "hooks/VskTowHook.h"
#include "hooks/VskVisualHook.h"
#include "mass/VskAircraftMass.h"

#include "engines/VskCombustionEngine.h"
#include "engines/VskElectricEngine.h"
#include "engines/VskElectricEngineVisual.h"

VskAircraftBuilder::~VskAircraftBuilder() = default;

namespace {

// Three reals as a colour with alpha 1; a line with fewer values is ignored.
bool readColour(KbxCfgFile& cfg, char* line, char const* key, VskColor4f& colour, bool& matched) {
    std::vector<double> v;
    if (!cfg.getRealArray(line, key, v)) return false;
    matched = true;
    if (v.size() >= 3)
        colour = VskColor4f(static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2]), 1.0f);
    return true;
}

// Engine of that kind, or null for a name that is no engine kind.
VskEngineModel* makeEngine(std::string const& kind) {
    if (kind == "simple") return new VskSimpleEngine;
    if (kind == "combustion") return new VskCombustionEngine;
    if (kind == "electric") return new VskElectricEngine;
    if (kind == "electric_visual") return new VskElectricEngineVisual;
    return nullptr;
}

struct PilotKey {
    char const* key;
    VskAircraftBuilder::PilotKind kind;
};
constexpr PilotKey pilot_keys[] = {
    {"autopilot_file", VskAircraftBuilder::AUTO_PILOT},   {"tow_pilot_file", VskAircraftBuilder::TOW_PILOT},
    {"uav_pilot_file", VskAircraftBuilder::UAV_PILOT},    {"test_pilot_file", VskAircraftBuilder::TEST_PILOT},
    {"soaring_pilot_file", VskAircraftBuilder::SOARING_PILOT},
    {"research_pilot_file", VskAircraftBuilder::RESEARCH_PILOT}};

// Everything the definition file names, for the steps after reading it.
struct Definition {
    std::string config, controls, mass, gear, aero, engine, panel, sound, pilot;
    bool aero_model_seen = false;
    bool engine_model_seen = false;  // and not "none"
};

// A file name from the definition stays inside the aircraft directory: a
// relative path whose every component is a plain name or "." (sub-folders
// allowed, no "..", no leading "/").
bool insideAircraftDir(std::string const& name) {
    std::string::size_type start = 0;
    for (;;) {
        std::string::size_type const slash = name.find('/', start);
        std::string const part = name.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (part != "." && !Vsk::isPlainName(part)) return false;
        if (slash == std::string::npos) return true;
        start = slash + 1;
    }
}

// Reads a model block's lines up to its closing line; false when the file
// ends first.
bool readModelBlock(KbxCfgFile& cfg, char* line, VskAircraftBuilder::ModelBlock& block) {
    char text[KbxCfgFile::bufsize];
    std::vector<double> v;
    while (cfg.getLine(line, KbxCfgFile::bufsize)) {
        if (cfg.getEndBlock(line)) return true;
        if (cfg.getStringVal(line, "file", text)) {
            block.file = text;
        } else if (cfg.getBoolVal(line, "env_map", block.env_map)) {
        } else if (block.cockpit && cfg.getRealArray(line, "canopy_ref_pt", v)) {
            if (v.size() >= 3)
                block.canopy_ref_pt.set(static_cast<float>(v[0]), static_cast<float>(v[1]),
                                        static_cast<float>(v[2]));
        } else if (block.cockpit && cfg.getRealVal(line, "canopy_ref_a", block.canopy_ref_a)) {
            block.canopy_ref_a = static_cast<float>(block.canopy_ref_a);
        } else if (cfg.getRealArray(line, "rotate", v)) {
            if (v.size() >= 3) block.rotate.set(v[0], v[1], v[2]);
        } else if (cfg.getRealArray(line, "translate", v)) {
            if (v.size() >= 3) block.translate.set(v[0], v[1], v[2]);
        } else if (!block.cockpit && cfg.getBoolVal(line, "shadow", block.shadow)) {
        } else if (!block.cockpit) {
            cfg.getIntVal(line, "shadow_res", block.shadow_res);
        }
    }
    return false;
}

// Loads one model block. A model that cannot be loaded or bound leaves the
// aircraft without it (logged): the aircraft still flies.
void loadModel(VskAircraft& aircraft, std::string const& dir, VskAircraftBuilder::ModelBlock& block,
               VskFlightContext& context, VskAircraftBuilder* builder) {
    char const* const load_msg = block.cockpit ? "couldn't load cockpit visual model!" : "couldn't load ac visual model!";
    char const* const init_msg =
        block.cockpit ? "couldn't initialize cockpit visual model!" : "couldn't initialize ac visual model!";
    if (!builder) {
        Kbx::log.logPrintf(Kbx::LOG_DEBUG, "VskAircraft: no model loader, %s model '%s' not loaded",
                           block.cockpit ? "cockpit" : "exterior", block.file.c_str());
        return;
    }
    if (!block.file.empty() && !insideAircraftDir(block.file)) {
        Kbx::log.logPrintf(Kbx::LOG_ERROR, "VskAircraft: model file '%s' is outside the aircraft directory", block.file.c_str());
        Kbx::log.logPuts(Kbx::LOG_ERROR, load_msg);
        return;
    }
    block.model_path = dir + "/" + block.file;
    std::string::size_type const slash = block.file.rfind('/');
    std::string const sub = slash == std::string::npos ? std::string() : block.file.substr(0, slash);
    block.texture_dir = dir + "/" + sub + "/textures";

    VskVisualHook* model = block.file.empty() ? nullptr : builder->loadModel(block, aircraft, context);
    if (!model) {
        Kbx::log.logPuts(Kbx::LOG_ERROR, load_msg);
        return;
    }
    if (!builder->initializeModel(*model, block, aircraft, context)) {
        Kbx::log.logPuts(Kbx::LOG_ERROR, init_msg);
        delete model;
        return;
    }
    VskVisualHook*& slot = block.cockpit ? aircraft.int_visual_ : aircraft.ext_visual_;
    delete slot;
    slot = model;
}

// What the steps of building one aircraft share.
struct Build {
    VskAircraft& aircraft;
    std::string const& base;  // the aircraft directory
    VskFlightContext& context;
    VskAircraftBuilder* builder;
    Definition def;
};

// The definition file being read, one line at a time.
struct DefinitionFile {
    KbxCfgFile& cfg;
    std::string const& base;
    char line[KbxCfgFile::bufsize];
    char text[KbxCfgFile::bufsize];
    bool outside = false;         // a named file lies outside the aircraft directory
    bool ended_in_block = false;  // the file ended inside a model block

    DefinitionFile(KbxCfgFile& file, std::string const& dir) : cfg(file), base(dir) {}

    // A key naming a file: dst becomes its path in the aircraft directory
    // (also when it lies outside; that is logged and flagged).
    bool fileOf(char const* key, std::string& dst) {
        if (!cfg.getStringVal(line, key, text)) return false;
        if (!insideAircraftDir(text)) {
            Kbx::log.logPrintf(Kbx::LOG_ERROR, "VskAircraft: %s '%s' is outside the aircraft directory", key, text);
            outside = true;
        }
        dst = base + "/" + text;
        return true;
    }
};

// Registration, competition number and their colours, which both the
// definition and the user's options set.
bool readMarkings(KbxCfgFile& cfg, char* line, char* text, VskAircraft& aircraft) {
    bool colour_line = false;
    if (cfg.getStringVal(line, "aircraft_reg", text)) {
        aircraft.registration_ = text;
    } else if (cfg.getStringVal(line, "comp_id", text)) {
        aircraft.comp_id_ = text;
    } else if (readColour(cfg, line, "reg_color", aircraft.reg_color_, colour_line) ||
               readColour(cfg, line, "comp_color", aircraft.comp_color_, colour_line)) {
    } else {
        return false;
    }
    return true;
}

// aero_model: a model of that kind replaces any earlier one; false for an
// unknown kind.
bool selectAeroModel(Build& b, std::string const& kind) {
    VskAircraft& a = b.aircraft;
    Vsk::digestText(a.md5_, kind);
    VskAeroModel* model = nullptr;
    if (kind == "linear") {
        model = new VskLinearAeroModel;
    } else if (kind == "pm") {
        model = new VskPmAeroModel;
    } else {
        Kbx::log.logPrintf(Kbx::LOG_ERROR, "Invalid aero model: %s", kind.c_str());
        return false;
    }
    delete a.aero_model_;
    a.aero_model_ = model;
    b.def.aero_model_seen = true;
    return true;
}

// engine_model: an engine of that kind, or none, replaces any earlier one;
// false for an unknown kind.
bool selectEngineModel(Build& b, std::string const& kind) {
    VskAircraft& a = b.aircraft;
    Vsk::digestText(a.md5_, kind);
    delete a.engine_;
    a.engine_ = nullptr;
    b.def.engine_model_seen = false;
    if (kind == "none") return true;
    a.engine_ = makeEngine(kind);
    if (!a.engine_) {
        Kbx::log.logPrintf(Kbx::LOG_ERROR, "Invalid engine model: %s", kind.c_str());
        return false;
    }
    b.def.engine_model_seen = true;
    return true;
}

// An ext_visual or int_visual block, loaded when it is closed; an unclosed
// block loads nothing and ends the definition.
void readVisualBlock(Build& b, DefinitionFile& in, bool cockpit) {
    VskAircraftBuilder::ModelBlock block;
    block.cockpit = cockpit;
    if (!readModelBlock(in.cfg, in.line, block)) {
        in.ended_in_block = true;
    } else {
        loadModel(b.aircraft, b.base, block, b.context, b.builder);
    }
}

// A pilot file key: the builder's pilot of that kind replaces the aircraft's
// pilot. False when the pilot cannot read its file.
bool readPilotKey(Build& b, DefinitionFile& in) {
    VskAircraft& a = b.aircraft;
    for (PilotKey const& k : pilot_keys) {
        if (!in.fileOf(k.key, b.def.pilot)) continue;
        if (in.outside) return true;
        VskPilot* pilot = b.builder ? b.builder->createPilot(k.kind, a) : nullptr;
        if (!pilot) {
            Kbx::log.logPrintf(Kbx::LOG_INFO, "VskAircraft: no pilot of this kind here, %s ignored", k.key);
            return true;
        }
        delete a.autopilot_;
        a.autopilot_ = pilot;
        return b.builder->initializePilot(*pilot, b.def.pilot.c_str());
    }
    return true;
}

// One line of the definition. The keys are tried in this order because a
// list or block key may read on into the following lines. False, logged,
// when the line makes the definition bad.
bool readDefinitionLine(Build& b, DefinitionFile& in) {
    VskAircraft& a = b.aircraft;
    Definition& def = b.def;
    KbxCfgFile& cfg = in.cfg;
    if (cfg.getStringVal(in.line, "aircraft_type", in.text)) {
        a.type_ = in.text;
    } else if (readMarkings(cfg, in.line, in.text, a)) {
    } else if (cfg.getStringVal(in.line, "aero_model", in.text)) {
        return selectAeroModel(b, in.text);
    } else if (cfg.getStringVal(in.line, "engine_model", in.text)) {
        return selectEngineModel(b, in.text);
    } else if (in.fileOf("aero_file", def.aero)) {
        if (!def.aero_model_seen) {
            Kbx::log.logPuts(Kbx::LOG_ERROR,
                             "error in aircraft config file: 'aero_model' must be defined before 'aero_file'!");
            return false;
        }
    } else if (in.fileOf("engine_file", def.engine)) {
        if (!def.engine_model_seen) {
            Kbx::log.logPuts(Kbx::LOG_ERROR,
                             "error in aircraft config file: 'engine_model' must be defined before 'engine_file'!");
            return false;
        }
    } else if (in.fileOf("gear_file", def.gear) || in.fileOf("config_file", def.config)) {
    } else if (in.fileOf("controls_file", def.controls)) {
        delete a.controls_;
        a.controls_ = new VskAircraftControls;
    } else if (in.fileOf("mass_file", def.mass)) {
        delete a.mass_model_;
        a.mass_model_ = new VskAircraftMass;
    } else if (in.fileOf("panel_file", def.panel)) {
        if (b.builder) {
            delete a.panel_;
            a.panel_ = b.builder->createPanel(a);
        }
    } else if (in.fileOf("sound_file", def.sound)) {
        // A multiplayer peer never gets a sound set.
        if (b.builder && !a.asPeerAircraft()) {
            delete a.sound_;
            a.sound_ = b.builder->createSound(a);
        }
    } else if (cfg.getStartBlock(in.line, "ext_visual")) {
        readVisualBlock(b, in, false);
    } else if (cfg.getStartBlock(in.line, "int_visual")) {
        // Decided by the key: with "{" on the next line, that line has
        // replaced the key's line by now.
        readVisualBlock(b, in, true);
    } else {
        return readPilotKey(b, in);
    }
    return true;
}

// Reads the definition file into the aircraft and b.def: the sub-models it
// creates in the order of its keys and the files they read later. False,
// logged, when the file is missing or bad or names a file outside the
// aircraft directory.
bool readDefinition(Build& b, std::string const& path) {
    KbxCfgFile cfg(path.c_str());
    if (cfg.fail()) {
        Kbx::log.logPrintf(Kbx::LOG_ERROR, "Couldn't open config file: %s", path.c_str());
        return false;
    }
    Kbx::log.logPrintf(Kbx::LOG_DEBUG, "VskAircraft::initialize(%s)", path.c_str());
    DefinitionFile in{cfg, b.base};
    while (!in.ended_in_block && cfg.getLine(in.line, KbxCfgFile::bufsize)) {
        if (!readDefinitionLine(b, in) || in.outside) return false;
    }
    cfg.close();
    return true;
}

// The mass model reads its file; water tanks bring the ballast spray and
// set the controls' water and fuel valves.
bool initializeMass(Build& b) {
    VskAircraft& a = b.aircraft;
    VskAircraftMass* const mass = a.mass_model_;
    if (!mass) return true;
    if (!mass->initialize(b.def.mass.c_str(), a)) return false;
    if (mass->num_water_tanks_ <= 0) return true;
    if (b.builder) {
        delete a.particles_;
        a.particles_ = b.builder->createParticles(a);
        if (a.particles_) Kbx::log.logPuts(Kbx::LOG_DEBUG, "VskAircraft: Water ballast particle system set up");
    }
    if (a.controls_) {
        a.controls_->setWaterValves(mass->max_valve_number_);
        if (mass->max_tank_number_ >= 0)
            a.controls_->fuel_valve_ = mass->max_tank_number_;
        else
            a.controls_->fuel_valve_limit_ = 0;
    }
    return true;
}

// The gear reads its file, then the models bind their gear nodes to it.
void initializeGear(Build& b) {
    VskAircraft& a = b.aircraft;
    // Without a gear file the gear has no parts; that is no error.
    if (!b.def.gear.empty()) a.gear_.initialize(b.def.gear.c_str(), a);
    if (!b.builder) return;
    if (a.ext_visual_) b.builder->initializeGearNodes(*a.ext_visual_, a);
    if (a.int_visual_) b.builder->initializeGearNodes(*a.int_visual_, a);
}

// The physics files in their fixed order; false at the first bad one.
bool readPhysicsFiles(Build& b) {
    VskAircraft& a = b.aircraft;
    Definition const& def = b.def;
    if (!a.config_->initialize(def.config.c_str(), a.md5_)) return false;
    if (!initializeMass(b)) return false;
    initializeGear(b);
    if (a.aero_model_ && !a.aero_model_->initialize(def.aero.c_str(), a)) return false;
    if (a.controls_ && !a.controls_->initialize(def.controls.c_str(), a)) return false;
    if (a.engine_ && !a.engine_->initialize(def.engine.c_str(), a)) return false;
    return true;
}

bool initializePanel(Build& b) {
    VskAircraft& a = b.aircraft;
    Kbx::logDebug() << "Init instruments";
    if (a.panel_ && b.builder && !b.builder->initializePanel(*a.panel_, b.def.panel.c_str(), a, b.context))
        return false;
    Kbx::logDebug() << "- done";
    return true;
}

// A sound set whose files are missing is dropped: the aircraft flies
// silently rather than not at all.
void initializeSound(Build& b) {
    VskAircraft& a = b.aircraft;
    Kbx::logDebug() << "Init sounds";
    if (a.sound_ && b.builder && !b.builder->initializeSound(*a.sound_, b.def.sound.c_str(), a, b.context)) {
        Kbx::log.logPrintf(Kbx::LOG_WARNING, "VskAircraft: sound set %s not loaded, flying without sound",
                           b.def.sound.c_str());
        delete a.sound_;
        a.sound_ = nullptr;
    }
    Kbx::logDebug() << "- done";
}

// A new hook at pos in slot when the configuration defines it.
void createHook(VskTowHook*& slot, bool defined, AmxPoint3d const& pos) {
    if (!defined) return;
    delete slot;
    slot = new VskTowHook;
    slot->initialize(pos);
}

// The user's choices for this aircraft from options.dat; the file is
// optional. False when one of its blocks is bad.
bool readUserOptions(VskAircraft& a, std::string const& base) {
    std::string const options = base + "/options.dat";
    KbxCfgFile opt(options.c_str());
    if (opt.fail()) return true;
    char line[KbxCfgFile::bufsize];
    char text[KbxCfgFile::bufsize];
    while (opt.getLine(line, KbxCfgFile::bufsize)) {
        if (readMarkings(opt, line, text, a)) {
        } else if (opt.getStartBlock(line, "water")) {
            if (a.mass_model_ && !a.mass_model_->readWaterOptions(opt)) return false;
        } else if (opt.getStartBlock(line, "seat")) {
            if (a.mass_model_ && !a.mass_model_->readPilotOptions(opt)) return false;
        } else if (opt.getStartBlock(line, "fuel")) {
            if (a.mass_model_ && !a.mass_model_->readFuelOptions(opt)) return false;
        }
    }
    opt.close();
    return true;
}

// The label and the node that places the aircraft in the scene.
void createLabel(Build& b) {
    if (!b.builder) return;
    VskAircraft& a = b.aircraft;
    delete a.label_;
    a.label_ = b.builder->createLabel(a, b.context);
    if (a.label_) a.label_->setColor(VskColor4f(1.0f, 0.9f, 0.0f, 1.0f));
    delete a.geo_node_;
    a.geo_node_ = b.builder->createGeoNode(a, a.label_);
}

// The track ribbon and the human pilot.
void createRibbonAndHumanPilot(Build& b) {
    if (!b.builder) return;
    VskAircraft& a = b.aircraft;
    delete a.ribbon_;
    a.ribbon_ = b.builder->createRibbon(a, a.config_->track_ribbon_offset_);
    if (a.ribbon_) {
        a.ribbon_->setColor(VskColor4f(0.0f, 1.0f, 0.0f, 1.0f));
        std::fprintf(stderr, "Track ribbon offset = %g \n", a.config_->track_ribbon_offset_);
    }
    delete a.human_pilot_;
    a.human_pilot_ = b.builder->createHumanPilot(a);
}

void logDigest(MD5& md5) {
    md5.finalize();
    std::unique_ptr<char[]> const hex(md5.hex_digest());
    Kbx::logDebug() << "Aircraft MD5 sum: " << (hex ? hex.get() : "");
}

}  // namespace

bool VskAircraft::initialize(char const* dir, char const* file, VskFlightContext& context,
                             VskAircraftBuilder* builder) {
    VskPartPool::Scope const in_parts(parts_);
    std::string const base = dir ? dir : "";
    Build b{*this, base, context, builder, {}};
    if (!readDefinition(b, base + "/" + (file ? file : ""))) return false;
    if (!readPhysicsFiles(b)) return false;
    if (!initializePanel(b)) return false;
    initializeSound(b);
    createHook(tow_hook_, config_->tow_hook_defined_, config_->tow_hook_pos_);
    createHook(winch_hook_, config_->winch_hook_defined_, config_->winch_hook_pos_);
    if (!readUserOptions(*this, base)) return false;
    createLabel(b);
    updateTextLabel();
    createRibbonAndHumanPilot(b);
    logDigest(md5_);
    textures_dirty_ = true;
    return true;
}
