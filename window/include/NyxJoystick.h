#pragma once
// One joystick or game pad, read through SDL's joystick API: its axes as
// values around 0 corrected by a per-axis calibration, its buttons with a
// one-shot latch, and its hat switches as direction codes. Made and owned by
// NyxJoysticks, which opens and closes the SDL device.

#include <string>
#include <vector>

struct _SDL_Joystick;
typedef struct _SDL_Joystick SDL_Joystick;

class NyxJoystick {
public:
    struct Axis {
        std::string name;
        // Calibrated: -1 at min, 0 at ctr, +1 at max; not clamped.
        double value = 0;
        // The device's value mapped linearly onto -1 ... +1.
        double raw = 0;
        // Calibration in raw units; with -1, +1, 0 value equals raw.
        double min = -1;
        double max = 1;
        double ctr = 0;
        bool enabled = true;
        // SDL's axis index.
        int element = -1;
    };
    struct Button {
        std::string name;
        bool pressed = false;
        // Set when a press has been reported by button(i, false).
        bool latched = false;
        int element = -1;
    };
    struct HatSwitch {
        std::string name;
        // 0 centred, 1-4 up, right, down, left, 5-8 up-right, down-right,
        // down-left, up-left.
        int code = 0;
        int element = -1;
    };

    // The range of SDL's axis values.
    static constexpr long axis_min = -32768;
    static constexpr long axis_max = 32767;

    NyxJoystick() = default;
    NyxJoystick(NyxJoystick const&) = delete;
    NyxJoystick& operator=(NyxJoystick const&) = delete;

    // Takes the device's name and lists its axes, buttons and (unless
    // disable_hats_ is set) hats. The device is not owned. True.
    bool initialize(SDL_Joystick* device);
    // Reads every axis, button and hat once. True.
    bool update();

    // Whether the button is down. With repeat, on every call while it is
    // held; without, once per press (on the first call after it began). False
    // for an index outside the buttons.
    bool button(int index, bool repeat);
    // The axis's calibrated value, 0 for an index outside the axes.
    double axis(int index) const;
    // Index of the first axis of the name, -1 if none.
    int findAxisIdx(std::string const& name) const;

    // Reads the device and widens each axis's limits to the current raw
    // value. True.
    bool calibrateLimits();
    // Reads the device and takes each axis's raw value as its centre. True.
    bool calibrateCenter();
    void clearHWCalib() { hw_calib_ = false; }
    void close() {}

    // The raw value of a device value v in the logical range lmin ... lmax:
    // lmin gives -1, lmax +1; 0 for an empty range.
    static double rawValue(long v, long lmin, long lmax);
    // The calibrated value of raw: the side above ctr scaled by max - ctr,
    // the side below by ctr - min (0 when that span is 1e-6 or less); ctr
    // when max <= min. Never NaN or infinite: a value that is not finite
    // gives 0.
    static double calibratedValue(double raw, double min, double max, double ctr);
    // The hat position (0 up, then clockwise to 7 up-left, anything else
    // centred) of SDL's hat bit mask; 8 when centred.
    static int hatPosition(unsigned sdl_hat);
    // The direction code of a hat position.
    static int hatCode(int position);

    std::vector<Axis> axes_;
    std::vector<Button> buttons_;
    std::vector<HatSwitch> hats_;
    std::string name_;
    bool disable_hats_ = false;
    // Whether the device's own calibration is in use; kept for the
    // calibration file, the arithmetic does not depend on it.
    bool hw_calib_ = true;
    SDL_Joystick* device_ = nullptr;

private:
    static void recompute(Axis& a);
};
