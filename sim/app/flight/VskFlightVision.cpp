// What lies over the whole window at the end of a frame: the pilot's
// black-out or red-out and the loading screen fading out after the first
// frame.

#include <GL/gl.h>

#include <algorithm>

#include "KbxLogger.h"
#include "NyxBlendFunc.h"
#include "NyxOverlay2D.h"
#include "NyxState.h"
#include "VskAircraft.h"
#include "VskApplication.h"
#include "VskHumanPilot.h"
#include "flight/VskFlightModule.h"

bool VskFlightModule::visionTint(double level, NyxColor4f& colour) {
    if (level > 0.01) {
        colour = NyxColor4f(0, 0, 0, static_cast<float>(std::min(level, 1.0)));
        return true;
    }
    if (level < -0.01) {
        colour = NyxColor4f(1, 0, 0, static_cast<float>(std::min(-level, 1.0)));
        return true;
    }
    return false;
}

// The whole window blended over with one colour.
void VskFlightModule::tintWindow(NyxColor4f const& colour) const {
    NyxOverlay2D overlay;
    overlay.initialize(0, 0, width_, height_, nullptr, 0);
    NyxState& state = overlay.getState();
    state.enable(GL_BLEND);
    state.addAttribute(NyxBlendFunc::alpha_blend_.get());
    state.setNewColor(colour);
    overlay.enable();
    glBegin(GL_QUADS);
    glVertex2f(0, 0);
    glVertex2f(static_cast<float>(width_), 0);
    glVertex2f(static_cast<float>(width_), static_cast<float>(height_));
    glVertex2f(0, static_cast<float>(height_));
    glEnd();
    overlay.disable();
}

void VskFlightModule::drawVisionEffect() {
    if (!VskApplication::opts_.g_effects || !curr_aircraft_) return;
    auto const* pilot = dynamic_cast<VskHumanPilot const*>(curr_aircraft_->human_pilot_);
    NyxColor4f colour;
    if (!pilot || !visionTint(pilot->blackout_level_, colour)) return;
    tintWindow(colour);
}

void VskFlightModule::drawLoadingFade(double now) {
    if (!(loading_alpha_ > 0.0f)) return;
    if (first_frame_) {
        loading_start_ = now;
    } else {
        loading_alpha_ = static_cast<float>(1.0 - 0.5 * (now - loading_start_));
        if (loading_alpha_ < 0.0f) {
            loading_alpha_ = 0.0f;
            // Screenshots of the flight wait for this line.
            Kbx::log.logPuts(Kbx::LOG_INFO, "Loading screen faded out");
        }
    }
    // The frame that reaches 0 still draws it once, unseen.
    hud_.drawLoadingScreen(loading_alpha_, -1.0f, nullptr);
}
