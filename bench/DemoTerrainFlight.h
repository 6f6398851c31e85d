#pragma once
// The demo scenery (data/scenery/demo, built by tools/demo-scenery.sh) as
// the terrain benchmarks fly it: its terrain group in a scene, streamed by
// the group's reader thread, and a 1024 x 768 camera moving east along the
// scenery's middle latitude from 12 % of its width, 300 m above the ground
// it is given, looking 1 km ahead. Needs a current GL context.

#include <GL/gl.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "Amx.h"
#include "KbxRef.h"
#include "NyxCamera.h"
#include "NyxGL.h"
#include "NyxScene.h"
#include "TzxGeo.h"
#include "TzxTerrain.h"
#include "TzxTerrainGroup.h"
#include "TzxTools.h"

namespace vtbench {

inline std::string demoSceneryDir() { return VT_SOURCE_DIR "/data/scenery/demo"; }
inline bool demoSceneryBuilt() { return std::filesystem::exists(demoSceneryDir() + "/terrain.grd"); }

class DemoTerrainFlight {
public:
    DemoTerrainFlight() {
        NyxGL::initExtensions();
        Tzx::shader_dir = VT_SOURCE_DIR "/shaders";
        scene_.texture_manager_.setGLThread();
        group_ = new TzxTerrainGroup(&scene_);
        group_->initialize();
        if (group_->addScenery(demoSceneryDir()) < 1) return;
        scene_.root_->addChild(group_.get());
        opened_ = true;
        camera_->viewport_ = {0, 0, 1024, 768};
        camera_->setPerspective(55.0, 1024.0 / 768.0, 2.0, 120000.0);
        lat_ = (group_->lat_min_ + group_->lat_max_) / 2;
        lon_ = group_->lon_min_ + (group_->lon_max_ - group_->lon_min_) * 0.12;
        m_per_deg_lon_ = Amx::deg_to_rad * Tzx::earth_radius * std::cos(lat_ * Amx::deg_to_rad);
    }
    ~DemoTerrainFlight() {
        if (opened_) scene_.root_->deleteChild(group_.get());
        TzxTerrain::curr_origin_ = AmxPoint3d(0, 0, 0);
    }
    DemoTerrainFlight(DemoTerrainFlight const&) = delete;
    DemoTerrainFlight& operator=(DemoTerrainFlight const&) = delete;

    bool opened() const { return opened_; }
    TzxTerrainGroup& group() { return *group_; }
    NyxCamera& camera() { return *camera_; }
    double lat() const { return lat_; }
    double lon() const { return lon_; }
    double metresPerDegreeLon() const { return m_per_deg_lon_; }

    // On east by metres; then the frame drawn with the eye 300 m above
    // height (the floating origin at the eye, as in the flight).
    void flyOn(double metres) { lon_ += metres / m_per_deg_lon_; }
    void drawFrame(double height) {
        AmxPoint3d const eye = TzxTools::geoToXYZ(lat_, lon_, height + 300.0);
        AmxPoint3d const ahead = TzxTools::geoToXYZ(lat_, lon_ + 1000.0 / m_per_deg_lon_, height + 250.0);
        AmxVector3d const up = eye - AmxPoint3d(0, 0, 0);
        TzxTerrain::curr_origin_ = eye;
        for (auto const& t : group_->terrains_) t->invalidateBSphere();
        AmxVector3d const d = ahead - eye;
        camera_->setLookAt(AmxPoint3f(0, 0, 0), AmxPoint3f(float(d.x), float(d.y), float(d.z)),
                           AmxVector3f(float(up.x), float(up.y), float(up.z)));
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        camera_->apply();
        scene_.redraw(camera_.get());
    }

private:
    NyxScene scene_;
    KbxRef<TzxTerrainGroup> group_;
    // Held by reference: the render traversal keeps a reference to it.
    KbxRef<NyxCamera> camera_ = new NyxCamera;
    bool opened_ = false;
    double lat_ = 0.0, lon_ = 0.0, m_per_deg_lon_ = 1.0;
};

}  // namespace vtbench
