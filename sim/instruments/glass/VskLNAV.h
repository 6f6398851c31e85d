#pragma once
// A gliding flight computer with five buttons and a small display, redrawn
// about every 0.75 s: a home page (altitude, distance and wind along the
// course to the GPS navigator's target, netto and average climb, a flight
// timer or the task time while go is held), a page that sets the scale of
// its variometer, and a G-meter. The panel links the variometer and the
// navigator.

#include <memory>
#include <vector>

#include "KbxRef.h"
#include "base/VskInstrument.h"
#include "glass/VskGlassFont.h"
#include "glass/VskGlassText.h"

class VskDigitalScreen;
class VskGPSNav;
class VskLNAV;
class VskOptions;
class VskVariometer;

class VskLNAVMod {
public:
    explicit VskLNAVMod(VskLNAV* lnav) : lnav_(lnav) {}
    virtual ~VskLNAVMod() = default;

    virtual void eomIter(double /*dt*/, VskAircraft const& /*aircraft*/) {}
    // One redraw t seconds after the last: the page's texts (state that
    // moves with the redraws moves here).
    virtual std::vector<VskGlassText> update(double t, VskFlightView const& view) = 0;
    virtual void goButtonClk() {}
    virtual void upButtonClk() {}
    virtual void downButtonClk() {}
    virtual void goButtonRel() {}
    virtual void upButtonRel() {}
    virtual void downButtonRel() {}

    VskLNAV* lnav_;
};

class VskLNAVHome : public VskLNAVMod {
public:
    using VskLNAVMod::VskLNAVMod;
    std::vector<VskGlassText> update(double t, VskFlightView const& view) override;
    void goButtonClk() override {
        go_held_ = 0;
        go_pressed_ = true;
    }
    void goButtonRel() override { go_pressed_ = false; }

    double timer_ = 0;        // s
    double timer_start_ = 0;  // simulation time of day, s
    double go_held_ = 0;      // s
    bool go_pressed_ = false;
    bool timer_running_ = false;

private:
    VskGPSNav const* gps_nav() const;
};

class VskLNAVVarioScale : public VskLNAVMod {
public:
    using VskLNAVMod::VskLNAVMod;
    std::vector<VskGlassText> update(double t, VskFlightView const& view) override;
    // Double or halve, within 0.5 to 2, and set the linked variometer.
    void upButtonRel() override;
    void downButtonRel() override;

    float vario_scale_ = 1.0f;
};

class VskLNAVGMeter : public VskLNAVMod {
public:
    using VskLNAVMod::VskLNAVMod;
    // The load factor's running mean over the last 10 steps, and its extremes.
    void eomIter(double dt, VskAircraft const& aircraft) override;
    // One step's load factor (g).
    void addSample(double g);
    std::vector<VskGlassText> update(double t, VskFlightView const& view) override;
    void upButtonRel() override { min_g_ = 1.0; }
    void downButtonRel() override { max_g_ = 1.0; }

    double min_g_ = 1.0;
    double max_g_ = 1.0;
    double current_g_ = 1.0;
    double samples_[10] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    int sample_index_ = 0;
};

class VskLNAV : public VskInstrument {
public:
    static constexpr double refresh_period = 0.75301;

    explicit VskLNAV(NyxScene* scene);
    ~VskLNAV() override;

    // False when the model does not load or the options give no offscreen
    // screen; options must outlive the instrument.
    bool initialize(char const* file, AmxPoint3f const& pos, double width, double height,
                    AmxPoint3f const& screen_pos, double screen_width, double screen_height,
                    VskOptions const& options);

    void eomIter(double dt, VskAircraft const& aircraft) override;
    void updateGfx(double dt, VskFlightView const& view) override;
    // The face redrawn at once.
    void refresh(VskFlightView const& view) override;
    void mouseClick(int x, int y, int buttons, NyxNode* node) override;
    void mouseRelease(int x, int y, int buttons, NyxNode* node) override;

    KbxRef<VskVariometer> vario_;
    KbxRef<VskGPSNav> gps_nav_;
    std::vector<std::unique_ptr<VskLNAVMod>> modes_;
    int mode_ = 0;
    double refresh_time_ = 1.0;
    VskNavFonts fonts_;
    KbxRef<VskDigitalScreen> screen_;
};
