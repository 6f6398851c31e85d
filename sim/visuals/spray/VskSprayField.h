#pragma once
// The big spray particles laid down on the CPU over a coarse grid of the
// view, instead of one GL primitive each: a software renderer pays for
// every small primitive and the 4 x 4 blocks it touches, far more than
// for the few fragments each leaves at a coarse size.
//
// The particles are white and lit by nothing, so "over" reduces to one
// number a cell: what it lets through of the frame behind (the light it
// adds is one minus that). That product does not depend on the order the
// particles come in. Each cell also keeps the window depth of the nearest
// particle over it, which the composite tests against the frame's depth.

#include <cstddef>
#include <cstdint>
#include <vector>

class VskSprayField {
public:
    // One camera-facing square: centre and half edges in grid cells (cell
    // i spans [i, i + 1)), its opacity and window depth (0 near, 1 far).
    struct Splat {
        float x, y;
        float half_x, half_y;
        float alpha;
        float depth;
    };

    // The particles' falloff, 1 at the centre to 0 at d = 1, d the squared
    // distance from the centre over the squared radius; the texture's
    // pixels are made from it.
    // S: the scalar type of T, which may be a vector of them.
    template <class T, class S = T>
    static T falloff(T d) {
        return S(1) - S(2.4444444444444446) * d + S(1.8888888888888888) * d * d - S(0.4444444444444444) * d * d * d;
    }

    // Laid with AVX2 and FMA where the processor has them (picked at the
    // first call); off: the plain instructions everywhere.
    static inline bool use_avx2_ = true;

    // An empty field of w x h cells; texels: edge of the square particle
    // texture the falloff is sampled like.
    void reset(int w, int h, int texels);
    // Laid down as GL fills a square: cells whose centres lie inside it,
    // the texture's falloff by its coordinate there, fragments at or under
    // cut alpha dropped (the alpha test).
    void add(Splat const& s, float cut);
    // All of them, in their order.
    void add(std::vector<Splat> const& splats, float cut);
    // Empty cells next to covered ones take the nearest depth of their
    // neighbours: the composite filters the light across cell edges, and
    // its depth must not cut that off.
    void spreadDepth();

    int width() const { return width_; }
    int height() const { return height_; }
    // Cells from one row to the next in the arrays below (a multiple of 4).
    int stride() const { return stride_; }
    // Let-through of cell (i, j), row j from the bottom: 1 where nothing
    // lies.
    float through(int i, int j) const { return through_[index(i, j)]; }
    // Nearest depth, 1 where nothing lies.
    float depth(int i, int j) const { return depth_[index(i, j)]; }
    // The depths, stride() to a row.
    float const* depths() const { return depth_.data(); }
    // RGBA8 for the composite, width() to a row: light in colour,
    // let-through in alpha.
    void pixels(std::vector<std::uint8_t>& out) const;

    // Cells [i0, i1] x [j0, j1].
    struct Cells {
        int i0, i1, j0, j1;
    };
    // What the composite must cover: the cells within one of a covered one
    // (the light is filtered across cell edges), as one span a row from the
    // first such cell to the last, neighbouring rows of the same span
    // merged; bottom row first. Elsewhere a cell lets all through and adds
    // nothing, so a composite that leaves it out changes no pixel.
    void coverage(std::vector<Cells>& out);

private:
    friend struct VskSprayFieldLay;
    std::size_t index(int i, int j) const {
        return static_cast<std::size_t>(j) * static_cast<std::size_t>(stride_) + static_cast<std::size_t>(i);
    }

    int width_ = 0, height_ = 0, stride_ = 0;
    float scale_ = 1.0f;
    std::vector<float> through_, depth_, spread_;
    std::vector<float> u2_;
    std::vector<int> first_, last_;  // covered cells of each row
};
