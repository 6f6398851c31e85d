#include "VskWaveGen.h"

#include <cmath>
#include <mutex>

#include "Amx.h"
#include "AmxGeo.h"
#include "KbxLogger.h"
#include "KbxMutex.h"
#include "TzxGeo.h"
#include "TzxGroundQuery.h"
#include "TzxSearchTriangle.h"
#include "VskAtmosphere.h"
#include "VskGeoMath.h"

namespace {

// Holds the terrain reader's lock, if any, for a whole trace.
class ReaderHold {
public:
    explicit ReaderHold(KbxMutex* m) : m_(m) {
        if (m_) m_->lock();
    }
    ~ReaderHold() {
        if (m_) m_->unlock();
    }
    ReaderHold(ReaderHold const&) = delete;
    ReaderHold& operator=(ReaderHold const&) = delete;

private:
    KbxMutex* m_;
};

// A search triangle may hold the last reference to a terrain tile; it lets
// go of it under the terrain mutex, like every tile change of a query.
void releaseTile(VskAtmosphere const* atmosphere, TzxSearchTriangle& triangle) {
    KbxMutex::Behind lock(atmosphere->terrainMutex());
    triangle.releaseTile();
}

}  // namespace

VskWaveGen::VskWaveGen(VskAtmosphere const* atmosphere, int north_index, int east_index)
    : atmosphere_(atmosphere), north_index_(north_index), east_index_(east_index) {}

VskWaveGen::~VskWaveGen() = default;

void VskWaveGen::run() {
    findWaveSpots(spacing_, step_, heading_);
    done_.store(true, std::memory_order_release);
}

bool VskWaveGen::sample(double lat, double lon, TzxSearchTriangle& triangle, bool memory_check, double& elevation,
                        float& tile_mean) {
    TzxGroundQuery const* ground = atmosphere_->terrain();
    if (!ground) return false;
    // Cells and traces run on past the 180th meridian; the ground knows
    // longitudes from -180 up to 180 only.
    if (std::isfinite(lon)) {
        lon = std::remainder(lon, 360.0);
        if (lon >= 180.0) lon -= 360.0;
    }
    triangle.resolution_ = 10.0f;
    bool loaded = false;
    // Sample by sample behind the frame, which holds the same mutex for its
    // terrain work and must not wait for a search in the background, nor for
    // the tiles it loads.
    elevation = ground->calcElevationBeside(lat, lon, triangle, atmosphere_->terrainMutex(), [&](bool load) {
        loaded = memory_check && load;
        tile_mean = triangle.tile_ ? triangle.tile_->meanElevation() : 0.0f;
    });
    if (loaded) KbxThread::yield();
    return std::isfinite(elevation) && elevation != TzxGroundQuery::no_data;
}

void VskWaveGen::findPeak(double lat_a, double lon_a, double lat_b, double lon_b, double& elevation, double& lat,
                          double& lon, float& tile_mean, int n) {
    if (n < 1) n = 1;
    TzxSearchTriangle triangle(10.0f);
    for (int k = 0; k <= n; ++k) {
        double const la = lat_a + k * (lat_b - lat_a) / n;
        double const lo = lon_a + k * (lon_b - lon_a) / n;
        double e = 0.0;
        float mean = 0.0f;
        if (!sample(la, lo, triangle, true, e, mean)) continue;
        if (e > elevation) {
            elevation = e;
            lat = la;
            lon = lo;
            tile_mean = mean;
        }
    }
    releaseTile(atmosphere_, triangle);
}

void VskWaveGen::findWaveSpots(double spacing, double step, double heading) {
    Kbx::logDebug() << "findWaveSpots(), hdg = " << heading << Kbx::endl;
    waves_.clear();
    if (!std::isfinite(heading) || !(spacing > 0.0) || !(step > 0.0)) {
        Kbx::logError() << "findWaveSpots(): no search with heading " << heading << ", spacing " << spacing
                        << ", step " << step << Kbx::endl;
        return;
    }
    heading = std::fmod(heading, 360.0);
    if (heading < 0.0) heading += 360.0;
    TzxSearchTriangle triangle(10.0f);
    double const s = southLimit(), n = northLimit(), w = westLimit(), e = eastLimit();
    double const h = heading * Amx::deg_to_rad;

    auto alongLatitude = [&](double lat) {
        // Starting longitudes along a southern or northern edge.
        double const d = std::fabs(spacing / std::cos(h)) * Tzx::meters_to_deg / std::cos(lat * Amx::deg_to_rad);
        int trace = 0;
        for (double lon = w; lon < e && !stopRequested(); lon += d)
            searchWaveTrace(lat, lon, heading, spacing, step, trace++, triangle);
    };
    auto alongLongitude = [&](double lon) {
        double const d = std::fabs(spacing / std::sin(h)) * Tzx::meters_to_deg;
        int trace = 0;
        for (double lat = s; lat < n && !stopRequested(); lat += d)
            searchWaveTrace(lat, lon, heading, spacing, step, trace++, triangle);
    };
    if ((heading >= 0.0 && heading < 90.0) || (heading > 270.0 && heading <= 360.0)) {
        Kbx::logDebug() << "findWaveSpots(), SOUTH" << Kbx::endl;
        alongLatitude(s);
    }
    if (heading > 0.0 && heading < 180.0) {
        Kbx::logDebug() << "findWaveSpots(), WEST" << Kbx::endl;
        alongLongitude(w);
    }
    if (heading > 90.0 && heading < 270.0) {
        Kbx::logDebug() << "findWaveSpots(), NORTH" << Kbx::endl;
        alongLatitude(n);
    }
    if (heading > 180.0 && heading < 360.0) {
        Kbx::logDebug() << "findWaveSpots(), EAST" << Kbx::endl;
        alongLongitude(e);
    }
    releaseTile(atmosphere_, triangle);
    Kbx::logDebug() << "findWaveSpots() done!" << Kbx::endl;
}

void VskWaveGen::searchWaveTrace(double lat, double lon, double heading, double width, double step, int trace,
                                 TzxSearchTriangle& triangle) {
    TzxGroundQuery const* ground = atmosphere_->terrain();
    if (!ground) return;
    ReaderHold hold(ground->readerLock());
    double const tol = step * 0.01;
    double const s = southLimit(), n = northLimit(), w = westLimit(), e = eastLimit();
    double prev_e = -999999.0;
    double valley = -999999.0;
    double prev_lat = -999.0, prev_lon = -999.0;
    VskWave* last = nullptr;
    bool crest_wanted = true;
    double crest_e = 0.0, crest_lat = 0.0, crest_lon = 0.0;
    float crest_mean = 0.0f;

    while (!stopRequested()) {
        double elev = 0.0;
        float mean = 0.0f;
        // Where the ground ends the trace ends: no crest or foot can be
        // measured against missing data.
        if (!sample(lat, lon, triangle, false, elev, mean)) return;
        if (crest_wanted) {
            if (elev < prev_e - tol) {
                crest_e = elev;
                crest_lat = lat;
                crest_lon = lon;
                crest_mean = mean;
                findPeak(prev_lat, prev_lon, lat, lon, crest_e, crest_lat, crest_lon, crest_mean,
                         static_cast<int>(step / 20.0));
                crest_wanted = false;
            }
        } else if (elev > prev_e + tol) {
            double const ridge = crest_e - valley;
            if (crest_e - elev > min_drop_) {
                AmxVector3d dir(0.0, 0.0, 0.0);
                double v = 0.0;
                atmosphere_->getWindLayer(crest_e, dir, v);
                double const lambda = (0.6 * v - 3.0) * 1000.0;
                double const threshold = 0.3 * crest_mean + atmosphere_->thermal_ceiling_;
                double dist = 2.0 * lambda;
                if (last) {
                    double course = 0.0;
                    Amx::courseAndDistance(last->lat0_ * Amx::deg_to_rad, last->lon0_ * Amx::deg_to_rad,
                                           crest_lat * Amx::deg_to_rad, crest_lon * Amx::deg_to_rad, course, dist);
                }
                // A broken layer (an infinite strength) gives no wavelength to
                // measure with; the ground would be asked at no position.
                if (crest_e > threshold && v > 8.0 && std::isfinite(lambda) && (ridge > 100.0 || dist > lambda)) {
                    double la2, lo2;
                    VskGeo::destination(crest_lat * Amx::deg_to_rad, crest_lon * Amx::deg_to_rad,
                                        heading * Amx::deg_to_rad, lambda / 2.0, la2, lo2);
                    double e2 = 0.0;
                    float mean2 = 0.0f;
                    if (sample(la2 / Amx::deg_to_rad, lo2 / Amx::deg_to_rad, triangle, true, e2, mean2)) {
                        double drop2 = crest_e - e2;
                        double course = 0.0, dc = 0.0;
                        Amx::courseAndDistance(crest_lat * Amx::deg_to_rad, crest_lon * Amx::deg_to_rad,
                                               lat * Amx::deg_to_rad, lon * Amx::deg_to_rad, course, dc);
                        if (dc < lambda / 2.0) drop2 = drop2 * dc / (lambda / 2.0);
                        double const amplitude = std::min({lambda / 2.0, crest_e - threshold, drop2});
                        // A wave without amplitude moves no air.
                        if (amplitude > 0.0) {
                            KbxRef<VskWave> wave = new VskWave(atmosphere_, crest_lat, crest_lon, crest_e, 10000.0,
                                                               heading, lambda, amplitude, 3, width, trace);
                            waves_.push_back(wave);
                            last = wave.get();
                            Kbx::logDebug() << "New wave: wind = " << v << ", wavelength = " << lambda
                                            << ", amplitude = " << amplitude << ", h = " << crest_e << Kbx::endl;
                        }
                    }
                }
            }
            valley = elev;
            crest_wanted = true;
        }
        double la2, lo2;
        VskGeo::destination(lat * Amx::deg_to_rad, lon * Amx::deg_to_rad, heading * Amx::deg_to_rad, step, la2, lo2);
        // Divided rather than multiplied by rad_to_deg: whether a trace that
        // starts on the west edge is still inside (lo2 > w) hangs on the
        // rounding of this round trip.
        la2 /= Amx::deg_to_rad;
        lo2 /= Amx::deg_to_rad;
        if (!(la2 > s && la2 < n && lo2 > w && lo2 < e)) return;
        prev_lat = lat;
        prev_lon = lon;
        prev_e = elev;
        lat = la2;
        lon = lo2;
    }
}
