#pragma once
// A polygon of one or more closed rings (an outline with holes, or several
// islands) with its bounding box. Geometric tests use x and y only; z is
// carried along and kept in the box.

#include <cstdio>
#include <iosfwd>
#include <vector>

#include "AmxPoint.h"

class AmxSimplePoly {
public:
    struct Ring {
        // Vertices in order; the last one connects back to the first, which
        // is not repeated.
        std::vector<AmxPoint3d> points_;

        // Signed area in x-y, positive counter-clockwise; 0 for fewer than
        // three points.
        double calcArea() const;
    };

    std::vector<Ring> rings_;
    // x min, x max, y min, y max, z min, z max. Empty: every minimum is the
    // largest double and every maximum its negative.
    double bbox_[6];

    AmxSimplePoly();

    // Grows the box by p and appends p to ring `ring`, adding empty rings up
    // to that index. A negative index adds nothing.
    void append(int ring, AmxPoint3d const& p);
    // Recomputes the box from every point.
    void calcBBox();

    // Even-odd test across all rings: a point in a hole, or in two overlapping
    // islands, is outside. Points on a left or lower edge count as inside,
    // on a right or upper edge as outside. Empty rings are ignored.
    bool pointInside(AmxPoint2d const& p) const;

    // Convex hull of all points of all rings (see AmxTools::convHull2D).
    std::vector<AmxPoint3d> calcConvHull() const;

    // Same ring and point counts and every coordinate exactly equal (NaN
    // never equals).
    bool operator==(AmxSimplePoly const& other) const;

    // Largest absolute area first; equal areas keep their order and rings
    // whose area is not a number go last.
    void sortRings();

    // Binary form, little-endian, from the current position: ring count and
    // flags (16 bits each; flag bit 0: doubles, else floats), then per ring
    // its point count (16 bits) and x, y, z of each point. Rings are appended
    // by file index without clearing. 1 on success; 0, with a log line, on a
    // short read or a count larger than the rest of the file holds (rings
    // read before then stay).
    int read(FILE* file);
    // 1 on success; 0, with a log line, when a write fails or a count does
    // not fit in 16 bits (then nothing is written).
    int write(FILE* file, bool doubles) const;
};

// Text form: ring count, then per ring its point count and one "x y z" line
// per point, in the stream's floating-point format. Input appends as read()
// does, reads nothing for a count <= 0, and sets failbit (with a log line)
// on bad or truncated input.
std::istream& operator>>(std::istream& in, AmxSimplePoly& poly);
std::ostream& operator<<(std::ostream& out, AmxSimplePoly const& poly);
