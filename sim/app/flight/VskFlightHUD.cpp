// The HUD over the flight: set up with the flight's fonts and tip, drawn
// over the 3-D passes and below the windows.

#include <mutex>

#include "KbxLogger.h"
#include "NyxScene.h"
#include "VskClient.h"
#include "VskApplication.h"
#include "VskDataDir.h"
#include "flight/VskFlightModule.h"
#include "voice/VskPushToTalk.h"

// Fits the HUD to the window, draws it and supplies figures on banners, voice, texture memory and
// network traffic. drawHUD runs initHUD again when the window's size differs from the HUD's, then
// refreshes the banner list before redraw is handed the module.
void VskFlightModule::initHUD() {
    // A copy, so the window's size set below leaves the configured size in the shared options
    // alone.
    VskOptions options = VskApplication::opts_;
    // The window, when it is known, rather than the configured size.
    if (width_ > 0 && height_ > 0) {
        options.screen_width = width_;
        options.screen_height = height_;
    }
    if (!hud_.initialize(options)) Kbx::log.logPrintf(Kbx::LOG_WARNING, "HUD fonts missing: no HUD text");
    // Chosen once; a resized window keeps its tip.
    if (hud_.tip_.empty() && !Vsk::data_dir.empty()) hud_.randomTip((Vsk::data_dir + "/" + tipsFileName()).c_str());
}

void VskFlightModule::drawHUD() {
    // A window without area, such as 0x0, never triggers a new setup.
    if (width_ > 0 && height_ > 0 && (hud_.getWidth() != width_ || hud_.getHeight() != height_)) initHUD();
    if (tracking_client_)
        banner_time_ = tracking_client_->banners(tracking_banners_);
    else
        tracking_banners_.clear();
    hud_.enable();
    hud_.redraw(*this);
    hud_.disable();
}

// Null means no tracking client; otherwise the list is the one drawHUD last refreshed, possibly
// empty.
std::vector<KbxRef<NyxImage>> const* VskFlightModule::trackingBanners() const {
    return tracking_client_ ? &tracking_banners_ : nullptr;
}

bool VskFlightModule::hudModeKey(int key) {
    if (!app_ || app_->keyboard_.binding(VskKeyboard::Function::hud_mode) != key) return false;
    stepHUDMode();
    return true;
}

void VskFlightModule::stepHUDMode() {
    // Steps 0, 1, 2 and back to 0; a value outside that range also returns to 0.
    hud_.hud_mode_ = hud_.hud_mode_ == 0 ? 1 : hud_.hud_mode_ == 1 ? 2 : 0;
    Kbx::log.logPrintf(Kbx::LOG_INFO, "HUD mode %d", hud_.hud_mode_);
}

bool VskFlightModule::voiceTransmitting() const { return push_to_talk_ && push_to_talk_->capturing(); }

bool VskFlightModule::textureCache(double& used, double& budget) const {
    if (!scene_) return false;
    NyxTextureManager& m = scene_->texture_manager_;
    {
        std::lock_guard<KbxMutex> lock(m.mutex());
        used = m.getUsedBytes();
    }
    std::lock_guard<KbxMutex> lock(m.mutex());
    budget = m.getBudget();
    return true;
}

// On false the four outputs stay untouched, so test the result before reading them.
bool VskFlightModule::bandwidth(double& in_rate, double& out_rate, long long& in_total, long long& out_total) const {
    if (!multiplayer_ || !client_) return false;
    in_rate = client_->rateIn();
    out_rate = client_->rateOut();
    in_total = client_->bytesIn();
    out_total = client_->bytesOut();
    return true;
}
