#pragma once
// The views of the demo scenery that the terrain view draws and the frame
// benchmark's peers measure: a chase camera at a few points of a flight
// from the demo airfield up to the ridge, under the sky dome of a summer
// afternoon, with a box where the aircraft is.

#include <GL/gl.h>
#include <SDL2/SDL.h>

#include <cmath>
#include <iterator>

#include "Amx.h"
#include "KbxRef.h"
#include "NyxCamera.h"
#include "NyxScene.h"
#include "NyxTransform.h"
#include "TzxGeo.h"
#include "TzxSearchTriangle.h"
#include "TzxSky.h"
#include "TzxTerrain.h"
#include "TzxTerrainGroup.h"
#include "TzxTools.h"

namespace vtview {

// Where the aircraft is and where it heads.
struct Shot {
    char const* name;
    double north, east;  // m from the scenery's centre
    double height;       // m above the ground under it
    double heading;      // degrees
    double pitch;        // degrees, nose up
};

// Lined up on the runway, climbing out east, heading for the ridge 12 km
// north, along its crest, and high over the valley looking back.
inline constexpr Shot shots[] = {
    {"1-runway", 78.0, -443.0, 1.0, 100.0, 0.0},
    {"2-climb", -250.0, 1500.0, 250.0, 100.0, 8.0},
    {"3-to-ridge", 5000.0, 3000.0, 700.0, 350.0, 0.0},
    {"4-ridge", 10500.0, 1000.0, 450.0, 90.0, 0.0},
    {"5-valley", 2000.0, 8000.0, 2500.0, 250.0, -10.0},
};

struct Frame {
    AmxVector3d east, north, up;
};

inline Frame localFrame(double lat, double lon) {
    double const p = lat * Amx::deg_to_rad, l = lon * Amx::deg_to_rad;
    return {{-std::sin(l), std::cos(l), 0.0},
            {-std::sin(p) * std::cos(l), -std::sin(p) * std::sin(l), std::cos(p)},
            {std::cos(p) * std::cos(l), std::cos(p) * std::sin(l), std::sin(p)}};
}

// The local north-east-down axes at the point as a rotation into
// earth-centred axes: the sky dome's frame.
inline AmxTransform3f nedToEarth(Frame const& f) {
    AmxTransform3f m;
    AmxVector3d const cols[3] = {f.north, f.east, -f.up};
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) m.m_[c * 4 + r] = c == 3 ? (r == 3 ? 1.0f : 0.0f) : 0.0f;
    for (int c = 0; c < 3; ++c) {
        m.m_[c * 4 + 0] = static_cast<float>(cols[c].x);
        m.m_[c * 4 + 1] = static_cast<float>(cols[c].y);
        m.m_[c * 4 + 2] = static_cast<float>(cols[c].z);
    }
    return m;
}

// A box of the glider's span, length and height around the point, drawn in
// coordinates relative to the drawing origin.
inline void drawAircraftBox(AmxPoint3d const& centre, Frame const& f, double heading, double pitch) {
    double const h = heading * Amx::deg_to_rad, p = pitch * Amx::deg_to_rad;
    AmxVector3d const level = f.north * std::cos(h) + f.east * std::sin(h);
    AmxVector3d const right = f.east * std::cos(h) - f.north * std::sin(h);
    AmxVector3d const fwd = level * std::cos(p) + f.up * std::sin(p);
    AmxVector3d const up = f.up * std::cos(p) - level * std::sin(p);
    double const half[3] = {3.5, 7.5, 1.0};  // length, span, height
    AmxVector3d const c = centre - TzxTerrain::curr_origin_;
    auto corner = [&](int i) {
        AmxVector3d const v = c + fwd * ((i & 1) ? half[0] : -half[0]) + right * ((i & 2) ? half[1] : -half[1]) +
                              up * ((i & 4) ? half[2] : -half[2]);
        glVertex3d(v.x, v.y, v.z);
    };
    static int const faces[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};
    glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_LIGHTING);
    glDisable(GL_CULL_FACE);
    glEnable(GL_DEPTH_TEST);
    glBegin(GL_QUADS);
    for (int i = 0; i < 6; ++i) {
        glColor3f(i < 2 ? 0.9f : 0.7f, 0.1f, 0.1f);
        for (int k : faces[i]) corner(k);
    }
    glEnd();
    glPopAttrib();
}

// One shot placed over a scenery: the aircraft, the eye behind and above
// it, and the local frame there.
struct View {
    Shot shot;
    AmxPoint3d plane;  // earth-centred
    Frame frame;       // at the aircraft
};

// Places the aircraft of the shot over the group's centre, the camera
// (viewport and projection already set) behind and above it looking past
// it, the drawing origin at the eye and the sky frame around it. False when
// the point lies outside the scenery.
inline bool placeShot(TzxTerrainGroup& group, Shot const& s, NyxCamera& camera, NyxTransform& sky_frame,
                      View& view) {
    double const lat_c = (group.lat_min_ + group.lat_max_) / 2, lon_c = (group.lon_min_ + group.lon_max_) / 2;
    double const lat = lat_c + s.north * Tzx::meters_to_deg;
    double const lon = lon_c + s.east * Tzx::meters_to_deg / std::cos(lat_c * Amx::deg_to_rad);
    TzxSearchTriangle tri(0.5f);
    double const ground = group.calcElevationGuaranteed(lat, lon, tri);
    if (ground == TzxGroundQuery::no_data) return false;
    double const alt = ground + s.height;
    double const h = s.heading * Amx::deg_to_rad;
    double const back = 70.0, above = 18.0;
    double const cam_lat = lat - back * std::cos(h) * Tzx::meters_to_deg;
    double const cam_lon = lon - back * std::sin(h) * Tzx::meters_to_deg / std::cos(lat * Amx::deg_to_rad);
    AmxPoint3d const eye = TzxTools::geoToXYZ(cam_lat, cam_lon, alt + above);
    view.shot = s;
    view.plane = TzxTools::geoToXYZ(lat, lon, alt);
    view.frame = localFrame(lat, lon);
    TzxTerrain::curr_origin_ = eye;
    // The terrains' spheres are relative to the drawing origin.
    for (auto const& t : group.terrains_) t->invalidateBSphere();
    Frame const& f = view.frame;
    AmxVector3d const dir = (view.plane - eye) + (f.north * std::cos(h) + f.east * std::sin(h)) * 300.0;
    camera.setLookAt(AmxPoint3f(0, 0, 0), AmxPoint3f(float(dir.x), float(dir.y), float(dir.z)),
                     AmxVector3f(float(f.up.x), float(f.up.y), float(f.up.z)));
    sky_frame.setTransMatrix(nedToEarth(localFrame(cam_lat, cam_lon)));
    group.prefetchArea(lat, lon, 20000000, 16000000, 8000.0, camera, nullptr);
    return true;
}

// Redraws until the tiles the view asks for have streamed in.
inline void streamIn(NyxScene& scene, TzxTerrainGroup& group, NyxCamera& camera) {
    for (int frame = 0; frame < 400; ++frame) {
        glClearColor(0.55f, 0.7f, 0.9f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        scene.redraw(&camera);
        for (auto const& t : group.terrains_) t->processFinishedData();
        if (frame > 10 && group.getInputQueueSize() == 0 && group.getOutputQueueSize() == 0) break;
        SDL_Delay(2);
    }
}

// The sky behind everything, the terrain, then the aircraft.
inline void drawSky(NyxScene& scene, NyxCamera& camera, NyxTransform* sky_frame) {
    glClearColor(0.55f, 0.7f, 0.9f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    camera.apply();
    scene.redraw(&camera, sky_frame);
}
inline void drawTerrain(NyxScene& scene, NyxCamera& camera) {
    glClear(GL_DEPTH_BUFFER_BIT);
    // The sky dome's state turns the depth test off, and no state of the
    // terrain's turns it on again.
    scene.context_.makeCurrent();
    scene.context_.enable(GL_DEPTH_TEST);
    scene.redraw(&camera);
}
inline void drawAircraft(NyxCamera& camera, View const& view) {
    camera.apply();
    drawAircraftBox(view.plane, view.frame, view.shot.heading, view.shot.pitch);
}
inline void drawFrame(NyxScene& scene, NyxCamera& camera, NyxTransform* sky_frame, View const& view) {
    drawSky(scene, camera, sky_frame);
    drawTerrain(scene, camera);
    drawAircraft(camera, view);
}

}  // namespace vtview
