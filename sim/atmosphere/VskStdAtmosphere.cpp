#include "VskStdAtmosphere.h"

#include <cmath>

namespace {

struct TempPoint {
    double alt, temp;
};

// Temperature profile in deg C; the sea-level values of the pressure and
// density rows below are the simulator's own (101350 Pa, 1.2255 kg/m3).
constexpr TempPoint temperature[] = {
    {-500, 18.3},   {0, 15.0},      {11000, -56.5}, {20100, -56.5},   {30000, -46.7},    {40000, -22.8},
    {50000, -2.5},  {60000, -17.5}, {70000, -53.5}, {100000, -273.15}, {110000, -273.15},
};

struct AirPoint {
    double alt, pressure, density;
};

constexpr AirPoint air[] = {
    {-500, 107508, 1.2854}, {0, 101350, 1.2255},    {500, 95480, 1.1677},   {1000, 89889, 1.112},
    {1500, 84565, 1.0583},  {2000, 79500, 1.0067},  {2500, 74684, 0.957},   {3000, 70107, 0.9092},
    {3500, 65759, 0.8633},  {4000, 61633, 0.8191},  {4500, 57718, 0.7768},  {5000, 54008, 0.7361},
    {5500, 50493, 0.697},   {6000, 47166, 0.6596},  {6500, 44018, 0.6237},  {7000, 41043, 0.5893},
    {7500, 38233, 0.5564},  {8000, 35581, 0.525},   {8500, 33080, 0.4949},  {9000, 30723, 0.4661},
    {9500, 28504, 0.4387},  {10000, 26416, 0.4125}, {11000, 22612, 0.3637}, {12000, 19312, 0.3106},
    {13000, 16494, 0.2652}, {14000, 14087, 0.2265}, {15000, 12031, 0.1935}, {20000, 5467, 0.0879},
    {30000, 1197, 0.0184},  {40000, 287, 0.004},    {50000, 80, 0.001},     {60000, 22, 0.0003},
    {70000, 6, 0.0001},     {80000, 0, 0},          {90000, 0, 0},
};

}  // namespace

VskStdAtmosphere::VskStdAtmosphere() {
    for (auto const& p : temperature) temperature_.append(p.alt, p.temp);
    for (auto const& p : air) {
        pressure_.append(p.alt, p.pressure);
        density_.append(p.alt, p.density);
    }

    // Sutherland's law, 1.71e-5 Pa s at 273 K, constant 110.4 K.
    for (int i = 0; i < 161; ++i) {
        double const h = -500.0 + 500.0 * i;
        double const t = temperature_.eval(h) + 273.15;
        viscosity_.append(h, 1.71e-5 * std::pow(t / 273.0, 1.5) * 383.4 / (t + 110.4));
    }

    double const rho0 = density_.eval(0.0);
    for (double h = -500.0; h < 800000.0; h += 500.0)
        sqrt_density_factor_.append(h, std::sqrt(density_.eval(h) / rho0));
}
