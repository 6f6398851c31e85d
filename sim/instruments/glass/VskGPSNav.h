#pragma once
// A small GPS navigator on a 128 x 128 screen. Twice a second it takes the
// viewed aircraft's position, its ground track and speed from the movement
// since the update before, and distance and bearing to its target: a
// waypoint of the scenery, a marked thermal, or the current point of the
// task the aircraft flies. Six pages (VskGPSNavPages.h) show it; six
// buttons of the model change and work them.

#include <memory>
#include <string>
#include <vector>

#include "KbxRef.h"
#include "base/VskInstrument.h"
#include "glass/VskGlassFont.h"
#include "task/VskWayPoint.h"
#include "task/VskWayPointList.h"

class VskAircraft;
class VskDigitalScreen;
class VskGPSNavMod;
class VskOptions;

class VskGPSNav : public VskInstrument {
public:
    static constexpr double update_interval = 0.5;

    explicit VskGPSNav(NyxScene* scene);
    ~VskGPSNav() override;

    // The model and its screen; the waypoints from the flight's scenery
    // ("waypoints.dat"; none is no error), the first of them the target.
    // False when the model does not load or the options give no offscreen
    // screen; options must outlive the navigator.
    bool initialize(char const* file, AmxPoint3f const& pos, double width, double height,
                    AmxPoint3f const& screen_pos, double screen_width, double screen_height,
                    VskFlightView const* flight, VskOptions const& options);

    // Gathers frame time; every update_interval it takes a fix and redraws.
    void updateGfx(double dt, VskFlightView const& view) override;
    // The page redrawn at once with the target as it is now, but no fix:
    // the next one measures track and speed over the whole time.
    void refresh(VskFlightView const& view) override;
    void mouseClick(int x, int y, int buttons, NyxNode* node) override;
    // Up and down step further on a double click; elsewhere it docks.
    void doubleClick(int x, int y, int buttons, NyxNode* node) override;

    // One update without drawing: the aircraft's position, track and speed
    // over elapsed seconds, then the target's distance and bearing.
    void takeFix(VskAircraft const& aircraft, double elapsed);
    // The target alone: the task's current point, or the distance and
    // bearing to the chosen one from the last fix.
    void updateTarget(VskAircraft const& aircraft);

    VskGPSNavMod* currentPage() const { return pages_[static_cast<size_t>(curr_page_)].get(); }

    VskNavFonts fonts_;
    KbxRef<VskDigitalScreen> screen_;
    std::vector<std::unique_ptr<VskGPSNavMod>> pages_;
    int curr_page_ = 0;
    double elapsed_ = 1.0;
    double lat_ = 0, lon_ = 0, alt_ = 0;
    double prev_lat_ = 0, prev_lon_ = 0, prev_alt_ = 0;
    // Fixes taken so far, up to 2: track and speed need two.
    int fixes_ = 0;
    double target_dist_ = 0;     // km
    double target_bearing_ = 0;  // degrees true
    double track_ = 0;           // degrees, 360 standing still
    double ground_speed_ = 0;    // km/h
    VskWayPointList waypoints_;
    VskWayPoint target_;
    VskWayPoint prev_target_;

    bool hasTrack() const { return fixes_ >= 2; }

private:
    // Draws the current page, after a fix or (fix false) the target alone.
    void draw(VskFlightView const& view, bool fix);
};
