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
#include "hooks/VskPeerAircraft.h"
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
constexpr PilotKey kPilotKeys[] = {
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
            // Accepted and ignored.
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

}  // namespace

bool VskAircraft::initialize(char const* dir, char const* file, VskFlightContext& context,
                             VskAircraftBuilder* builder) {
    std::string const base = dir ? dir : "";
    std::string const path = base + "/" + (file ? file : "");
    KbxCfgFile cfg(path.c_str());
    if (cfg.fail()) {
        Kbx::log.logPrintf(Kbx::LOG_ERROR, "Couldn't open config file: %s", path.c_str());
        return false;
    }
    Kbx::log.logPrintf(Kbx::LOG_DEBUG, "VskAircraft::initialize(%s)", path.c_str());

    Definition def;
    char line[KbxCfgFile::bufsize];
    char text[KbxCfgFile::bufsize];
    bool file_ended_in_block = false;
    bool outside = false;
    auto fileOf = [&](char const* key, std::string& dst) {
        if (!cfg.getStringVal(line, key, text)) return false;
        if (!insideAircraftDir(text)) {
            Kbx::log.logPrintf(Kbx::LOG_ERROR, "VskAircraft: %s '%s' is outside the aircraft directory", key, text);
            outside = true;
        }
        dst = base + "/" + text;
        return true;
    };

    while (!file_ended_in_block && cfg.getLine(line, KbxCfgFile::bufsize)) {
        bool colour_line = false;
        if (cfg.getStringVal(line, "aircraft_type", text)) {
            type_ = text;
        } else if (cfg.getStringVal(line, "aircraft_reg", text)) {
            registration_ = text;
        } else if (cfg.getStringVal(line, "comp_id", text)) {
            comp_id_ = text;
        } else if (readColour(cfg, line, "reg_color", reg_color_, colour_line) ||
                   readColour(cfg, line, "comp_color", comp_color_, colour_line)) {
        } else if (cfg.getStringVal(line, "aero_model", text)) {
            std::string const kind = text;
            Vsk::digestText(md5_, kind);
            VskAeroModel* model = nullptr;
            if (kind == "linear") {
                model = new VskLinearAeroModel;
            } else if (kind == "pm") {
                model = new VskPmAeroModel;
            } else {
                Kbx::log.logPrintf(Kbx::LOG_ERROR, "Invalid aero model: %s", kind.c_str());
                return false;
            }
            delete aero_model_;
            aero_model_ = model;
            def.aero_model_seen = true;
        } else if (cfg.getStringVal(line, "engine_model", text)) {
            std::string const kind = text;
            Vsk::digestText(md5_, kind);
            delete engine_;
            engine_ = nullptr;
            def.engine_model_seen = false;
            if (kind != "none") {
                engine_ = makeEngine(kind);
                if (!engine_) {
                    Kbx::log.logPrintf(Kbx::LOG_ERROR, "Invalid engine model: %s", kind.c_str());
                    return false;
                }
                def.engine_model_seen = true;
            }
        } else if (fileOf("aero_file", def.aero)) {
            if (!def.aero_model_seen) {
                Kbx::log.logPuts(Kbx::LOG_ERROR, "error in aircraft config file: 'aero_model' must be defined before 'aero_file'!");
                return false;
            }
        } else if (fileOf("engine_file", def.engine)) {
            if (!def.engine_model_seen) {
                Kbx::log.logPuts(Kbx::LOG_ERROR,
                                 "error in aircraft config file: 'engine_model' must be defined before 'engine_file'!");
                return false;
            }
        } else if (fileOf("gear_file", def.gear) || fileOf("config_file", def.config)) {
        } else if (fileOf("controls_file", def.controls)) {
            delete controls_;
            controls_ = new VskAircraftControls;
        } else if (fileOf("mass_file", def.mass)) {
            delete mass_model_;
            mass_model_ = new VskAircraftMass;
        } else if (fileOf("panel_file", def.panel)) {
            if (builder) {
                delete panel_;
                panel_ = builder->createPanel(*this);
            }
        } else if (fileOf("sound_file", def.sound)) {
            // A multiplayer peer never gets a sound set.
            if (builder && !dynamic_cast<VskPeerAircraft*>(this)) {
                delete sound_;
                sound_ = builder->createSound(*this);
            }
        } else if (cfg.getStartBlock(line, "ext_visual") || cfg.getStartBlock(line, "int_visual")) {
            VskAircraftBuilder::ModelBlock block;
            block.cockpit = std::string(line).find("int_visual") != std::string::npos;
            if (!readModelBlock(cfg, line, block)) {
                file_ended_in_block = true;  // an unclosed block loads nothing
            } else {
                loadModel(*this, base, block, context, builder);
            }
        } else {
            for (PilotKey const& k : kPilotKeys) {
                if (!fileOf(k.key, def.pilot)) continue;
                if (outside) break;
                VskPilot* pilot = builder ? builder->createPilot(k.kind, *this) : nullptr;
                if (!pilot) {
                    Kbx::log.logPrintf(Kbx::LOG_INFO, "VskAircraft: no pilot of this kind here, %s ignored", k.key);
                    break;
                }
                delete autopilot_;
                autopilot_ = pilot;
                if (!builder->initializePilot(*pilot, def.pilot.c_str())) return false;
                break;
            }
        }
        if (outside) return false;
    }
    cfg.close();

    if (!config_->initialize(def.config.c_str(), md5_)) return false;

    if (mass_model_) {
        if (!mass_model_->initialize(def.mass.c_str(), *this)) return false;
        if (mass_model_->num_water_tanks_ > 0) {
            if (builder) {
                delete particles_;
                particles_ = builder->createParticles(*this);
                if (particles_) Kbx::log.logPuts(Kbx::LOG_DEBUG, "VskAircraft: Water ballast particle system set up");
            }
            if (controls_) {
                controls_->setWaterValves(mass_model_->max_valve_number_);
                if (mass_model_->max_tank_number_ >= 0)
                    controls_->fuel_valve_ = mass_model_->max_tank_number_;
                else
                    controls_->fuel_valve_limit_ = 0;
            }
        }
    }

    // Without a gear file the gear has no parts; that is no error.
    if (!def.gear.empty()) gear_.initialize(def.gear.c_str(), *this);

    if (builder) {
        if (ext_visual_) builder->initializeGearNodes(*ext_visual_, *this);
        if (int_visual_) builder->initializeGearNodes(*int_visual_, *this);
    }

    if (aero_model_ && !aero_model_->initialize(def.aero.c_str(), *this)) return false;
    if (controls_ && !controls_->initialize(def.controls.c_str(), *this)) return false;
    if (engine_ && !engine_->initialize(def.engine.c_str(), *this)) return false;

    Kbx::logDebug() << "Init instruments";
    if (panel_ && builder && !builder->initializePanel(*panel_, def.panel.c_str(), *this, context)) return false;
    Kbx::logDebug() << "- done";

    // A sound set whose files are missing is dropped: the aircraft flies
    // silently rather than not at all.
    Kbx::logDebug() << "Init sounds";
    if (sound_ && builder && !builder->initializeSound(*sound_, def.sound.c_str(), *this, context)) {
        Kbx::log.logPrintf(Kbx::LOG_WARNING, "VskAircraft: sound set %s not loaded, flying without sound", def.sound.c_str());
        delete sound_;
        sound_ = nullptr;
    }
    Kbx::logDebug() << "- done";

    if (config_->tow_hook_defined_) {
        delete tow_hook_;
        tow_hook_ = new VskTowHook;
        tow_hook_->initialize(config_->tow_hook_pos_);
    }
    if (config_->winch_hook_defined_) {
        delete winch_hook_;
        winch_hook_ = new VskTowHook;
        winch_hook_->initialize(config_->winch_hook_pos_);
    }

    // The user's choices for this aircraft; the file is optional.
    std::string const options = base + "/options.dat";
    KbxCfgFile opt(options.c_str());
    if (!opt.fail()) {
        while (opt.getLine(line, KbxCfgFile::bufsize)) {
            bool colour_line = false;
            if (opt.getStringVal(line, "aircraft_reg", text)) {
                registration_ = text;
            } else if (opt.getStringVal(line, "comp_id", text)) {
                comp_id_ = text;
            } else if (readColour(opt, line, "reg_color", reg_color_, colour_line) ||
                       readColour(opt, line, "comp_color", comp_color_, colour_line)) {
            } else if (opt.getStartBlock(line, "water")) {
                if (mass_model_ && !mass_model_->readWaterOptions(opt)) return false;
            } else if (opt.getStartBlock(line, "seat")) {
                if (mass_model_ && !mass_model_->readPilotOptions(opt)) return false;
            } else if (opt.getStartBlock(line, "fuel")) {
                if (mass_model_ && !mass_model_->readFuelOptions(opt)) return false;
            }
        }
        opt.close();
    }

    if (builder) {
        delete label_;
        label_ = builder->createLabel(*this, context);
        if (label_) label_->setColor(VskColor4f(1.0f, 0.9f, 0.0f, 1.0f));
        delete geo_node_;
        geo_node_ = builder->createGeoNode(*this, label_);
    }
    updateTextLabel();

    if (builder) {
        delete ribbon_;
        ribbon_ = builder->createRibbon(*this, config_->track_ribbon_offset_);
        if (ribbon_) {
            ribbon_->setColor(VskColor4f(0.0f, 1.0f, 0.0f, 1.0f));
            std::fprintf(stderr, "Track ribbon offset = %g \n", config_->track_ribbon_offset_);
        }
        delete human_pilot_;
        human_pilot_ = builder->createHumanPilot(*this);
    }

    md5_.finalize();
    std::unique_ptr<char[]> const hex(md5_.hex_digest());
    Kbx::logDebug() << "Aircraft MD5 sum: " << (hex ? hex.get() : "");

    textures_dirty_ = true;
    return true;
}
