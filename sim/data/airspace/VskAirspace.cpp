#include "airspace/VskAirspace.h"

#include <array>

namespace {

using Style = VskAirspace::ClassStyle;

constexpr VskColor4f no_colour{0.0f, 0.0f, 0.0f, 0.0f};
constexpr VskColor4f green{0.0f, 0.5f, 0.0f, 1.0f};
constexpr VskColor4f blue{0.0f, 0.0f, 1.0f, 1.0f};
constexpr VskColor4f red{1.0f, 0.0f, 0.0f, 1.0f};
constexpr VskColor4f red_fill{1.0f, 0.0f, 0.0f, 0.5f};

std::array<Style, VskAirspace::num_categories> const& builtinStyles() {
    static std::array<Style, VskAirspace::num_categories> const styles = {{
        {no_colour, no_colour, 2, false, true},     // other
        {green, no_colour, 2, false, true},    // A
        {green, no_colour, 2, false, true},    // B
        {green, no_colour, 2, false, true},    // C
        {green, no_colour, 1, false, true},    // D
        {green, no_colour, 1, false, true},    // E
        {green, no_colour, 1, false, false},   // G
        {blue, no_colour, 2, false, true},     // P
        {blue, no_colour, 2, false, true},     // Q
        {blue, no_colour, 2, false, true},     // R
        {red, no_colour, 2, false, true},      // W
        {red, red_fill, 1, true, true},    // CTR
        {red, red_fill, 1, true, true},    // TIA
        {red, red_fill, 1, true, true},    // TIZ
    }};
    return styles;
}

bool validCategory(int category) { return category >= 0 && category < VskAirspace::num_categories; }

}  // namespace

VskAirspace::VskAirspace() {
    for (int i = 0; i < num_categories; ++i) styles_[i] = builtinStyles()[static_cast<std::size_t>(i)];
}

VskAirspace::~VskAirspace() = default;

VskAirspace::ClassStyle const& VskAirspace::style(int category) const {
    return styles_[validCategory(category) ? category : 0];
}

VskAirspace::ClassStyle const& VskAirspace::defaultStyle(int category) {
    return builtinStyles()[static_cast<std::size_t>(validCategory(category) ? category : 0)];
}

int VskAirspace::categoryCode(std::string const& class_text) {
    static char const* const names[num_categories] = {nullptr, "A", "B", "C", "D", "E", "G",
                                                      "P",     "Q", "R", "W", "CTR", "TIA", "TIZ"};
    for (int i = 1; i < num_categories; ++i) {
        if (class_text == names[i]) return i;
    }
    return 0;
}

bool VskAirspace::isInside(double lat, double lon, VskAirspaceItem*& item) const {
    VskAirspaceItem* best = nullptr;
    for (KbxRef<VskAirspaceItem> const& it : items_) {
        // An item of no higher category than the best so far cannot win.
        if (!it.valid() || (best && it->category_ <= best->category_)) continue;
        if (it->isInside(lat, lon)) best = it.get();
    }
    if (!best) return false;
    item = best;
    return true;
}

bool VskAirspace::isInside(double lat, double lon, double alt, double ground_elev, VskAirspaceItem*& item) const {
    for (KbxRef<VskAirspaceItem> const& it : items_) {
        if (it.valid() && it->isInside(lat, lon, alt, ground_elev)) {
            item = it.get();
            return true;
        }
    }
    return false;
}

void VskAirspace::redraw2D(VskAirspaceCanvas& canvas) const {
    for (KbxRef<VskAirspaceItem> const& it : items_) {
        if (it.valid() && style(it->category_).visible_) it->redraw2D(this, canvas);
    }
}
