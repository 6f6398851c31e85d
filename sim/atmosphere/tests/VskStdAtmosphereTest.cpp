#include <cmath>

#include <gtest/gtest.h>

#include "VskStdAtmosphere.h"

namespace {

// Reference values of the U.S. Standard Atmosphere, 1976 (NOAA, NASA, USAF;
// U.S. Government Printing Office, Washington D.C.), tabulated by
// geopotential altitude: temperature in kelvin, pressure in Pa, density in
// kg/m3. 11000 m is the tropopause.
struct Reference {
    double alt, kelvin, pressure, density;
};
constexpr Reference us1976[] = {
    {0.0, 288.150, 101325.0, 1.22500},
    {1000.0, 281.650, 89874.6, 1.11164},
    {2000.0, 275.150, 79495.2, 1.00649},
    {5000.0, 255.650, 54019.9, 0.736116},
    {11000.0, 216.650, 22632.1, 0.363918},
};

TEST(VskStdAtmosphereTest, MatchesTheUS1976StandardWithinPointThreePercent) {
    VskStdAtmosphere atm;
    for (auto const& r : us1976) {
        EXPECT_NEAR(atm.getTemperature(r.alt) + 273.15, r.kelvin, 0.003 * r.kelvin) << r.alt;
        EXPECT_NEAR(atm.getPressure(r.alt), r.pressure, 0.003 * r.pressure) << r.alt;
        EXPECT_NEAR(atm.getDensity(r.alt), r.density, 0.003 * r.density) << r.alt;
        // Density, pressure and temperature agree with the gas law as well.
        double const rho = atm.getPressure(r.alt) / (287.053 * (atm.getTemperature(r.alt) + 273.15));
        EXPECT_NEAR(atm.getDensity(r.alt), rho, 0.003 * rho) << r.alt;
    }
}

TEST(VskStdAtmosphereTest, HoldsTheEndValuesOutsideTheTables) {
    VskStdAtmosphere atm;
    for (double alt : {-500.0, -800.0, -1e6}) {
        EXPECT_DOUBLE_EQ(atm.getTemperature(alt), 18.3);
        EXPECT_DOUBLE_EQ(atm.getPressure(alt), 107508.0);
        EXPECT_DOUBLE_EQ(atm.getDensity(alt), 1.2854);
    }
    EXPECT_DOUBLE_EQ(atm.getTemperature(150000.0), -273.15);
    for (double alt : {85000.0, 90000.0, 5e6}) {
        EXPECT_EQ(atm.getPressure(alt), 0.0);
        EXPECT_EQ(atm.getDensity(alt), 0.0);
        EXPECT_EQ(atm.getSqrtDensityFactor(alt), 0.0);
    }
}

TEST(VskStdAtmosphereTest, InterpolatesLinearlyBetweenPoints) {
    VskStdAtmosphere atm;
    EXPECT_DOUBLE_EQ(atm.getTemperature(5500.0), 15.0 - 0.5 * 71.5);
    EXPECT_DOUBLE_EQ(atm.getPressure(750.0), 0.5 * (95480.0 + 89889.0));
    for (double alt : {11000.0, 14000.0, 20100.0}) EXPECT_DOUBLE_EQ(atm.getTemperature(alt), -56.5);
    EXPECT_GT(atm.getTemperature(20200.0), -56.5);
    // Queries in any order give the same answers as fresh ones.
    for (double alt : {30000.0, 100.0, 7777.0, -100.0, 45000.0})
        EXPECT_EQ(atm.getDensity(alt), VskStdAtmosphere().getDensity(alt)) << alt;
}

TEST(VskStdAtmosphereTest, DerivedTables) {
    VskStdAtmosphere atm;
    EXPECT_EQ(atm.getSqrtDensityFactor(0.0), 1.0);
    EXPECT_NEAR(atm.getSqrtDensityFactor(-500.0), std::sqrt(1.2854 / 1.2255), 1e-12);
    EXPECT_NEAR(atm.getSqrtDensityFactor(-500.0), 1.0241, 1e-4);
    EXPECT_NEAR(atm.getSqrtDensityFactor(10000.0), std::sqrt(0.4125 / 1.2255), 1e-12);
    EXPECT_EQ(atm.sqrt_density_factor_.size(), 1601);

    double const t0 = 288.15;
    EXPECT_NEAR(atm.getViscosity(0.0), 1.71e-5 * std::pow(t0 / 273.0, 1.5) * 383.4 / (t0 + 110.4), 1e-15);
    EXPECT_NEAR(atm.getViscosity(0.0), 1.784e-5, 0.001e-5);
    EXPECT_EQ(atm.viscosity_.size(), 161);
    // Colder air is less viscous.
    EXPECT_LT(atm.getViscosity(11000.0), atm.getViscosity(0.0));
}

}  // namespace
