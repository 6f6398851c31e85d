// The world drawn a part at a time while the frame is timed by pass, for
// the benchmarks and for a look at a slow frame, and the remote word that
// switches the timing.

#include <GL/gl.h>

#include <istream>
#include <utility>
#include <vector>

#include "NyxCamera.h"
#include "NyxGroup.h"
#include "NyxLightSource.h"
#include "NyxScene.h"
#include "NyxTransform.h"
#include "TzxTerrainGroup.h"
#include "flight/VskFlightModule.h"

bool VskFlightModule::remotePassesWord(std::string const& key, std::istream& in) {
    if (key != "PASSES") return false;
    int n = 0;
    if (remoteNumber(in, key, n)) frame_timing_.setPasses(n != 0);
    return true;
}

void VskFlightModule::drawWorldPass() {
    if (!frame_timing_.passesOn()) {
        scene_->drawFrame(camera_.get());
        return;
    }
    // The world's parts, each drawn alone by hiding the others. Lights stay
    // on in every part; what is no pass of its own (task markers, tracks,
    // labels, the lens flare) goes with "other scene". Blended geometry of
    // two parts is not sorted together then: a timed frame may differ from
    // a normal one where a cloud and a canopy overlap.
    std::vector<std::pair<int, NyxNode*>> parts = {{VskFramePasses::SKY, sky_xform_.get()},
                                                   {VskFramePasses::TERRAIN, terrain_group_.get()},
                                                   {VskFramePasses::AIRCRAFT, aircraft_group_.get()},
                                                   {VskFramePasses::CLOUDS, cloud_xform_.get()}};
    auto isPart = [&](NyxNode const* n) {
        for (auto const& p : parts)
            if (p.second == n) return true;
        return n == geocentric_xform_.get();
    };
    std::vector<NyxNode*> others;
    for (NyxGroup* g : {static_cast<NyxGroup*>(surface_xform_.get()), static_cast<NyxGroup*>(geocentric_xform_.get())}) {
        if (!g) continue;
        for (auto const& c : g->getChildren())
            if (c && !isPart(c.get()) && !dynamic_cast<NyxLightSource*>(c.get())) others.push_back(c.get());
    }
    for (NyxNode* n : others) parts.emplace_back(VskFramePasses::OTHER_SCENE, n);

    std::vector<bool> hidden;
    for (auto const& p : parts) hidden.push_back(p.second && p.second->hidden_);
    int const order[] = {VskFramePasses::SKY, VskFramePasses::TERRAIN, VskFramePasses::AIRCRAFT,
                         VskFramePasses::OTHER_SCENE, VskFramePasses::CLOUDS};
    camera_->apply();
    for (int pass : order) {
        for (std::size_t i = 0; i < parts.size(); ++i)
            if (parts[i].second) parts[i].second->hidden_ = hidden[i] || parts[i].first != pass;
        // The last part through drawFrame, which also ages the texture cache
        // once per frame.
        if (pass == VskFramePasses::CLOUDS)
            scene_->drawFrame(camera_.get());
        else
            scene_->redraw(camera_.get(), scene_->root_.get());
        passMark(pass);
    }
    for (std::size_t i = 0; i < parts.size(); ++i)
        if (parts[i].second) parts[i].second->hidden_ = hidden[i];
}
