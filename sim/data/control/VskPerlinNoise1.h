#pragma once
// One-dimensional value noise with cosine interpolation: a sum of octaves_ - 1
// layers, layer i at frequency 2^i with amplitude persistence_^i. The same x
// always gives the same value.

class VskPerlinNoise1 {
public:
    VskPerlinNoise1() = default;
    ~VskPerlinNoise1() {}

    double getNoise(double x);

    // Integer lattice noise in (-1, 1].
    double Noise(int n);
    double SmoothedNoise(int n);
    double InterpolatedNoise(double x);
    double CosineInterpolate(double a, double b, double t);

    int octaves_ = 2;
    double persistence_ = 0.7;
};
