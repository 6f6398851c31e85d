/*
 * Keeps thermals alive in a grid of cells, but creates them just in cells near an aircraft.
 * initialize() lays out the cells and works out how many thermals each should hold; after that,
 * each update() marks the active cells, drops expired thermals and lets active cells make up their
 * number. A cell takes its sizes, weather, time and host from the grid through grid_, so the grid
 * must stay at the same address while its cells exist. New thermals go both into the cell's list
 * and to the host.
 */
#include "VskSrvThermalGrid.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "Amx.h"
#include "AmxTools.h"
#include "TzxGeo.h"
#include "TzxLocalMaximum.h"
#include "TzxSearchTriangle.h"
#include "TzxTools.h"
#include "VskServer.h"

// ---- cells ----

VskSrvThermalArea::VskSrvThermalArea(VskSrvThermalGrid* grid, int row, int column, double corner_lat,
                                     double corner_lon)
    : corner_lat_(corner_lat), corner_lon_(corner_lon), row_(row), column_(column), grid_(grid) {}

// Expiry comes first and also runs for inactive cells, so their thermals die out without being
// replaced. needs_fill_ is raised once a cell is empty and stays up until an active pass has tried
// to fill it.
void VskSrvThermalArea::update(double now) {
    // Dead when the end (summed as the wire has it) is reached.
    thermals_.remove_if([now](KbxRef<VskSrvThermal> const& t) { return now >= static_cast<double>(t->end()); });
    if (thermals_.empty()) needs_fill_ = true;
    if (!active_) return;
    int const want = grid_->thermals_per_cell_;
    int const n = static_cast<int>(thermals_.size());
    // One attempt for each missing thermal; a failed one waits for the
    // next update.
    for (int i = n; i < want && static_cast<int>(thermals_.size()) < want; ++i) {
        // A random point within the cell, counted from its corner.
        double const lat = corner_lat_ + VskSrvThermalGrid::fraction() * grid_->cell_height_;
        double const lon = corner_lon_ + VskSrvThermalGrid::fraction() * grid_->cell_width_;
        createThermal(lat, lon);
    }
    needs_fill_ = false;
}

// Wraps the host's terrain lookup as the callback for the search. The variables passed are the
// caller's own, so createThermal() goes on with whatever the search leaves in them.
void VskSrvThermalArea::findLocalMaximum(double& lat, double& lon, double& base, TzxSearchTriangle& tri,
                                         double bearing) {
    VskSrvThermalHost* host = grid_->host_;
    TzxTools::findLocalMaximum(
        [host](double la, double lo, TzxSearchTriangle& t) { return host->findTerrainTriangle(la, lo, t); }, lat, lon,
        base, tri, bearing);
}

// Places one thermal at the given point, or at the hill top the search finds from there. Returns
// false, with nothing added, if there is no host or no terrain triangle at the point.
bool VskSrvThermalArea::createThermal(double lat, double lon) {
    VskSrvThermalGrid const& g = *grid_;
    TzxSearchTriangle tri(5.0f);
    if (!g.host_ || !g.host_->findTerrainTriangle(lat, lon, tri)) {
        std::fputs("Create thermal failed! Could not find triangle\n", stderr);
        return false;
    }
    double base = tri.height_ + 5.0;
    AmxVector3d const n = tri.getSmoothNormal();
    // On a slope the thermal leaves from the hill top above the point.
    if (TzxTools::slopeDegrees(n) > 5.0) findLocalMaximum(lat, lon, base, tri, TzxTools::uphillBearing(n));

    // Between 600 and 1800, in the same unit as the grid's clock.
    float const duration = 600.0f + 1200.0f * VskSrvThermalGrid::fraction();
    float start = static_cast<float>(g.now_);
    // In a cell being filled from empty, thermals get starts in the past so that they do not all
    // begin and end together. With a duration of 1200 and a draw of 0.5, the thermal starts 600
    // before now.
    if (needs_fill_) start -= VskSrvThermalGrid::fraction() * duration;

    // Height is measured from the base, not from sea level. With a ceiling of 2000, a base of 505
    // and a mean elevation of 400 it is 1495 + 120 = 1615.
    double height = g.weather_.ceiling - base;
    if (tri.tile_) {
        float const avg = tri.tile_->meanElevation();
        std::fprintf(stderr, "New thermal: h = %g, avg elev = %g, ceiling = %g\n", base, static_cast<double>(avg),
                     g.weather_.ceiling);
        // Over high ground in general the thermals reach higher.
        height += 0.3 * avg;
    } else {
        std::fprintf(stderr, "creatThermal: No tile found at (%f, %f)\n", lat, lon);
    }
    float const radius = VskSrvThermalGrid::drawAtLeast(g.weather_.radius, VskSrvThermalGrid::min_radius);
    float const strength = VskSrvThermalGrid::drawAtLeast(g.weather_.strength, VskSrvThermalGrid::min_strength);
    // Evenly spread from 0 to the mean strength, with no floor, unlike the two draws above.
    float const strength2 = VskSrvThermalGrid::fraction() * static_cast<float>(g.weather_.strength);

    KbxRef<VskSrvThermal> t(new VskSrvThermal(static_cast<float>(lat), static_cast<float>(lon),
                                              static_cast<float>(base), static_cast<float>(height), radius, strength,
                                              strength2, duration, start));
    // The list holds its own KbxRef until update() drops the thermal; the host is handed a plain
    // pointer.
    thermals_.push_back(t);
    g.host_->newThermal(t.get());
    return true;
}

// ---- the grid ----

float VskSrvThermalGrid::fraction() { return static_cast<float>(random() & 0x7fff) / 32767.0f; }

// Scatters a value around the mean by 0.4 of the mean for each unit of gauss(): a mean of 500 and
// a draw of -0.5 give 400. Values under the floor are drawn again, at most max_draws times, so the
// call ends even when the floor is out of reach.
float VskSrvThermalGrid::drawAtLeast(double mean, float floor) {
    for (int i = 0; i < max_draws; ++i) {
        auto const v = static_cast<float>(mean + 0.4 * mean * AmxTools::gauss());
        if (v >= floor) return v;
    }
    return floor;
}

int VskSrvThermalGrid::thermalsPerCell(double w, double h, double dist) {
    // Written as a negation so that a NaN distance is turned away too; the test on n below does
    // the same.
    if (!(dist > 0.0)) return 0;
    // One thermal for each square of side dist: a cell of 20000 by 20000 with dist 5000 gives 4 *
    // 4 = 16. The fraction is cut off, so a cell smaller than one such square gets none.
    double const n = (w / dist) * (h / dist);
    if (!(n >= 0.0)) return 0;
    // A count beyond an int is no count a cell could hold.
    return static_cast<int>(std::min(n, static_cast<double>(std::numeric_limits<int>::max())));
}

void VskSrvThermalGrid::gridSize(double lat_min, double lon_min, double lat_max, double lon_max, int& rows,
                                 int& cols, double& ns, double& ew) {
    ns = TzxTools::calcGCDistance(lat_min, lon_min, lat_max, lon_min);
    // East-west distance shrinks towards the poles, so the width is taken at the middle latitude.
    double const mid = 0.5 * (lat_min + lat_max);
    ew = TzxTools::calcGCDistance(mid, lon_min, mid, lon_max);
    // The added 1 gives at least one row and keeps cells below 20000: a span of 50000 makes 3 rows
    // of about 16667.
    rows = static_cast<int>(ns / 20000.0) + 1;
    cols = static_cast<int>(ew / 20000.0) + 1;
}

void VskSrvThermalGrid::initialize(VskSrvThermalHost* host, VskSrvThermalWeather const& weather, double origin_lat,
                                   double origin_lon, double far_lat, double far_lon, int rows, int columns) {
    host_ = host;
    weather_ = weather;
    rows_ = std::max(rows, 0);
    columns_ = std::max(columns, 0);
    origin_lat_ = origin_lat;
    origin_lon_ = origin_lon;
    far_lat_ = far_lat;
    far_lon_ = far_lon;
    // Cell sizes are in degrees and must be set before the loop below, which derives each corner
    // from them. No rows or no columns means a size of 0 and no cells.
    cell_height_ = rows_ > 0 ? (far_lat - origin_lat) / rows_ : 0.0;
    cell_width_ = columns_ > 0 ? (far_lon - origin_lon) / columns_ : 0.0;
    areas_.clear();
    areas_.reserve(static_cast<std::size_t>(rows_) * static_cast<std::size_t>(columns_));
    for (int r = 0; r < rows_; ++r)
        for (int c = 0; c < columns_; ++c)
            areas_.emplace_back(new VskSrvThermalArea(this, r, c, origin_lat + r * cell_height_,
                                                      origin_lon + c * cell_width_));

    // Back from degrees to metres for the thermal count, with the width scaled by the cosine of
    // the middle latitude.
    double const h = cell_height_ / Tzx::meters_to_deg;
    double const w = std::cos(0.5 * (origin_lat + far_lat) * Amx::deg_to_rad) * cell_width_ / Tzx::meters_to_deg;
    std::fprintf(stderr, "w = %g, h = %g\n", w, h);
    // A distance of 0 would divide by it, and a mean radius or strength
    // of 0 could never reach the floors: no thermals in such weather.
    bool const usable = weather.dist > 0.0 && weather.radius > 0.0 && weather.strength > 0.0;
    thermals_per_cell_ = usable ? thermalsPerCell(w, h, weather.dist) : 0;
    if (!usable)
        VskServer::logPrintf(Kbx::LOG_WARNING,
                             "No shared thermals: thermal_dist = %g, thermal_radius = %g, thermal_strength = %g "
                             "(each must be above 0)",
                             weather.dist, weather.radius, weather.strength);
    std::fprintf(stderr, "thermal dist. = %g\n# thermals/cell = %d\n", weather.dist, thermals_per_cell_);
}

// Works in two passes: the first decides which cells are active, the second ages and fills them.
// createThermal() reads now_ as the start time, so it is set before either.
void VskSrvThermalGrid::update(double now) {
    now_ = now;
    double const radius = 1000.0 * weather_.area;
    VskServer::logPrintf(Kbx::LOG_DEBUG, "Checking thermal grid, radius = %f", radius);
    int active = 0;
    for (auto const& a : areas_) {
        double const lat = a->corner_lat_ + 0.5 * cell_height_;
        double const lon = a->corner_lon_ + 0.5 * cell_width_;
        double dist = 0.0;
        // A cell is active while the aircraft closest to its centre is nearer than the radius.
        // Without a host or an aircraft it is inactive.
        a->active_ = host_ && host_->findClosestAircraft(lat, lon, dist) && radius > dist;
        if (a->active_) ++active;
    }
    // Widened before the multiplication, as thermals_per_cell_ can be as large as an int holds.
    VskServer::logPrintf(Kbx::LOG_DEBUG, "Thermals: Active areas: %d, max thermals: %lld", active,
                         static_cast<long long>(active) * thermals_per_cell_);
    thermal_count_ = 0;
    for (auto const& a : areas_) {
        // An inactive cell that still has thermals must be updated, or they would never expire.
        if (!a->active_ && a->thermals_.empty()) continue;
        a->update(now);
        thermal_count_ += static_cast<int>(a->thermals_.size());
    }
    VskServer::logPrintf(Kbx::LOG_DEBUG, "Update thermals done: %d thermals", thermal_count_);
}

void VskSrvThermalGrid::getAllThermals(std::vector<KbxRef<VskSrvThermal>>& out) const {
    // Appends without clearing, so the caller passes an empty vector if it wants these thermals
    // alone.
    for (auto const& a : areas_) out.insert(out.end(), a->thermals_.begin(), a->thermals_.end());
}
