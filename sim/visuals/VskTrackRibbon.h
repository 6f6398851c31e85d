#pragma once
// An aircraft's recent path as a translucent vertical band: each track
// sample adds a lower and an upper point to triangle strips of at most
// max_strip_vertices_ vertices (a new strip starts on the last vertex of
// the previous one). Only samples inside the time window are drawn, and
// the band stops 5 m short of the aircraft so it does not pierce the model.
// Points are single-precision offsets from the first sample. Each strip is
// kept in pieces of chunk_vertices_ with their bounds, so a frame finds
// its window by halving and leaves out the pieces the camera cannot see,
// and the vertices that would move the band by less than half a pixel.

#include <cstddef>
#include <functional>
#include <vector>

#include "AmxPoint.h"
#include "NyxColor.h"
#include "NyxRenderNode.h"
#include "hooks/VskRibbonHook.h"

class VskAircraft;

class VskTrackRibbon : public NyxRenderNode {
public:
    struct Vertex {
        float lower[3];
        float upper[3];
        float time;  // s
    };
    using Segment = std::vector<Vertex>;

    explicit VskTrackRibbon(NyxScene* scene);

    // Binds the aircraft (not owned), empties the ribbon and puts its origin
    // at the aircraft.
    void init(VskAircraft const* aircraft, int max_strip_vertices, double alt_offset);
    // Keeps the strips; the base altitude goes back to 0.
    void setColor(NyxColor4f const& c);
    // For samples added from now on.
    void setThickness(int t) { thickness_ = t; }
    // Rebuilds from all samples when it moves by more than 0.5 m.
    void setBaseAlt(double alt);
    void clear();
    // Turns the aircraft's new samples into vertices; draws [from, to] (s).
    void update(float time_from, float time_to);

    void recalcBSphere() override;
    void redraw(NyxCamera const& camera, AmxTransform3f const& modelview) override;

    // The strips as drawn, each a list of points (lower, upper, lower, ...)
    // relative to origin_: the window's vertices more than 5 m from the
    // aircraft, then the piece reaching to 5 m short of it. With a camera
    // (and the node's model-view matrix) only what may be in its view.
    std::vector<std::vector<AmxPoint3f>> drawnStrips(NyxCamera const* camera = nullptr,
                                                     AmxTransform3f const& modelview = {}) const;
    // Vertices of a strip per piece tested against the view (the last one
    // shared with the next piece).
    static constexpr int chunk_vertices_ = 16;
    // Half the band's height (m) for the current thickness.
    double halfHeight() const { return thickness_ * height_scale_ / 2.0; }

    std::vector<Segment> segments_;  // oldest first
    AmxPoint3d origin_{0, 0, 0};     // earth-centred
    NyxColor4f color_{0, 0, 0, 0};
    int max_strip_vertices_ = 300;
    int sample_count_ = 0;
    int current_segment_ = 0;
    VskAircraft const* aircraft_ = nullptr;
    float time_from_ = 0.0f;
    float time_to_ = 0.0f;
    bool is_followed_ = false;
    int thickness_ = 1;
    double base_alt_ = 0.0;
    double alt_offset_ = 0.0;
    double height_scale_ = 2.0;
    // Whether the bound aircraft is the one the view follows (drawn more
    // opaque); unset: never.
    std::function<bool(VskAircraft const&)> followed_;

private:
    // What a frame draws: strips of point indices into points_ (a vertex
    // j of the whole ribbon has its lower point at 2j, its upper at 2j + 1),
    // then the piece reaching to 5 m short of the aircraft.
    struct Plan {
        std::vector<unsigned> indices;
        std::vector<int> counts;          // points per strip
        std::vector<std::size_t> starts;  // first index of each strip
        bool has_tail = false;
        float tail[4][3] = {};
        // A run of vertices in view and their tolerances (m), being planned.
        std::vector<std::size_t> run;
        std::vector<float> tolerance;
    };
    // Box around a piece of a strip, relative to origin_.
    struct Bounds {
        float lo[3], hi[3];
    };
    // camera null: no culling; m the model-view matrix of the points.
    void plan(Plan& out, NyxCamera const* camera, AmxTransform3f const& m) const;
    // The node's model-view matrix moved to origin_, w = 1.
    AmxTransform3f pointsModelview(AmxTransform3f const& modelview) const;
    void startSegment();
    void append(Vertex const& v);

    // Every vertex's lower and upper point (x y z each), strip after strip
    // (the vertex two strips share twice), appended as samples come.
    std::vector<float> points_;
    std::vector<std::size_t> segment_start_;  // first vertex of each strip in points_
    // Per strip, the bounds of vertices [c * chunk_vertices_, (c + 1) * chunk_vertices_].
    std::vector<std::vector<Bounds>> bounds_;
    Plan plan_;                               // reused from frame to frame
    std::vector<void const*> strip_pointers_;
};

// The aircraft's ribbon hook: owns its reference to the node and takes it
// out of the scene when the aircraft lets it go.
class VskRibbonVisual : public VskRibbonHook {
public:
    VskRibbonVisual(NyxScene* scene, VskAircraft const& aircraft, double alt_offset);
    ~VskRibbonVisual() override;

    void update(float from, float to) override { node_->update(from, to); }
    void setBaseAlt(double altitude) override { node_->setBaseAlt(altitude); }
    void setColor(VskColor4f const& c) override;
    VskColor4f getColor() const override;
    void setThickness(int thickness) override { node_->setThickness(thickness); }

    KbxRef<VskTrackRibbon> node_;
};
