#include "TzxDemoField.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <thread>

#include "Amx.h"
#include "TzxDemoLayout.h"
#include "TzxNoise.h"
#include "TzxParallel.h"

namespace {

using TzxNoise::fractal;
using TzxNoise::smooth;
using TzxNoise::value;

double clamp01(double x) { return std::clamp(x, 0.0, 1.0); }
// The length of (a, b): no care for overflow needed, and several times
// quicker than std::hypot in the texel loops.
double dist(double a, double b) { return std::sqrt(a * a + b * b); }
double gauss(double x, double width) { return std::exp(-(x * x) / (width * width)); }
double mix(double a, double b, double t) { return a + (b - a) * t; }
void mix3(double rgb[3], double const c[3], double t) {
    for (int i = 0; i < 3; ++i) rgb[i] = mix(rgb[i], c[i], t);
}
// How much of a texel of that size lies within a band of half-width w
// around a line at distance d: smooth edges at every texel size.
double coverage(double d, double w, double texel) { return clamp01((w - d) / std::max(texel, 0.01) + 0.5); }

// The raster the ridges are worn on: 40 m points a little beyond the 60 km
// of the scenery.
constexpr double raster_spacing = 40.0;
constexpr double raster_half = 30720.0;

// The farmland's parcels, each with fields laid out its own way: about
// this far apart.
constexpr double parcel_size = 2400.0;

// The lake: its middle and half-axes east and north.
constexpr double lake_n = -4300.0, lake_e = -7800.0, lake_ae = 850.0, lake_an = 520.0;

// The two woods drawn as areas: a broadleaf ring with a clearing south-east
// of the airfield and a conifer stand west of it (middle, radii).
constexpr double wood_n = -3000.0, wood_e = 3500.0, wood_r = 900.0, clearing_r = 300.0;
constexpr double stand_n = 500.0, stand_e = -4500.0, stand_r = 600.0;

// The airfield's flat ground: level within this distance, blended into the
// country over the next.
constexpr double flat_radius = 1200.0, flat_blend = 2500.0;

// Where the runway's markings, the apron, the hangar and the gliders are,
// in runway axes (along 100°, across to the right of it: south).
constexpr double apron_along = 70.0, apron_across0 = -170.0, apron_across1 = -130.0;
constexpr double hangar_across = apron_across0 - TzxDemoLayout::hangar_depth / 2;
constexpr double grass_along = 640.0, grass_across0 = -240.0, grass_across1 = 90.0;
constexpr double glider_across = -150.0;
constexpr double glider_along[] = {-95.0, -117.0, -139.0};
// The windsock on the grass south of the runway, past the threshold of 10,
// in sight from both ends.
constexpr double windsock_along = -380.0, windsock_across = 45.0;
// How far inside the runway model's edges the textures paint the runway.
constexpr double runway_paint_inset = 4.0;

// The colours of the ground before lighting, 0..255.
double const c_asphalt[3] = {74, 74, 76};
double const c_road[3] = {98, 97, 94};
double const c_concrete[3] = {158, 156, 150};
double const c_marking[3] = {232, 232, 228};
double const c_water[3] = {46, 74, 88};
double const c_shore[3] = {150, 146, 112};
double const c_reeds[3] = {104, 122, 70};
double const c_rock[3] = {142, 136, 126};
double const c_scree[3] = {168, 160, 146};
double const c_alpine[3] = {128, 138, 84};
double const c_conifer[3] = {36, 60, 34};
double const c_broadleaf[3] = {52, 84, 38};
double const c_mixed[3] = {44, 72, 36};
double const c_meadow[3] = {104, 140, 62};
double const c_grass[3] = {116, 156, 68};
double const c_verge[3] = {138, 150, 88};
double const c_garden[3] = {96, 136, 60};
double const c_yard[3] = {128, 120, 100};
double const c_hedge[3] = {58, 88, 42};
// The crops of the fields in June.
double const c_crops[][3] = {
    {198, 184, 108},  // ripening wheat
    {208, 194, 124},  // barley
    {126, 150, 70},   // green cereal
    {140, 122, 88},   // young maize on soil
    {142, 116, 84},   // bare, ploughed
    {180, 176, 104},  // hay, cut
    {100, 138, 60},   // pasture
    {160, 170, 86},   // clover
};
constexpr int crop_count = sizeof c_crops / sizeof c_crops[0];

}  // namespace

TzxDemoField::TzxDemoField(double lat_c, double lon_c, std::uint32_t seed) : TzxLocalField(lat_c, lon_c), seed_(seed) {
    int const points = static_cast<int>(2.0 * raster_half / raster_spacing) + 1;
    eroded_ = TzxRaster(points, points, raster_spacing, -raster_half, -raster_half);
    // The natural ground, rows on several threads: each point depends on
    // its place alone.
    std::vector<float> weight(static_cast<std::size_t>(points) * points);
    int const threads = std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, 8);
    tzxParallel(threads, points, [&](int r) {
        for (int c = 0; c < points; ++c) {
            double const n = eroded_.north(r), e = eroded_.east(c);
            eroded_.at(r, c) = static_cast<float>(naturalHeight(n, e));
            // No wear near the border (where the raster meets the plain
            // shape) nor on the airfield's flat ground.
            double const border = raster_half - std::max(std::fabs(n), std::fabs(e));
            double const w = clamp01((border - 300.0) / 1500.0) * clamp01((dist(n, e) - 1500.0) / 1500.0);
            weight[static_cast<std::size_t>(r) * points + c] = static_cast<float>(w);
        }
    });
    TzxErosionParams wear;
    tzxErode(eroded_, wear, weight);

    // The lake lies a little below the lowest ground around its shore.
    lake_level_ = 1e9;
    for (int i = 0; i < 360; ++i) {
        double const a = i * Amx::twopi / 360;
        for (double f : {1.0, 1.15}) {
            double const r = f * shore(a);
            double const n = lake_n + lake_an * r * std::sin(a), e = lake_e + lake_ae * r * std::cos(a);
            lake_level_ = std::min(lake_level_, eroded_.sample(n, e));
        }
    }
    lake_level_ = std::floor(lake_level_) - 1.0;
    makeRoads();
    makeVillage();
}

// ---- the ground -----------------------------------------------------------------

double TzxDemoField::crestNorth(double east) { return 12000.0 + 1500.0 * std::sin(east / 9000.0); }

double TzxDemoField::naturalHeight(double n, double e) const {
    // Valley floor rising gently towards the east.
    double h = 480.0 + 0.004 * (e + 30000.0);
    // The main ridge: its crest stands highest for about 12 km around the
    // middle, summits and saddles along it; the south face is the steeper.
    double const dn = n - crestNorth(e);
    double const window = 1.0 - smooth(clamp01((std::fabs(e - 500.0) - 6000.0) / 5000.0));
    double const crest = 900.0 + 560.0 * window + 150.0 * fractal(seed_ + 101u, e / 2800.0, 0.37, 3);
    double const x = dn / (dn < 0.0 ? 2300.0 : 3300.0);
    double const profile = 0.55 * std::exp(-x * x) + 0.45 * std::exp(-2.2 * std::fabs(x));
    h += crest * profile;
    // Spurs down both faces with gullies between, strongest half-way down.
    double const warp = 0.6 * value(seed_ + 202u, e / 3000.0, n / 3000.0);
    double const spur = 1.0 - std::fabs(value(seed_ + 203u, e / 650.0 + warp, dn / 2400.0));
    double const flank = std::exp(-std::pow((std::fabs(x) - 0.75) / 0.55, 2.0));
    h += 300.0 * window * flank * (spur - 0.55) + 120.0 * flank * (spur - 0.55);
    // The lower ridge 15 km south.
    double const dn2 = n + 15000.0 - 1000.0 * std::cos(e / 7000.0);
    double const x2 = dn2 / 2500.0;
    h += 650.0 * (0.6 * std::exp(-x2 * x2) + 0.4 * std::exp(-2.0 * std::fabs(x2)));
    double const spur2 = 1.0 - std::fabs(value(seed_ + 204u, e / 600.0 + warp, dn2 / 2000.0));
    h += 110.0 * std::exp(-std::pow((std::fabs(x2) - 0.7) / 0.5, 2.0)) * (spur2 - 0.55);
    // Side valleys cut into the main ridge's south face.
    for (double ve : {-18000.0, -4000.0, 9000.0, 21000.0})
        h -= 380.0 * gauss(e - ve - 0.25 * (n - 6000.0), 1400.0) * gauss(dn + 3500.0, 4500.0);
    // Hills everywhere, calmer on the valley floor at the airfield, the
    // village and the lake.
    double const calm_a = clamp01((dist(n, e) - flat_radius) / flat_blend);
    double const calm_v = clamp01((dist(n - village_north, e - village_east) - 500.0) / 1500.0);
    double const calm_l = clamp01((dist((n - lake_n) / lake_an, (e - lake_e) / lake_ae) - 1.3) / 2.0);
    double const calm = (0.35 + 0.65 * calm_a) * (0.25 + 0.75 * calm_v) * (0.25 + 0.75 * calm_l);
    h += 160.0 * fractal(seed_, e / 6000.0, n / 6000.0, 7) * calm;
    return h;
}

double TzxDemoField::lakeDepth(double n, double e) const {
    double const dy = (n - lake_n) / lake_an, dx = (e - lake_e) / lake_ae;
    double const rho = dist(dx, dy);
    if (rho > 2.0) return -(rho - 1.2) * lake_an;
    return (shore(std::atan2(dy, dx)) - rho) * lake_an;
}

double TzxDemoField::shore(double a) const {
    return 1.0 + 0.16 * value(seed_ + 301u, 10.0 + 2.5 * std::cos(a), 10.0 + 2.5 * std::sin(a));
}

double TzxDemoField::flatten(double n, double e, double h) const {
    // The lake: level water inside its shore, the banks blended over 150 m.
    double const d = lakeDepth(n, e);
    if (d >= 0.0) return lake_level_;
    if (d > -150.0) h = lake_level_ + std::max(h - lake_level_, 0.5) * smooth(-d / 150.0);
    // The airfield: level within 1.2 km, blended over the next 2.5 km.
    double const w = smooth(clamp01((dist(n, e) - flat_radius) / flat_blend));
    return airfield_elevation + (h - airfield_elevation) * w;
}

double TzxDemoField::heightAt(double n, double e) const {
    double const h = eroded_.covers(n, e) ? eroded_.sample(n, e) : naturalHeight(n, e);
    return flatten(n, e, h);
}

double TzxDemoField::height(double lat, double lon) const { return heightAt(north(lat), east(lon)); }

std::string TzxDemoField::describe() const {
    char buf[64];
    std::snprintf(buf, sizeof buf, "demo seed %u", static_cast<unsigned>(seed_));
    return buf;
}

// ---- runway axes ----------------------------------------------------------------

void TzxDemoField::toRunway(double n, double e, double& along, double& across) {
    double const a = runway_heading * Amx::deg_to_rad;
    along = n * std::cos(a) + e * std::sin(a);
    across = -n * std::sin(a) + e * std::cos(a);
}

void TzxDemoField::fromRunway(double along, double across, double& n, double& e) {
    double const a = runway_heading * Amx::deg_to_rad;
    n = along * std::cos(a) - across * std::sin(a);
    e = along * std::sin(a) + across * std::cos(a);
}

// ---- roads and the village ----------------------------------------------------------

void TzxDemoField::makeRoads() {
    // Smooth lines through their way points (Catmull-Rom), a point every
    // 40 m or so.
    auto road = [&](std::vector<std::pair<double, double>> const& pts, double width) {
        Road r;
        r.width = width;
        for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
            auto const& p0 = pts[i == 0 ? 0 : i - 1];
            auto const& p1 = pts[i];
            auto const& p2 = pts[i + 1];
            auto const& p3 = pts[std::min(i + 2, pts.size() - 1)];
            double const len = dist(p2.first - p1.first, p2.second - p1.second);
            int const steps = std::max(1, static_cast<int>(len / 40.0));
            for (int s = 0; s < steps; ++s) {
                double const t = double(s) / steps, t2 = t * t, t3 = t2 * t;
                auto cr = [&](double a, double b, double c, double d) {
                    return 0.5 * (2 * b + (c - a) * t + (2 * a - 5 * b + 4 * c - d) * t2 + (3 * b - a - 3 * c + d) * t3);
                };
                r.north.push_back(cr(p0.first, p1.first, p2.first, p3.first));
                r.east.push_back(cr(p0.second, p1.second, p2.second, p3.second));
            }
        }
        r.north.push_back(pts.back().first);
        r.east.push_back(pts.back().second);
        for (std::size_t i = 0; i + 1 < r.north.size(); i += 16) {
            std::array<double, 4> b{1e12, -1e12, 1e12, -1e12};
            for (std::size_t k = i; k <= std::min(i + 16, r.north.size() - 1); ++k) {
                b[0] = std::min(b[0], r.north[k]);
                b[1] = std::max(b[1], r.north[k]);
                b[2] = std::min(b[2], r.east[k]);
                b[3] = std::max(b[3], r.east[k]);
            }
            r.boxes.push_back(b);
        }
        roads_.push_back(std::move(r));
    };
    // From the apron's corner by the hangar to the village.
    double an, ae;
    fromRunway(-apron_along, apron_across0 + 2.0, an, ae);
    road({{an, ae}, {an + 250.0, ae - 120.0}, {700.0, -900.0}, {1300.0, -1700.0}, {1900.0, -2500.0},
          {2300.0, -3150.0}, {village_north, village_east}},
         6.0);
    // The valley road through the village, past the lake's north shore and
    // along the foot of the main ridge.
    road({{-900.0, -30500.0}, {-2600.0, -21000.0}, {-2400.0, -13500.0}, {-3150.0, -9500.0}, {-2300.0, -6600.0},
          {-400.0, -5600.0}, {1500.0, -4400.0}, {village_north, village_east}, {3100.0, -2200.0},
          {3600.0, 1500.0}, {3300.0, 7000.0}, {2700.0, 13500.0}, {3400.0, 20500.0}, {2900.0, 30500.0}},
         7.0);
    // A lane around the village's middle.
    std::vector<std::pair<double, double>> loop;
    for (int i = 0; i <= 12; ++i) {
        double const a = Amx::twopi * i / 12 + 0.4;
        loop.emplace_back(village_north + 40.0 + 170.0 * std::sin(a), village_east + 60.0 + 230.0 * std::cos(a));
    }
    road(loop, 5.0);

    // Each box once for every cell of 200 m it may be asked from.
    std::vector<TzxBuckets::Box> grown;
    for (std::size_t r = 0; r < roads_.size(); ++r)
        for (std::size_t b = 0; b < roads_[r].boxes.size(); ++b) {
            auto const& box = roads_[r].boxes[b];
            grown.push_back({box[0] - road_reach, box[1] + road_reach, box[2] - road_reach, box[3] + road_reach});
            road_box_.emplace_back(static_cast<std::uint32_t>(r), static_cast<std::uint32_t>(b));
        }
    road_cells_ = TzxBuckets(grown, 200.0);
}

double TzxDemoField::roadDistance(double n, double e, double reach, double& width) const {
    double best = 1e12;
    width = 0.0;
    auto look = [&](Road const& r, std::size_t b) {
        auto const& box = r.boxes[b];
        if (n < box[0] - reach || n > box[1] + reach || e < box[2] - reach || e > box[3] + reach) return;
        std::size_t const end = std::min(b * 16 + 16, r.north.size() - 1);
        for (std::size_t k = b * 16; k < end; ++k) {
            double const ax = r.east[k], ay = r.north[k];
            double const dx = r.east[k + 1] - ax, dy = r.north[k + 1] - ay;
            double const len2 = dx * dx + dy * dy;
            double const t = len2 > 0.0 ? clamp01(((e - ax) * dx + (n - ay) * dy) / len2) : 0.0;
            double const d = dist(e - ax - t * dx, n - ay - t * dy);
            if (d - r.width / 2 < best - width / 2) {
                best = d;
                width = r.width;
            }
        }
    };
    if (reach <= road_reach) {
        for (std::uint32_t i : road_cells_.near(n, e)) look(roads_[road_box_[i].first], road_box_[i].second);
    } else {
        for (Road const& r : roads_)
            for (std::size_t b = 0; b < r.boxes.size(); ++b) look(r, b);
    }
    return best;
}

void TzxDemoField::makeVillage() {
    using TzxDemoLayout::house_types;
    auto free = [&](double n, double e, double clear) {
        for (House const& h : houses_)
            if (dist(h.north - n, h.east - e) < clear) return false;
        double w;
        double const d = roadDistance(n, e, 30.0, w);
        return d > w / 2 + 6.5;
    };
    // The church by the main street, in the middle.
    houses_.push_back({village_north - 22.0, village_east + 30.0, 95.0, TzxDemoLayout::church});
    // Houses along the streets within the village, gables or eaves to the
    // street, a second row behind here and there; barns at the edge.
    std::uint32_t k = 0;
    for (Road const& r : roads_) {
        for (std::size_t i = 0; i + 1 < r.north.size(); ++i) {
            double const dn = r.north[i + 1] - r.north[i], de = r.east[i + 1] - r.east[i];
            double const len = dist(dn, de);
            if (len <= 0.0) continue;
            for (double s = 0.0; s < len; s += 24.0) {
                double const n0 = r.north[i] + dn * s / len, e0 = r.east[i] + de * s / len;
                double const dv = dist(n0 - village_north, e0 - village_east);
                if (dv > 430.0) continue;
                double const dir = std::atan2(de, dn) * Amx::rad_to_deg;
                for (double side : {-1.0, 1.0})
                    for (int row = 0; row < 2; ++row) {
                        ++k;
                        double const u = TzxNoise::unit(seed_ + 701u, static_cast<std::int32_t>(k), 0);
                        if (u > (row == 0 ? 0.8 : 0.35) - dv / 2000.0) continue;
                        int type = TzxNoise::hash(seed_ + 702u, static_cast<std::int32_t>(k), 1) % 3 == 0 ? 1 : 0;
                        if (dv > 300.0 && TzxNoise::hash(seed_ + 703u, static_cast<std::int32_t>(k), 2) % 3 == 0)
                            type = 3;
                        else if (TzxNoise::hash(seed_ + 704u, static_cast<std::int32_t>(k), 3) % 7 == 0)
                            type = 2;
                        double const off = r.width / 2 + 10.0 + row * 22.0 + 4.0 * u;
                        double const n = n0 + side * off * (-de / len), e = e0 + side * off * (dn / len);
                        bool const gable = TzxNoise::hash(seed_ + 705u, static_cast<std::int32_t>(k), 4) % 3 == 0;
                        double const clear = 0.5 * house_types[type].length + 9.0;
                        if (!free(n, e, clear)) continue;
                        houses_.push_back({n, e, dir + (gable ? 90.0 : 0.0), type});
                    }
            }
        }
    }
    // A few farms along the valley road outside the village: a farmhouse
    // with its barn.
    Road const& valley = roads_[1];
    for (double want : {-7000.0, 0.0, 6500.0, 13000.0}) {
        std::size_t best = 0;
        for (std::size_t i = 0; i < valley.east.size(); ++i)
            if (std::fabs(valley.east[i] - want) < std::fabs(valley.east[best] - want)) best = i;
        std::size_t const j = std::min(best + 1, valley.east.size() - 1);
        double const dn = valley.north[j] - valley.north[best], de = valley.east[j] - valley.east[best];
        double const len = std::max(1.0, dist(dn, de));
        double const side = want < 0.0 ? 1.0 : -1.0;
        double const dir = std::atan2(de, dn) * Amx::rad_to_deg;
        double const n = valley.north[best] + side * 30.0 * (-de / len), e = valley.east[best] + side * 30.0 * (dn / len);
        if (free(n, e, 20.0)) houses_.push_back({n, e, dir, 2});
        double const n2 = n + side * 24.0 * (-de / len) + 14.0 * dn / len, e2 = e + side * 24.0 * (dn / len) + 14.0 * de / len;
        if (free(n2, e2, 20.0)) houses_.push_back({n2, e2, dir + 90.0, 3});
    }
    std::vector<TzxBuckets::Box> reach;
    for (House const& h : houses_)
        reach.push_back({h.north - house_reach, h.north + house_reach, h.east - house_reach, h.east + house_reach});
    house_cells_ = TzxBuckets(reach, 100.0);
}

double TzxDemoField::houseDistance(double n, double e, int& type) const {
    double best = 1e12;
    type = -1;
    for (std::uint32_t i : house_cells_.near(n, e)) {
        House const& h = houses_[i];
        if (std::fabs(h.north - n) > house_reach || std::fabs(h.east - e) > house_reach) continue;
        auto const& t = TzxDemoLayout::house_types[h.type];
        double const a = h.heading * Amx::deg_to_rad;
        double const dn = n - h.north, de = e - h.east;
        double const x = dn * std::cos(a) + de * std::sin(a), y = -dn * std::sin(a) + de * std::cos(a);
        // The church's tower stands beyond the -x end of its nave.
        double x0 = -t.length / 2, x1 = t.length / 2;
        if (h.type == TzxDemoLayout::church) x0 -= TzxDemoLayout::church_tower;
        double const dx = std::max(x0 - x, x - x1), dy = std::fabs(y) - t.width / 2;
        double const d = std::max(dx, dy);
        if (d < best) {
            best = d;
            type = h.type;
        }
    }
    return best;
}

// ---- land cover -----------------------------------------------------------------------

TzxDemoField::Field TzxDemoField::field(double n, double e) const {
    Field f;
    // The parcel: the nearest of a jittered lattice of middles, and the
    // distance to the nearest line half-way to another.
    auto const gu = static_cast<std::int32_t>(std::floor(e / parcel_size));
    auto const gv = static_cast<std::int32_t>(std::floor(n / parcel_size));
    double me[9], mn[9], best = 1e18;
    int near = 0;
    for (int k = 0; k < 9; ++k) {
        std::int32_t const cu = gu + k % 3 - 1, cv = gv + k / 3 - 1;
        me[k] = (cu + 0.2 + 0.6 * TzxNoise::unit(seed_ + 510u, cu, cv)) * parcel_size;
        mn[k] = (cv + 0.2 + 0.6 * TzxNoise::unit(seed_ + 511u, cu, cv)) * parcel_size;
        double const d = dist(e - me[k], n - mn[k]);
        if (d < best) best = d, near = k;
    }
    f.parcel_border = 1e18;
    for (int k = 0; k < 9; ++k) {
        if (k == near) continue;
        double const dk = dist(e - me[k], n - mn[k]);
        f.parcel_border = std::min(f.parcel_border, (dk * dk - best * best) / (2.0 * dist(me[near] - me[k], mn[near] - mn[k])));
    }
    // Its fields: cells of a stretched lattice turned about the parcel's
    // middle (turned about one far point, a slowly changing direction
    // would sweep the rows of fields into rings around it).
    double const x = e - me[near], y = n - mn[near];
    double const theta = 0.5 + 1.2 * value(seed_ + 501u, me[near] / 9000.0, mn[near] / 9000.0);
    double const ct = std::cos(theta), st = std::sin(theta);
    double const lu = 240.0, lv = 95.0;
    double const u = (x * ct + y * st) / lu, v = (-x * st + y * ct) / lv;
    double const fu = std::floor(u), fv = std::floor(v);
    // Cells numbered apart in each parcel.
    std::int32_t const ou = (gu + near % 3 - 1) * 4096, ov = (gv + near / 3 - 1) * 4096;
    double d1 = 1e9, d2 = 1e9;
    for (int j = -1; j <= 1; ++j)
        for (int i = -1; i <= 1; ++i) {
            auto const cu = static_cast<std::int32_t>(fu) + i + ou, cv = static_cast<std::int32_t>(fv) + j + ov;
            double const pu = cu - ou + 0.15 + 0.7 * TzxNoise::unit(seed_ + 502u, cu, cv);
            double const pv = cv - ov + 0.15 + 0.7 * TzxNoise::unit(seed_ + 503u, cu, cv);
            double const d = dist((u - pu) * lu, (v - pv) * lv);
            if (d < d1) {
                d2 = d1;
                d1 = d;
                f.u = cu, f.v = cv;
            } else if (d < d2) {
                d2 = d;
            }
        }
    // The border between two fields lies where both points are equally
    // near: about (d2 - d1) / 2 from it.
    f.border = (d2 - d1) / 2;
    f.across = v * lv;
    return f;
}


TzxDemoField::Cover TzxDemoField::naturalCover(double n, double e, double h, double slope, double curv,
                                               double texel, double rgb[3]) const {
    double const tree_line = 1650.0 + 90.0 * value(seed_ + 401u, e / 2500.0, n / 2500.0);
    double const rock_line = tree_line + 170.0 + 90.0 * value(seed_ + 402u, e / 1200.0, n / 1200.0);
    double const detail = fractal(seed_ + 601u, e / 60.0, n / 60.0, 3);
    // Rock and scree above the tree line, scree in the hollows.
    if (h > rock_line || (h > tree_line && slope > 0.75)) {
        bool const scree = curv > 0.0012 || (slope < 0.55 && h < rock_line + 120.0);
        double const* c = scree ? c_scree : c_rock;
        double const strata = scree ? 0.06 * detail : 0.12 * detail + 0.06 * std::sin((h + 40.0 * detail) / 7.0);
        for (int i = 0; i < 3; ++i) rgb[i] = c[i] * (1.0 + strata);
        return scree ? SCREE : ROCK;
    }
    if (h > tree_line - 30.0 * (1.0 + value(seed_ + 403u, e / 300.0, n / 300.0))) {
        for (int i = 0; i < 3; ++i) rgb[i] = c_alpine[i] * (1.0 + 0.1 * detail);
        if (slope > 0.6) mix3(rgb, c_rock, 0.5 * clamp01((slope - 0.6) / 0.3));
        return ALPINE;
    }
    // Woods on the slopes, and patches of them in the valleys; none on the
    // airfield's fields.
    double const r = dist(n, e);
    double const patches = woodPatches(n, e);
    double const woodiness = (slope - 0.17) / 0.1 + 1.4 * patches - (r < 2600.0 ? 10.0 : 0.0);
    bool const valley = slope < 0.14 && h < 1000.0;
    if (woodiness > 0.55 || (!valley && woodiness > 0.2)) {
        int const kind = woodClass(h, patches);
        double const* c = kind == 1 ? c_conifer : kind == 2 ? c_broadleaf : c_mixed;
        // Crowns and gaps.
        double const crowns = fractal(seed_ + 405u, e / 14.0, n / 14.0, 2) * clamp01(2.0 - texel / 6.0);
        for (int i = 0; i < 3; ++i) rgb[i] = c[i] * (1.0 + 0.16 * crowns + 0.1 * detail);
        return WOOD;
    }
    if (!valley) {
        // Meadows, some of them mown.
        double const cut = clamp01(value(seed_ + 406u, e / 700.0, n / 700.0) * 3.0 - 0.6);
        for (int i = 0; i < 3; ++i) rgb[i] = mix(c_meadow[i], c_crops[5][i], 0.6 * cut) * (1.0 + 0.08 * detail);
        return MEADOW;
    }
    // The patchwork of fields, each of one crop; hedges along some of the
    // borders.
    Field const f = field(n, e);
    std::uint32_t const id = TzxNoise::hash(seed_ + 504u, f.u, f.v);
    double const* crop = c_crops[id % crop_count];
    double const shade = 1.0 + 0.06 * (TzxNoise::unit(seed_ + 505u, f.u, f.v) - 0.5) + 0.06 * detail;
    // Rows of the crop along the field, seen only close up.
    double const rows = std::sin(f.across * Amx::twopi / 3.0) * 0.05 * clamp01(1.0 - texel / 2.5);
    for (int i = 0; i < 3; ++i) rgb[i] = crop[i] * (shade + rows);
    // Parcels meet along a hedge.
    bool const hedge = f.parcel_border < f.border || (id >> 8) % 3 == 0;
    double const border = std::min(f.border, f.parcel_border);
    mix3(rgb, hedge ? c_hedge : c_verge, coverage(border, hedge ? 2.5 : 0.8, texel));
    return FIELD;
}

void TzxDemoField::airfieldColor(double along, double across, double texel, double rgb[3], bool& paved) const {
    paved = false;
    double const L = runway_length / 2, W = runway_width / 2;
    // The mown grass of the field, in stripes along the runway.
    double const inside = std::min({grass_along - std::fabs(along), across - grass_across0, grass_across1 - across});
    double const g = coverage(-inside, 0.0, texel);
    if (g > 0.0) {
        double const stripe = (static_cast<long>(std::floor(across / 12.0)) & 1) ? 1.05 : 0.95;
        double c[3];
        for (int i = 0; i < 3; ++i) c[i] = c_grass[i] * stripe;
        mix3(rgb, c, g);
    }
    // Apron and the taxiway to it, concrete.
    double const apron = std::max({std::fabs(along) - apron_along, apron_across0 - across, across - apron_across1});
    double const taxi = std::max(std::fabs(along) - 7.5, std::max(apron_across1 - 1.0 - across, across + W));
    double const hard = std::min(apron, taxi);
    if (hard < texel) {
        mix3(rgb, c_concrete, coverage(hard, 0.0, texel));
        paved = true;
    }
    // The runway and its markings, a little inside the runway model's
    // outline: the texels along a painted edge blend asphalt into grass
    // (more so in the coarser mipmap levels and their compressed blocks),
    // and those would show as a grey fringe beside the model.
    double const rw = std::max(std::fabs(along) - L, std::fabs(across) - W) + runway_paint_inset;
    if (rw < texel) {
        mix3(rgb, c_asphalt, coverage(rw, 0.0, texel));
        paved = true;
        if (rw < 0.0) {
            static std::vector<TzxDemoLayout::Rect> const marks = TzxDemoLayout::runwayMarkings();
            double best = 1e9;
            for (auto const& m : marks) {
                double const d = std::max({m.x0 - along, along - m.x1, m.y0 - across, across - m.y1});
                best = std::min(best, d);
            }
            mix3(rgb, c_marking, coverage(best, 0.0, texel));
        }
    }
}

TzxDemoField::Cover TzxDemoField::cover(double n, double e) const {
    double rgb[3];
    double along, across;
    toRunway(n, e, along, across);
    if (std::fabs(along) <= runway_length / 2 && std::fabs(across) <= runway_width / 2) return RUNWAY;
    bool paved = false;
    airfieldColor(along, across, 0.01, rgb, paved);
    if (paved) return APRON;
    int type;
    if (houseDistance(n, e, type) < 0.0) return BUILDING;
    if (dist(along, across) < 2.0 * grass_along) {
        // Hangar's ground counts as a building.
        if (std::fabs(along) < TzxDemoLayout::hangar_length / 2 &&
            std::fabs(across - hangar_across) < TzxDemoLayout::hangar_depth / 2)
            return BUILDING;
    }
    double w;
    if (roadDistance(n, e, 20.0, w) < w / 2) return ROAD;
    if (lakeDepth(n, e) > 0.0) return WATER;
    if (lakeDepth(n, e) > -25.0) return SHORE;
    if (std::fabs(along) < grass_along && across > grass_across0 && across < grass_across1) return AIRFIELD_GRASS;
    if (dist(n - village_north, e - village_east) < 420.0) return GARDEN;
    if (woodArea(n, e) != 0) return WOOD;
    double const h = heightAt(n, e);
    double slope, curv;
    relief(n, e, h, slope, curv);
    return naturalCover(n, e, h, slope, curv, 1.0, rgb);
}

void TzxDemoField::relief(double n, double e, double h, double& slope, double& curv) const {
    double const s = 15.0;
    double const gn = (heightAt(n + s, e) - heightAt(n - s, e)) / (2 * s);
    double const ge = (heightAt(n, e + s) - heightAt(n, e - s)) / (2 * s);
    slope = dist(gn, ge);
    curv = (heightAt(n + 4 * s, e) + heightAt(n - 4 * s, e) + heightAt(n, e + 4 * s) + heightAt(n, e - 4 * s) - 4 * h) /
           (16 * s * s);
}

int TzxDemoField::woodArea(double n, double e) {
    if (dist(n - stand_n, e - stand_e) < stand_r) return 1;
    double const r = dist(n - wood_n, e - wood_e);
    return r < wood_r && r > clearing_r ? 2 : 0;
}

bool TzxDemoField::groundColor(double lat, double lon, double texel, double rgb[3]) const {
    double const n = north(lat), e = east(lon);
    double const h = heightAt(n, e);
    double slope, curv;
    relief(n, e, h, slope, curv);
    double const depth = lakeDepth(n, e);
    double const detail = fractal(seed_ + 601u, e / 60.0, n / 60.0, 3);
    if (int const planted = woodArea(n, e)) {
        double const* c = planted == 1 ? c_conifer : c_broadleaf;
        double const crowns = fractal(seed_ + 405u, e / 14.0, n / 14.0, 2) * clamp01(2.0 - texel / 6.0);
        for (int i = 0; i < 3; ++i) rgb[i] = c[i] * (1.0 + 0.16 * crowns + 0.1 * detail);
    } else if (depth > -40.0) {
        // Water, a sandy rim and reeds along the shore.
        double const reeds = clamp01(value(seed_ + 302u, e / 120.0, n / 120.0) * 2.0 + 0.3);
        double bank[3];
        for (int i = 0; i < 3; ++i) bank[i] = mix(c_shore[i], c_reeds[i], reeds) * (1.0 + 0.08 * detail);
        double meadow[3];
        naturalCover(n, e, h, slope, curv, texel, meadow);
        for (int i = 0; i < 3; ++i) rgb[i] = mix(meadow[i], bank[i], clamp01((depth + 40.0) / 25.0));
        double water[3];
        for (int i = 0; i < 3; ++i) water[i] = c_water[i] * (1.0 - 0.25 * clamp01(depth / 250.0));
        mix3(rgb, water, coverage(-depth, 0.0, texel));
    } else if (dist(n - village_north, e - village_east) < 480.0) {
        // Gardens, yards and orchards between the houses.
        double const edge = 420.0 + 40.0 * value(seed_ + 706u, e / 150.0, n / 150.0);
        double const d = dist(n - village_north, e - village_east);
        naturalCover(n, e, h, slope, curv, texel, rgb);
        double const plot = TzxNoise::unit(seed_ + 707u, static_cast<std::int32_t>(std::floor(e / 26.0)),
                                           static_cast<std::int32_t>(std::floor(n / 21.0)));
        double garden[3];
        double const* c = plot < 0.2 ? c_yard : plot < 0.45 ? c_hedge : c_garden;
        for (int i = 0; i < 3; ++i) garden[i] = c[i] * (1.0 + 0.1 * detail + 0.1 * (plot - 0.5));
        mix3(rgb, garden, clamp01((edge - d) / 30.0));
    } else {
        naturalCover(n, e, h, slope, curv, texel, rgb);
    }
    // Hollows a little darker, crests a little lighter.
    double const hollow = 1.0 - std::clamp(60.0 * curv, -0.08, 0.15);
    for (int i = 0; i < 3; ++i) rgb[i] *= hollow;

    // Roads, with a dry verge.
    double w = 0.0;
    double const rd = roadDistance(n, e, 12.0 + texel, w);
    if (rd < 12.0 + texel) {
        mix3(rgb, c_verge, 0.5 * coverage(rd, w / 2 + 2.0, texel));
        mix3(rgb, c_road, coverage(rd, w / 2, texel));
    }
    // The airfield.
    double along, across;
    toRunway(n, e, along, across);
    if (std::fabs(along) < grass_along + 50.0 && across > grass_across0 - 50.0 && across < grass_across1 + 50.0) {
        bool paved;
        airfieldColor(along, across, texel, rgb, paved);
        // The hangar's roof, seen from above.
        double const hd = std::max(std::fabs(along) - TzxDemoLayout::hangar_length / 2,
                                   std::fabs(across - hangar_across) - TzxDemoLayout::hangar_depth / 2);
        double const roof[3] = {150, 152, 156};
        mix3(rgb, roof, coverage(hd, 0.0, texel));
    }
    // The houses' roofs, each side of the ridge lit differently.
    int type;
    double const hd = houseDistance(n, e, type);
    if (type >= 0 && hd < texel) {
        auto const& t = TzxDemoLayout::house_types[type];
        double roof[3];
        for (int i = 0; i < 3; ++i) roof[i] = 255.0 * t.roof[i];
        mix3(rgb, roof, coverage(hd, 0.0, texel));
    }
    for (int i = 0; i < 3; ++i) rgb[i] = std::clamp(rgb[i], 0.0, 255.0);
    return true;
}

double TzxDemoField::texelWanted(double lat_s, double lat_n, double lon_w, double lon_e) const {
    // The nearest point of the box to the runway's centre line, and to the
    // village.
    double const n0 = north(lat_s), n1 = north(lat_n), e0 = east(lon_w), e1 = east(lon_e);
    auto boxDistance = [&](double n, double e) {
        double const dn = std::max({n0 - n, 0.0, n - n1}), de = std::max({e0 - e, 0.0, e - e1});
        return dist(dn, de);
    };
    double to_runway = 1e12;
    for (double a = -runway_length / 2; a <= runway_length / 2; a += 50.0) {
        double n, e;
        fromRunway(a, 0.0, n, e);
        to_runway = std::min(to_runway, boxDistance(n, e));
    }
    if (to_runway <= 3000.0) return 2.0;
    if (to_runway <= 8000.0 || boxDistance(village_north, village_east) <= 1500.0) return 4.0;
    return 8.0;
}

int TzxDemoField::forestClass(double lat, double lon) const {
    double const n = north(lat), e = east(lon);
    if (cover(n, e) != WOOD) return 0;
    return woodClass(heightAt(n, e), woodPatches(n, e));
}

double TzxDemoField::woodPatches(double n, double e) const {
    return fractal(seed_ + 404u, e / 1800.0, n / 1800.0, 3);
}

int TzxDemoField::woodClass(double h, double patches) {
    return h > 1150.0 + 80.0 * patches ? 1 : h < 850.0 + 80.0 * patches ? 2 : 3;
}

std::vector<TzxForestArea> TzxDemoField::forestAreas() const {
    auto ring = [&](double n0, double e0, double r) {
        std::vector<AmxPoint2d> pts;
        for (int i = 0; i < 48; ++i) {
            double const a = i * Amx::twopi / 48;
            pts.emplace_back(lon_c_ + (e0 + r * std::cos(a)) / m_per_deg_lon_,
                             lat_c_ + (n0 + r * std::sin(a)) / m_per_deg_lat_);
        }
        return pts;
    };
    TzxForestArea wood;
    wood.code = 2;
    wood.rings = {ring(wood_n, wood_e, wood_r), ring(wood_n, wood_e, clearing_r)};
    TzxForestArea stand;
    stand.code = 1;
    stand.rings = {ring(stand_n, stand_e, stand_r)};
    return {wood, stand};
}

std::vector<TzxPlacedModel> TzxDemoField::tileModels() const {
    std::vector<TzxPlacedModel> out;
    auto place = [&](char const* file, double n, double e, double heading, double alt = 0.0, double roll = 0.0,
                     double pitch = 0.0) {
        TzxPlacedModel m;
        m.file = file;
        m.lat = lat_c_ + n / m_per_deg_lat_;
        m.lon = lon_c_ + e / m_per_deg_lon_;
        m.alt = alt;
        m.heading = std::fmod(heading + 360.0, 360.0);
        m.roll = roll;
        m.pitch = pitch;
        out.push_back(m);
    };
    // The airfield: the runway along 100°, the hangar behind the apron with
    // its doors towards the runway, gliders parked on the grass beside it
    // with a wing down and the tail on the ground, and the windsock.
    place("runway.nyx", 0.0, 0.0, runway_heading);
    double n, e;
    fromRunway(0.0, hangar_across, n, e);
    place("hangar.nyx", n, e, runway_heading);
    for (double a : glider_along) {
        fromRunway(a, glider_across, n, e);
        place("glider.nyx", n, e, runway_heading + 90.0, 0.6, 9.8, 6.7);
    }
    // Facing north: its sock's bearing is the wind's from north.
    fromRunway(windsock_along, windsock_across, n, e);
    place("windsock.nyx", n, e, 0.0);
    // The village.
    for (House const& h : houses_) place(TzxDemoLayout::house_types[h.type].file, h.north, h.east, h.heading);
    return out;
}
