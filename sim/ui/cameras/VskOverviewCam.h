#pragma once
// The overview: an orbit camera that looks at a centre point on or above
// the ground from kilometres away, steered with the mouse only. It starts
// on the viewed aircraft and follows it; a left drag grabs the ground and
// slides the centre over it (the first left click stops following), a
// right drag turns and tilts the view about the centre, the wheel moves
// the eye 10 % nearer or farther per step. While in use it shows task
// markers, labels and (where allowed) track ribbons and hides clouds, fog
// and lens flare; far out sky and sun too. restore() puts them back.
//
// Base fields: lat_, lon_, alt_ are the centre; distance_ the eye's
// straight-line distance to it; pan_hor_ the compass bearing the view looks
// along (the eye stands on the opposite side), pan_vert_ its elevation
// (negative: down).
//
// Pointer positions are view pixels from the lower left, y up. Buttons:
// 1 left, 4 right.

#include "AmxTransform3.h"
#include "cameras/VskCamera.h"

class VskOverviewHost;

class VskOverviewCam : public VskCamera {
public:
    // Beyond this distance sky and sun are hidden, metres.
    static constexpr double sky_limit = 19000.0;

    // Overview mode.
    VskOverviewCam();

    // Enters overview mode about the centre (degrees, metres), looking north
    // and 45 degrees down from the distance; remembers the host's task,
    // track and label state and switches the overview's visibility on.
    // The host stays in use for the mouse events until the next init.
    void init(double lat, double lon, double alt, double distance, VskOverviewHost& host);
    // Leaves overview mode: task, track and labels as they were at init;
    // sky, sun, lens flare, clouds and fog on.
    void restore(VskOverviewHost& host);
    // Once per frame: while following, the centre is the viewed aircraft;
    // the eye is placed anew. dt is not used.
    void update(double dt, VskOverviewHost const& host);
    // The eye (eye_lat_, eye_lon_, eye_height_) from the centre, the
    // distance and the pan angles.
    void calcCameraPos();
    // earth_to_local_ at the centre (rows north, east, down).
    void updateEarthToLocal();

    void mouseClickEvent(int x, int y, int button);
    void mouseReleaseEvent(int x, int y, int button);
    void mouseDragEvent(int x, int y);
    void mouseWheelEvent(int delta, int x, int y, int modifiers);
    void doubleClickEvent(int x, int y, int button);
    void resizeEvent(int width, int height);

    AmxTransform3d earth_to_local_;
    bool rotating_ = false;   // a right drag is under way
    bool moving_ = false;     // a left drag is under way
    bool following_ = false;  // the centre follows the viewed aircraft
    bool saved_task_visible_ = false;
    bool saved_track_visible_ = false;
    int saved_label_mode_ = 0;
    double eye_lat_ = 0.0;     // degrees
    double eye_lon_ = 0.0;
    double eye_height_ = 0.0;  // above the centre, metres
    // Metres per pixel per metre of distance: the view's height at unit
    // distance over its height in pixels.
    double pixel_scale_ = 0.0;
    double drag_lat_ = 0.0;  // centre when the left drag began
    double drag_lon_ = 0.0;
    int drag_x_ = 0;  // pointer when the left drag began
    int drag_y_ = 0;
    int rot_x_ = 0;  // pointer when the right drag began
    int rot_y_ = 0;
    double rot_pan_hor_ = 0.0;  // pan angles when the right drag began
    double rot_pan_vert_ = 0.0;
    int view_width_ = 0;
    int view_height_ = 0;

private:
    // Height of the ground at the point, false where none answers.
    bool groundAt(double lat, double lon, double& height);

    VskOverviewHost* host_ = nullptr;
};
