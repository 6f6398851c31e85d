/*
 * Turns the viewed aircraft's position into track, ground speed and target data, and lets one of
 * six page objects draw them. Frame time gathers in elapsed_ until updateGfx() calls draw(), which
 * takes the fix before the page is drawn so that the page shows the new values. The pages hold a
 * pointer back to the navigator and read, and on the go button change, its fields. Clicks go to
 * the current page first, whose answer decides whether the page changes.
 */
#include "glass/VskGPSNav.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstdio>

#include "Amx.h"
#include "AmxGeo.h"
#include "NyxContext.h"
#include "VskAircraft.h"
#include "VskFlightView.h"
#include "VskOptions.h"
#include "base/VskDigitalScreen.h"
#include "glass/VskGPSNavPages.h"
#include "task/VskTask.h"

VskGPSNav::VskGPSNav(NyxScene* scene) : VskInstrument(scene), fonts_("VskGPSNav") { name_ = " GPS-NAV"; }

VskGPSNav::~VskGPSNav() = default;

bool VskGPSNav::initialize(char const* file, AmxPoint3f const& pos, double width, double height,
                           AmxPoint3f const& screen_pos, double screen_width, double screen_height,
                           VskFlightView const* flight, VskOptions const& options) {
    std::fputs("GPS-NAV: load visual\n", stderr);
    if (!loadVisualModel(file, pos, width, height)) return false;
    if (!options.use_pbuffer && !options.use_fbo) return false;
    screen_ = new VskDigitalScreen(scene_, options);
    screen_->setGeometry(screen_pos, static_cast<float>(screen_width), static_cast<float>(screen_height));
    screen_->setResolution(128, 128);
    float const background[4] = {0.6f, 0.6f, 0.6f, 1.0f};
    std::copy(background, background + 4, screen_->background_);
    addChild(screen_.get());
    dock_transform_->addChild(screen_.get());

    std::string const dir = flight ? flight->sceneryDir() : std::string();
    // A damaged line ends the list there (negative count): the points before
    // it are listed, but none becomes the target.
    if (!dir.empty() && waypoints_.readWinPilot(dir + "/waypoints.dat") > 0) {
        target_ = waypoints_[0];
        prev_target_ = target_;
    }

    // Clearing first keeps a second call from doubling the pages. The list pages set up their
    // lists from waypoints_ in their constructors, so the file is read before this. The home page
    // has to be first, because the go and on/off buttons select index 0; the rest follow in the
    // order the left and right buttons step through.
    pages_.clear();
    pages_.push_back(std::make_unique<VskGPSNavHome>(this));
    pages_.push_back(std::make_unique<VskGPSNavLastTP>(this));
    pages_.push_back(std::make_unique<VskGPSNavNextTP>(this));
    pages_.push_back(std::make_unique<VskGPSNavTPAlphaList>(this));
    pages_.push_back(std::make_unique<VskGPSNavTPDistList>(this));
    pages_.push_back(std::make_unique<VskGPSNavThermal>(this));
    curr_page_ = 0;
    pages_[0]->show();
    lat_ = lon_ = alt_ = prev_lat_ = prev_lon_ = prev_alt_ = 0;
    fixes_ = 0;
    return true;
}

void VskGPSNav::takeFix(VskAircraft const& aircraft, double elapsed) {
    // The old position has to be saved before the new one is stored, or the movement would always
    // be zero.
    prev_lat_ = lat_;
    prev_lon_ = lon_;
    prev_alt_ = alt_;
    lat_ = aircraft.lat_;
    lon_ = aircraft.lon_;
    alt_ = aircraft.alt_;
    // The first fix has nothing before it to measure from.
    if (fixes_ < 2) ++fixes_;
    if (hasTrack()) {
        double course = 0, dist = 0;
        Amx::courseAndDistance(prev_lat_ * Amx::deg_to_rad, prev_lon_ * Amx::deg_to_rad, lat_ * Amx::deg_to_rad,
                               lon_ * Amx::deg_to_rad, course, dist);
        track_ = Amx::courseToHeading(course);
        // Metres per second times 3.6: 20 m in 0.5 s is 40 m/s, shown as 144 km/h. A zero time
        // gives 0 instead of a division by zero.
        ground_speed_ = elapsed > 0 ? 3.6 * dist / elapsed : 0.0;
    }

    // Comes last because without a task the distance is measured from the lat_ and lon_ just
    // stored.
    updateTarget(aircraft);
}

void VskGPSNav::updateTarget(VskAircraft const& aircraft) {
    VskTask const* task = vskOpenTask(&aircraft);
    // The sign is tested before the cast, which would turn -1 into a huge index. While a task is
    // open its current point replaces any target chosen with the go button at the next update.
    if (task && task->curr_tp_ >= 0 && static_cast<size_t>(task->curr_tp_) < task->tps_.size()) {
        prev_target_ = target_;
        target_ = static_cast<VskWayPoint const&>(task->tps_[static_cast<size_t>(task->curr_tp_)]);
        target_bearing_ = task->bearing_to_tp_;
        // Metres to kilometres: 12500 becomes 12.5.
        target_dist_ = task->dist_to_tp_ / 1000.0;
        return;
    }
    double dist = 0, bearing = 0;
    target_.calcDistBearing(lat_, lon_, dist, bearing);
    target_dist_ = dist / 1000.0;
    target_bearing_ = bearing;
}

void VskGPSNav::updateGfx(double dt, VskFlightView const& view) {
    elapsed_ += dt;
    // elapsed_ starts at 1.0, so the first frame after initialize() already takes a fix.
    if (elapsed_ < update_interval || pages_.empty()) return;
    draw(view, true);
}

void VskGPSNav::refresh(VskFlightView const& view) {
    if (!pages_.empty()) draw(view, false);
}

void VskGPSNav::draw(VskFlightView const& view, bool fix) {
    if (!fonts_.load()) return;
    // Without a screen to draw on nothing is taken either, so that the next
    // try measures its speed over the whole time since the last fix.
    if (!screen_ || !screen_->beginUpdate()) return;
    if (VskAircraft const* aircraft = view.viewedAircraft()) {
        if (fix)
            takeFix(*aircraft, elapsed_);
        else
            updateTarget(*aircraft);
    }
    if (NyxContext* context = NyxContext::getCurrent())
        context->setColor(NyxColor4f(0, 0, 0, 1));
    else
        glColor4f(0, 0, 0, 1);
    currentPage()->updateGfx(elapsed_, view);
    screen_->endUpdate();
    // A refresh leaves the gathered time alone, because its position was not stored as a fix.
    if (fix) elapsed_ = 0;
}

void VskGPSNav::mouseClick(int, int, int, NyxNode* node) {
    if (!node || pages_.empty()) return;
    int const n = static_cast<int>(pages_.size());
    std::string const& name = node->name_;
    VskGPSNavMod* page = currentPage();
    if (name == "left_button") {
        // True from the page hands the click back to the navigator, false means the page stays.
        // With six pages, left from 0 wraps to 5 and right from 5 wraps to 0; show() then lets the
        // new page prepare itself.
        if (page->leftButton()) {
            curr_page_ = curr_page_ == 0 ? n - 1 : curr_page_ - 1;
            currentPage()->show();
        }
    } else if (name == "right_button") {
        if (page->rightButton()) {
            curr_page_ = (curr_page_ + 1) % n;
            currentPage()->show();
        }
    } else if (name == "up_button") {
        page->upButton();
    } else if (name == "down_button") {
        page->downButton();
    } else if (name == "go_button") {
        if (page->goButton()) curr_page_ = 0;
    } else if (name == "onoff_button") {
        curr_page_ = 0;
    }
}

void VskGPSNav::doubleClick(int x, int y, int buttons, NyxNode* node) {
    if (node && !pages_.empty() && node->name_ == "up_button") {
        currentPage()->upButtonDbl();
    } else if (node && !pages_.empty() && node->name_ == "down_button") {
        currentPage()->downButtonDbl();
    } else {
        VskInstrument::doubleClick(x, y, buttons, node);
    }
}
