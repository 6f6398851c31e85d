#pragma once
// Our reading of an IGC file against gpsbabel's: the same times, positions
// (to 0.001 minute) and altitudes.

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GpsbabelTrack.h"
#include "IGC.h"

namespace vttest {

inline std::string igcTimeText(IGC::Fix const& f) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", f.time_.hour_, f.time_.minute_, f.time_.second_);
    return buf;
}

// gpsbabel gives a pressure-altitude track before the GNSS one when the
// file has pressure altitudes; each must match our fixes.
inline void expectSameFixes(IGC::LogFile& ours, std::string const& path) {
    bool ok = false;
    std::vector<vttest::GpsbabelPoint> const rows = vttest::gpsbabelIgcTrack(path, ok);
    ASSERT_TRUE(ok);
    int const n = ours.getNumFixes();
    ASSERT_GT(n, 0);
    bool const two = ours.hasPressAltitude();
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(two ? 2 * n : n));
    // gpsbabel prints six decimals of a degree: half a unit on top of the
    // 0.001 minute of the file.
    double const tolerance = 0.0005 / 60.0 + 0.6e-6;
    for (std::size_t k = 0; k < rows.size(); ++k) {
        int const i = static_cast<int>(k % static_cast<std::size_t>(n));
        IGC::Fix const& f = ours.getFix(i);
        bool const press = two && k < static_cast<std::size_t>(n);
        SCOPED_TRACE("row " + std::to_string(k));
        EXPECT_EQ(rows[k].time, igcTimeText(f));
        EXPECT_NEAR(rows[k].lat, f.pos_.getLatitude(), tolerance);
        EXPECT_NEAR(rows[k].lon, f.pos_.getLongitude(), tolerance);
        EXPECT_EQ(rows[k].alt, press ? f.getPressAltitude() : f.getGNSSAltitude());
    }
}

}  // namespace vttest
