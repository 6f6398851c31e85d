#pragma once
// Quiet air for research thermals: an atmosphere with no thermals or sink
// over level ground at sea level, half a degree each way around (45N, 6E),
// its weather clock at 600 s. Shared by the research thermal's tests and the
// damaged-file runs of its readers.

#include <memory>

#include <gtest/gtest.h>

#include "FakeSimulation.h"
#include "FakeTerrain.h"
#include "KbxRef.h"
#include "LocalGrid.h"
#include "TestSupport.h"
#include "VskAtmosphere.h"
#include "VskResearchThermal.h"
#include "VskSituation.h"

namespace weathertest {

inline constexpr vttest::LocalGrid research_centre{45.0, 6.0};

class ResearchAirTest : public ::testing::Test {
protected:
    ResearchAirTest() {
        double const lat0 = research_centre.lat0, lon0 = research_centre.lon0;
        VskGeoBounds const bounds{lat0 - 0.5, lon0 - 0.5, lat0 + 0.5, lon0 + 0.5};
        atm_ = std::make_unique<VskAtmosphere>(&ground_, bounds, nullptr);
        VskSituation stn;
        stn.max_num_thermals = 0;
        stn.max_num_sink = 0;
        atm_->initialize(stn);
        atm_->setWeatherTime(600 * 1000);
    }
    ~ResearchAirTest() override { err_.text(); }

    // A research thermal at the centre: 3000 m high, 500 m radius, 4 m/s.
    KbxRef<VskResearchThermal> make() {
        return new VskResearchThermal(*atm_, research_centre.lat0, research_centre.lon0, 0.0, 3000.0f, 500.0f, 4.0f,
                                      2.0f, 1000000.0f, 0.0f);
    }

    vttest::FakeSimulation sim_;
    vttest::StderrCapture err_;
    vttest::TempDir dir_;
    vttest::FakeTerrain ground_{0.0};
    std::unique_ptr<VskAtmosphere> atm_;
};

}  // namespace weathertest
