#include "AmxSimplePoly.h"

#include <cmath>
#include <cstdint>
#include <istream>
#include <limits>
#include <ostream>

#include "AmxAssert.h"
#include "AmxTools.h"
#include "KbxFileUtil.h"
#include "KbxLogger.h"
#include "KbxUtil.h"

namespace {

constexpr double big = std::numeric_limits<double>::max();
constexpr long maxCount = 65535;

bool readFailed(char const* what)
{
    Kbx::log.logPrintf(Kbx::LOG_ERROR, "AmxSimplePoly::read() failed: %s", what);
    return false;
}

bool textFailed(std::istream& in, char const* what)
{
    Kbx::log.logPrintf(Kbx::LOG_ERROR, "AmxSimplePoly: couldn't read polygon text: %s", what);
    in.setstate(std::ios::failbit);
    return false;
}

}  // namespace

double AmxSimplePoly::Ring::calcArea() const
{
    double sum = 0.0;
    size_t n = points_.size();
    for (size_t i = 0; i < n; ++i) {
        AmxPoint3d const& a = points_[i];
        AmxPoint3d const& b = points_[(i + 1) % n];
        sum += a.x * b.y - b.x * a.y;
    }
    return 0.5 * sum;
}

AmxSimplePoly::AmxSimplePoly() : bbox_{big, -big, big, -big, big, -big} {}

void AmxSimplePoly::append(int ring, AmxPoint3d const& p)
{
    if (ring < 0)
        return;
    for (int k = 0; k < 3; ++k) {
        if (p[k] < bbox_[2 * k])
            bbox_[2 * k] = p[k];
        if (p[k] > bbox_[2 * k + 1])
            bbox_[2 * k + 1] = p[k];
    }
    if (rings_.size() <= static_cast<size_t>(ring))
        rings_.resize(static_cast<size_t>(ring) + 1);
    rings_[ring].points_.push_back(p);
}

void AmxSimplePoly::calcBBox()
{
    for (int k = 0; k < 3; ++k) {
        bbox_[2 * k] = big;
        bbox_[2 * k + 1] = -big;
    }
    for (Ring const& r : rings_) {
        for (AmxPoint3d const& p : r.points_) {
            for (int k = 0; k < 3; ++k) {
                if (p[k] < bbox_[2 * k])
                    bbox_[2 * k] = p[k];
                if (p[k] > bbox_[2 * k + 1])
                    bbox_[2 * k + 1] = p[k];
            }
        }
    }
}

bool AmxSimplePoly::pointInside(AmxPoint2d const& p) const
{
    if (p.x < bbox_[0] || p.x > bbox_[1] || p.y < bbox_[2] || p.y > bbox_[3])
        return false;
    bool inside = false;
    for (Ring const& r : rings_) {
        std::vector<AmxPoint3d> const& pts = r.points_;
        if (pts.empty())
            continue;
        size_t j = pts.size() - 1;
        for (size_t i = 0; i < pts.size(); j = i++) {
            AmxPoint3d const& a = pts[i];
            AmxPoint3d const& b = pts[j];
            if ((a.y <= p.y && p.y < b.y) || (b.y <= p.y && p.y < a.y)) {
                double x = a.x + (b.x - a.x) * (p.y - a.y) / (b.y - a.y);
                if (x > p.x)
                    inside = !inside;
            }
        }
    }
    return inside;
}

std::vector<AmxPoint3d> AmxSimplePoly::calcConvHull() const
{
    std::vector<AmxPoint3d> all;
    for (Ring const& r : rings_)
        all.insert(all.end(), r.points_.begin(), r.points_.end());
    std::vector<AmxPoint3d> hull;
    AmxTools::convHull2D(all, hull);
    return hull;
}

bool AmxSimplePoly::operator==(AmxSimplePoly const& other) const
{
    if (rings_.size() != other.rings_.size())
        return false;
    for (size_t r = 0; r < rings_.size(); ++r) {
        std::vector<AmxPoint3d> const& a = rings_[r].points_;
        std::vector<AmxPoint3d> const& b = other.rings_[r].points_;
        if (a.size() != b.size())
            return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (!(a[i] == b[i]))
                return false;
    }
    return true;
}

void AmxSimplePoly::sortRings()
{
    std::vector<Ring> sorted;
    sorted.reserve(rings_.size());
    while (!rings_.empty()) {
        int max_a_idx = -1;
        double max_a = -std::numeric_limits<double>::infinity();
        for (size_t i = 0; i < rings_.size(); ++i) {
            double a = std::fabs(rings_[i].calcArea());
            if (a > max_a) {
                max_a = a;
                max_a_idx = static_cast<int>(i);
            }
        }
        // Only rings without a numeric area remain: take them in order.
        if (max_a_idx < 0)
            max_a_idx = 0;
        AMX_ASSERT(max_a_idx >= 0, AmxSimplePoly);
        sorted.push_back(std::move(rings_[max_a_idx]));
        rings_.erase(rings_.begin() + max_a_idx);
    }
    rings_ = std::move(sorted);
}

int AmxSimplePoly::read(FILE* file)
{
    uint16_t header[2];
    if (Kbx::freadLE(header, 2, 2, file) != 2)
        return readFailed("short header");
    long ringCount = header[0];
    bool doubles = (header[1] & 1) != 0;
    long long pointBytes = doubles ? 24 : 12;

    long long left = Kbx::bytesLeft(file);
    if (left >= 0 && ringCount * 2 > left) {
        Kbx::log.logPrintf(Kbx::LOG_ERROR, "AmxSimplePoly::read() failed: %ld rings but %lld bytes left",
                           ringCount, left);
        return 0;
    }
    for (long r = 0; r < ringCount; ++r) {
        uint16_t n;
        if (Kbx::freadLE(&n, 2, 1, file) != 1)
            return readFailed("short ring header");
        left = Kbx::bytesLeft(file);
        if (left >= 0 && n * pointBytes > left) {
            Kbx::log.logPrintf(Kbx::LOG_ERROR,
                               "AmxSimplePoly::read() failed: ring %ld has %u points but %lld "
                               "bytes left",
                               r, static_cast<unsigned>(n), left);
            return 0;
        }
        for (long i = 0; i < n; ++i) {
            AmxPoint3d p;
            if (doubles) {
                double v[3];
                if (Kbx::freadLE(v, 8, 3, file) != 3)
                    return readFailed("short point");
                p.set(v[0], v[1], v[2]);
            } else {
                float v[3];
                if (Kbx::freadLE(v, 4, 3, file) != 3)
                    return readFailed("short point");
                p.set(v[0], v[1], v[2]);
            }
            append(static_cast<int>(r), p);
        }
    }
    return 1;
}

int AmxSimplePoly::write(FILE* file, bool doubles) const
{
    // The counts are 16 bits wide; a cut count would leave a corrupt file.
    if (rings_.size() > static_cast<size_t>(maxCount)) {
        Kbx::log.logPrintf(Kbx::LOG_ERROR, "AmxSimplePoly::write() failed: %zu rings, at most %ld fit",
                           rings_.size(), maxCount);
        return 0;
    }
    for (Ring const& r : rings_) {
        if (r.points_.size() > static_cast<size_t>(maxCount)) {
            Kbx::log.logPrintf(Kbx::LOG_ERROR,
                               "AmxSimplePoly::write() failed: a ring of %zu points, at most %ld "
                               "fit",
                               r.points_.size(), maxCount);
            return 0;
        }
    }
    auto failed = [] {
        Kbx::log.logPuts(Kbx::LOG_ERROR, "AmxSimplePoly::write() failed: couldn't write");
        return 0;
    };
    uint16_t header[2] = {static_cast<uint16_t>(rings_.size()),
                          static_cast<uint16_t>(doubles ? 1 : 0)};
    if (Kbx::fwriteLE(header, 2, 2, file) != 2)
        return failed();
    for (Ring const& r : rings_) {
        uint16_t n = static_cast<uint16_t>(r.points_.size());
        if (Kbx::fwriteLE(&n, 2, 1, file) != 1)
            return failed();
        for (AmxPoint3d const& p : r.points_) {
            if (doubles) {
                double v[3] = {p.x, p.y, p.z};
                if (Kbx::fwriteLE(v, 8, 3, file) != 3)
                    return failed();
            } else {
                float v[3] = {static_cast<float>(p.x), static_cast<float>(p.y),
                              static_cast<float>(p.z)};
                if (Kbx::fwriteLE(v, 4, 3, file) != 3)
                    return failed();
            }
        }
    }
    return 1;
}

std::istream& operator>>(std::istream& in, AmxSimplePoly& poly)
{
    int ringCount = 0;
    if (!(in >> ringCount)) {
        textFailed(in, "no ring count");
        return in;
    }
    if (ringCount <= 0)
        return in;
    // Every ring needs at least its count and a separator.
    long long left = Kbx::charsLeft(in);
    if (left >= 0 && 2LL * ringCount > left) {
        textFailed(in, "more rings than the text holds");
        return in;
    }
    for (int r = 0; r < ringCount; ++r) {
        int n = 0;
        if (!(in >> n)) {
            textFailed(in, "missing point count");
            return in;
        }
        // A point takes at least a separator and three one-digit numbers.
        left = Kbx::charsLeft(in);
        if (left >= 0 && n > 0 && 6LL * n > left) {
            textFailed(in, "more points than the text holds");
            return in;
        }
        for (int i = 0; i < n; ++i) {
            double x, y, z;
            if (!(in >> x >> y >> z)) {
                textFailed(in, "missing coordinates");
                return in;
            }
            poly.append(r, AmxPoint3d(x, y, z));
        }
    }
    return in;
}

std::ostream& operator<<(std::ostream& out, AmxSimplePoly const& poly)
{
    out << poly.rings_.size() << '\n';
    for (AmxSimplePoly::Ring const& r : poly.rings_) {
        out << r.points_.size() << '\n';
        for (AmxPoint3d const& p : r.points_)
            out << p.x << ' ' << p.y << ' ' << p.z << '\n';
    }
    return out;
}
