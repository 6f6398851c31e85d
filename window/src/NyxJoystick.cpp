/*
 * Wraps one SDL joystick as lists of named axes, buttons and hats, and turns its readings into
 * calibrated positions. initialize() builds the lists from the device, update() copies SDL's state
 * into them, and the query methods read the stored copy, so they show the state as of the last
 * update. An axis keeps its scaled raw position beside the value derived from it with min, max and
 * ctr; code here that changes the inputs calls recompute() afterwards.
 */
#include "NyxJoystick.h"

#include <cmath>

#include <SDL2/SDL_joystick.h>

#include "KbxLogger.h"
#include "NyxJoystickNames.h"

namespace {

// Appends n elements of a kind, named by the naming table; with ignore they
// are only logged.
template <class Element>
void collect(std::vector<Element>& out, int n, Nyx::JoystickElement kind, char const* found, bool ignore) {
    for (int i = 0; i < n; ++i) {
        Element e;
        e.name = Nyx::joystickElementName(kind, i);
        e.element = i;
        Kbx::logDebug() << found << e.name << Kbx::endl;
        // ignore holds for the whole call, so a list ends up either complete or empty, and an
        // element's position in it equals its SDL index.
        if (ignore) {
            Kbx::logDebug() << " - ignored" << Kbx::endl;
            continue;
        }
        out.push_back(e);
    }
}

}  // namespace

bool NyxJoystick::initialize(SDL_Joystick* device) {
    device_ = device;
    name_ = Nyx::joystickDeviceName(device ? SDL_JoystickName(device) : nullptr);
    Kbx::logDebug() << "Found joystick: " << name_ << Kbx::endl;
    axes_.clear();
    buttons_.clear();
    hats_.clear();
    if (!device) return true;

    collect(axes_, SDL_JoystickNumAxes(device), Nyx::JoystickElement::axis, "Found axis: ", false);
    collect(buttons_, SDL_JoystickNumButtons(device), Nyx::JoystickElement::button, "Found button: ", false);
    collect(hats_, SDL_JoystickNumHats(device), Nyx::JoystickElement::hat, "Found hat switch: ", disable_hats_);
    Kbx::logDebug() << "Found " << axes_.size() << " axis, " << buttons_.size() << " buttons, " << hats_.size()
                    << " hat switches" << Kbx::endl;
    return true;
}

bool NyxJoystick::update() {
    if (!device_) return true;
    // SDL's values change only here: the launcher runs no SDL event loop.
    SDL_JoystickUpdate();
    for (Axis& a : axes_) {
        a.raw = rawValue(SDL_JoystickGetAxis(device_, a.element), axis_min, axis_max);
        recompute(a);
    }
    for (Button& b : buttons_) b.pressed = SDL_JoystickGetButton(device_, b.element) != 0;
    for (HatSwitch& h : hats_) h.code = hatCode(hatPosition(SDL_JoystickGetHat(device_, h.element)));
    return true;
}

bool NyxJoystick::button(int index, bool repeat) {
    if (index < 0 || index >= static_cast<int>(buttons_.size())) return false;
    Button& b = buttons_[static_cast<std::size_t>(index)];
    // A release re-arms the latch only when this method sees it: a release and a new press between
    // two calls count as the same press.
    if (!b.pressed) {
        b.latched = false;
        return false;
    }
    if (repeat) return true;
    // Held over three calls without repeat, a button gives true, false, false; with repeat it
    // gives true each time and leaves the latch alone.
    if (b.latched) return false;
    b.latched = true;
    return true;
}

double NyxJoystick::axis(int index) const {
    if (index < 0 || index >= static_cast<int>(axes_.size())) return 0;
    return axes_[static_cast<std::size_t>(index)].value;
}

int NyxJoystick::findAxisIdx(std::string const& name) const {
    for (std::size_t i = 0; i < axes_.size(); ++i)
        if (axes_[i].name == name) return static_cast<int>(i);
    return -1;
}

bool NyxJoystick::calibrateLimits() {
    update();
    for (Axis& a : axes_) {
        // Limits only widen here, so repeated calls while the stick is moved to its ends collect
        // the full travel.
        if (a.raw < a.min) a.min = a.raw;
        if (a.raw > a.max) a.max = a.raw;
        recompute(a);
    }
    return true;
}

bool NyxJoystick::calibrateCenter() {
    update();
    for (Axis& a : axes_) {
        a.ctr = a.raw;
        recompute(a);
    }
    return true;
}

void NyxJoystick::recompute(Axis& a) { a.value = calibratedValue(a.raw, a.min, a.max, a.ctr); }

// Maps lmin..lmax linearly to -1..1: with limits 0 and 100, 75 gives 2 * 75 / 100 - 1 = 0.5.
double NyxJoystick::rawValue(long v, long lmin, long lmax) {
    if (lmax <= lmin) return 0;
    return 2.0 * (static_cast<double>(v) - static_cast<double>(lmin)) /
               (static_cast<double>(lmax) - static_cast<double>(lmin)) -
           1.0;
}

// Scales the two sides of ctr separately, so that an off-middle centre still gives 0. With min
// -0.8, ctr 0.1 and max 0.9, raw 0.5 gives 0.4 / 0.8 = 0.5 and raw -0.35 gives -0.45 / 0.9 = -0.5.
// Nothing is clamped: raw 1.0 gives 1.125.
double NyxJoystick::calibratedValue(double raw, double min, double max, double ctr) {
    double value = 0;
    // !(max > min) also holds when either is NaN.
    if (!(max > min)) {
        value = ctr;
    } else if (raw > ctr) {
        double const d = max - ctr;
        value = std::fabs(d) > 1e-6 ? (raw - ctr) / d : 0;
    } else {
        double const d = ctr - min;
        value = std::fabs(d) > 1e-6 ? (raw - ctr) / d : 0;
    }
    // Limits from a damaged file (infinities) must not feed the controls NaN.
    return std::isfinite(value) ? value : 0;
}

int NyxJoystick::hatPosition(unsigned sdl_hat) {
    switch (sdl_hat) {
    case SDL_HAT_UP:
        return 0;
    case SDL_HAT_RIGHTUP:
        return 1;
    case SDL_HAT_RIGHT:
        return 2;
    case SDL_HAT_RIGHTDOWN:
        return 3;
    case SDL_HAT_DOWN:
        return 4;
    case SDL_HAT_LEFTDOWN:
        return 5;
    case SDL_HAT_LEFT:
        return 6;
    case SDL_HAT_LEFTUP:
        return 7;
    default:
        return 8;
    }
}

// Codes 1 to 4 are up, right, down and left, 5 to 8 the diagonals clockwise from right-up; 0
// stands for other positions.
int NyxJoystick::hatCode(int position) {
    static int const codes[8] = {1, 5, 2, 6, 3, 7, 4, 8};
    return position >= 0 && position < 8 ? codes[position] : 0;
}
