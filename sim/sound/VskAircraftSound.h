#pragma once
// The sound set of one aircraft: airflow noises, the audio variometer,
// gear, flap and airbrake movements, rolling and touch-down per gear part,
// the engine and the event sounds. It reads its own configuration file
// (samples in "sound/" beside it) and, each frame, turns the aircraft's
// state into gains, pitches and play states; VskSoundEnv sends them.
//
// Only the viewed aircraft sounds: any other silences its loops.

#include <string>
#include <vector>

#include "KbxRef.h"
#include "VskMixerControl.h"
#include "VskSound.h"
#include "VskSoundInterpolator.h"
#include "hooks/VskSoundHook.h"

class KbxCfgFile;
class VskAtmosphere;
class VskGearPart;

class VskAircraftSound : public VskSoundHook {
public:
    struct GearSound {
        VskGearPart* part = nullptr;  // the aircraft's; null when not found
        KbxRef<VskSoundInterpolator> rolling;
        KbxRef<VskSound> contact;
        bool contact_played = false;
    };

    explicit VskAircraftSound(VskMixerControl* mixer = nullptr);
    ~VskAircraftSound() override;
    VskAircraftSound(VskAircraftSound const&) = delete;
    VskAircraftSound& operator=(VskAircraftSound const&) = delete;

    // Reads the configuration at path; false only when it cannot be opened.
    // A sample that cannot be loaded (or whose name leaves the sound
    // directory) is logged and its sound left out.
    bool initialize(char const* path, VskAircraft const& aircraft);

    void update(VskAircraft const& aircraft, VskFlightContext const& context) override;
    // Stops every loop (once; the next update for the viewed aircraft
    // starts them again). One-shots end by themselves.
    void disable();

    void setCrash() override { impact_pending_ = true; }
    void setDamage() override { crash_pending_ = true; }
    void setGearDown(bool down) override { gear_down_ = down; }
    void setRelease() override { release_pending_ = true; }

    // Engine.
    KbxRef<VskSoundInterpolator> pylon_;
    KbxRef<VskSound> idle_, full_, start_, stop_, extend_, retract_, seek_;
    bool start_played_ = false;
    bool stop_played_ = true;
    bool extend_played_ = false;
    bool retract_played_ = true;
    double idle_rpm_;       // rad/s where the idle sample plays at pitch 1
    double full_rpm_;       // rad/s, the same for full power
    double startstop_rpm_;  // rad/s, read and kept
    double full_gain_ = 1.0;
    double idle_gain_ = 0.5;

    std::vector<GearSound> gear_sounds_;
    std::vector<KbxRef<VskSoundInterpolator>> wind_, slip_wind_, stall_wind_, airbrake_wind_, gear_wind_;
    KbxRef<VskSound> gear_ext_, gear_ret_, flaps_ext_, airbrakes_ext_, lift_, sink_;
    KbxRef<VskSound> creak_, crash_, impact_, release_;

    bool gear_down_ = false;
    bool airbrakes_open_ = false;
    bool creak_pending_ = false;
    bool release_pending_ = false;
    bool crash_pending_ = false;
    bool impact_pending_ = false;
    float flaps_ = 0.0f;

    double sink_limit_ = -1.0;
    double lift_gain_ = 0.7;
    double sink_gain_ = 0.7;
    double vario_speed_ = 0.2;
    double vario_base_ = 1.0;
    bool active_ = true;

private:
    // Sample path for a name; empty, logged, when the name is refused.
    std::string samplePath(std::string const& name) const;
    // A sound of the named sample, or null (logged) when it cannot be loaded.
    template <class S>
    KbxRef<S> makeSound(std::string const& name, bool looping, double gain, double pitch = 1.0);

    void readAirflow(KbxCfgFile& cfg, char* line, std::vector<KbxRef<VskSoundInterpolator>>& list,
                     char const* in2_min_key, char const* in2_max_key, double in2_min, double in2_max);
    void readVario(KbxCfgFile& cfg, char* line);
    void readMovement(KbxCfgFile& cfg, char* line, KbxRef<VskSound>& slot);
    void readGearPart(KbxCfgFile& cfg, char* line, VskAircraft const& aircraft);
    void readEngine(KbxCfgFile& cfg, char* line);

    void updateEngine(VskAircraft const& aircraft, float V);
    void updateVario(VskAircraft const& aircraft, VskAtmosphere const& atmosphere, double S, bool active);

    KbxRef<VskMixerControl> mixer_;
    std::string sound_dir_;  // "<config dir>/sound/"
};
