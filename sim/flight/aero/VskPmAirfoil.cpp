#include "aero/VskPmAirfoil.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <vector>

#include "Amx.h"
#include "KbxCfgFile.h"
#include "KbxLogger.h"
#include "MD5.h"
#include "VskDataDir.h"
#include "VskDigest.h"
#include "VskSceneryPath.h"

namespace {

// True when the line's first word is key (then whitespace, '=' or '[').
bool startsWithKey(char const* line, char const* key) {
    char const* p = KbxCfgFile::skipWhiteSpace(line);
    if (!p) return false;
    size_t const n = std::strlen(key);
    if (std::strncmp(p, key, n) != 0) return false;
    char const c = p[n];
    return c == ' ' || c == '\t' || c == '=' || c == '[';
}

// A set block opens at a "set" line with a brace, or at a "set" line whose
// next line starts with one (that line is then consumed).
bool startsSet(KbxCfgFile& file, char* line) {
    char const* p = KbxCfgFile::skipWhiteSpace(line);
    if (!p || std::strncmp(p, "set", 3) != 0) return false;
    char const c = p[3];
    if (c != '\0' && c != ' ' && c != '\t' && c != '{' && c != '\r' && c != '\n') return false;
    if (std::strchr(p, '{')) return true;
    if (!file.getLine(line, KbxCfgFile::bufsize)) return false;
    p = KbxCfgFile::skipWhiteSpace(line);
    return p && *p == '{';
}

// Points of one polar set while it is read.
struct PolarSet {
    AmxTab1 cl, cd, cm;
    double deflection = 0.0;
    double alpha_stall = 0.0;
    double alpha_stall_neg = 0.0;
    double re = 0.0;
};

void addPoint(PolarSet& s, double a, double cl, double cd, double cm) {
    s.cl.append(a, cl);
    s.cd.append(a, cd);
    s.cm.append(a, cm);
}

// Orders the points by angle, keeping points of equal angle in the order
// they were added: at the last polar angle the polar's own point comes
// before the extension's, so a lookup at that angle answers with the polar.
void stableSort(AmxTab1& t) {
    std::vector<size_t> idx(t.x_.size());
    for (size_t i = 0; i < idx.size(); ++i) idx[i] = i;
    std::stable_sort(idx.begin(), idx.end(), [&](size_t a, size_t b) { return t.x_[a] < t.x_[b]; });
    AmxTab1 sorted;
    for (size_t i : idx) sorted.append(t.x_[i], t.y_[i]);
    sorted.index_ = 1;
    t = sorted;
}

void sortSet(PolarSet& s) {
    stableSort(s.cl);
    stableSort(s.cd);
    stableSort(s.cm);
}

// Flat-plate extension of a set over -180..180 deg (Viterna and Corrigan):
// continuous in lift and drag at the stall angles.
void extendSet(PolarSet& s, double aspect_ratio) {
    sortSet(s);
    double const x_first = s.cl.x_.front();
    double const x_last = s.cl.x_.back();
    double as = s.alpha_stall;
    if (as == 0.0 || as > x_last) as = x_last;
    double asn = s.alpha_stall_neg;
    if (asn == 0.0 || asn < x_first) asn = x_first;

    double const cd_max = 1.11 + 0.018 * aspect_ratio;
    double const a1 = cd_max / 2.0;
    double const b1 = cd_max;
    auto constants = [&](double a, double& a2, double& b2) {
        double const cl_s = s.cl.eval(a);
        double const cd_s = s.cd.eval(a);
        double const sa = std::sin(a), ca = std::cos(a);
        a2 = (cl_s - cd_max * sa * ca) * sa / (ca * ca);
        b2 = (cd_s - cd_max * sa * sa) / ca;
    };
    double a2 = 0.0, b2 = 0.0, a2n = 0.0, b2n = 0.0;
    constants(as, a2, b2);
    constants(asn, a2n, b2n);

    auto lift = [&](double a, double a2v) {
        double const c = std::cos(a);
        return a1 * std::sin(2.0 * a) + a2v * c * c / std::sin(a);
    };
    auto drag = [&](double a, double b2v) {
        double const sa = std::sin(a);
        return b1 * sa * sa + b2v * std::cos(a);
    };

    // Steps counted in whole degrees so the grid does not drift.
    for (int k = 0;; ++k) {
        double const a = (-89.0 + 5.0 * k) * Amx::deg_to_rad;
        if (!(a < asn)) break;
        double const cl = lift(a, a2n), cd = drag(a, b2n);
        addPoint(s, a, cl, cd, 0.0);
        addPoint(s, -Amx::pi - a, 0.7 * cl, cd, 0.0);
    }
    addPoint(s, -Amx::pi, 0.0, 0.0, 0.0);
    double const a89 = 89.0 * Amx::deg_to_rad;
    if (x_last < a89) {
        for (int k = 0;; ++k) {
            double const a = x_last + 5.0 * k * Amx::deg_to_rad;
            if (!(a < a89)) break;
            double const cl = lift(a, a2), cd = drag(a, b2);
            addPoint(s, a, cl, cd, 0.0);
            addPoint(s, Amx::pi - a, 0.7 * cl, cd, 0.0);
        }
    }
    addPoint(s, Amx::pi, 0.0, 0.0, 0.0);
    sortSet(s);
}

// Reads a whole file into the digest; false when it cannot be opened.
bool digestFile(std::string const& path, MD5& digest) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    digest.update(f);  // closes the file
    return true;
}

bool ascending(AmxTab2 const& tab) {
    for (AmxTab1 const& row : tab.rows_)
        for (size_t i = 1; i < row.x_.size(); ++i)
            // Rounding may put the two points at the stall angle an ulp
            // apart in either order; that is no fold.
            if (row.x_[i] < row.x_[i - 1] - 1e-9 || std::isnan(row.x_[i])) return false;
    return true;
}

}  // namespace

VskPmAirfoil::VskPmAirfoil() = default;

bool VskPmAirfoil::readConfig(KbxCfgFile& cfg, MD5& digest) {
    char line[KbxCfgFile::bufsize];
    char text[KbxCfgFile::bufsize];
    bool closed = false;
    bool have_k = false, have_ar = false;
    while (cfg.getLine(line, KbxCfgFile::bufsize)) {
        if (cfg.getEndBlock(line)) {
            closed = true;
            break;
        }
        double v = 0.0;
        if (cfg.getStringVal(line, "name", text)) {
            name_ = text;
        } else if (cfg.getStringVal(line, "profile", text)) {
            profile_ = text;
            Vsk::digestText(digest, profile_);
        } else if (cfg.getRealVal(line, "k", v)) {
            k_ = v;
            have_k = true;
            Vsk::digestReal(digest, v);
        } else if (cfg.getRealVal(line, "aspectratio", v)) {
            aspect_ratio_ = v;
            have_ar = true;
            Vsk::digestReal(digest, v);
        } else if (cfg.getRealVal(line, "meanchord", v)) {
            mean_chord_ = v;
            Vsk::digestReal(digest, v);
        } else if (cfg.getRealVal(line, "cd_adjust", v)) {
            cd_adjust_ = v;
            Vsk::digestReal(digest, v);
        } else if (cfg.getRealVal(line, "cl_adjust", v)) {
            Vsk::digestReal(digest, v);
            cl_adjust_ = v < 0.0 ? 1.0 : (v > 2.0 ? 2.0 : v);
        }
    }
    if (!closed) {
        Kbx::log.logPrintf(Kbx::LOG_ERROR, "PM: Missing end bracket for airfoil. ");
        return false;
    }
    // The correction divides by the aspect ratio; an airfoil without one
    // cannot be made into finite-wing data.
    if (!have_k || !have_ar || !(aspect_ratio_ > 0.0)) {
        Kbx::log.logPrintf(Kbx::LOG_ERROR, "PM: Airfoil '%s' needs k and a positive aspectratio", name_.c_str());
        return false;
    }

    // The profile names files in the data directory's airfoils folder; a
    // name with a directory part would reach files elsewhere.
    if (!Vsk::isPlainName(profile_)) {
        Kbx::log.logPrintf(Kbx::LOG_ERROR, "PM: Airfoil '%s': profile '%s' is not a plain file name", name_.c_str(),
                           profile_.c_str());
        return false;
    }
    std::string const base = Vsk::data_dir + "/airfoils/" + profile_;
    std::string const polar = base + ".polar";
    if (std::FILE* f = std::fopen(polar.c_str(), "r")) {
        std::fclose(f);
        if (!readPolar(polar, digest)) return false;
    } else if (!readTables(base, digest)) {
        return false;
    }
    if (!finiteWingCorrection()) return false;
    Kbx::log.logPrintf(Kbx::LOG_DEBUG, "PM: Airfoil done. ");
    return true;
}

bool VskPmAirfoil::readPolar(std::string const& path, MD5& digest) {
    KbxCfgFile file(path.c_str());
    if (file.fail()) {
        Kbx::log.logPrintf(Kbx::LOG_ERROR, "PM: Cannot open airfoil polar file %s", path.c_str());
        return false;
    }
    char line[KbxCfgFile::bufsize];
    int sets = 0;
    while (file.getLine(line, KbxCfgFile::bufsize)) {
        if (!startsSet(file, line)) continue;
        PolarSet s;
        while (file.getLine(line, KbxCfgFile::bufsize)) {
            std::vector<double> p;
            double v = 0.0;
            if (startsWithKey(line, "p")) {
                if (!file.getRealArray(line, "p", p) || p.size() != 4) {
                    Kbx::log.logPrintf(Kbx::LOG_ERROR, "PM: Airfoil polar file error: polar point has wrong number of elements");
                    return false;
                }
                Vsk::digestReal(digest, p[0]);
                Vsk::digestReal(digest, p[1]);
                Vsk::digestReal(digest, p[2]);
                addPoint(s, p[0] * Amx::deg_to_rad, p[1], p[2], p[3]);
            } else if (file.getRealVal(line, "deflection", v)) {
                s.deflection = v;
            } else if (file.getRealVal(line, "alpha_stall_neg", v)) {
                s.alpha_stall_neg = v;
            } else if (file.getRealVal(line, "alpha_stall", v)) {
                s.alpha_stall = v;
            } else if (file.getRealVal(line, "re", v)) {
                s.re = v;
            } else if (file.getEndBlock(line)) {
                break;
            }
        }
        if (s.cl.size() == 0) {
            std::fputs("Error: No airfoil points read\n", stderr);
            return false;
        }
        // The post-stall extension steps in 5 deg from -89 deg up to the
        // negative stall angle and from the last angle up to 89 deg: an angle
        // beyond half a turn would make it step without end (or past what
        // memory holds). A positive stall angle beyond the set falls back.
        bool in_range = s.alpha_stall_neg <= Amx::pi;
        for (double a : s.cl.x_) in_range = in_range && std::fabs(a) <= Amx::pi + 1e-12;
        if (!in_range) {
            Kbx::log.logPrintf(Kbx::LOG_ERROR, "PM: Airfoil polar file %s: angle beyond 180 deg", path.c_str());
            return false;
        }
        extendSet(s, aspect_ratio_);
        cl_table_.append(s.deflection, s.cl);
        cd_table_.append(s.deflection, s.cd);
        cm_table_.append(s.deflection, s.cm);
        ++sets;
    }
    if (sets == 0) {
        Kbx::log.logPrintf(Kbx::LOG_ERROR, "PM: Airfoil polar file %s holds no polar set", path.c_str());
        return false;
    }
    // Rows are looked up by deflection, which must ascend.
    for (size_t i = 1; i < cl_table_.x_.size(); ++i) {
        if (!(cl_table_.x_[i] > cl_table_.x_[i - 1])) {
            Kbx::log.logPrintf(Kbx::LOG_ERROR, "PM: Airfoil polar file %s: deflections of the sets do not ascend", path.c_str());
            return false;
        }
    }
    return true;
}

bool VskPmAirfoil::readTables(std::string const& base, MD5& digest) {
    struct Entry {
        AmxTab2* tab;
        char const* bin;
        char const* txt;
        char const* name;
    };
    Entry const entries[3] = {{&cl_table_, ".clb", ".cl", "CL"},
                              {&cd_table_, ".cdb", ".cd", "CD"},
                              {&cm_table_, ".cmb", ".cm", "CM"}};
    for (Entry const& e : entries) {
        std::string const bin = base + e.bin;
        std::string const txt = base + e.txt;
        if (digestFile(bin, digest)) {
            std::FILE* f = std::fopen(bin.c_str(), "rb");
            int const ok = f ? e.tab->read(f) : 0;
            if (f) std::fclose(f);
            if (!ok) {
                Kbx::log.logPrintf(Kbx::LOG_ERROR, "PM: Error reading %s table (binary)", e.name);
                return false;
            }
        } else {
            std::ifstream in(txt);
            if (!in) {
                if (e.tab == &cl_table_)
                    Kbx::log.logPrintf(Kbx::LOG_ERROR, "PM: Error reading CL table (%s)", txt.c_str());
                else
                    Kbx::log.logPrintf(Kbx::LOG_ERROR, "PM: Error reading %s table ", e.name);
                return false;
            }
            digest.update(in);
            in.clear();
            in.seekg(0);
            in >> *e.tab;
            if (in.fail()) {
                Kbx::log.logPrintf(Kbx::LOG_ERROR, "PM: Error parsing %s table (%s)", e.name, txt.c_str());
                return false;
            }
        }
        if (e.tab->size() == 0) {
            Kbx::log.logPrintf(Kbx::LOG_ERROR, "PM: %s table of %s is empty", e.name, base.c_str());
            return false;
        }
        // Rows are looked up by deflection, which must ascend.
        for (size_t i = 1; i < e.tab->x_.size(); ++i) {
            if (!(e.tab->x_[i] > e.tab->x_[i - 1])) {
                Kbx::log.logPrintf(Kbx::LOG_ERROR, "PM: %s table of %s: deflections do not ascend", e.name, base.c_str());
                return false;
            }
        }
        Kbx::log.logPrintf(Kbx::LOG_DEBUG, "PM: %s table initialized. ", e.name);
    }
    return true;
}

bool VskPmAirfoil::finiteWingCorrection() {
    double const pa = Amx::pi * aspect_ratio_;
    if (!(pa > 0.0)) {
        Kbx::log.logPrintf(Kbx::LOG_ERROR, "PM: Airfoil '%s': aspect ratio must be positive", name_.c_str());
        return false;
    }
    // Drag and moment use the lift table before its own correction.
    for (int r = 0; r < cd_table_.size(); ++r) {
        double const d = cd_table_.x_[r];
        AmxTab1& row = cd_table_.rows_[r];
        for (int i = 0; i < row.size(); ++i) {
            double const a = row.x_[i];
            double const cl = cl_adjust_ * cl_table_.eval(d, a);
            double const cd = row.y_[i] + k_ * cl * cl / pa + cd_adjust_;
            row.y_[i] = cd > 0.0 ? cd : 0.0;
            row.x_[i] = a + cl / pa;
        }
    }
    for (int r = 0; r < cm_table_.size(); ++r) {
        double const d = cm_table_.x_[r];
        AmxTab1& row = cm_table_.rows_[r];
        for (int i = 0; i < row.size(); ++i) row.x_[i] += cl_table_.eval(d, row.x_[i]) / pa;
    }
    for (AmxTab1& row : cl_table_.rows_) {
        for (int i = 0; i < row.size(); ++i) {
            row.x_[i] += row.y_[i] / pa;
            if (cl_adjust_ != 1.0) row.y_[i] *= cl_adjust_;
        }
    }
    // A lift curve that falls faster than pi A per radian after stall folds
    // the shifted angles back; lookups in such a table would interpolate
    // across the fold and give wrong coefficients.
    AmxTab2 const* tabs[3] = {&cl_table_, &cd_table_, &cm_table_};
    char const* names[3] = {"CL", "CD", "CM"};
    for (int t = 0; t < 3; ++t) {
        if (!ascending(*tabs[t])) {
            Kbx::log.logPrintf(Kbx::LOG_ERROR,
                               "PM: Airfoil '%s': %s table is not monotonic in alpha after the induced-angle "
                               "shift (lift falls too steeply for aspect ratio %g)",
                               name_.c_str(), names[t], aspect_ratio_);
            return false;
        }
    }
    return true;
}

namespace {

// AmxTab1::segment over points with an x, ascending: the same segment its
// walk from the hint finds, but a jump (the first lookup of a panel, a
// tumble) bisects instead of walking the whole table.
template <class P>
inline int segmentOf(P const* p, int n, double x, int& hint) {
    int i = hint;
    if (i < 1 || i > n - 1) i = i < 1 ? 1 : n - 1;
    if (p[i - 1].x > x) {
        // The walk down stops at the first point above x.
        int lo = 0, hi = i - 1;
        if (i >= 2 && !(p[i - 2].x > x)) lo = hi = i - 1;
        while (lo < hi) {
            int const mid = (lo + hi) / 2;
            if (p[mid].x > x) hi = mid;
            else lo = mid + 1;
        }
        hint = lo > 0 ? lo : 1;
        return lo;
    }
    if (x > p[i].x) {
        // The walk up stops at the first point not below x.
        int lo = i + 1, hi = n;
        if (lo < n && !(x > p[lo].x)) hi = lo;
        while (lo < hi) {
            int const mid = (lo + hi) / 2;
            if (x > p[mid].x) lo = mid + 1;
            else hi = mid;
        }
        hint = lo < n ? lo : n - 1;
        return lo;
    }
    hint = i;
    return i;
}

// AmxTab1::valueAt of the member m of the points.
template <class P>
inline double valueOf(P const* p, int n, int i, double x, double P::*m) {
    if (i == 0) return p[0].*m;
    if (i == n) return p[n - 1].*m;
    double const dx = p[i].x - p[i - 1].x;
    if (dx == 0.0) return p[i].*m;
    return p[i - 1].*m + (x - p[i - 1].x) / dx * (p[i].*m - p[i - 1].*m);
}

}  // namespace

// AmxTab2::eval of the three tables at once: the same arithmetic in the
// same order, so the same bits. Inlined into coefficients(), its one caller.
__attribute__((always_inline)) inline VskPmAirfoil::Coefficients VskPmAirfoil::preparedCoefficients(
    double alpha, double deflection, Hints& hints) const {
    // Inlined at both rows: a call each costs a tenth of the lookup.
    auto rowValues = [&](Row const& r, int& lift_hint, int& drag_hint, int& moment_hint) __attribute__((always_inline)) {
        Coefficients c;
        LiftPoint const* lp = lift_points_.data() + r.first;
        if (r.n < 2) {
            c.cl = r.n == 1 ? lp[0].cl : 0.0;
            c.cm = r.n == 1 ? lp[0].cm : 0.0;
        } else {
            int const i = segmentOf(lp, r.n, alpha, lift_hint);
            c.cl = valueOf(lp, r.n, i, alpha, &LiftPoint::cl);
            c.cm = valueOf(lp, r.n, i, alpha, &LiftPoint::cm);
        }
        if (r.n_moment > 0) {  // moment angles of its own
            Point const* mp = moment_points_.data() + r.first_moment;
            if (r.n_moment < 2) c.cm = mp[0].y;
            else c.cm = valueOf(mp, r.n_moment, segmentOf(mp, r.n_moment, alpha, moment_hint), alpha, &Point::y);
        }
        Point const* dp = drag_points_.data() + r.first_drag;
        if (r.n_drag < 2)
            c.cd = r.n_drag == 1 ? dp[0].y : 0.0;
        else
            c.cd = valueOf(dp, r.n_drag, segmentOf(dp, r.n_drag, alpha, drag_hint), alpha, &Point::y);
        return c;
    };
    int const m = static_cast<int>(rows_.size());
    if (m == 1) return rowValues(rows_[0], hints.cl.lo, hints.cd.lo, hints.cm.lo);
    double const* xs = cl_table_.x_.data();
    int const lo = cl_table_.lowerRow(deflection, hints.cl.row);
    double const xl = xs[lo];
    double const dx = xs[lo + 1] - xl;
    Coefficients const fl = rowValues(rows_[static_cast<size_t>(lo)], hints.cl.lo, hints.cd.lo, hints.cm.lo);
    if (dx == 0.0) return fl;
    double const t = (deflection - xl) / dx;
    // A surface at a row's own deflection (an undeflected one at the row of
    // 0) takes that row alone, which the interpolation would give too: the
    // upper row adds nothing at t = 0 but a zero's sign.
    if (t == 0.0) return fl;
    Coefficients const fu = rowValues(rows_[static_cast<size_t>(lo) + 1], hints.cl.hi, hints.cd.hi, hints.cm.hi);
    return {fl.cl + t * (fu.cl - fl.cl), fl.cd + t * (fu.cd - fl.cd), fl.cm + t * (fu.cm - fl.cm)};
}

VskPmAirfoil::Coefficients VskPmAirfoil::coefficients(double alpha, double deflection, Hints& hints) const {
    // Angles below -pi come back by whole turns, in one step however far
    // out they are: fmod is exact, and so is the last turn added to its
    // result, which gives the same angle as adding turns one by one for the
    // angles a flow can have. Angles above pi are held at the table's end.
    if (alpha < -Amx::pi && std::isfinite(alpha)) {
        alpha = std::fmod(alpha, Amx::twopi);
        if (alpha < -Amx::pi) alpha += Amx::twopi;
    }
    if (!rows_.empty()) return preparedCoefficients(alpha, deflection, hints);
    return {cl_table_.eval(deflection, alpha, hints.cl), cd_table_.eval(deflection, alpha, hints.cd),
            cm_table_.eval(deflection, alpha, hints.cm)};
}

void VskPmAirfoil::prepare() {
    rows_.clear();
    lift_points_.clear();
    drag_points_.clear();
    moment_points_.clear();
    int const m = cl_table_.size();
    bool fits = m > 0 && cl_table_.x_ == cd_table_.x_ && cl_table_.x_ == cm_table_.x_ &&
                static_cast<int>(cd_table_.rows_.size()) == m && static_cast<int>(cm_table_.rows_.size()) == m;
    for (int r = 0; fits && r < m; ++r) {
        AmxTab1 const& l = cl_table_.rows_[static_cast<size_t>(r)];
        AmxTab1 const& c = cm_table_.rows_[static_cast<size_t>(r)];
        AmxTab1 const& d = cd_table_.rows_[static_cast<size_t>(r)];
        fits = l.x_.size() == l.y_.size() && c.x_.size() == c.y_.size() && d.x_.size() == d.y_.size();
    }
    if (!fits) return;
    for (int r = 0; r < m; ++r) {
        AmxTab1 const& l = cl_table_.rows_[static_cast<size_t>(r)];
        AmxTab1 const& c = cm_table_.rows_[static_cast<size_t>(r)];
        AmxTab1 const& d = cd_table_.rows_[static_cast<size_t>(r)];
        // The moment shares the lift's search where its angles are the
        // lift's, which they are unless the induced-angle shift rounded
        // them apart.
        bool const shared = l.x_ == c.x_;
        Row row{static_cast<int>(lift_points_.size()), l.size(), static_cast<int>(drag_points_.size()), d.size(),
                static_cast<int>(moment_points_.size()), shared ? 0 : c.size()};
        for (size_t i = 0; i < l.x_.size(); ++i) lift_points_.push_back({l.x_[i], l.y_[i], shared ? c.y_[i] : 0.0});
        for (size_t i = 0; i < d.x_.size(); ++i) drag_points_.push_back({d.x_[i], d.y_[i]});
        if (!shared)
            for (size_t i = 0; i < c.x_.size(); ++i) moment_points_.push_back({c.x_[i], c.y_[i]});
        // A moment row without points reads 0, as the table does.
        if (!shared && c.size() == 0) {
            moment_points_.push_back({0.0, 0.0});
            row.n_moment = 1;
        }
        rows_.push_back(row);
    }
}

void VskPmAirfoil::update(double alpha, double deflection, double /*reynolds*/) {
    Coefficients const c = coefficients(alpha, deflection, hints_);
    cl_ = c.cl;
    cd_ = c.cd;
    cm_ = c.cm;
}

namespace {

bool sameTable(AmxTab2 const& a, AmxTab2 const& b) {
    if (a.x_ != b.x_ || a.rows_.size() != b.rows_.size()) return false;
    for (size_t i = 0; i < a.rows_.size(); ++i)
        if (a.rows_[i].x_ != b.rows_[i].x_ || a.rows_[i].y_ != b.rows_[i].y_) return false;
    return true;
}

}  // namespace

bool VskPmAirfoil::operator==(VskPmAirfoil const& o) const {
    return name_ == o.name_ && profile_ == o.profile_ && k_ == o.k_ && aspect_ratio_ == o.aspect_ratio_ &&
           mean_chord_ == o.mean_chord_ && cd_adjust_ == o.cd_adjust_ && cl_adjust_ == o.cl_adjust_ &&
           sameTable(cl_table_, o.cl_table_) && sameTable(cd_table_, o.cd_table_) && sameTable(cm_table_, o.cm_table_);
}

std::shared_ptr<VskPmAirfoil const> VskPmAirfoil::share(std::unique_ptr<VskPmAirfoil> airfoil) {
    // Aircraft are also loaded on a worker thread.
    static std::mutex mutex;
    static std::vector<std::weak_ptr<VskPmAirfoil const>> in_use;
    std::lock_guard<std::mutex> lock(mutex);
    std::erase_if(in_use, [](std::weak_ptr<VskPmAirfoil const> const& w) { return w.expired(); });
    for (std::weak_ptr<VskPmAirfoil const> const& w : in_use)
        if (std::shared_ptr<VskPmAirfoil const> a = w.lock(); a && *a == *airfoil) return a;
    airfoil->prepare();
    std::shared_ptr<VskPmAirfoil const> a(std::move(airfoil));
    in_use.push_back(a);
    return a;
}
