/*
 * Runs the flight computer's display: simulation steps feed the pages, and at each refresh the
 * current page returns its texts, which are drawn into the instrument's own screen. Buttons are
 * told apart by node name and passed to the page at mode_; on release, left, right and go also
 * change mode_. The pages reach the navigator and the variometer through the instrument that owns
 * them, and do without either when it is not linked. Until initialize has filled modes_, drawing
 * and button handling do nothing.
 */
#include "glass/VskLNAV.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Amx.h"
#include "NyxContext.h"
#include "VskAircraft.h"
#include "VskAtmosphere.h"
#include "VskConstants.h"
#include "VskFlightView.h"
#include "VskOptions.h"
#include "VskSimClock.h"
#include "base/VskDigitalScreen.h"
#include "gauges/VskVariometer.h"
#include "glass/VskGPSNav.h"
#include "task/VskTask.h"

namespace {

constexpr double ms2kts = 1.9438446603753485;

// A value that is not finite prints as 0. The clamp bounds the length, so that a huge number
// cannot fill the buffer and lose its unit text.
std::string format(char const* fmt, double v) {
    char text[48];
    std::snprintf(text, sizeof text, fmt, std::isfinite(v) ? std::clamp(v, -1e9, 1e9) : 0.0);
    return text;
}

// "hh:mm:ss" of whole seconds, the hours modulo 24.
std::string clock(double seconds) {
    // 90061 s, for example, is 25 h 1 min 1 s and shows as "01:01:01".
    int s = 0;
    if (!vskWholeNumber(seconds, s)) s = 0;
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", s / 3600 % 24, s / 60 % 60, s % 60);
    return text;
}

}  // namespace

std::vector<VskGlassText> VskLNAVHome::update(double t, VskFlightView const& view) {
    VskAircraft const* a = view.playerAircraft();
    if (!a) return {};
    double const now = Vsk::sim_time / 1000.0;
    double const speed = a->v_abs_;
    // The gap between the two speeds stops the timer from flickering on and off: it starts above
    // 10 and ends below 8, and in between it stays as it was. After the end timer_ keeps the last
    // flight's time until the next start sets it to zero.
    if (timer_running_) {
        timer_ = now - timer_start_;
        if (speed < 8.0) timer_running_ = false;
    } else if (speed > 10.0) {
        timer_ = 0;
        timer_start_ = now;
        timer_running_ = true;
    }
    bool const imperial = view.options().units == 1;

    if (go_pressed_) {
        std::vector<VskGlassText> out;
        double shown = 0;
        if (VskTask const* task = a->task_; task && !task->finished_) {
            out.push_back({"Task time", true, 20, 80});
            shown = task->task_time_;
        } else {
            // t is the time since the last redraw, so the hold is counted in redraw steps: at
            // 0.75301 s each, the fourth brings it to 3.01 and restarts the timer. While go stays
            // down, later redraws restart it again. With an open task the hold is not counted.
            go_held_ += t;
            if (go_held_ > 3.0) {
                timer_ = 0;
                timer_start_ = now;
            }
            out.push_back({"Timer", true, 30, 80});
            shown = timer_;
        }
        out.push_back({clock(shown), true, 20, 60});
        return out;
    }

    std::vector<VskGlassText> out;
    int alt = 0;
    // The metres are cut to a whole number before the conversion, and the feet are cut again:
    // 100.9 m becomes 100 and then 328 ft. An altitude that is not finite shows as 0.
    if (vskWholeNumber(a->alt_, alt) && imperial) vskWholeNumber(alt * Vsk::meter2feet, alt);
    out.push_back({std::to_string(alt), true, 50, 32});
    out.push_back({"Alt", false, 30, 34});
    if (gps_nav()) out.push_back({format("%.1f", gps_nav()->target_dist_), true, 60, 60});
    out.push_back({"Dist", false, 30, 62});
    double v = 0;
    if (VskGPSNav const* nav = gps_nav()) {
        AmxVector3d const w = view.atmosphere().getWinds(*a);
        double const b = nav->target_bearing_ * Amx::deg_to_rad;
        // The wind's component along the course to the target, positive when it blows towards it.
        // A wind of x = 5, y = 0 on a bearing of 180 gives -5, shown in metric units as "HW 18.0
        // A". Without a navigator v stays 0 and reads as a tail wind of 0.0.
        v = (w.x * std::cos(b) + w.y * std::sin(b)) * (imperial ? ms2kts : 3.6);
    }
    out.push_back({v < 0 ? format("HW %.1f A", -v) : format("TW %.1f A", v), true, 6, 6});
    double const unit = imperial ? ms2kts : 1.0;
    out.push_back({format("%.1f", a->updraft_ * unit), true, 30, 90});
    out.push_back({"Net", false, 30, 112});
    out.push_back({"Avg", false, 70, 112});
    out.push_back({format("%.1f", a->te_average_ * unit), true, 70, 90});
    return out;
}

VskGPSNav const* VskLNAVHome::gps_nav() const { return lnav_->gps_nav_.get(); }

std::vector<VskGlassText> VskLNAVVarioScale::update(double, VskFlightView const&) {
    std::string const text =
        vario_scale_ > 0.5f ? "Scale: x" + std::to_string(static_cast<int>(vario_scale_)) : "Scale: x.5";
    return {{text, true, 10, 20}};
}

// Page and variometer change together; with none linked the press is ignored, so the page never
// shows a scale that was not set. From 1 the steps are 0.5, 1 and 2.
void VskLNAVVarioScale::upButtonRel() {
    if (!lnav_->vario_) return;
    vario_scale_ = std::min(2.0f * vario_scale_, 2.0f);
    lnav_->vario_->scale_ = vario_scale_;
}

void VskLNAVVarioScale::downButtonRel() {
    if (!lnav_->vario_) return;
    vario_scale_ = std::max(0.5f * vario_scale_, 0.5f);
    lnav_->vario_->scale_ = vario_scale_;
}

void VskLNAVGMeter::eomIter(double, VskAircraft const& aircraft) { addSample(-aircraft.calcGForce().z); }

// samples_ is a ring that starts full of ones, so a first sample of 3 gives a mean of 1.2. The
// extremes follow this mean, not the single samples, which damps short spikes. A value that is not
// finite counts as 1, as it would otherwise spoil the mean for ten steps.
void VskLNAVGMeter::addSample(double g) {
    samples_[sample_index_] = std::isfinite(g) ? g : 1.0;
    sample_index_ = (sample_index_ + 1) % 10;
    double sum = 0;
    for (double s : samples_) sum += s;
    current_g_ = sum / 10.0;
    max_g_ = std::max(max_g_, current_g_);
    min_g_ = std::min(min_g_, current_g_);
}

std::vector<VskGlassText> VskLNAVGMeter::update(double, VskFlightView const&) {
    return {{format("%.1f", min_g_), true, 30, 90},
            {format("%.1f", max_g_), true, 70, 90},
            {format("%.1f", current_g_), true, 70, 40},
            {"G-Meter", true, 10, 20}};
}

VskLNAV::VskLNAV(NyxScene* scene) : VskInstrument(scene), fonts_("VskLNAV") { name_ = " L-NAV"; }

VskLNAV::~VskLNAV() = default;

bool VskLNAV::initialize(char const* file, AmxPoint3f const& pos, double width, double height,
                         AmxPoint3f const& screen_pos, double screen_width, double screen_height,
                         VskOptions const& options) {
    std::fputs("L-NAV: load visual\n", stderr);
    if (!loadVisualModel(file, pos, width, height)) return false;
    if (!options.use_pbuffer && !options.use_fbo) return false;
    screen_ = new VskDigitalScreen(scene_, options);
    screen_->setGeometry(screen_pos, static_cast<float>(screen_width), static_cast<float>(screen_height));
    screen_->setResolution(128, 128);
    float const background[4] = {0.6f, 0.6f, 0.6f, 1.0f};
    std::copy(background, background + 4, screen_->background_);
    addChild(screen_.get());
    dock_transform_->addChild(screen_.get());
    // The order here is the order of left and right, and home must stay at index 0, where go
    // returns to.
    modes_.clear();
    modes_.push_back(std::make_unique<VskLNAVHome>(this));
    modes_.push_back(std::make_unique<VskLNAVVarioScale>(this));
    modes_.push_back(std::make_unique<VskLNAVGMeter>(this));
    mode_ = 0;
    return true;
}

// Hidden pages step too, so the G-meter goes on recording while another page is shown.
void VskLNAV::eomIter(double dt, VskAircraft const& aircraft) {
    for (auto const& m : modes_) m->eomIter(dt, aircraft);
}

void VskLNAV::updateGfx(double dt, VskFlightView const& view) {
    refresh_time_ += dt;
    // The elapsed time is cleared only after a finished redraw. When the fonts or the screen are
    // not ready, the next frame tries again and the page later receives the whole waiting time.
    if (refresh_time_ < refresh_period || modes_.empty()) return;
    if (!fonts_.load()) return;
    if (!screen_ || !screen_->beginUpdate()) return;
    if (NyxContext* context = NyxContext::getCurrent())
        context->setColor(NyxColor4f(0, 0, 0, 1));
    else
        glColor4f(0, 0, 0, 1);
    vskDrawTexts(modes_[static_cast<size_t>(mode_)]->update(refresh_time_, view), fonts_.large_.font_.get(),
                 fonts_.small_.font_.get());
    screen_->endUpdate();
    refresh_time_ = 0;
}

void VskLNAV::refresh(VskFlightView const& view) {
    refresh_time_ = std::max(refresh_time_, refresh_period);
    updateGfx(0.0, view);
}

void VskLNAV::mouseClick(int, int, int, NyxNode* node) {
    if (!node || modes_.empty()) return;
    VskLNAVMod& m = *modes_[static_cast<size_t>(mode_)];
    if (node->name_ == "up_button")
        m.upButtonClk();
    else if (node->name_ == "down_button")
        m.downButtonClk();
    else if (node->name_ == "go_button")
        m.goButtonClk();
}

// The page gets its release before mode_ changes, so letting go of go ends the home page's hold
// first. With three pages, left from 0 leads to 2 and right from 2 to 0.
void VskLNAV::mouseRelease(int, int, int, NyxNode* node) {
    if (!node || modes_.empty()) return;
    int const n = static_cast<int>(modes_.size());
    VskLNAVMod& m = *modes_[static_cast<size_t>(mode_)];
    std::string const& name = node->name_;
    if (name == "up_button") {
        m.upButtonRel();
    } else if (name == "down_button") {
        m.downButtonRel();
    } else if (name == "go_button") {
        m.goButtonRel();
        mode_ = 0;
    } else if (name == "left_button") {
        mode_ = mode_ == 0 ? n - 1 : mode_ - 1;
    } else if (name == "right_button") {
        mode_ = (mode_ + 1) % n;
    }
}
