/*
 * Combines a pointer variometer with a small drawn screen. updateGfx() moves the needle in each
 * frame through needleTarget(), the filter and the table, but redraws the screen only once
 * redraw_interval has built up in since_redraw_. For a redraw, face() turns the flight data into
 * texts and arrow signs without drawing, and drawFace() puts them on the screen between
 * beginUpdate() and endUpdate(). The screen exists only with a pbuffer or an FBO; the needle works
 * without it. refresh() brings a redraw forward.
 */
#include "glass/VskCAI302.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Amx.h"
#include "KbxLogger.h"
#include "NyxContext.h"
#include "VskAircraft.h"
#include "VskAircraftControls.h"
#include "base/VskDigitalScreen.h"
#include "VskFlightView.h"
#include "base/VskGauge.h"
#include "VskOptions.h"

namespace {

constexpr double ms2kts = 1.9438446603753485;
constexpr double meter2feet = 3.2808399;
// Changes of the average smaller than this draw no trend arrow; the margin
// keeps a change of exactly 0.01 arrow-free whatever the values' rounding.
constexpr double trend_step = 0.01 + 1e-9;

// The corners passed by drawFace() run counter-clockwise with y upwards, which is the front side
// in OpenGL's default setting; new shapes need that order to survive back-face culling.
void triangle(float ax, float ay, float bx, float by, float cx, float cy) {
    glBegin(GL_TRIANGLES);
    glVertex2f(ax, ay);
    glVertex2f(bx, by);
    glVertex2f(cx, cy);
    glEnd();
}

void quad(float ax, float ay, float bx, float by, float cx, float cy, float dx, float dy) {
    glBegin(GL_QUADS);
    glVertex2f(ax, ay);
    glVertex2f(bx, by);
    glVertex2f(cx, cy);
    glVertex2f(dx, dy);
    glEnd();
}

std::string format(char const* fmt, double v) {
    char text[32];
    std::snprintf(text, sizeof text, fmt, v);
    return text;
}

}  // namespace

VskCAI302::VskCAI302(NyxScene* scene)
    : VskInstrument(scene),
      label_font_("sserif.ttf", 12, NyxFont::TEXTURE, "VskCAI302: couldn't open font "),
      digit_font_("digital.ttf", 26, NyxFont::TEXTURE, "VskCAI302: couldn't open font ") {
    name_ = "CAI302";
    // The filter runs on the dial value and not on the angle, so both limits are in dial units.
    needle_filter_.max_accel_ = 30.0;
    needle_filter_.max_speed_ = 15.0;
}

VskCAI302::~VskCAI302() = default;

bool VskCAI302::initialize(char const* file, AmxPoint3f const& pos, double width, double height,
                           std::vector<double> const& args, std::vector<double> const& vals, double min, double max,
                           AmxPoint3f const& screen_pos, double screen_width, double screen_height,
                           VskOptions const& options) {
    AmxTab1 table;
    if (!VskGauge::makeTable(args, vals, table, "VskCAI302")) return false;
    if (!loadVisualModel(file, pos, width, height)) return false;
    if (options.use_pbuffer || options.use_fbo) {
        screen_ = new VskDigitalScreen(scene_, options);
        screen_->setGeometry(screen_pos, static_cast<float>(screen_width), static_cast<float>(screen_height));
        screen_->setResolution(128, 128);
        float const background[4] = {0.71f, 0.69f, 0.57f, 1.0f};
        for (int i = 0; i < 4; ++i) screen_->background_[i] = background[i];
        addChild(screen_.get());
        dock_transform_->addChild(screen_.get());
    }
    min_value_ = min;
    max_value_ = max;
    table_ = table;
    needle_ = VskGauge::findNodeOf<NyxTransform>(this, "needle");
    if (!needle_) {
        Kbx::log.logPuts(Kbx::LOG_ERROR, "VskCAI302 error: couldn't find needle!");
        return false;
    }
    return true;
}

double VskCAI302::needleTarget(double te, double netto, bool speed_command, int units) const {
    // With netto 2 and te 1 the speed command mode gives 1.6 + 0.2 = 1.8. The limits come after
    // the conversion and so are in the display unit.
    double x = speed_command ? 0.8 * netto + 0.2 * te : te;
    if (units == 1) x *= ms2kts;
    if (x > max_value_) x = max_value_;
    if (x < min_value_) x = min_value_;
    return x;
}

VskCAI302::Face VskCAI302::face(double alt, int units, double average, double change, double maccready, double s) {
    Face f;
    double const shown = units == 1 ? alt * meter2feet : alt;
    char text[32];
    // Clamping to a billion keeps the cast to int defined, and fmin and fmax pass over a NaN. 500
    // m in feet is 1640.4, shown as 1640 and right-aligned in six places.
    std::snprintf(text, sizeof text, "% 6d", static_cast<int>(std::trunc(std::fmax(-1e9, std::fmin(1e9, shown)))));
    f.altitude = text;
    f.unit = units == 1 ? "ft" : "m";
    f.average = format("% 5.1f", average);
    f.maccready = format("% 5.1f", maccready);
    f.trend = change > trend_step ? 1 : change < -trend_step ? -1 : 0;
    // s is the speed to fly minus the actual speed in km/h, so the sign is reversed: 120 against
    // 126 gives -6 and the upward arrow, the call to slow down.
    f.command = s < -1 ? 1 : s > 1 ? -1 : 0;
    return f;
}

void VskCAI302::updateGfx(double dt, VskFlightView const& view) {
    VskAircraft const* a = view.viewedAircraft();
    if (!a) return;
    VskAircraftControls const* c = a->controls_;
    int const units = view.options().units;
    needle_value_ = needle_filter_.eval(needleTarget(a->te_vario_, a->updraft_, c && c->stf_mode_, units), dt);
    VskGauge::turnNeedle(needle_, table_.eval(needle_value_) * Amx::deg_to_rad);

    since_redraw_ += dt;
    if (since_redraw_ < redraw_interval) return;
    if (!screen_) {
        since_redraw_ = 0;
        return;
    }
    // A font that is not there yet: the next frame tries again.
    if (!label_font_.get() || !digit_font_.get()) return;
    // The timer is reset before beginUpdate(), so a failed start waits a full interval, unlike a
    // missing font.
    since_redraw_ = 0;
    if (!screen_->beginUpdate()) return;
    // The inertial speed, not the airspeed, against the speed to fly as a
    // true speed at this height.
    double const s = a->config_ ? a->calcTrueVSTF(view.atmosphere()) - 3.6 * a->v_abs_ : 0.0;
    // last_avg_ holds the average from the previously drawn face, so it must be read here before
    // the next line replaces it.
    Face const f = face(a->alt_, units, a->te_average_, a->te_average_ - last_avg_, a->maccready(), s);
    last_avg_ = a->te_average_;
    drawFace(f);
    screen_->endUpdate();
}

void VskCAI302::refresh(VskFlightView const& view) {
    // Lifting the timer to the threshold lets the call with a dt of 0 pass the interval test.
    since_redraw_ = std::max(since_redraw_, redraw_interval);
    updateGfx(0.0, view);
}

void VskCAI302::drawFace(Face const& f) {
    NyxContext* context = NyxContext::getCurrent();
    // Both fonts must be loaded by now; updateGfx() tests this before it calls.
    NyxFont const& label = *label_font_.font_;
    NyxFont const& digit = *digit_font_.font_;
    // Glyphs are textured and arrows are plain, so texturing is switched off before the shapes;
    // left on, the font's texture would be applied to them.
    auto text = [&](bool on) {
        if (!context) return;
        if (on)
            context->enableTexture(GL_TEXTURE_2D, 0);
        else
            context->disableTexture(GL_TEXTURE_2D, 0);
    };
    if (context)
        context->setColor(NyxColor4f(0, 0, 0, 1));
    else
        glColor4f(0, 0, 0, 1);

    text(true);
    label.output(10, 45, "Avg");
    digit.output(5, 20, f.average);
    text(false);
    if (f.trend > 0) triangle(35, 40, 50, 40, 42.5f, 47.5f);
    if (f.trend < 0) triangle(35, 17, 42.5f, 9.5f, 50, 17);
    text(true);
    label.output(15, 86, "A");
    label.output(15, 76, "L");
    label.output(15, 66, "t");
    digit.output(20, 80, f.altitude);
    label.output(95, 80, f.unit);
    label.output(85, 45, "Mc");
    digit.output(55, 20, f.maccready);
    text(false);
    if (f.command > 0) {
        quad(59, 105, 69, 105, 69, 112.5f, 59, 112.5f);
        triangle(54, 112.5f, 74, 112.5f, 64, 120.5f);
    } else if (f.command < 0) {
        quad(69, 17.5f, 59, 17.5f, 59, 10, 69, 10);
        triangle(54, 10, 64, 2, 74, 10);
    }
}
