#pragma once
// Ground for the lee-wave searches: an elevation profile along one course
// through a centre point (ridges across that course), optionally ending at
// a distance along it. It counts its queries and notices overlapping ones,
// can take its time per query and report loaded data growing, and offers a
// reader lock like the streaming terrain.

#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "Amx.h"
#include "FakeGround.h"
#include "KbxMutex.h"
#include "KbxThread.h"
#include "TzxGeo.h"
#include "TzxSearchTriangle.h"
#include "VskSituation.h"

namespace weathertest {

// Parallel ridges as a profile: mean elevation m, peak to trough p, one
// ridge every period metres.
inline std::function<double(double)> ridges(double m, double p, double period) {
    return [=](double s) { return m - p / 2.0 * std::cos(Amx::twopi * s / period); };
}

// Weather for the wave searches alone: no thermals or sink, thermal ceiling
// 500 m, one wind layer of the strength blowing toward the course (degrees).
inline VskSituation waveOnlySituation(double toward, double strength) {
    VskSituation stn;
    stn.max_num_thermals = 0;
    stn.max_num_sink = 0;
    stn.thermal_ceiling = 500.0;
    stn.wind_layers.push_back({0.0, toward + 180.0, strength});
    return stn;
}

class WaveGround : public vttest::FakeGround {
public:
    WaveGround(double lat0, double lon0, double course)
        : FakeGround(3e-5), lat0_(lat0), lon0_(lon0), course_(course * Amx::deg_to_rad) {}

    // Elevation by the distance along the course from the centre (m).
    std::function<double(double)> profile_ = [](double) { return 0.0; };
    double end_ = 1e12;  // no ground beyond this distance along the course
    unsigned sleep_us_ = 0;
    bool grow_ = false;  // every guaranteed query loads data
    bool use_reader_ = false;

    double along(double lat, double lon) const {
        double const n = (lat - lat0_) * Amx::deg_to_rad * Tzx::earth_radius;
        double const e = (lon - lon0_) * Amx::deg_to_rad * Tzx::earth_radius * std::cos(lat0_ * Amx::deg_to_rad);
        return n * std::cos(course_) + e * std::sin(course_);
    }
    double elevationAt(double lat, double lon) const override { return profile_(along(lat, lon)); }
    bool hasGround(double lat, double lon) const override { return along(lat, lon) <= end_; }

    bool findTriangle(double lat, double lon, TzxSearchTriangle& tri) const override {
        Overlap guard(*this);
        ++queries_;
        // Beyond the end the record keeps its previous answer.
        if (!hasGround(lat, lon)) return false;
        return FakeGround::findTriangle(lat, lon, tri);
    }
    double calcElevationGuaranteed(double lat, double lon, TzxSearchTriangle& tri) const override {
        if (sleep_us_) KbxThread::usleep(sleep_us_);
        if (grow_) loaded_ += 1000;
        return findTriangle(lat, lon, tri) ? tri.height_ : no_data;
    }
    KbxMutex* readerLock() const override { return use_reader_ ? &reader_lock_ : nullptr; }
    std::int64_t loadedBytes() const override { return loaded_; }

    // Plain counters: the callers serialise their queries.
    mutable int queries_ = 0;
    mutable std::int64_t loaded_ = 0;
    mutable std::atomic<bool> overlapped_{false};
    mutable KbxMutex reader_lock_;

private:
    struct Overlap {
        explicit Overlap(WaveGround const& g) : g_(g) {
            if (g_.in_flight_.fetch_add(1) > 0) g_.overlapped_ = true;
        }
        ~Overlap() { g_.in_flight_.fetch_sub(1); }
        WaveGround const& g_;
    };

    double lat0_, lon0_, course_;
    mutable std::atomic<int> in_flight_{0};
};

}  // namespace weathertest
