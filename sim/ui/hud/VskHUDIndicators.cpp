// The HUD's graphic indicators: the wind ring with the glider symbol and
// the control panel bottom right.

#include <GL/gl.h>

#include <cmath>

#include "Amx.h"
#include "NyxContext.h"
#include "NyxDraw.h"
#include "TzxTerrainGroup.h"
#include "VskAircraft.h"
#include "VskAircraftControls.h"
#include "VskAtmosphere.h"
#include "VskFlightView.h"
#include "VskScriptAircraft.h"
#include "cameras/VskCamera.h"
#include "engines/VskCombustionEngine.h"
#include "hud/VskHUD.h"
#include "hud/VskHUDDraw.h"
#include "hud/VskHUDFigures.h"
#include "hud/VskHUDTexts.h"
#include "hud/VskShapes.h"

using VskHUDDraw::fill;

namespace {

// Shared by the switch lines; the TALK sign uses the first as well.
NyxColor4f const on_colour{1.0f, 1.0f, 0.0f, 0.6f};
NyxColor4f const off_colour{1.0f, 0.0f, 0.0f, 0.6f};

// A lever marker: 4 px high around y, between x0 and x1.
void marker(float x0, float x1, float y) { fill(x0, y - 2.0f, x1, y + 2.0f); }

// Adds only the two end points of a lever scale, so it must be called between glBegin(GL_LINES)
// and glEnd.
void vline(float x) {
    glVertex2f(x, 80.0f);
    glVertex2f(x, 20.0f);
}

}  // namespace

// Draws the arrow first, then the glider symbol and the ring, all centred on (x, y). Without a
// current context or a viewed aircraft it draws nothing.
void VskHUD::drawWindIndicator(VskFlightView const& flight, float x, float y) {
    NyxContext* ctx = NyxContext::getCurrent();
    VskAircraft const* ac = flight.viewedAircraft();
    if (!ctx || !ac) return;
    if (x < 0.0f) x = static_cast<float>(getWidth() - 55);
    if (y < 0.0f) y = 150.0f;

    AmxVector3d wind;
    if (auto const* replay = dynamic_cast<VskScriptAircraft const*>(ac)) {
        wind = replay->wind_;
    } else {
        // The wind layer is looked up by height above ground. Without terrain the ground counts as
        // 0, so the altitude itself is used.
        double ground = 0.0;
        if (TzxTerrainGroup const* terrain = flight.terrainGroup()) ground = ac->calcElevation(*terrain);
        AmxVector3d dir(0.0, 0.0, 0.0);
        double strength = 0.0;
        flight.atmosphere().getWindLayer(ac->alt_ - ground, dir, strength);
        // The layer comes as a direction and a strength; both start at zero and their product is
        // the wind vector the arrow needs.
        wind = dir * strength;
    }
    // Without a camera the outside view is taken: the symbol turns with the track and the ring
    // stays north up.
    VskCamera const* cam = flight.currentCamera();
    auto const arrow = VskHUDFigures::windArrow(wind.x, wind.y, cam && cam->mode_ == VskCamera::CAM_INSIDE,
                                                VskHUDFigures::trackAngle(*ac));

    ctx->pushState();
    ctx->disableTexture(GL_TEXTURE_2D, 0);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    // Theta runs clockwise from the top, so the sine goes to x and the cosine to y: 90 degrees
    // puts the arrow 30 px to the right of the centre.
    glTranslatef(x + 30.0f * static_cast<float>(std::sin(arrow.theta)),
                 y + 30.0f * static_cast<float>(std::cos(arrow.theta)), 0.0f);
    // Turning about the negative z axis makes the rotation clockwise like theta. The tip at y =
    // -11 therefore points at the centre wherever the arrow sits on its ring.
    glRotatef(static_cast<float>(arrow.theta * Amx::rad_to_deg), 0.0f, 0.0f, -1.0f);
    ctx->setColor(NyxColor4f{0.8f, 0.8f, 0.4f, 0.6f});
    glBegin(GL_TRIANGLES);
    glVertex2f(5.0f, -1.0f);
    glVertex2f(-5.0f, -1.0f);
    glVertex2f(0.0f, -11.0f);
    glEnd();
    // The shift and turn are for the arrow alone; the symbol and ring below take overlay
    // coordinates and would be displaced by them.
    glPopMatrix();
    ctx->setColor(NyxColor4f{0.8f, 0.8f, 0.8f, 0.6f});
    VskShapes::drawAircraft(x, y, 28.0f, 28.0f, static_cast<float>(arrow.symbol_heading));
    ctx->setColor(NyxColor4f{0.6f, 0.3f, 0.3f, 0.6f});
    Nyx::drawRing(x, y, 35.0f, 5.0f, 36);
    ctx->popState();
}

// Everything is placed from the right edge: letters above the stick box, the piston engine's text
// in three columns to the left, then scales and their markers. An aircraft without controls shows
// none of it.
void VskHUD::drawCtrlIndicator(VskFlightView const& flight) {
    NyxContext* ctx = NyxContext::getCurrent();
    VskAircraft const* ac = flight.viewedAircraft();
    if (!ctx || !ac || !ac->controls_) return;
    VskAircraftControls const& c = *ac->controls_;
    int const W = getWidth();
    float const w = static_cast<float>(W);
    // Null without an engine and for any other kind of engine; the text columns and the two outer
    // scales depend on it.
    auto const* piston = dynamic_cast<VskCombustionEngine const*>(ac->engine_);

    // Every text sets its colour, and the font textures for itself: the
    // state stays flat for the box, scales and markers.
    ctx->pushState();
    NyxFont const* large = large_font_.get();
    // The letter shows only for gear that can be retracted and is down; fixed gear shows nothing.
    if (ac->gear_.retractable_ && c.gear_down_) {
        ctx->setColor(NyxColor4f{0.0f, 1.0f, 0.0f, 0.6f});
        pageText(large, w - 80, 85, "G");
    }
    // One slot serves both brakes, and the parking brake wins: with both applied the letter is P.
    if (c.parking_brake_ || c.wheel_brake_ > 0.0) {
        ctx->setColor(NyxColor4f{1.0f, 0.0f, 0.0f, 0.6f});
        pageText(large, w - 65, 85, c.parking_brake_ ? "P" : "B");
    }
    if (c.open_water_valves_ > 0) {
        ctx->setColor(NyxColor4f{0.0f, 0.0f, 1.0f, 0.6f});
        pageText(large, w - 50, 85, format("W%d", c.open_water_valves_));
    }
    if (flight.voiceTransmitting()) {
        ctx->setColor(on_colour);
        pageText(large, w - 155, 20, "TALK");
    }
    if (piston) {
        NyxFont const* small = small_font_.get();
        // Sets the colour before each line, so no line inherits the state of the switch above it.
        auto line = [&](float x, float y, std::string const& s, bool on) {
            ctx->setColor(on ? on_colour : off_colour);
            pageText(small, x, y, s);
        };
        // Shaft speeds are held in radians per second: 100 rad/s prints as 955 rpm.
        double const to_rpm = 60.0 / (2.0 * Amx::pi);
        bool const running = piston->running_;
        line(w - 195, 73, "Main Switch", c.main_switch_);
        line(w - 195, 63, "Ignition", c.ignition_);
        line(w - 195, 53, "Fuel Pump", c.fuel_pump_);
        line(w - 195, 43, "Starter", c.starter_);
        // The helper returns the wording together with its on state, which picks the colour; the
        // fuel valve below works the same way.
        auto const mags = VskHUDTexts::magnetos(c.magnetos_);
        line(w - 195, 33, mags.text, mags.on);
        auto const valve = VskHUDTexts::fuelValve(c.fuel_valve_, c.fuel_valve_limit_);
        line(w - 195, 23, valve.text, valve.on);
        line(w - 295, 73, "Prop brake", c.prop_brake_ != 0.0);
        line(w - 295, 63, "Prop stop", c.prop_stop_);
        line(w - 295, 53, "Prop feathering", c.prop_feathering_);
        line(w - 295, 43, "Decompression", c.decompression_);
        line(w - 295, 33, format("Engine: %.0f rpm", piston->omega_ * to_rpm), running);
        // A piston engine here always turns its propeller.
        line(w - 295, 23,
             format("Prop: %.0f rpm (%.2f)", piston->prop_omega_ * to_rpm, piston->propeller_.efficiency_), running);
        line(w - 395, 73, format("Prop torque: %.0f Nm", piston->prop_torque_), running);
        line(w - 395, 63, format("Engine torque: %.0f Nm", piston->engine_torque_), running);
    }

    ctx->disableTexture(GL_TEXTURE_2D, 0);
    ctx->setColor(NyxColor4f{1.0f, 0.0f, 0.0f, 0.6f});
    glBegin(GL_LINES);
    // The stick's box as its four edges, in the order an outlined polygon
    // draws them: the same pixels as polygon mode, without its state.
    glVertex2f(w - 80, 20);
    glVertex2f(w - 20, 20);
    glVertex2f(w - 20, 20);
    glVertex2f(w - 20, 80);
    glVertex2f(w - 20, 80);
    glVertex2f(w - 80, 80);
    glVertex2f(w - 80, 80);
    glVertex2f(w - 80, 20);
    // The pedal scale, 5 px below the stick box and just as wide.
    glVertex2f(w - 80, 15);
    glVertex2f(w - 20, 15);
    // From the right: airbrakes, flaps, throttle, mixture and propeller pitch, 5 px apart. The
    // conditions here must match those of the markers further down, or a marker would stand
    // without its scale.
    vline(w - 85);
    vline(w - 90);
    if (ac->engine_) vline(w - 95);
    if (piston) {
        vline(w - 100);
        vline(w - 105);
    }
    glEnd();

    // On an overlay 1000 px wide, half aileron and full positive elevator without trim put the
    // marker at (965, 20), on the lower edge of the box.
    auto const stick = VskHUDFigures::stickMarker(c.ailerons_, c.elevator_, c.elevator_trim_, W);
    ctx->setColor(NyxColor4f{1.0f, 1.0f, 1.0f, 1.0f});
    fill(stick.x - 2, stick.y - 2, stick.x + 2, stick.y + 2);
    // Rudder -1..1 covers the pedal scale from w - 80 to w - 20; the marker is a 4 px square
    // around y = 15.
    float const pedal = VskHUDFigures::pedalMarkerX(c.rudder_, W);
    fill(pedal - 2, 13, pedal + 2, 17);
    ctx->setColor(NyxColor4f{0.0f, 0.0f, 1.0f, 1.0f});
    // Closed airbrakes stand at y = 80 and fully open ones at 20; the flaps beside them read the
    // same way.
    marker(w - 87, w - 83, VskHUDFigures::retractedAtTopY(c.airbrakes_));
    ctx->setColor(NyxColor4f{0.7f, 0.7f, 0.7f, 1.0f});
    marker(w - 92, w - 88, VskHUDFigures::retractedAtTopY(c.flaps_));
    if (ac->engine_) {
        ctx->setColor(NyxColor4f{0.0f, 0.0f, 0.0f, 1.0f});
        // The engine levers run the other way: 0 is at y = 20, half throttle at 50 and full at 80.
        marker(w - 97, w - 93, VskHUDFigures::idleAtBottomY(c.throttle_));
    }
    if (piston) {
        ctx->setColor(NyxColor4f{1.0f, 0.0f, 0.0f, 1.0f});
        marker(w - 102, w - 98, VskHUDFigures::idleAtBottomY(c.mixture_));
        ctx->setColor(NyxColor4f{1.0f, 1.0f, 0.0f, 1.0f});
        marker(w - 107, w - 103, VskHUDFigures::idleAtBottomY(c.prop_pitch_lever_));
    }
    // Matches the push after the early return above, so every path leaves the context's state
    // stack balanced.
    ctx->popState();
}
