#include "AmxTools.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <utility>

#include "Amx.h"
#include "AmxVector.h"
#include "KbxLogger.h"

namespace {

// Determinant of a 3x3 matrix given row by row.
double m3_det(double const m[9])
{
    return m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
           m[2] * (m[3] * m[7] - m[4] * m[6]);
}

AmxVector3d toVector(AmxPoint3d const& p) { return AmxVector3d(p.x, p.y, p.z); }

struct Range {
    size_t first, last;
};

// One Douglas-Peucker step on [first, last]: either splits the range at its
// farthest inner point (pushed as two new ranges) or keeps its end points.
// `distance(i, first, last)` measures inner point i; `equalEnds` says the
// ends coincide, where the range is split in the middle.
template <class Distance, class EqualEnds>
void step(Range const& r, double t, Distance distance, EqualEnds equalEnds,
          std::vector<char>& kept, std::vector<Range>& work)
{
    if (r.last - r.first >= 2) {
        size_t split = r.first + 1;
        double d = -1.0;
        if (equalEnds(r.first, r.last)) {
            split = (r.first + r.last) / 2;
            d = std::numeric_limits<double>::max();
        } else {
            for (size_t i = r.first + 1; i < r.last; ++i) {
                double di = distance(i, r.first, r.last);
                if (di > d) {
                    d = di;
                    split = i;
                }
            }
        }
        if (t < d) {
            work.push_back({split, r.last});
            work.push_back({r.first, split});
            return;
        }
    }
    kept[r.first] = 1;
    kept[r.last] = 1;
}

// Runs the steps with an explicit work list: a long, badly shaped line would
// otherwise recurse once per point.
template <class Distance, class EqualEnds>
void simplify(std::vector<AmxPoint3d> const& in, std::vector<AmxPoint3d>& out, double t,
              Distance distance, EqualEnds equalEnds)
{
    if (in.empty())
        return;
    std::vector<char> kept(in.size(), 0);
    std::vector<Range> work{{0, in.size() - 1}};
    while (!work.empty()) {
        Range r = work.back();
        work.pop_back();
        step(r, t, distance, equalEnds, kept, work);
    }
    for (size_t k = 0; k < in.size(); ++k)
        if (kept[k])
            out.push_back(in[k]);
}

void DPStep(std::vector<AmxPoint3d> const& in, std::vector<AmxPoint3d>& out, double tolerance)
{
    // The distance lives in the x-y plane, so ends that share x and y (or
    // whose difference squares to zero) are treated as equal ends rather than
    // dividing by zero.
    auto denominator = [&](size_t f, size_t l) {
        double dx = in[l].x - in[f].x;
        double dy = in[f].y - in[l].y;
        return dx * dx + dy * dy;
    };
    auto equalEnds = [&](size_t f, size_t l) { return denominator(f, l) == 0.0; };
    auto distance = [&](size_t i, size_t f, size_t l) {
        AmxPoint3d const& pf = in[f];
        AmxPoint3d const& pl = in[l];
        AmxPoint3d const& p = in[i];
        double num = (pl.x - pf.x) * p.y + (pf.y - pl.y) * p.x + pf.x * pl.y - pl.x * pf.y;
        return num * num / denominator(f, l);
    };
    simplify(in, out, tolerance * tolerance, distance, equalEnds);
}

void simplifyStep(std::vector<AmxPoint3d> const& in, std::vector<AmxPoint3d>& out,
                  double tolerance)
{
    auto equalEnds = [&](size_t f, size_t l) {
        return in[f] == in[l] || (in[l] - in[f]).length() == 0.0;
    };
    auto distance = [&](size_t i, size_t f, size_t l) {
        AmxVector3d a = in[l] - in[f];
        a /= a.length();
        return ((in[i] - in[f]) ^ a).length();
    };
    simplify(in, out, tolerance, distance, equalEnds);
}

// Cached partner of the last polar-method pair.
bool gaussCached = false;
double gaussValue = 0.0;

double uniformMinusOneToOne()
{
    float q = static_cast<float>(random() & 0x7FFF) / 32767.0f;
    float doubled = 2.0f * q;
    return static_cast<double>(doubled) - 1.0;
}

}  // namespace

int AmxTools::nearestPow2(int n)
{
    long long lo = 1;
    while (lo * 2 <= n)
        lo *= 2;
    long long hi = lo * 2;
    long long result = (n - lo < hi - n) ? lo : hi;
    return result > INT_MAX ? static_cast<int>(lo) : static_cast<int>(result);
}

int AmxTools::sqrt(long n)
{
    if (n <= 0)
        return 0;
    // Unsigned: b + n / b overflows a long for n near its maximum.
    unsigned long un = static_cast<unsigned long>(n);
    unsigned long b = 1;
    unsigned long previous = 0;
    for (;;) {
        unsigned long c = (b + un / b) / 2;
        if (c == previous)
            return previous > static_cast<unsigned long>(INT_MAX) ? INT_MAX
                                                                    : static_cast<int>(previous);
        previous = b;
        b = c;
    }
}

bool AmxTools::isprime(long n)
{
    if (n <= 0)
        return false;
    long s = sqrt(n);
    if (s <= 1)
        return true;
    if (n % 2 == 0)
        return false;
    for (long i = 3; i <= s; ++i)
        if (n % i == 0)
            return false;
    return true;
}

double AmxTools::gauss()
{
    if (gaussCached) {
        gaussCached = false;
        return gaussValue;
    }
    double v1, v2, r;
    do {
        v1 = uniformMinusOneToOne();
        v2 = uniformMinusOneToOne();
        r = v1 * v1 + v2 * v2;
    } while (r >= 1.0 || r == 0.0);
    double f = std::sqrt(-2.0 * std::log(r) / r);
    gaussValue = v1 * f;
    gaussCached = true;
    return v2 * f;
}

bool AmxTools::calcCircleCenter(AmxPoint3d const& p1, AmxPoint3d const& p2, AmxPoint3d const& p3,
                                AmxPoint3d& centre)
{
    AmxVector3d u = p2 - p1;
    AmxVector3d v = p3 - p2;
    if (u.length2() < 1e-9 || v.length2() < 1e-9)
        return false;
    u /= u.length();
    v /= v.length();
    AmxVector3d n = u ^ v;
    if (n.length() < 1e-6)
        return false;

    double r[3] = {u * (toVector(p1 + p2) * 0.5), v * (toVector(p2 + p3) * 0.5), n * toVector(p1)};
    double m[9] = {u.x, u.y, u.z, v.x, v.y, v.z, n.x, n.y, n.z};
    double det = m3_det(m);
    if (!(det >= 1e-6))
        return false;
    double solution[3];
    for (int col = 0; col < 3; ++col) {
        double mc[9];
        std::copy(m, m + 9, mc);
        for (int row = 0; row < 3; ++row)
            mc[row * 3 + col] = r[row];
        solution[col] = m3_det(mc) / det;
    }
    centre.set(solution[0], solution[1], solution[2]);
    return true;
}

void AmxTools::DPSimplify(std::vector<AmxPoint3d> const& in, std::vector<AmxPoint3d>& out,
                          double tolerance)
{
    DPStep(in, out, tolerance);
}

void AmxTools::simplify3D(std::vector<AmxPoint3d> const& in, std::vector<AmxPoint3d>& out,
                          double tolerance)
{
    simplifyStep(in, out, tolerance);
}

bool AmxTools::rtNewton(NewtonFunction f, double& x, double x_min, double x_max,
                        double tolerance, int max_iterations)
{
    for (int i = 0; i < max_iterations; ++i) {
        double value = 0.0;
        double derivative = 0.0;
        f(x, value, derivative);
        // At an exact root there is nothing to step, whatever the derivative.
        double dx = value == 0.0 ? 0.0 : value / derivative;
        if (!std::isfinite(dx)) {
            Kbx::log.logPuts(Kbx::LOG_ERROR, derivative == 0.0 ? "Amx::rtNewton() failed, zero derivative!"
                                                  : "Amx::rtNewton() failed, step not finite!");
            return false;
        }
        x -= dx;
        if (x < x_min || x > x_max) {
            Kbx::log.logPuts(Kbx::LOG_ERROR, "Amx::rtNewton() failed, x out of bounds!");
            return false;
        }
        if (std::fabs(dx) < tolerance)
            return true;
    }
    Kbx::log.logPuts(Kbx::LOG_ERROR, "Amx::rtNewton() failed, max iterations reached!");
    return false;
}

bool AmxTools::convHull2D(std::vector<AmxPoint3d> const& in, std::vector<AmxPoint3d>& out)
{
    out.clear();

    // Non-finite coordinates have no angle and would break the sort's ordering.
    std::vector<size_t> idx;
    idx.reserve(in.size());
    for (size_t i = 0; i < in.size(); ++i)
        if (std::isfinite(in[i].x) && std::isfinite(in[i].y))
            idx.push_back(i);
    if (idx.empty())
        return true;

    size_t pivot = idx[0];
    for (size_t i : idx) {
        AmxPoint3d const& p = in[i];
        if (p.y < in[pivot].y || (p.y == in[pivot].y && p.x > in[pivot].x))
            pivot = i;
    }
    AmxPoint3d const& pv = in[pivot];

    struct Item {
        size_t index;
        double x, y;  // relative to the pivot
        double angle, dist2;
    };
    std::vector<Item> items;
    items.reserve(idx.size());
    for (size_t i : idx) {
        double x = in[i].x - pv.x;
        double y = in[i].y - pv.y;
        double a = (x == 0.0 && y == 0.0) ? 0.0 : std::atan2(y, x);
        if (a < 0.0)
            a += Amx::twopi;
        items.push_back({i, x, y, a, x * x + y * y});
    }
    // Equal angles go nearest first, so that the scan drops the inner points
    // of a collinear run and keeps its far end.
    std::sort(items.begin(), items.end(), [](Item const& a, Item const& b) {
        if (a.angle != b.angle)
            return a.angle < b.angle;
        return a.dist2 < b.dist2;
    });
    items.erase(std::unique(items.begin(), items.end(),
                            [&](Item const& a, Item const& b) { return in[a.index] == in[b.index]; }),
                items.end());

    Item const& last = items.back();
    if (last.x == 0.0 && last.y == 0.0) {
        // Every point shares the pivot's x-y position.
        out.push_back(in[items.front().index]);
        return true;
    }

    auto leftTurn = [](Item const& s2, Item const& s1, Item const& b) {
        double cross = (s1.x - s2.x) * (b.y - s2.y) - (s1.y - s2.y) * (b.x - s2.x);
        return cross > Amx::tolerance;
    };
    // The bottom entry (the last point) closes the ring for the turn test; the
    // pivot is always a hull point and is never popped, which keeps the stack
    // from running empty on collinear input.
    std::vector<Item const*> stack{&last, &items.front()};
    for (size_t k = 1; k < items.size(); ++k) {
        Item const& b = items[k];
        while (stack.size() > 2 && !leftTurn(*stack[stack.size() - 2], *stack.back(), b))
            stack.pop_back();
        stack.push_back(&b);
    }
    for (size_t k = 1; k < stack.size(); ++k)
        out.push_back(in[stack[k]->index]);
    return true;
}
