#pragma once
// The pages of the GPS navigator: home (steering bars, distance, track and
// one of three lines), previous target, current task point, waypoints by
// name, waypoints by distance, and thermal. Each says what it shows as a
// list of texts, so that the texts can be checked without drawing them.

#include <string>
#include <vector>

#include "glass/VskGlassText.h"
#include "task/VskWayPoint.h"
#include "task/VskWayPointList.h"

class VskAircraft;
class VskFlightView;
class VskGPSNav;
class VskTask;

using VskGPSNavText = VskGlassText;

class VskGPSNavMod {
public:
    explicit VskGPSNavMod(VskGPSNav* nav) : nav_(nav) {}
    virtual ~VskGPSNavMod() = default;

    // The page's texts now, in drawing order; the waypoint pages take the
    // waypoint they show here.
    virtual std::vector<VskGPSNavText> texts(VskFlightView const& view) = 0;
    // Draws into the navigator's screen (bound, colour set): the texts.
    virtual void updateGfx(double elapsed, VskFlightView const& view);
    // The page becomes the current one by left or right.
    virtual void show() {}
    virtual void upButton() {}
    virtual void downButton() {}
    virtual void upButtonDbl() {}
    virtual void downButtonDbl() {}
    // True: the navigator may change the page (left, right) or go home (go).
    virtual bool leftButton() { return true; }
    virtual bool rightButton() { return true; }
    virtual bool goButton() { return true; }

    VskGPSNav* nav_;
};

// The steering indicator: d = bearing - track in (-180, 180]; bars grow
// from the centre towards the side to turn to (x > 0: right).
struct VskGPSNavSteering {
    double d = 0;
    // x ranges of the bars, each from y -8 to 8 about the screen centre.
    std::vector<std::pair<float, float>> bars;
    // The arrow head beyond the outermost bar.
    bool arrow = false;
    int side = 0;
    static VskGPSNavSteering of(double bearing, double track);
};

class VskGPSNavHome : public VskGPSNavMod {
public:
    using VskGPSNavMod::VskGPSNavMod;
    std::vector<VskGPSNavText> texts(VskFlightView const& view) override;
    void updateGfx(double elapsed, VskFlightView const& view) override;
    void upButton() override { mode_ = (mode_ + 1) % 3; }
    void downButton() override { mode_ = mode_ == 0 ? 2 : mode_ - 1; }

    // 0 navigation, 1 description and speed, 2 elevation.
    int mode_ = 0;
    // The bars last drawn (side and count), for the debug line written
    // when they change; -9: none drawn yet.
    int drawn_side_ = -9;
    size_t drawn_bars_ = 0;
};

// A page that shows one waypoint and makes it the target on go.
class VskGPSNavTP : public VskGPSNavMod {
public:
    using VskGPSNavMod::VskGPSNavMod;
    // The waypoint body: name, bearing and distance from the navigator.
    std::vector<VskGPSNavText> texts(VskFlightView const& view) override;
    bool goButton() override;

    VskWayPoint waypoint_;
};

class VskGPSNavLastTP : public VskGPSNavTP {
public:
    using VskGPSNavTP::VskGPSNavTP;
    std::vector<VskGPSNavText> texts(VskFlightView const& view) override;
};

class VskGPSNavNextTP : public VskGPSNavTP {
public:
    using VskGPSNavTP::VskGPSNavTP;
    std::vector<VskGPSNavText> texts(VskFlightView const& view) override;
};

class VskGPSNavTPList : public VskGPSNavTP {
public:
    // Takes its own copy of the navigator's waypoints.
    explicit VskGPSNavTPList(VskGPSNav* nav);
    void upButton() override { step(1); }
    void downButton() override { step(-1); }
    void upButtonDbl() override { step(7); }
    void downButtonDbl() override;

    VskWayPointList list_;
    int index_ = 0;

protected:
    void step(int by);
    // waypoint_ = the entry at index_, when there is one.
    void take();
};

class VskGPSNavTPAlphaList : public VskGPSNavTPList {
public:
    using VskGPSNavTPList::VskGPSNavTPList;
    std::vector<VskGPSNavText> texts(VskFlightView const& view) override;
    void show() override;
};

class VskGPSNavTPDistList : public VskGPSNavTPList {
public:
    using VskGPSNavTPList::VskGPSNavTPList;
    std::vector<VskGPSNavText> texts(VskFlightView const& view) override;
    // Nearest first from where the navigator is now.
    void show() override;
};

class VskGPSNavThermal : public VskGPSNavMod {
public:
    explicit VskGPSNavThermal(VskGPSNav* nav);
    std::vector<VskGPSNavText> texts(VskFlightView const& view) override;
    void upButton() override { mode_ = (mode_ + 1) % 3; }
    void downButton() override { mode_ = mode_ == 0 ? 2 : mode_ - 1; }
    // Mode 0 marks the navigator's position, 1 and 2 make the mark the target.
    bool goButton() override;

    int mode_ = 0;
    VskWayPoint thermal_;
};

// The task the viewed aircraft flies and has not finished; null otherwise.
VskTask const* vskOpenTask(VskAircraft const* aircraft);
