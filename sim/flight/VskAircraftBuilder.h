#pragma once
// What an aircraft's set-up asks of the presentation side: its 3-D models,
// instrument panel, sound set, pilots, label, track ribbon, spray and the
// pilot's g-model. The simulator supplies one; headless programs and tests
// pass none (or this base, which makes nothing), and the aircraft flies
// without any of them.

#include <string>

#include "AmxPoint.h"
#include "AmxVector.h"

class VskAircraft;
class VskFlightContext;
class VskGeoNodeHook;
class VskLabelHook;
class VskPanelHook;
class VskParticleHook;
class VskPilot;
class VskRibbonHook;
class VskSoundHook;
class VskVisualHook;

class VskAircraftBuilder {
public:
    // One exterior or cockpit model block of the definition file.
    struct ModelBlock {
        bool cockpit = false;
        std::string file;          // as given, relative to the aircraft directory
        std::string model_path;    // dir + "/" + file
        std::string texture_dir;   // dir + "/" + directory part of file + "/textures"
        bool env_map = false;
        AmxVector3d rotate;        // degrees, about y, x, z as the model loader applies them
        AmxVector3d translate;     // m, body axes: where the model's origin lies, after the turn
        bool shadow = false;       // exterior only
        int shadow_res = 256;      // exterior only
        AmxPoint3d canopy_ref_pt;  // cockpit only, m
        double canopy_ref_a = 0.1; // cockpit only
    };

    // The pilot kinds a definition file can name.
    enum PilotKind { AUTO_PILOT, TOW_PILOT, UAV_PILOT, TEST_PILOT, SOARING_PILOT, RESEARCH_PILOT };

    virtual ~VskAircraftBuilder();

    // Loads a model; null when it cannot be loaded.
    virtual VskVisualHook* loadModel(ModelBlock const& /*block*/, VskAircraft& /*aircraft*/,
                                     VskFlightContext& /*context*/) {
        return nullptr;
    }
    // Binds a loaded model to the aircraft (gear, controls, shadow); false
    // when that fails.
    virtual bool initializeModel(VskVisualHook& /*model*/, ModelBlock const& /*block*/, VskAircraft& /*aircraft*/,
                                 VskFlightContext& /*context*/) {
        return true;
    }
    // Binds the gear parts to their model nodes.
    virtual void initializeGearNodes(VskVisualHook& /*model*/, VskAircraft& /*aircraft*/) {}

    // The panel and the sound set are created when their key is read and
    // initialized from their file later; false fails that step.
    virtual VskPanelHook* createPanel(VskAircraft& /*aircraft*/) { return nullptr; }
    virtual bool initializePanel(VskPanelHook& /*panel*/, char const* /*file*/, VskAircraft& /*aircraft*/,
                                 VskFlightContext& /*context*/) {
        return true;
    }
    virtual VskSoundHook* createSound(VskAircraft& /*aircraft*/) { return nullptr; }
    virtual bool initializeSound(VskSoundHook& /*sound*/, char const* /*file*/, VskAircraft& /*aircraft*/,
                                 VskFlightContext& /*context*/) {
        return true;
    }

    // A pilot of that kind (null when this program has none), and its
    // initialization from its file.
    virtual VskPilot* createPilot(PilotKind /*kind*/, VskAircraft& /*aircraft*/) { return nullptr; }
    virtual bool initializePilot(VskPilot& /*pilot*/, char const* /*file*/) { return true; }
    virtual VskPilot* createHumanPilot(VskAircraft& /*aircraft*/) { return nullptr; }

    // Spray of the water ballast, only for aircraft that carry water.
    virtual VskParticleHook* createParticles(VskAircraft& /*aircraft*/) { return nullptr; }
    // The label and the geo node that carries it (and the models).
    virtual VskLabelHook* createLabel(VskAircraft& /*aircraft*/, VskFlightContext& /*context*/) { return nullptr; }
    virtual VskGeoNodeHook* createGeoNode(VskAircraft& /*aircraft*/, VskLabelHook* /*label*/) { return nullptr; }
    // The track ribbon; offset as the configuration gives it.
    virtual VskRibbonHook* createRibbon(VskAircraft& /*aircraft*/, double /*offset*/) { return nullptr; }
};
