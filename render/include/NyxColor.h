#pragma once
// Colours of four components red, green, blue, alpha. Values are not
// normalised: an image's accessors move its stored numbers into them as they
// are (0-255 for 8-bit channels, 0-65535 for 16-bit grey, floats as floats).

#include <limits>

struct NyxColor4i {
    int r = 0, g = 0, b = 0, a = 0;

    NyxColor4i() = default;
    NyxColor4i(int red, int green, int blue, int alpha) : r(red), g(green), b(blue), a(alpha) {}

    int& operator[](int i) { return i == 0 ? r : i == 1 ? g : i == 2 ? b : a; }
    int operator[](int i) const { return i == 0 ? r : i == 1 ? g : i == 2 ? b : a; }
    bool operator==(NyxColor4i const&) const = default;

    // Hue in degrees (0 <= h < 360), saturation and value in 0..1, from the
    // components taken as 0..255. A colour without saturation has the largest
    // double as its hue.
    void getHSV(double& hue, double& saturation, double& value) const;
    // The inverse: r, g, b from hue in degrees (wrapped into 0..360),
    // saturation and value in 0..1, as 0..255 truncated; alpha unchanged.
    // Without saturation the colour is grey and the hue does not matter.
    void setHSV(double hue, double saturation, double value);
};

struct NyxColor4d {
    double r = 0, g = 0, b = 0, a = 0;

    NyxColor4d() = default;
    NyxColor4d(double red, double green, double blue, double alpha) : r(red), g(green), b(blue), a(alpha) {}

    double& operator[](int i) { return i == 0 ? r : i == 1 ? g : i == 2 ? b : a; }
    double operator[](int i) const { return i == 0 ? r : i == 1 ? g : i == 2 ? b : a; }
    bool operator==(NyxColor4d const&) const = default;
};

struct NyxColor4f {
    float r = 0, g = 0, b = 0, a = 0;

    NyxColor4f() = default;
    NyxColor4f(float red, float green, float blue, float alpha) : r(red), g(green), b(blue), a(alpha) {}

    float& operator[](int i) { return i == 0 ? r : i == 1 ? g : i == 2 ? b : a; }
    float operator[](int i) const { return i == 0 ? r : i == 1 ? g : i == 2 ? b : a; }
    bool operator==(NyxColor4f const&) const = default;
};
