// The flight module's sky furniture: the sun sprite, the environment map,
// the lens flare and the task markers set up with the scene, the scenery's
// wind-driven tile models, the sun and flare following the time of day,
// the glare of looking into the sun, and the visibility switches.

#include <GL/gl.h>

#include <cmath>

#include "KbxLogger.h"
#include "NyxBlendFunc.h"
#include "NyxCubeMap.h"
#include "NyxLensFlare.h"
#include "NyxOverlay2D.h"
#include "NyxScene.h"
#include "NyxState.h"
#include "TzxTerrain.h"
#include "TzxTerrainGroup.h"
#include "VskAircraft.h"
#include "VskApplication.h"
#include "VskCloudGroup.h"
#include "VskDataDir.h"
#include "flight/VskFlightModule.h"
#include "setup/VskSimBuilder.h"
#include "setup/VskSkySetup.h"
#include "VskSun.h"
#include "VskTaskGfx.h"
#include "VskTileModel.h"
#include "task/VskTask.h"

// ---- set-up ----

void VskFlightModule::initSkyFurniture() {
    VskOptions const& o = VskApplication::opts_;
    AmxVector3d const& s = sky_.getSunVector();
    double const d[3] = {s.x, s.y, s.z};
    sun_ = Vsk::makeSun(scene_.get(), Vsk::data_dir, d);

    Nyx::use_env_map = o.env_mapping;
    if (o.env_mapping) env_map_ = Vsk::makeEnvironmentMap(&scene_->texture_manager_, Vsk::data_dir);
    // Read when a reflecting model is first drawn.
    if (builder_) builder_->env_map_ = env_map_;

    task_gfx_ = new VskTaskGfx(scene_.get());
    task_gfx_->label_background_ =
        NyxColor4f(o.label_bg_color[0], o.label_bg_color[1], o.label_bg_color[2], o.label_bg_color[3]);
    task_gfx_->hidden_ = true;

    if (o.lens_flare) {
        lens_flare_ = initLensFlare();
        if (!lens_flare_) Kbx::log.logPuts(Kbx::LOG_WARNING, "Warning: couldn't initialize lens flare!");
    }
    setLensFlareVisible(false);
}

KbxRef<NyxLensFlare> VskFlightModule::initLensFlare() { return Vsk::makeLensFlare(scene_.get(), Vsk::data_dir); }

void VskFlightModule::initTileModels() {
    tile_model_factory_ = new VskTileModelFactory(this);
    for (auto const& t : terrain_group_->terrains_) t->tile_model_factory_ = tile_model_factory_;
}

VskAtmosphere const* VskFlightModule::windAtmosphere() const { return atmosphere_.get(); }

// ---- time of day ----

void VskFlightModule::updateSunAndFlare(AmxVector3d const& s, float flare_scale) {
    NyxColor4f const sprite = VskSun::spriteColor(sky_.calculateSunColor());
    AmxVector3f const d(float(s.x), float(s.y), float(s.z));
    if (sun_) sun_->update(d, sprite);
    if (lens_flare_) {
        // 4900 m out along the sun direction: inside the far plane.
        lens_flare_->light_position_ = AmxPoint3f(4900.0f * d.x, 4900.0f * d.y, 4900.0f * d.z);
        NyxColor4f const c = Vsk::flareColor(sprite, flare_scale);
        for (int i = 0; i < 4; ++i) lens_flare_->color_[i] = c[i];
    }
}

// ---- drawing ----

void VskFlightModule::drawSunGlare() {
    if (!VskApplication::opts_.sun_glare || !(sun_factor_ > 0.0f)) return;
    AmxVector3d const& s = sky_.getSunVector();
    double const c = view_dir_.x * s.x + view_dir_.y * s.y + view_dir_.z * s.z;
    double const g = sun_factor_ * (c - 0.7) / 0.3;
    if (g < 0.0) return;
    // White over the whole window, more the straighter the view is into
    // the sun.
    tintWindow(NyxColor4f(1, 1, 1, static_cast<float>(0.5 * g)));
}

// ---- visibility ----

void VskFlightModule::setSunVisible(bool on) {
    if (sun_) sun_->hidden_ = !on;
}

bool VskFlightModule::sunVisible() const { return sun_ && !sun_->hidden_; }

void VskFlightModule::setLensFlareVisible(bool on) {
    if (lens_flare_) lens_flare_->hidden_ = !on;
}

bool VskFlightModule::lensFlareVisible() const { return lens_flare_ && !lens_flare_->hidden_; }

void VskFlightModule::setCloudsVisible(bool on) {
    if (cloud_group_) cloud_group_->hidden_ = !on;
}

bool VskFlightModule::cloudsVisible() const { return cloud_group_ && !cloud_group_->hidden_; }

void VskFlightModule::setSkyVisible(bool on) {
    if (sky_.getSkyGroup()) sky_.getSkyGroup()->hidden_ = !on;
}

bool VskFlightModule::skyVisible() const { return sky_.getSkyGroup() && !sky_.getSkyGroup()->hidden_; }

void VskFlightModule::setTaskVisible(bool on) {
    if (!curr_aircraft_) return;
    if (on && curr_aircraft_->task_ && task_gfx_) {
        task_gfx_->setTask(curr_aircraft_->task_);
        task_gfx_->invalidateBSphere();
    }
    if (task_gfx_) task_gfx_->hidden_ = !on;
}

bool VskFlightModule::taskVisible() const { return task_gfx_ && !task_gfx_->hidden_; }
