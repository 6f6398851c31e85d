// The frame's time by pass, for the benchmarks and for a look at a slow
// frame: off unless asked for, since every stamp waits for the GL to
// finish and the world is then drawn one part at a time.

#include <GL/gl.h>

#include <cstdlib>
#include <istream>
#include <utility>
#include <vector>

#include "KbxLogger.h"
#include "NyxCamera.h"
#include "NyxGroup.h"
#include "NyxLightSource.h"
#include "NyxScene.h"
#include "NyxTransform.h"
#include "TzxTerrainGroup.h"
#include "flight/VskFlightModule.h"

void VskFlightModule::passesFrameStart() {
    if (!passes_checked_) {
        passes_checked_ = true;
        char const* env = std::getenv("VT_FRAME_PASSES");
        if (env && *env && std::string(env) != "0") setPassTiming(true);
    }
    if (passes_on_) frame_passes_.begin(VskFramePasses::now());
}

void VskFlightModule::passStamp(int pass) {
    glFinish();
    frame_passes_.mark(pass, VskFramePasses::now());
}

void VskFlightModule::passesFrameEnd() {
    if (passes_on_) frame_passes_.end();
}

void VskFlightModule::setPassTiming(bool on) {
    if (on == passes_on_) return;
    if (on) {
        frame_passes_.clear();
        Kbx::log.logPuts(Kbx::LOG_INFO, "Frame passes: timing on");
    } else {
        reportFramePasses();
    }
    passes_on_ = on;
}

void VskFlightModule::reportFramePasses() {
    if (!passes_on_ && frame_passes_.frames() == 0) return;
    if (frame_passes_.frames() == 0) {
        Kbx::log.logPuts(Kbx::LOG_INFO, "Frame passes: no frame timed");
    } else {
        for (std::string const& line : frame_passes_.report()) Kbx::log.logPuts(Kbx::LOG_INFO, line.c_str());
    }
    // Reported once: a later cleanup finds nothing left.
    frame_passes_.clear();
    passes_on_ = false;
}

bool VskFlightModule::remotePassesWord(std::string const& key, std::istream& in) {
    if (key != "PASSES") return false;
    int n = 0;
    if (remoteNumber(in, key, n)) setPassTiming(n != 0);
    return true;
}

void VskFlightModule::drawWorldPass() {
    if (!passes_on_) {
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
        passStamp(pass);
    }
    for (std::size_t i = 0; i < parts.size(); ++i)
        if (parts[i].second) parts[i].second->hidden_ = hidden[i];
}
