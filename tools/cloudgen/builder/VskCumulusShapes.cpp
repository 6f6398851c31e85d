#include "VskCumulusShapes.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double golden_angle = 2.399963229728653;  // rad

KbxRef<VskCloudBox> box(double x, double y, double z, double w, double l, double h, int count) {
    KbxRef<VskCloudBox> b = new VskCloudBox;
    b->setGeometry(static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)),
                   static_cast<int>(std::lround(z)), static_cast<int>(std::lround(w)),
                   static_cast<int>(std::lround(l)), static_cast<int>(std::lround(h)));
    b->count_ = std::max(1, count);
    return b;
}

void weights(VskCloudBox& b, int base_in, int base_out, int core_in, int core_out, int fluff_in, int fluff_out) {
    b.base_in_ = base_in;
    b.base_out_ = base_out;
    b.core_in_ = core_in;
    b.core_out_ = core_out;
    b.fluff_in_ = fluff_in;
    b.fluff_out_ = fluff_out;
}

}  // namespace

std::vector<VskCumulusShape> const& cumulusShapes() {
    // Humilis for the two small ones (flat: height half the width),
    // mediocris for the middle two, congestus (as tall as wide) for the
    // largest.
    static std::vector<VskCumulusShape> const shapes = {
        {"cu300.clo", 300.0f, 150.0f, 150.0f, 60, 2},   {"cu500.clo", 500.0f, 250.0f, 250.0f, 100, 3},
        {"cu700.clo", 700.0f, 560.0f, 350.0f, 150, 3},  {"cu1000.clo", 1000.0f, 800.0f, 500.0f, 220, 4},
        {"cu2000.clo", 2000.0f, 2000.0f, 800.0f, 380, 5},
    };
    return shapes;
}

KbxRef<VskCloudGen> buildCumulusTemplate(VskCumulusShape const& s) {
    KbxRef<VskCloudGen> gen = new VskCloudGen(s.radius);
    double const W = s.width, H = s.height;
    // Particles of about a tenth of the width overlap into a closed surface
    // at these counts.
    gen->min_size_ = static_cast<std::int32_t>(std::lround(0.085 * W));
    gen->size_range_ = static_cast<std::int32_t>(std::lround(0.07 * W));
    gen->extra_ = static_cast<std::int32_t>(std::lround(W));

    // Shaded base, white tops; the last entry covers the tops of the
    // largest particles.
    struct Entry {
        double height;
        float r, g, b;
    };
    Entry const entries[] = {{0.0, 0.55f, 0.57f, 0.62f},
                             {0.25 * H, 0.74f, 0.75f, 0.79f},
                             {0.6 * H, 0.92f, 0.92f, 0.94f},
                             {H, 1.0f, 1.0f, 1.0f},
                             {1.5 * H, 1.0f, 1.0f, 1.0f}};
    for (Entry const& e : entries) {
        gen->color_tab_.heights_.push_back(static_cast<float>(e.height));
        gen->color_tab_.colors_.emplace_back(e.r, e.g, e.b, 1.0f);
    }

    int const n = s.particles;
    // Heights go up, so boxes reach from z towards -z.
    KbxRef<VskCloudBox> base = box(0, 0, 0, 0.9 * W, 0.9 * W, 0.15 * H, n * 25 / 100);
    weights(*base, 4, 2, 1, 1, 0, 1);
    gen->boxes_.push_back(base);
    KbxRef<VskCloudBox> body = box(0, 0, -0.1 * H, 0.75 * W, 0.75 * W, 0.5 * H, n * 35 / 100);
    weights(*body, 0, 0, 3, 2, 0, 1);
    gen->boxes_.push_back(body);
    KbxRef<VskCloudBox> top = box(0, 0, -0.5 * H, 0.5 * W, 0.5 * W, 0.4 * H, n * 15 / 100);
    weights(*top, 0, 0, 2, 1, 1, 2);
    gen->boxes_.push_back(top);
    // Turrets round the top on a sunflower spiral, so that none stands on
    // another.
    int const per_turret = n * 25 / 100 / s.turrets;
    for (int i = 0; i < s.turrets; ++i) {
        double const a = i * golden_angle;
        double const d = 0.22 * W * std::sqrt((i + 0.5) / s.turrets);
        double const tall = H * (0.45 + 0.35 * ((i * 7) % 5) / 4.0);
        KbxRef<VskCloudBox> t = box(d * std::cos(a), d * std::sin(a), -0.35 * H, 0.28 * W, 0.28 * W, tall, per_turret);
        weights(*t, 0, 0, 2, 1, 1, 2);
        gen->boxes_.push_back(t);
    }
    return gen;
}
