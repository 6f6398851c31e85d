#include "AmxNoise.h"

#include <cmath>
#include <cstdlib>

namespace {

constexpr int maxB = 256;
constexpr int tableSize = maxB + maxB + 2;
constexpr unsigned seed = 30757;

// One set for the whole process; zero tables give zero noise.
int B = 0;
int BM = 0;
bool start = false;
int p[tableSize];
double g1[tableSize];
double g2[tableSize][2];
double g3[tableSize][3];

double randomComponent()
{
    return static_cast<double>((std::rand() % (B + B)) - B) / B;
}

// A zero vector stays zero: its corner then adds nothing instead of NaN.
void normalize2(double v[2])
{
    double s = std::sqrt(v[0] * v[0] + v[1] * v[1]);
    if (s > 0.0) {
        v[0] /= s;
        v[1] /= s;
    }
}

void normalize3(double v[3])
{
    double s = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (s > 0.0) {
        v[0] /= s;
        v[1] /= s;
        v[2] /= s;
    }
}

void initNoise()
{
    std::srand(seed);
    for (int i = 0; i < B; ++i) {
        p[i] = i;
        g1[i] = randomComponent();
        for (int j = 0; j < 2; ++j)
            g2[i][j] = randomComponent();
        normalize2(g2[i]);
        for (int j = 0; j < 3; ++j)
            g3[i][j] = randomComponent();
        normalize3(g3[i]);
    }
    for (int i = B - 1; i > 0; --i) {
        int k = std::rand() % B;
        int t = p[i];
        p[i] = p[k];
        p[k] = t;
    }
    for (int i = 0; i < B + 2; ++i) {
        p[B + i] = p[i];
        g1[B + i] = g1[i];
        for (int j = 0; j < 2; ++j)
            g2[B + i][j] = g2[i][j];
        for (int j = 0; j < 3; ++j)
            g3[B + i][j] = g3[i][j];
    }
}

void prepare()
{
    if (start) {
        start = false;
        initNoise();
    }
}

struct Lattice {
    int b0, b1;
    double r0, r1;
};

// Only the low bits of the cell index matter, so reduce it before converting:
// coordinates far outside the int range must not overflow the conversion.
Lattice setup(double c)
{
    double t = c + 4096.0;
    double whole = std::trunc(t);
    int cell = std::isfinite(whole) ? static_cast<int>(std::fmod(whole, 65536.0)) : 0;
    Lattice l;
    l.b0 = cell & BM;
    l.b1 = (l.b0 + 1) & BM;
    l.r0 = t - whole;
    l.r1 = l.r0 - 1.0;
    return l;
}

inline double sCurve(double r) { return r * r * (3.0 - 2.0 * r); }
inline double lerp(double s, double a, double b) { return a + s * (b - a); }

}  // namespace

void AmxNoise::setNoiseFrequency(int n)
{
    if (n < 1)
        n = 1;
    if (n > maxB)
        n = maxB;
    int pow2 = 1;
    while (pow2 * 2 <= n)
        pow2 *= 2;
    B = pow2;
    BM = pow2 - 1;
    start = true;
}

double AmxNoise::noise1(double x)
{
    prepare();
    Lattice lx = setup(x);
    double u = lx.r0 * g1[p[lx.b0]];
    double v = lx.r1 * g1[p[lx.b1]];
    return lerp(sCurve(lx.r0), u, v);
}

double AmxNoise::noise2(double const vec[2])
{
    prepare();
    Lattice lx = setup(vec[0]);
    Lattice ly = setup(vec[1]);
    int i = p[lx.b0];
    int j = p[lx.b1];
    double const* q00 = g2[p[i + ly.b0]];
    double const* q10 = g2[p[j + ly.b0]];
    double const* q01 = g2[p[i + ly.b1]];
    double const* q11 = g2[p[j + ly.b1]];
    auto at = [](double const* q, double rx, double ry) { return rx * q[0] + ry * q[1]; };
    double sx = sCurve(lx.r0);
    double a = lerp(sx, at(q00, lx.r0, ly.r0), at(q10, lx.r1, ly.r0));
    double b = lerp(sx, at(q01, lx.r0, ly.r1), at(q11, lx.r1, ly.r1));
    return lerp(sCurve(ly.r0), a, b);
}

double AmxNoise::noise3(double const vec[3])
{
    prepare();
    Lattice lx = setup(vec[0]);
    Lattice ly = setup(vec[1]);
    Lattice lz = setup(vec[2]);
    int i = p[lx.b0];
    int j = p[lx.b1];
    int b00 = p[i + ly.b0];
    int b10 = p[j + ly.b0];
    int b01 = p[i + ly.b1];
    int b11 = p[j + ly.b1];
    auto at = [](double const* q, double rx, double ry, double rz) {
        return rx * q[0] + ry * q[1] + rz * q[2];
    };
    double sx = sCurve(lx.r0);
    double sy = sCurve(ly.r0);

    double u = at(g3[b00 + lz.b0], lx.r0, ly.r0, lz.r0);
    double v = at(g3[b10 + lz.b0], lx.r1, ly.r0, lz.r0);
    double a = lerp(sx, u, v);
    u = at(g3[b01 + lz.b0], lx.r0, ly.r1, lz.r0);
    v = at(g3[b11 + lz.b0], lx.r1, ly.r1, lz.r0);
    double b = lerp(sx, u, v);
    double c = lerp(sy, a, b);

    u = at(g3[b00 + lz.b1], lx.r0, ly.r0, lz.r1);
    v = at(g3[b10 + lz.b1], lx.r1, ly.r0, lz.r1);
    a = lerp(sx, u, v);
    u = at(g3[b01 + lz.b1], lx.r0, ly.r1, lz.r1);
    v = at(g3[b11 + lz.b1], lx.r1, ly.r1, lz.r1);
    b = lerp(sx, u, v);
    double d = lerp(sy, a, b);

    return lerp(sCurve(lz.r0), c, d);
}

double AmxNoise::perlinNoise1D(double x, double alpha, double beta, int n)
{
    double sum = 0.0;
    double scale = 1.0;
    for (int i = 0; i < n; ++i) {
        sum += noise1(x) / scale;
        scale *= alpha;
        x *= beta;
    }
    return sum;
}

double AmxNoise::perlinNoise2D(double x, double y, double alpha, double beta, int n)
{
    double sum = 0.0;
    double scale = 1.0;
    double v[2] = {x, y};
    for (int i = 0; i < n; ++i) {
        sum += noise2(v) / scale;
        scale *= alpha;
        v[0] *= beta;
        v[1] *= beta;
    }
    return sum;
}

double AmxNoise::perlinNoise3D(double x, double y, double z, double alpha, double beta,
                               int n)
{
    double sum = 0.0;
    double scale = 1.0;
    double v[3] = {x, y, z};
    for (int i = 0; i < n; ++i) {
        sum += noise3(v) / scale;
        scale *= alpha;
        v[0] *= beta;
        v[1] *= beta;
        v[2] *= beta;
    }
    return sum;
}
