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
#include "KbxMutex.h"
#include "KbxThread.h"
#include "TzxGeo.h"
#include "TzxGroundQuery.h"
#include "TzxSearchTriangle.h"

namespace weathertest {

class WaveGround : public TzxGroundQuery {
public:
    WaveGround(double lat0, double lon0, double course) : lat0_(lat0), lon0_(lon0), course_(course * Amx::deg_to_rad) {}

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
    double elevationAt(double lat, double lon) const { return profile_(along(lat, lon)); }

    bool findTriangle(double lat, double lon, TzxSearchTriangle& tri) const override {
        Overlap guard(*this);
        ++queries_;
        if (along(lat, lon) > end_) return false;
        double const d = 3e-5;
        double const la[3] = {lat - d, lat - d, lat + 2.0 * d};
        double const lo[3] = {lon - d, lon + 2.0 * d, lon - d};
        tri.p0_ = earth(la[0], lo[0], elevationAt(la[0], lo[0]));
        tri.p1_ = earth(la[1], lo[1], elevationAt(la[1], lo[1]));
        tri.p2_ = earth(la[2], lo[2], elevationAt(la[2], lo[2]));
        tri.w0_ = tri.w1_ = tri.w2_ = 1.0 / 3.0;
        tri.height_ = elevationAt(lat, lon);
        tri.normal_dirty_ = true;
        return true;
    }
    double calcElevation(double lat, double lon, double) const override {
        return along(lat, lon) > end_ ? no_data : elevationAt(lat, lon);
    }
    double calcElevationGuaranteed(double lat, double lon, TzxSearchTriangle& tri) const override {
        if (sleep_us_) KbxThread::usleep(sleep_us_);
        if (grow_) loaded_ += 1000;
        return findTriangle(lat, lon, tri) ? tri.height_ : no_data;
    }
    bool intersectRay(AmxPoint3d const&, AmxVector3d const&, double, AmxPoint3d&) const override { return false; }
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

    static AmxPoint3d earth(double lat, double lon, double h) {
        double const r = Tzx::earth_radius + h;
        return AmxPoint3d(r * std::cos(lat * Amx::deg_to_rad) * std::cos(lon * Amx::deg_to_rad),
                          r * std::cos(lat * Amx::deg_to_rad) * std::sin(lon * Amx::deg_to_rad),
                          r * std::sin(lat * Amx::deg_to_rad));
    }

    double lat0_, lon0_, course_;
    mutable std::atomic<int> in_flight_{0};
};

}  // namespace weathertest
