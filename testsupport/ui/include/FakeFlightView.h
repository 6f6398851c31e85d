#pragma once
// A flight as the on-screen interface sees it, with every fact settable:
// aircraft, air, options, frame, clock, the held flags and the screen size. It
// owns a camera of each mode the interface has so far (cockpit, spot,
// fly-by, fixed, chase); the cockpit camera is current at first.

#include <string>
#include <vector>

#include "FakeAtmosphere.h"
#include "cameras/VskCamera.h"
#include "cameras/VskChaseCam.h"
#include "VskClock.h"
#include "VskFlightView.h"
#include "VskOptions.h"

namespace vttest {

class FakeFlightView : public VskFlightView {
public:
    FakeFlightView();
    // The current camera points into the object.
    FakeFlightView(FakeFlightView const&) = delete;
    FakeFlightView& operator=(FakeFlightView const&) = delete;

    // Appends an aircraft; the first becomes the player's and the viewed one.
    void addAircraft(VskAircraft* aircraft);

    VskAircraft* playerAircraft() const override { return player_; }
    VskAircraft* viewedAircraft() const override { return viewed_; }
    VskAircraftList const& aircraftList() const override { return aircraft_; }
    TzxTerrainGroup* terrainGroup() const override { return terrain_group_; }
    VskAtmosphere const& atmosphere() const override { return atmosphere_; }
    VskOptions const& options() const override { return options_; }
    double frameTime() const override { return frame_time_; }
    double framesPerSecond() const override { return fps_; }
    VskClock const& clock() const override { return clock_; }
    VskCamera* currentCamera() const override { return curr_cam_; }
    bool paused() const override { return paused_; }
    bool quitPending() const override { return quit_pending_; }
    int screenWidth() const override { return width_; }
    int screenHeight() const override { return height_; }
    unsigned short commChannel() const override { return comm_channel_; }
    void setCommChannel(unsigned short channel) override { comm_channel_ = channel; }
    bool voiceVolume(float& volume) const override {
        volume = voice_volume_;
        return has_voice_;
    }
    void setVoiceVolume(float volume) override {
        if (has_voice_) voice_volume_ = volume;
    }

    std::string sceneryDir() const override { return scenery_dir_; }

    // Chosen aircraft become the viewed one (following_ set) or the padlock
    // target, only while they are in the list, as in a flight.
    void chooseAircraft(VskAircraft* aircraft) override;
    void padlockAircraft(VskAircraft const* aircraft) override;
    bool isTowPlane(VskAircraft const* aircraft) const override;

    VskAircraft const* padlocked_ = nullptr;
    bool following_ = false;
    std::vector<VskAircraft const*> tow_planes_;
    VskAircraft* player_ = nullptr;
    VskAircraft* viewed_ = nullptr;
    VskAircraftList aircraft_;
    TzxTerrainGroup* terrain_group_ = nullptr;
    FakeAtmosphere atmosphere_;
    VskOptions options_;
    double frame_time_ = 0.0;
    double fps_ = 0.0;
    VskClock clock_;
    VskCamera cockpit_cam_;
    VskCamera spot_cam_;
    VskCamera flyby_cam_;
    VskCamera fixed_cam_;
    VskChaseCam chase_cam_;
    VskCamera* curr_cam_ = &cockpit_cam_;
    bool paused_ = false;
    bool quit_pending_ = false;
    int width_ = 1024;
    int height_ = 768;
    unsigned short comm_channel_ = 188;
    // A voice chat and its volume.
    bool has_voice_ = false;
    float voice_volume_ = 1.0f;
    std::string scenery_dir_;
};

}  // namespace vttest
