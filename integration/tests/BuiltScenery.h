#pragma once
// A scenery made by the terrain builder in a fresh directory and opened in a
// terrain group, as the simulator opens its sceneries: one reader thread,
// tiles streamed by the frames the test runs.

#include <string>

#include <gtest/gtest.h>

#include "KbxRef.h"
#include "NyxScene.h"
#include "TestSupport.h"
#include "TzxHeightField.h"
#include "TzxTerrain.h"
#include "TzxTerrainBuilder.h"
#include "TzxTerrainGroup.h"

namespace integration {

// cells x cells grid cells of dlat x dlon degrees from (lat0, lon0), no
// textures.
inline TzxBuildParams gridParams(double lat0, double lon0, double dlat, double dlon, int levels, int tin_levels) {
    TzxBuildParams p;
    p.lat0 = lat0;
    p.lon0 = lon0;
    p.dlat = dlat;
    p.dlon = dlon;
    p.levels = levels;
    p.tin_levels = tin_levels;
    p.tex_size = 0;
    p.threads = 2;
    return p;
}

class BuiltScenery {
public:
    BuiltScenery() { TzxTerrain::memsize_ = 0; }
    ~BuiltScenery() {
        group_ = nullptr;
        TzxTerrain::curr_origin_ = AmxPoint3d(0.0, 0.0, 0.0);
        TzxTerrain::memsize_ = 0;
    }
    BuiltScenery(BuiltScenery const&) = delete;
    BuiltScenery& operator=(BuiltScenery const&) = delete;

    bool open(TzxHeightField const& field, TzxBuildParams const& p) {
        std::string error;
        std::string const dir = tmp_.file("scenery");
        if (!buildTerrain(field, p, dir, error)) {
            ADD_FAILURE() << error;
            return false;
        }
        return group_->addTerrainFile(dir + "/" + p.base, 0, 0, 0);
    }

    TzxTerrain& terrain() const { return *group_->terrains_.front(); }

    // One frame's terrain work of the simulator's frame update, under the
    // terrain mutex: one finished request per terrain, then the cache check.
    void frameUpdate() {
        for (auto const& t : group_->terrains_) {
            t->processFinishedData();
            t->cacheCleanup();
        }
    }

    vttest::TempDir tmp_;
    NyxScene scene_;
    KbxRef<TzxTerrainGroup> group_{new TzxTerrainGroup(&scene_)};
};

}  // namespace integration
