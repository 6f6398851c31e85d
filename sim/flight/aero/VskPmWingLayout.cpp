/*
 * Turns one wing block of the aircraft config into panels of the panel model. The block is first
 * read whole into a WingBlock and checked, and the wing is then walked from its first station
 * outward. The walk cuts a strip at each geometry station, control boundary and spoiler edge it
 * meets, so a strip has one airfoil, one dihedral, one set of control values and either a spoiler
 * or none. Each strip with area becomes a panel, with a mirrored twin on the other side unless the
 * block turns that off. The checks that can refuse a wing come before the first panel is added, so
 * a refused wing leaves none of its panels in the model.
 */
#include "aero/VskPmWingLayout.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "Amx.h"
#include "AmxPoint.h"
#include "KbxCfgFile.h"
#include "KbxLogger.h"
#include "aero/VskPmAeroModel.h"
#include "aero/VskPmAirfoil.h"
#include "aero/VskPmWingPanel.h"

namespace {

// The arrays come in two kinds. The geom_ arrays hold one entry per station, while the ctrl_
// tables hold one entry per span between two neighbouring ctrl_y boundaries and so are one shorter
// than ctrl_y: boundaries 2, 6, 10 go with two ctrl_delta_max values.
struct WingBlock {
    std::string name;
    double pos[3] = {0.0, 0.0, 0.0};
    std::vector<double> gy, gx, gchord, gdihedral, galpha;
    std::vector<std::string> gairfoil;
    std::vector<double> cy, dmax, dmin, neutral, ail_mix, ail_delta, elev_mix, brake_mix, rudder_mix,
        throttle_mix, flap_mix, flap_pos, flap_neg, diff_pos, diff_neg;
    std::vector<int> flap_ctrl;
    // Set by spoiler_y_inner alone; the other spoiler keys have no effect in a block without it.
    bool spoiler = false;
    double sp_in = 0.0, sp_out = 0.0, sp_height = 0.0, sp_liftdest = 0.0, sp_cd = 0.0;
    bool mirror = true;
};

// Reads the block; false when the file ends first.
bool readBlock(KbxCfgFile& cfg, WingBlock& w) {
    char line[KbxCfgFile::bufsize];
    char text[KbxCfgFile::bufsize];
    std::vector<double> v;
    struct ArrKey {
        char const* key;
        std::vector<double>* dst;
    };
    ArrKey const geom[] = {{"geom_y", &w.gy},
                           {"geom_x", &w.gx},
                           {"geom_chord", &w.gchord},
                           {"geom_dihedral", &w.gdihedral},
                           {"geom_alpha", &w.galpha}};
    ArrKey const ctrl[] = {{"ctrl_y", &w.cy},
                           {"ctrl_delta_max", &w.dmax},
                           {"ctrl_delta_min", &w.dmin},
                           {"ctrl_neutral", &w.neutral},
                           {"ctrl_aileron_mix", &w.ail_mix},
                           {"ctrl_aileron_delta", &w.ail_delta},
                           {"ctrl_elevator_mix", &w.elev_mix},
                           {"ctrl_brake_mix", &w.brake_mix},
                           {"ctrl_rudder_mix", &w.rudder_mix},
                           {"ctrl_throttle_mix", &w.throttle_mix},
                           {"ctrl_flap_mix", &w.flap_mix},
                           {"ctrl_flap_pos", &w.flap_pos},
                           {"ctrl_flap_neg", &w.flap_neg}};
    // ctrl_diff and ctrl_diff_pos fill the same array.
    ArrKey const diff[] = {{"ctrl_diff_pos", &w.diff_pos}, {"ctrl_diff_neg", &w.diff_neg}, {"ctrl_diff", &w.diff_pos}};
    struct RealKey {
        char const* key;
        double* dst;
    };
    RealKey const spoiler[] = {{"spoiler_y_outer", &w.sp_out},
                               {"spoiler_height", &w.sp_height},
                               {"spoiler_liftdest", &w.sp_liftdest},
                               {"spoiler_cd", &w.sp_cd}};
    // Reports whether a key matched, so that a whole list of keys can stand as one condition in
    // the else-if chain below. A line that matches nothing falls through the chain and is skipped.
    auto tryArrays = [&](ArrKey const* keys, size_t n) {
        for (size_t i = 0; i < n; ++i)
            if (cfg.getRealArray(line, keys[i].key, *keys[i].dst)) return true;
        return false;
    };
    while (cfg.getLine(line, KbxCfgFile::bufsize)) {
        double x = 0.0;
        bool b = false;
        if (cfg.getStringVal(line, "name", text)) {
            w.name = text;
        } else if (cfg.getRealArray(line, "position", v)) {
            // A position without exactly three values is reported, and reading goes on with the
            // position held so far, the origin by default.
            if (v.size() == 3) {
                w.pos[0] = v[0];
                w.pos[1] = v[1];
                w.pos[2] = v[2];
            } else {
                std::fputs("Wing posititon syntax error\n", stderr);
            }
        } else if (tryArrays(geom, 5)) {
        } else if (cfg.getStringArray(line, "geom_airfoil", w.gairfoil)) {
        } else if (tryArrays(ctrl, 13)) {
        } else if (cfg.getIntArray(line, "ctrl_flap_ctrl", w.flap_ctrl)) {
        } else if (tryArrays(diff, 3)) {
        } else if (cfg.getRealVal(line, "spoiler_y_inner", x)) {
            w.sp_in = x;
            w.spoiler = true;
        } else if ([&] {
                       for (RealKey const& k : spoiler)
                           if (cfg.getRealVal(line, k.key, *k.dst)) return true;
                       return false;
                   }()) {
        } else if (cfg.getBoolVal(line, "mirror", b)) {
            w.mirror = b;
        } else if (cfg.getEndBlock(line)) {
            return true;
        }
    }
    return false;
}

// Control value of span k, counted from 1 as the strip loop counts. An index of 0 (no boundary
// passed yet) or one past the end of a short or absent table gives 0, so a control key may be left
// out of the block.
template <class T>
double entry(std::vector<T> const& t, int k) {
    if (k <= 0 || static_cast<size_t>(k) > t.size()) return 0.0;
    return static_cast<double>(t[static_cast<size_t>(k - 1)]);
}

}  // namespace

// Returns false only for a block that was read to its end and then refused.
bool VskPmWingLayout::run(KbxCfgFile& cfg, VskPmAeroModel& model) {
    Kbx::logDebug() << "---";
    Kbx::logDebug() << "Wing auto-panel layout starting:";
    WingBlock w;
    if (!readBlock(cfg, w)) return true;  // a wing cut off by the file's end is dropped

    Kbx::logDebug() << "Wing name: " << w.name;
    Kbx::logDebug() << "---";
    size_t const n = w.gy.size();
    struct Check {
        size_t count;
        char const* what;
    };
    Check const checks[] = {{w.gx.size(), "x position"},
                            {w.gchord.size(), "chord"},
                            {w.gdihedral.size(), "dihedral"},
                            {w.galpha.size(), "alpha"},
                            {w.gairfoil.size(), "airfoil"}};
    // The loop below indexes these arrays with the station index of geom_y, so their lengths must
    // agree, even though the last station's dihedral and airfoil are not used.
    for (Check const& c : checks) {
        if (c.count != n) {
            Kbx::logDebug() << "Error: " << c.what << " array has not same number of elements as y position array";
            return false;
        }
    }
    if (w.spoiler && w.sp_in > w.sp_out) {
        Kbx::logDebug() << "Error: spoiler definition, spoiler_y_outer < spoiler_y_inner";
        return false;
    }
    // Checks of our own: the strip loop needs two stations, ascending, and
    // every segment needs an airfoil to look up.
    if (n < 2) {
        Kbx::logError() << "Error: wing '" << w.name << "' needs at least two stations";
        return false;
    }
    for (size_t i = 1; i < n; ++i) {
        // Written as a negated comparison so that NaN is refused too. Two equal stations would
        // divide by zero where the loop interpolates between them.
        if (!(w.gy[i] > w.gy[i - 1])) {
            Kbx::logError() << "Error: wing '" << w.name << "': geom_y must ascend";
            return false;
        }
    }
    // A segment takes the airfoil of its inner station. The last entry stays null and is not read,
    // because the loop ends when i reaches the last station.
    std::vector<VskPmAirfoil const*> foils(n, nullptr);
    for (size_t i = 0; i + 1 < n; ++i) {
        foils[i] = model.findAirfoil(w.gairfoil[i]);
        if (!foils[i]) {
            Kbx::logError() << "Error: couldn't find airfoil: '" << w.gairfoil[i] << "' for wing '" << w.name << "'";
            return false;
        }
    }
    struct Table {
        char const* label;
        std::vector<double> const* v;
    };
    Table const tables[] = {{"ctrl_delta_max = ", &w.dmax},       {"ctrl_delta_min = ", &w.dmin},
                            {"ctrl_neutral = ", &w.neutral},      {"ctrl_aileron_mix = ", &w.ail_mix},
                            {"ctrl_aileron_delta = ", &w.ail_delta}, {"ctrl_elevator_mix = ", &w.elev_mix},
                            {"ctrl_brake_mix = ", &w.brake_mix},  {"ctrl_rudder_mix = ", &w.rudder_mix},
                            {"ctrl_throttle_mix = ", &w.throttle_mix}, {"ctrl_flap_mix = ", &w.flap_mix},
                            {"ctrl_flap_pos = ", &w.flap_pos},    {"ctrl_flap_neg = ", &w.flap_neg}};
    for (Table const& t : tables)
        for (double v : *t.v) Kbx::logDebug() << t.label << v;
    for (int v : w.flap_ctrl) Kbx::logDebug() << "ctrl_flap_ctrl = " << v;
    for (double v : w.diff_pos) Kbx::logDebug() << "ctrl_diff_pos = " << v;
    for (double v : w.diff_neg) Kbx::logDebug() << "ctrl_diff_neg = " << v;
    Kbx::logDebug() << "---";

    // i is the inner station of the current segment, and k counts the control boundaries already
    // passed.
    size_t i = 0;
    int k = 0;
    double zacc = 0.0;
    bool ctrl_edge = false, prev_ctrl_edge = false;
    bool sp_in_passed = false, sp_out_passed = false, sp_edge = false;
    double area_sum = 0.0, span_sum = 0.0;
    int count = 0;
    double yin = w.gy[0], xin = w.gx[0], cin = w.gchord[0], ain = w.galpha[0];
    // A spoiler that begins at the first station needs no cut there.
    if (w.spoiler && yin == w.sp_in) sp_in_passed = true;

    // One strip per round. With stations 0, 4, 10, control boundaries 2, 10 and a spoiler from 3
    // to 5, the strips are 0-2, 2-3, 3-4, 4-5 and 5-10; k is 0 for the first and 1 for the rest,
    // and the spoiler is on 3-4 and 4-5.
    for (;;) {
        Kbx::logDebug() << "Wing panel";
        // The index moves one round late, so the strip that ends at a boundary still uses the
        // values of the span it lies in.
        if (prev_ctrl_edge) ++k;
        double c = w.gy[i + 1];
        // Strictly greater: a boundary lying on a station ends the strip as a station first. The
        // next round then meets the boundary at its own start and makes a strip of zero width,
        // which only serves to advance k.
        if (k < static_cast<int>(w.cy.size()) && c > w.cy[static_cast<size_t>(k)]) {
            c = w.cy[static_cast<size_t>(k)];
            ctrl_edge = true;
        } else {
            ctrl_edge = false;
        }
        double yout = 0.0, xout = 0.0, cout = 0.0, aout = 0.0;
        bool spoiler_end = false;
        if (w.spoiler) {
            if (!sp_in_passed && c >= w.sp_in) {
                yout = w.sp_in;
                // The spoiler edge comes before the control boundary, which is therefore not
                // reached yet. Keeping the flag would advance k too early; the next round finds
                // the same boundary again. When both coincide the flag stays and one cut serves
                // for both.
                if (c > w.sp_in) ctrl_edge = false;
                sp_in_passed = sp_edge = spoiler_end = true;
            } else if (sp_in_passed && !sp_out_passed && c >= w.sp_out) {
                yout = w.sp_out;
                if (c > w.sp_out) ctrl_edge = false;
                sp_out_passed = sp_edge = spoiler_end = true;
            }
        }
        bool at_station = false;
        if (!spoiler_end) {
            sp_edge = false;
            if (ctrl_edge) {
                yout = w.cy[static_cast<size_t>(k)];
            } else {
                yout = w.gy[i + 1];
                xout = w.gx[i + 1];
                cout = w.gchord[i + 1];
                aout = w.galpha[i + 1];
                at_station = true;
            }
        }
        if (!at_station) {
            // The fraction is taken over the whole segment, not the strip, so repeated cuts in one
            // segment stay on the same straight line. Between stations 0 and 4 with chords 1.2 and
            // 0.8, a cut at 2 gives t = 0.5 and chord 1.0.
            double const t = (yout - w.gy[i]) / (w.gy[i + 1] - w.gy[i]);
            xout = w.gx[i] + t * (w.gx[i + 1] - w.gx[i]);
            cout = w.gchord[i] + t * (w.gchord[i + 1] - w.gchord[i]);
            aout = w.galpha[i] + t * (w.galpha[i + 1] - w.galpha[i]);
        }

        // Testing the two ends is enough, since the strips were cut at these limits. The
        // comparisons can be exact because yin and yout are copies of the configured values, not
        // computed ones.
        bool const has_ctrl = w.cy.size() >= 2 && yin >= w.cy.front() && w.cy.back() >= yout;
        bool const has_spoiler = w.spoiler && yin >= w.sp_in && w.sp_out >= yout;

        double const dy = yout - yin;
        // Spanwise fraction at which the panel's point and incidence are taken, nearer the wider
        // end: 0.5 for equal chords, 1/3 for chords 2 and 1. It is NaN when both chords are zero,
        // but such a strip has no area and is dropped below.
        double const r = cout / (cin + cout);
        double const gamma = w.gdihedral[i];
        double const tg = std::tan(gamma * Amx::deg_to_rad);
        AmxPoint3d const p(w.pos[0] + xin + r * (xout - xin) - 0.25 * (cin + r * (cin - cout)),
                           w.pos[1] + yin + r * dy, w.pos[2] - (zacc + r * dy * tg));
        // Each segment has its own dihedral, so the height is summed strip by strip; positive
        // dihedral lowers z.
        double const zacc_out = zacc + dy * tg;
        double const area = (cin + cout) * dy / 2.0;
        double const chord = (cin + cout) / 2.0;
        double const span = std::fabs(dy);
        double const incidence = (ain + r * (aout - ain)) * Amx::deg_to_rad;
        double const g = gamma * Amx::deg_to_rad;
        VskPmAirfoil const* const foil = foils[i];
        Kbx::logDebug() << "       pos = [" << p.x << " " << p.y << " " << p.z << "]";
        Kbx::logDebug() << "      area = " << area;
        Kbx::logDebug() << "     alpha = " << incidence * Amx::rad_to_deg;
        Kbx::logDebug() << "     gamma = " << gamma;
        Kbx::logDebug() << " meanchord = " << chord;
        Kbx::logDebug() << "      span = " << span;
        Kbx::logDebug() << "   airfoil = " << w.gairfoil[i];

        double dmax = 0, dmin = 0, neutral = 0, amix = 0, adelta = 0, fpos = 0, fneg = 0, dpos = 0, dneg = 0,
               emix = 0, bmix = 0, rmix = 0, tmix = 0, fmix = 0;
        int fctrl = 0;
        if (has_ctrl) {
            Kbx::logDebug() << " Panel has controls";
            dmax = entry(w.dmax, k);
            dmin = entry(w.dmin, k);
            neutral = entry(w.neutral, k);
            amix = entry(w.ail_mix, k);
            adelta = entry(w.ail_delta, k);
            fpos = entry(w.flap_pos, k);
            fneg = entry(w.flap_neg, k);
            // The detour through double in entry() keeps an int's value exactly.
            fctrl = static_cast<int>(entry(w.flap_ctrl, k));
            dpos = entry(w.diff_pos, k);
            dneg = entry(w.diff_neg, k);
            emix = entry(w.elev_mix, k);
            bmix = entry(w.brake_mix, k);
            rmix = entry(w.rudder_mix, k);
            tmix = entry(w.throttle_mix, k);
            fmix = entry(w.flap_mix, k);
            Kbx::logDebug() << "Ctrl index = " << k << " delta_max = " << dmax << " delta_min = " << dmin
                            << " delta_neutral = " << neutral << " aileron_mix = " << amix
                            << " aileron_delta = " << adelta << " flap_pos = " << fpos << " flap_neg = " << fneg
                            << " flap_ctrl = " << fctrl << " diff_pos = " << dpos << " diff_neg = " << dneg
                            << " elevator_mix = " << emix << " spoiler_mix = " << bmix << " rudder_mix = " << rmix
                            << " throttle_mix = " << tmix << " flap_mix = " << fmix;
        }
        int brake_on = 0;
        double bsurf = 0, bheight = 0, bliftdest = 0, bcd = 0;
        if (has_spoiler) {
            Kbx::logDebug() << " Panel has spoiler";
            brake_on = 1;
            // Only this strip's share of the spoiler: with height 0.1, the strips 3-4 and 4-5 get
            // 0.1 each.
            bsurf = dy * w.sp_height;
            bheight = w.sp_height;
            bliftdest = w.sp_liftdest;
            bcd = w.sp_cd;
        }

        bool more;
        if (ctrl_edge) {
            prev_ctrl_edge = true;
            more = true;
        } else {
            // A spoiler edge leaves the rest of the segment to be done, so the station index
            // stays. An edge exactly on a station costs one more strip of zero width before i
            // moves on.
            if (!sp_edge) ++i;
            prev_ctrl_edge = false;
            more = n - 1 > i;
        }

        // Such strips come from cuts that coincide or from zero chord at both ends. Only the panel
        // is left out; the indices, flags and height still advance.
        if (area == 0.0) {
            Kbx::logDebug() << "Panel has zero area, will be ignored. ";
            Kbx::logDebug() << "---";
        } else {
            int const copies = w.mirror ? 2 : 1;
            count += copies;
            area_sum += copies * area;
            span_sum += copies * span;
            Kbx::logDebug() << "---";
            // The two sides take opposite signs for dihedral, aileron mix and rudder mix, so these
            // act antisymmetrically. Elevator, brake, throttle and flap mixes are the same on
            // both.
            auto* right = new VskPmWingPanel("", p, area, incidence, 0.0, -g, chord, dmax, dmin, neutral, -amix,
                                             adelta, fpos, fneg, fctrl, dpos, dneg, emix, bmix, rmix, tmix, fmix,
                                             brake_on, bsurf, bheight, bliftdest, bcd, 0, foil);
            right->initPanelTransform();
            model.addPanel(right);
            if (w.mirror) {
                auto* left = new VskPmWingPanel("", AmxPoint3d(p.x, -p.y, p.z), area, incidence, 0.0, g, chord,
                                                dmax, dmin, neutral, amix, adelta, fpos, fneg, fctrl, dpos, dneg,
                                                emix, bmix, -rmix, tmix, fmix, brake_on, bsurf, bheight,
                                                bliftdest, bcd, 0, foil);
                left->initPanelTransform();
                model.addPanel(left);
            }
        }
        if (!more) break;
        // The outer edge becomes the next strip's inner edge, which leaves no gap or overlap
        // between strips.
        zacc = zacc_out;
        yin = yout;
        xin = xout;
        cin = cout;
        ain = aout;
    }

    // Span squared over area, with both sides counted when mirrored: a half of span 5 and chord 1
    // gives 100 / 10 = 10. The span is the sum of the y widths, not the length along the dihedral.
    double const ar = area_sum != 0.0 ? span_sum * span_sum / area_sum : 0.0;
    Kbx::logDebug() << "*** Wing generated:";
    Kbx::logDebug() << "            Area = " << area_sum << " m\xc2\xb2";
    Kbx::logDebug() << "            Span = " << span_sum << " m";
    Kbx::logDebug() << "    Aspect ratio = " << ar;
    Kbx::logDebug() << "Number of panels = " << count;
    Kbx::logDebug() << "---";
    return true;
}
