#pragma once
// The numbers the HUD's bars and indicators are drawn from, apart from the
// drawing: bar segments, course and speed-to-fly deviations, final-glide
// height, the wind arrow's angle and the control markers.

#include <vector>

class VskAircraftState;

namespace VskHUDFigures {

// Full length of the navigation and speed-to-fly bars in pixels.
inline constexpr int bar_length = 80;

// One stretch of a bar in pixels from its centre; drawn in the colour of
// its far end (to / bar_length from green to red).
struct Segment {
    int from;
    int to;
};
// The stretches of a bar filled to the fraction (0..1) of its length: 8 px
// each with 2 px gaps from 4 px out; none while the bar is 4 px or shorter.
std::vector<Segment> barSegments(double fraction);

// Bearing minus track in -180..180 (one step of 360), over 60 degrees,
// held to -1..1: negative when the target lies left of the track.
double courseDeviation(double bearing_deg, double track_deg);
// Ground speed above the speed to fly, over 50 km/h, held to -1..1.
double stfDeviation(double ground_speed_kmh, double stf_kmh);

// Height over the target left after gliding dist metres at the average
// MacCready speed (km/h) with its sink (m/s, negative), held to
// -9999..9999. False when it is no number (no speed and no sink): then
// there is no height to show.
bool finalGlideHeight(double altitude, double target_elevation, double dist, double avg_kmh, double sink,
                      double& height);

// The wind arrow's place on its ring (radians clockwise from the top; the
// arrow points at the centre from where the wind comes) and the turn of
// the glider symbol in degrees. Wind in the atmosphere's axes (north,
// east); in the cockpit view the ring turns with the track and the symbol
// stays upright.
struct WindArrow {
    double theta;
    double symbol_heading;
};
WindArrow windArrow(double wind_north, double wind_east, bool cockpit_view, double track_deg);

// Direction of travel over ground in degrees (0..360), from the local
// velocity; the heading while the aircraft stands still.
double trackAngle(VskAircraftState const& state);

// Control indicator, overlay pixels for an overlay w wide: the stick box
// spans (w - 80, 20)..(w - 20, 80), the lever scales y 20..80.
struct Point {
    float x;
    float y;
};
Point stickMarker(double aileron, double elevator, double trim, int w);
float pedalMarkerX(double rudder, int w);
// Airbrake and flaps count down from the top of their scales, engine
// levers up from the bottom.
float retractedAtTopY(double value);
float idleAtBottomY(double value);

}  // namespace VskHUDFigures
