/*
 * Turns SDL's device name and element indexes into the names that the joystick classes store, log
 * and compare.
 */
#include "NyxJoystickNames.h"

namespace Nyx {

namespace {

char const* const axis_names[first_slider_axis] = {"X Axis",     "Y Axis",     "Z Axis",
                                                   "X Rotation", "Y Rotation", "Z Rotation"};

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// "base", then "base 2", "base 3" ... for the later ones.
std::string numberedFromSecond(char const* base, int n) {
    return n == 0 ? std::string(base) : std::string(base) + " " + std::to_string(n + 1);
}

}  // namespace

// Control characters and '#' become blanks before the trimming, so a name made up of nothing else
// ends as "Joystick". Inner blanks are not merged: "Pad #1" becomes "Pad  1".
std::string joystickDeviceName(char const* sdl_name) {
    std::string name = sdl_name ? sdl_name : "";
    for (char& c : name) {
        // Plain char may be signed; without the cast, UTF-8 bytes from 0x80 up could compare below
        // 0x20 and be blanked.
        auto const u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f || c == '#') c = ' ';
    }
    std::size_t begin = 0;
    while (begin < name.size() && isBlank(name[begin])) ++begin;
    std::size_t end = name.size();
    while (end > begin && isBlank(name[end - 1])) --end;
    name = name.substr(begin, end - begin);
    return name.empty() ? "Joystick" : name;
}

std::string joystickElementName(JoystickElement kind, int index) {
    if (index < 0) return {};
    switch (kind) {
    case JoystickElement::axis:
        if (index < first_slider_axis) return axis_names[index];
        // The first axis past the table is "Slider", the next one "Slider 2".
        return numberedFromSecond("Slider", index - first_slider_axis);
    case JoystickElement::button:
        return "Button " + std::to_string(index + 1);
    case JoystickElement::hat:
        return numberedFromSecond("Hat Switch", index);
    }
    return {};
}

}  // namespace Nyx
