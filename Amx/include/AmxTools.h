#pragma once
// Stand-alone numeric routines: powers of two, integer roots and primes,
// normal deviates, circle centres, polyline simplification, Newton-Raphson
// and the 2-D convex hull.

#include <vector>

#include "AmxPoint.h"

class AmxTools {
public:
    // f(x, value, derivative): the function and its derivative at x.
    using NewtonFunction = void (*)(double x, double& value, double& derivative);

    // Power of two nearest to n, ties to the larger one; 1 for n <= 1. Sizes
    // past the largest int power of two give that power (2^30).
    static int nearestPow2(int n);

    // Heron's integer iteration: floor(sqrt(n)), except that it ends on k for
    // n = k*k - 1 with k >= 3. 0 for n <= 0; capped at the largest int.
    static int sqrt(long n);

    // Trial division; true for 1, 2 and 3, false for n <= 0.
    static bool isprime(long n);

    // Standard normal deviate (polar method on random()); every second call
    // returns the partner value cached by the call before.
    static double gauss();

    // Centre of the circle through three points, in their plane. False for
    // coincident or nearly collinear points (sine of the angle between the
    // segments below about 0.001); centre is then left unchanged.
    static bool calcCircleCenter(AmxPoint3d const& p1, AmxPoint3d const& p2,
                                 AmxPoint3d const& p3, AmxPoint3d& centre);

    // Douglas-Peucker: appends to out (not cleared) the points of in that
    // survive, in order. Distances are measured from the line through the end
    // points of each range: in the x-y plane here, in x-y-z in simplify3D.
    // No points append nothing; one or two points are kept as they are.
    static void DPSimplify(std::vector<AmxPoint3d> const& in, std::vector<AmxPoint3d>& out,
                           double tolerance);
    static void simplify3D(std::vector<AmxPoint3d> const& in, std::vector<AmxPoint3d>& out,
                           double tolerance);

    // Newton-Raphson from the start value x, without bracketing. True once a
    // step is shorter than tolerance. False, with an error in the log, when x
    // leaves [x_min, x_max], after max_iterations steps, or when no finite
    // step exists (zero derivative away from a root); x keeps its last finite
    // value.
    static bool rtNewton(NewtonFunction f, double& x, double x_min, double x_max,
                         double tolerance, int max_iterations);

    // Convex hull in x-y, counter-clockwise from the lowest point (the right-
    // most of equal lowest ones), without collinear boundary points. Always
    // true. Degenerate input: nothing gives nothing, points that all share one
    // x-y position give one of them, collinear points give their two ends.
    // Points with a coordinate x or y that is not finite are left out.
    static bool convHull2D(std::vector<AmxPoint3d> const& in, std::vector<AmxPoint3d>& out);
};
