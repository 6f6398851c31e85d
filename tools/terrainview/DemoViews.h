#pragma once
// The views of the demo scenery that the terrain view draws and the frame
// benchmark's peers measure: a chase camera on the demo airfield, on final
// approach, along the main ridge and at 3000 m, under the sky dome and sun
// of the demo situation's June afternoon, with a box where the aircraft is.

#include <GL/gl.h>
#include <SDL2/SDL.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <mutex>
#include <vector>

#include "Amx.h"
#include "KbxRef.h"
#include "NyxCamera.h"
#include "NyxLightSource.h"
#include "NyxScene.h"
#include "NyxTransform.h"
#include "TzxGeo.h"
#include "TzxSearchTriangle.h"
#include "TzxSky.h"
#include "TzxTerrain.h"
#include "TzxTerrainGroup.h"
#include "TzxTools.h"

// The reader's request lists hold tiles: the tile first.
#include "tiles/TzxTile.h"

#include "requests/TzxTerrainReader.h"

namespace vtview {

// Where the aircraft is and where it heads.
struct Shot {
    char const* name;
    double north, east;  // m from the scenery's centre
    double height;       // m above the ground under it, or above sea level when msl
    double heading;      // degrees
    double pitch;        // degrees, nose up
    bool msl = false;
};

// On the threshold of runway 10, on final for runway 28 with the village
// and the ridge beyond, flying east along the main ridge's south face below
// its crest, and at 3000 m over the valley looking north-west at the
// horizon.
inline constexpr Shot shots[] = {
    {"1-airfield", 83.0, -473.0, 1.0, 100.0, 0.0},
    {"2-final", -469.0, 2659.0, 150.0, 280.0, -3.0},
    {"3-ridge", 10700.0, -4000.0, 150.0, 80.0, 0.0},
    {"4-3000m", -9000.0, 9000.0, 3000.0, 315.0, -5.0, true},
};

// The sky's sun of the demo situation (15 June, 14:30 local time), which the
// demo scenery's textures are lit by.
inline constexpr int sun_day = 166;
inline constexpr double sun_hour = 14.5;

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
    double const alt = s.msl ? s.height : ground + s.height;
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

// The sun as a light for the models on the ground, its direction turned
// from the local axes at the scenery's centre into the earth-centred axes
// the drawing has; to be added to the scene ahead of the terrain. Straight
// under the root: a light has no extent, and a group holding only it would
// be culled as a point at the eye.
inline KbxRef<NyxLightSource> addSunLight(NyxScene& scene, TzxSky const& sky, double lat, double lon) {
    KbxRef<NyxLightSource> sun(new NyxLightSource(&scene));
    Frame const f = localFrame(lat, lon);
    AmxVector3d const& d = sky.getSunVector();
    AmxVector3d const e = f.north * d.x + f.east * d.y - f.up * d.z;
    sun->position_[0] = static_cast<float>(e.x);
    sun->position_[1] = static_cast<float>(e.y);
    sun->position_[2] = static_cast<float>(e.z);
    sun->position_[3] = 0.0f;
    // As the simulator lights a flight in full daylight (sun 2 degrees or
    // more above the horizon): ambient 0.2, diffuse 1.
    NyxLight& l = *sun->light_;
    l.ambient_ = NyxColor4f(0.2f, 0.2f, 0.2f, 1.0f);
    l.diffuse_ = NyxColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    scene.root_->addChild(sun.get());
    return sun;
}

// The simulator's texture budget under its default options (60 MB,
// texture_cache_size, unloading down to three quarters of it). The texture
// manager's own 16 MB is less than the demo views hold (27 MB at the
// airfield): textures in use were unloaded and loaded again frame after
// frame, the readers never idle and the views drawn with coarser ones.
inline void useFlightTextureBudget(NyxScene& scene) {
    std::lock_guard<KbxMutex> lock(scene.texture_manager_.mutex());
    scene.texture_manager_.setMaxMemUsage(60000000, 0.75f);
}

// Redraws until the tiles the view asks for have streamed in: until a frame
// leaves every reader idle. Empty queues are not enough, as the request the
// reader is working on (a large texture on a busy machine) is in neither,
// and the view would be drawn with a coarser one. False when the readers
// were still busy after many frames (a starved machine).
inline bool streamIn(NyxScene& scene, TzxTerrainGroup& group, NyxCamera& camera) {
    for (int frame = 0; frame < 3000; ++frame) {
        glClearColor(0.55f, 0.7f, 0.9f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        scene.redraw(&camera);
        for (auto const& t : group.terrains_) t->processFinishedData();
        bool idle = true;
        for (auto const& t : group.terrains_) idle = idle && (!t->data_reader_ || t->data_reader_->isIdle());
        if (frame > 10 && idle) return true;
        SDL_Delay(2);
    }
    return false;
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
    // terrain's turns it on again. Back faces culled as the flight's terrain
    // state culls them: much of what the tiles send faces away (slopes
    // turned from the eye, the skirts on the tiles' far sides).
    scene.context_.makeCurrent();
    scene.context_.enable(GL_DEPTH_TEST);
    scene.context_.enable(GL_CULL_FACE);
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

// Draws the terrain alone over a background of one colour and counts the
// background pixels with ground above them in their column: holes inside
// the ground's silhouette. The camera has no roll, so each column is a
// vertical plane through the eye, in which the ground never stands over
// the sky. The forest must be off (light shows between the leaves).
inline long groundHoles(NyxScene& scene, NyxCamera& camera, int width, int height) {
    glClearColor(1.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    camera.apply();
    scene.context_.makeCurrent();
    scene.context_.enable(GL_DEPTH_TEST);
    scene.redraw(&camera);
    glFinish();
    std::vector<std::uint8_t> px(static_cast<std::size_t>(width) * height * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    auto background = [&](int x, int y) {
        std::uint8_t const* p = &px[(static_cast<std::size_t>(y) * width + x) * 4];
        return p[0] > 250 && p[1] < 5 && p[2] > 250;
    };
    long holes = 0;
    for (int x = 0; x < width; ++x) {
        bool ground = false;
        for (int y = height - 1; y >= 0; --y) {
            bool const bg = background(x, y);
            if (!bg) {
                ground = true;
            } else if (ground) {
                if (holes < 5) std::fprintf(stderr, "  hole at %d, %d (from the bottom left)\n", x, y);
                ++holes;
            }
        }
    }
    return holes;
}

}  // namespace vtview
