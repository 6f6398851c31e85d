// The demo landscape's named places for its waypoint files: the airfield,
// the village and the lake, both ends of the main ridge's high crest, its
// summit, its two lowest passes and the top of the southern ridge.

#include <algorithm>
#include <cmath>
#include <vector>

#include "TzxDemoField.h"

namespace {

// The high crest runs within 6 km of 500 m east (see naturalHeight).
constexpr double crest_west = -5500.0, crest_east = 6500.0;

}  // namespace

void TzxDemoField::ridgeTop(double east, double near_north, double& north, double& h) const {
    // The crest line bends with spurs: the highest ground across it.
    h = -1e9;
    for (double dn = -800.0; dn <= 800.0; dn += 50.0) {
        double const v = heightAt(near_north + dn, east);
        if (v > h) {
            h = v;
            north = near_north + dn;
        }
    }
}

std::vector<TzxLandmark> TzxDemoField::landmarks() const {
    auto place = [this](char const* name, char const* code, double n, double e, int style, char const* text) {
        TzxLandmark p;
        p.name = name;
        p.code = code;
        p.lat = lat_c_ + n / m_per_deg_lat_;
        p.lon = lon_c_ + e / m_per_deg_lon_;
        p.elevation = std::round(heightAt(n, e));
        p.style = style;
        p.description = text;
        return p;
    };
    std::vector<TzxLandmark> out;
    TzxLandmark field = place("Demo Airfield", "DEMO", 0.0, 0.0, 5, "Runway 10/28 paved");
    field.runway_heading = runway_heading;
    field.runway_length = runway_length;
    out.push_back(field);
    out.push_back(place("Village", "VILLAGE", village_north, village_east, 1, "Church"));
    out.push_back(place("Lake", "LAKE", -4300.0, -7800.0, 1, "Lake shore"));

    // Along the high crest every 100 m: its top, then the summit and the
    // saddles (lowest points between higher ground on both sides).
    struct Top {
        double east, north, h;
    };
    std::vector<Top> tops;
    for (double e = crest_west; e <= crest_east; e += 100.0) {
        Top t{e, 0.0, 0.0};
        ridgeTop(e, crestNorth(e), t.north, t.h);
        tops.push_back(t);
    }
    out.push_back(place("Ridge West End", "RIDGEW", tops.front().north, tops.front().east, 1, "Main ridge"));
    out.push_back(place("Ridge East End", "RIDGEE", tops.back().north, tops.back().east, 1, "Main ridge"));
    Top const summit = *std::max_element(tops.begin(), tops.end(), [](Top const& a, Top const& b) { return a.h < b.h; });
    out.push_back(place("Summit", "SUMMIT", summit.north, summit.east, 7, "Main ridge"));
    // Saddles: below every top within 1 km on both sides; the two lowest
    // at least 3 km apart.
    std::vector<Top> saddles;
    for (std::size_t i = 10; i + 10 < tops.size(); ++i) {
        bool lowest = true;
        for (std::size_t j = i - 10; j <= i + 10 && lowest; ++j) lowest = j == i || tops[j].h > tops[i].h;
        if (lowest) saddles.push_back(tops[i]);
    }
    std::sort(saddles.begin(), saddles.end(), [](Top const& a, Top const& b) { return a.h < b.h; });
    std::vector<Top> passes;
    for (Top const& s : saddles)
        if (passes.size() < 2 && std::none_of(passes.begin(), passes.end(),
                                              [&](Top const& p) { return std::fabs(p.east - s.east) < 3000.0; }))
            passes.push_back(s);
    std::sort(passes.begin(), passes.end(), [](Top const& a, Top const& b) { return a.east < b.east; });
    char const* const pass_names[2][2] = {{"West Pass", "PASSW"}, {"East Pass", "PASSE"}};
    for (std::size_t i = 0; i < passes.size(); ++i) {
        char const* const* nm = pass_names[passes.size() == 2 ? i : (passes[i].east < 500.0 ? 0 : 1)];
        out.push_back(place(nm[0], nm[1], passes[i].north, passes[i].east, 6, "Main ridge"));
    }
    // The southern ridge's top south of the airfield.
    double n = 0.0, h = 0.0;
    ridgeTop(0.0, -14000.0, n, h);
    out.push_back(place("South Ridge", "RIDGES", n, 0.0, 7, "Southern ridge"));
    return out;
}
