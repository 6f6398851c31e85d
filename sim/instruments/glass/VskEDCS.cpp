/*
 * Copies an electric engine's state into plain fields and prints them as text on an offscreen
 * screen. Physics steps and drawing are decoupled: eomIter() only stores numbers, and updateGfx()
 * later formats whatever was stored last through items(). Frame time gathers in elapsed_, which
 * decides when a drawing is due and which refresh() raises to force one. The screen exists only
 * after initialize() has succeeded; until then updateGfx() draws nothing.
 */
#include "glass/VskEDCS.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "Amx.h"
#include "NyxContext.h"
#include "VskAircraft.h"
#include "base/VskDigitalScreen.h"
#include "VskOptions.h"
#include "engines/VskElectricEngine.h"

namespace {

std::string format(char const* fmt, double v) {
    char text[48];
    std::snprintf(text, sizeof text, fmt, v);
    return text;
}

char const* const buttons[] = {"charge button", "mode button", "plus button", "minus button", "enter button"};

}  // namespace

VskEDCS::VskEDCS(NyxScene* scene)
    : VskInstrument(scene),
      large_font_("lnav.ttf", 25, NyxFont::POLYGON, "VskEDCS: couldn't open font "),
      small_font_("lnav.ttf", 20, NyxFont::POLYGON, "VskEDCS: couldn't open font ") {
    name_ = " EDCS";
}

VskEDCS::~VskEDCS() = default;

bool VskEDCS::initialize(char const* file, AmxPoint3f const& pos, double width, double height,
                         AmxPoint3f const& screen_pos, double screen_width, double screen_height,
                         VskOptions const& options) {
    if (!loadVisualModel(file, pos, width, height)) return false;
    if (!options.use_pbuffer && !options.use_fbo) return false;
    screen_ = new VskDigitalScreen(scene_, options);
    screen_->setGeometry(screen_pos, static_cast<float>(screen_width), static_cast<float>(screen_height));
    screen_->setResolution(256, 256);
    std::fill(screen_->background_, screen_->background_ + 4, 1.0f);
    addChild(screen_.get());
    dock_transform_->addChild(screen_.get());
    return true;
}

void VskEDCS::eomIter(double, VskAircraft const& aircraft) {
    auto const* e = dynamic_cast<VskElectricEngine const*>(aircraft.engine_);
    // The cast gives null for another kind of engine and for a null pointer alike, and the last
    // readings then stay on display.
    if (!e) return;
    // Direct drive: the motor turns with the propeller.
    cell_voltage_ = e->cell_voltage_;
    battery_voltage_ = e->voltage_;
    // From radians per second to turns per minute: 209.44 rad/s is about 2000 rpm.
    rpm_ = e->prop_omega_ * 60.0 / Amx::twopi;
    current_ = e->current_;
    power_ = e->power_;
    charge_ = 100.0 * e->charge_;
}

std::vector<VskEDCS::Item> VskEDCS::items() const {
    // The left column has eight rows 32 pixels apart, from y 229 down to 5, which fills the
    // 256-pixel height. A new row there means respacing the others.
    return {
        {format("%3.0f", fixed_reading_2_), false, 5, 229},
        {format("%3.0f", fixed_reading_3_), false, 5, 197},
        {format("%3.0f", fixed_reading_4_), false, 5, 165},
        {format("%3.0f", fixed_reading_5_), false, 5, 133},
        {format("%3.0f", battery_voltage_), false, 5, 101},
        {format("%3.0f", fixed_reading_1_), false, 5, 69},
        {"EXT", false, 5, 37},
        {"RET", false, 5, 5},
        {format("%3.1f kW", power_ / 1000.0), true, 80, 100},
        {format("%3.0f %%", charge_), true, 180, 100},
        {format("%3.0f A", current_), true, 80, 50},
        {format("%4.0f rpm", rpm_), true, 80, 5},
        {format("%.2f V", cell_voltage_), true, 180, 5},
    };
}

void VskEDCS::updateGfx(double dt, VskFlightView const&) {
    elapsed_ += dt;
    if (elapsed_ < redraw_interval) return;
    NyxFont* large = large_font_.get();
    NyxFont* small = large ? small_font_.get() : nullptr;
    // Both fonts are needed, as the items mix the two sizes.
    if (!small) return;
    // A failed start leaves elapsed_ past the interval, so the next frame tries again instead of
    // waiting a whole interval.
    if (!screen_ || !screen_->beginUpdate()) return;
    if (NyxContext* context = NyxContext::getCurrent())
        context->setColor(NyxColor4f(0, 0, 0, 1));
    else
        glColor4f(0, 0, 0, 1);
    for (Item const& item : items())
        (item.large ? large : small)->output(static_cast<float>(item.x), static_cast<float>(item.y), item.text);
    screen_->endUpdate();
    elapsed_ = 0;
}

void VskEDCS::refresh(VskFlightView const& view) {
    // Lifting elapsed_ to the interval is enough, since updateGfx() turns back only below it.
    // Taking the larger value keeps time already gathered, and if the drawing fails it stays due.
    elapsed_ = std::max(elapsed_, redraw_interval);
    updateGfx(0.0, view);
}

void VskEDCS::trace(NyxNode* node, char const* what) const {
    if (!node) return;
    // Only nodes with one of the five listed names give a line, such as "EDCS: mode button
    // clicked"; a click elsewhere on the model is silent.
    for (char const* b : buttons)
        if (node->name_ == b) std::fprintf(stderr, "EDCS: %s %s\n", b, what);
}

void VskEDCS::mouseClick(int, int, int, NyxNode* node) { trace(node, "clicked"); }

void VskEDCS::mouseRelease(int, int, int, NyxNode* node) { trace(node, "released"); }
