#pragma once
// An RGBA colour of four floats, 0 to 1, as the data files carry it. The
// drawing code converts it to its own colour type.

struct VskColor4f {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;

    constexpr VskColor4f() = default;
    constexpr VskColor4f(float r_, float g_, float b_, float a_) : r(r_), g(g_), b(b_), a(a_) {}

    constexpr bool operator==(VskColor4f const&) const = default;
};
