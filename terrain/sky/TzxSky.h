#pragma once
// The sky of a flight: a dome of rings and segments around the viewer in its
// local north-east-down frame (zenith -z), coloured per vertex by the
// analytic daylight model of Preetham, Shirley and Smits (Perez distribution
// of luminance and chromaticity driven by turbidity and the sun's position),
// plus the sun's position from date, time and latitude and the colour of the
// sun disc. Colours are recomputed only when the sun or the turbidity
// changes, never per frame.
//
//   TzxSky sky(&scene, 64, 32, 19000.0);
//   sky_xform->addChild(sky.getSkyGroup());   // the owner places the dome
//   sky.setTimePos(lat, lon, day_of_year, hour);
//
// Azimuths follow the sun direction's convention: 0 is south, 90 degrees
// west; a dome vertex at segment angle psi looks towards azimuth psi + pi.

#include "AmxVector.h"
#include "KbxRef.h"
#include "NyxColor.h"
#include "NyxColorArray.h"
#include "NyxVertexArray.h"
#include "NyxVertexArrayGroup.h"

class NyxScene;

namespace Tzx {
// A CIE XYZ colour.
struct XYZ {
    float X = 0, Y = 0, Z = 0;
};
// Linear sRGB (D65) of an XYZ colour, alpha 1; not clamped.
void XYZtoRGB(XYZ const& c, NyxColor4f& rgb);
}  // namespace Tzx

class TzxSky {
public:
    // 16-bit index arrays draw the dome: its highest index, segments x
    // (rings + 1), stays at or below this.
    static constexpr long max_index = 65535;

    // An empty sky; initialize must follow.
    TzxSky() = default;
    TzxSky(NyxScene* scene, int segments, int rings, double radius);
    ~TzxSky();
    TzxSky(TzxSky const&) = delete;
    TzxSky& operator=(TzxSky const&) = delete;

    // Builds the dome, turbidity 2, gamma 2.5, sun at azimuth 0 and 45
    // degrees elevation.
    void initialize(NyxScene* scene, int segments, int rings, double radius);

    // Counts whose dome would need indices beyond max_index are scaled down
    // together, keeping their ratio; true when they were changed. Counts
    // below 1 are left alone (no dome is built from them).
    static bool clampCounts(int& segments, int& rings);

    void setTurbidity(double turbidity);
    // Degrees; recomputes every colour.
    void setSunPosition(double azimuth, double elevation);
    // The sun for a latitude, day of year and local mean solar time in
    // hours; the longitude does not enter (the hour is already local).
    void setTimePos(double latitude, double longitude, int day_of_year, double hour);
    // The sun disc, taken no lower than the dome's lowest ring.
    NyxColor4f calculateSunColor() const;

    // The model's linear colour seen at zenith angle theta and azimuth phi
    // (radians), before gamma, darkening and clamping.
    NyxColor4f calcColor(float theta, float phi) const;
    // Light scale of the dome for the current sun: 1 until the sun is 5
    // degrees below the horizon, down to 0.1 at 23 degrees below.
    double lightScale() const;

    AmxVector3d const& getSunVector() const { return sun_vec_; }
    double getTurbidity() const { return turbidity_; }
    // Radians.
    double getSunAzimuth() const { return phi_s_; }
    double getSunZenithAngle() const { return theta_s_; }
    int getNumSkyPoints() const { return num_sky_points_; }
    int getSkyWidth() const { return sky_width_; }
    int getNumRings() const { return num_rings_; }
    double getRadius() const { return radius_; }
    // Null until a dome was built.
    NyxVertexArrayGroup* getSkyGroup() const { return sky_group_.get(); }
    NyxVertexArray3f* getVertexArray() const { return sky_vtx_arr_.get(); }
    NyxColorArray4ub* getColorArray() const { return sky_color_arr_.get(); }

    // The owner may set it before the turbidity or the sun.
    double gamma_ = 0;

private:
    void createDome(int segments, int rings, double radius);
    void calculateSkyColors();
    // The zenith chromaticity from a table of rows T^2, T, 1 by columns
    // theta_s^3, theta_s^2, theta_s, 1.
    float Chromaticity(float const table[12]) const;
    // The Perez ratio F(theta, gamma) / F(0, theta_s).
    float Distribution(float A, float B, float C, float D, float E, float theta, float gamma) const;

    double turbidity_ = 0;
    AmxVector3d sun_vec_{0, 0, 0};
    double phi_s_ = 0;
    double theta_s_ = 0;
    int num_sky_points_ = 0;
    int sky_width_ = 0;
    int num_rings_ = 0;
    double radius_ = 0;
    NyxScene* scene_ = nullptr;
    KbxRef<NyxVertexArrayGroup> sky_group_;
    KbxRef<NyxVertexArray3f> sky_vtx_arr_;
    KbxRef<NyxColorArray4ub> sky_color_arr_;
};
