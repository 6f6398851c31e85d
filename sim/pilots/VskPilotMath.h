#pragma once
// Small helpers of the pilots' control laws.

// a wrapped into (-180, 180].
double normalizeDegrees(double a);

// The straight line through (x1, y1) and (x2, y2) at x.
double linearExtrapolate(double x, double x1, double y1, double x2, double y2);
