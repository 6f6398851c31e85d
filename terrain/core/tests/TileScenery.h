#pragma once
// A builder scenery opened as a terrain whose tile requests are served on
// the test's thread, and a camera placed by latitude, longitude and
// altitude for refining and drawing it.

#include <string>

#include <GL/gl.h>

#include <gtest/gtest.h>

#include "Amx.h"
#include "NyxCamera.h"
#include "NyxScene.h"
#include "TestSupport.h"
#include "TzxGeo.h"
#include "TzxHeightField.h"
#include "TzxTerrain.h"
#include "TzxTerrainBuilder.h"
#include "TzxTools.h"
#include "requests/TzxTinFile.h"
#include "tiles/TzxQuadTile.h"
#include "tiles/TzxTinTile.h"

namespace tiletest {

constexpr double lat_c = 44.2, lon_c = 5.9;

inline TzxBuildParams params(double size_m = 8000.0, int levels = 3, int tin = 3) {
    TzxBuildParams s = TzxBuildParams::around(lat_c, lon_c, size_m, levels);
    s.tin_levels = tin;
    s.tex_size = 0;
    s.threads = 1;
    return s;
}

class Scenery {
public:
    Scenery() { terrain_.reader_ = &reader_; }
    ~Scenery() { TzxTerrain::curr_origin_ = AmxPoint3d(0, 0, 0); }

    // Builds the field into a fresh directory and opens it.
    bool open(TzxHeightField const& field, TzxBuildParams const& p) {
        std::string error;
        dir_ = tmp_.file("set");
        if (!buildTerrain(field, p, dir_, error)) {
            ADD_FAILURE() << error;
            return false;
        }
        return tzxOpenTerrainFiles(terrain_, dir_ + "/" + p.base, tin_);
    }
    std::string base() const { return dir_ + "/terrain"; }

    TzxQuadTile* root() { return static_cast<TzxQuadTile*>(terrain_.root_tile_.get()); }

    // Every cell made and loaded up to level (the finest with -1).
    void loadAll(int level = -1) {
        for (int r = 0; r < terrain_.nlat_; ++r)
            for (int c = 0; c < terrain_.nlon_; ++c) {
                double const lat = terrain_.lat_min_ + (r + 0.5) * terrain_.dlat_;
                double const lon = terrain_.lon_min_ + (c + 0.5) * terrain_.dlon_;
                root()->findTile(lat, lon);
            }
        reader_.serve();
        for (TzxTinTile* t : terrain_.tin_grid_) {
            if (!t || t->levels_.empty()) continue;
            int const l = level < 0 ? static_cast<int>(t->levels_.size()) - 1 : level;
            t->load_state_ = 1;
            reader_.addRequest(t, l);
        }
        reader_.serve();
    }

    vttest::TempDir tmp_;
    std::string dir_;
    NyxScene scene_;
    TzxTerrain terrain_{&scene_};
    TzxTinFile tin_;
    TzxLocalReader reader_{tin_};
};

// A camera at a geographic point looking at another; drawing coordinates
// are relative to the eye, as the simulator keeps them.
struct View {
    NyxCamera camera;
    AmxTransform3f view;
    float k = 0.0f;

    View(double lat, double lon, double alt, double at_lat, double at_lon, double at_alt, int w = 256, int h = 256,
         double fovy = 60.0) {
        AmxPoint3d const eye = TzxTools::geoToXYZ(lat, lon, alt);
        AmxPoint3d const at = TzxTools::geoToXYZ(at_lat, at_lon, at_alt);
        TzxTerrain::curr_origin_ = eye;
        TzxTerrain::cam_pos_ = eye;
        camera.viewport_ = {0, 0, w, h};
        camera.setPerspective(fovy, double(w) / h, 1.0, 200000.0);
        AmxVector3d const up = eye - AmxPoint3d(0, 0, 0);
        AmxVector3d const dir = at - eye;
        camera.setLookAt(AmxPoint3f(0, 0, 0), AmxPoint3f(float(dir.x), float(dir.y), float(dir.z)),
                         AmxVector3f(float(up.x), float(up.y), float(up.z)));
        view = camera.view_matrix_;
        k = static_cast<float>(h / (2.0 * std::atan2(camera.getTop(), camera.getNear())));
    }

    // A cleared, unlit frame with depth test and no culling, white drawing
    // colour, the camera's matrices loaded.
    void beginPlainFrame(float r, float g, float b) {
        glViewport(0, 0, camera.viewport_[2], camera.viewport_[3]);
        glClearColor(r, g, b, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        glDisable(GL_LIGHTING);
        glDisable(GL_CULL_FACE);
        glColor3f(1, 1, 1);
        camera.apply();
        glMatrixMode(GL_MODELVIEW);
    }
};

// Looking straight down on the middle of the scenery: ground everywhere.
// The picture is of View's size unless another is given.
inline View downView(Scenery const& s, double alt, int w = 256, int h = 256) {
    double const lat = (s.terrain_.lat_min_ + s.terrain_.lat_max_) / 2;
    double const lon = (s.terrain_.lon_min_ + s.terrain_.lon_max_) / 2;
    return View(lat, lon, alt, lat + 1e-7, lon, 0.0, w, h, 60.0);
}

// One frame's refine of the whole tree, with the requests served after it.
inline void refine(Scenery& s, View const& v, bool serve = true) {
    ++s.scene_.frame_;
    s.root()->frustum_state_ = NyxCamera::INTERSECTING;
    s.root()->refine(v.camera, v.view, v.k);
    if (serve) s.reader_.serve();
}

}  // namespace tiletest
