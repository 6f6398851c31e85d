#pragma once
// Water-ballast spray: small translucent squares facing the camera that
// drift with the air, fall, grow and fade. Positions are single-precision
// offsets from origin_, an earth-centred point the owner keeps near the
// particles. Emission draws from POSIX random(), which the caller seeds.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "AmxPoint.h"
#include "AmxVector.h"
#include "KbxRef.h"
#include "NyxRenderNode.h"
#include "NyxTexture2D.h"
#include "NyxTransform.h"
#include "VskSprayField.h"
#include "hooks/VskParticleHook.h"

class NyxReducedTarget;
class NyxTextureManager;

class VskParticleSystem : public NyxRenderNode {
public:
    struct Particle {
        AmxPoint3f position;   // m from origin_, earth axes
        AmxVector3f velocity;  // m/s, earth axes
        float age;             // s
        float lifetime;        // s
        float alpha;
        float size;        // half the edge of the square, m
        float fall_speed;  // m/s towards the earth's centre
    };

    explicit VskParticleSystem(NyxScene* scene);
    ~VskParticleSystem() override;

    // n particles spread along p1..p2 (earth-centred) with about velocity v.
    void addParticles(int n, AmxPoint3d const& p1, AmxPoint3d const& p2, AmxVector3d const& v);
    // Ages, removes the expired ones (order kept), moves, grows and fades.
    void update(double dt);

    void recalcBSphere() override;
    void redraw(NyxCamera const& camera, AmxTransform3f const& modelview) override;

    std::vector<Particle> particles_;  // oldest first
    double max_life_ = 20.0;           // s
    double growth_ = 1.0;              // m/s of size
    AmxPoint3d origin_{0, 0, 0};       // earth-centred; written by the owner

    // Fragments the spray may cost at full size. A cloud seen close by
    // covers the screen many times over, and blended fragments are what a
    // software renderer pays for: above this the big particles are drawn
    // into a target of a half, a quarter or an eighth of the size, which
    // is then blended over the frame.
    double fill_budget_ = 150000.0;

    // Particles fainter than this change no pixel of an 8-bit channel.
    static constexpr float invisible_alpha = 1.0f / 512.0f;

    // Particles wholly inside the view go as point sprites of their size:
    // one vertex instead of four, which a software renderer sets up in
    // about a third of the time. Those across its edge stay squares (GL
    // drops a point whose centre leaves the view), and so do those under a
    // pixel, which a point would make one pixel big.
    bool use_points_ = true;

    // The big particles laid down on the CPU over the small target's grid
    // (VskSprayField) and blended over the frame in one square, its depth
    // tested per pixel against the nearest particle's: where shaders and
    // float textures exist. Otherwise they go through the small target.
    bool use_field_ = true;
    // The field's composite over only the rows of cells the particles
    // reach (VskSprayField::coverage) instead of one square over their
    // extent: the same pixels, fewer of them shaded.
    bool field_spans_ = true;

    // The corners of the visible particles for the model-view m, oldest
    // first, into the vertex arrays; how many particles went in.
    std::size_t fillBuffers(AmxTransform3f const& m);
    // Corner positions (x y z) of the last fill, four per particle.
    std::vector<float> const& cornerPositions() const { return positions_; }

    // How the last draw went: the division of the small target (1 when
    // every particle went straight to the frame) and how many particles
    // went through it.
    int lastDivision() const { return last_division_; }
    std::size_t lastReduced() const { return last_reduced_; }
    // How many of the last draw's particles went as points.
    std::size_t lastPoints() const { return last_points_; }
    // Whether the last draw's big particles went over the field.
    bool lastField() const { return last_field_; }
    // Cells of the field the last composite covered.
    std::size_t lastCompositeCells() const { return last_composite_cells_; }

private:
    // The particles of the last fill split by size for the projection:
    // the first `big` slots go to the small target at `division`, the
    // next `rest` straight to the frame. rect: the big ones' extent in
    // normalised device coordinates (x0, y0, x1, y1).
    // Of each part, the first slots of the point arrays hold its points:
    // big_points of the big ones, then rest_points of the rest; the
    // squares' slots likewise.
    struct Split {
        std::size_t big = 0, rest = 0;
        std::size_t big_points = 0, rest_points = 0;
        int division = 1;
        float rect[4] = {1, 1, -1, -1};
        // The big ones as splats of the field's grid, not in the arrays.
        bool field = false;
    };

    void growBuffers(std::size_t count);
    // max_point_px: the largest point GL draws, 0 for squares only.
    // field: the big ones go to splats_ rather than the arrays.
    Split fillSplit(AmxTransform3f const& m, float const* projection, int width, int height, bool reducible,
                    float max_point_px, bool field);
    void writeCorners(Particle const& p, std::size_t slot, AmxTransform3f const& m);
    void writePoint(Particle const& p, std::size_t slot, float size_px);
    // Draws slots [first, first + count) of the arrays set up by redraw.
    void drawSlots(std::size_t first, std::size_t count) const;
    // The points of slots [first, first + count); the squares' arrays are
    // set up again after them.
    void drawPoints(std::size_t first, std::size_t count);
    // The point program of the current context, 0 without one.
    unsigned pointProgram();
    void drawPart(std::size_t first_square, std::size_t squares, std::size_t first_point, std::size_t points);
    // The big particles through the small target; false when it cannot be
    // used (nothing drawn then).
    bool drawReduced(Split const& split);
    // The field's program of the current context, 0 without one.
    unsigned fieldProgram();
    // The splats laid down and blended over the frame within split.rect.
    void drawField(Split const& split, int width, int height);
    // The composite's quads over the given cells of a w x h field.
    void drawCovered(std::vector<VskSprayField::Cells> const& cells, int w, int h);

    // Kept from frame to frame: the arrays only grow. Texture coordinates,
    // the colours' white and the indices are written once per slot.
    std::vector<float> positions_;
    std::vector<float> colours_;
    std::vector<float> texcoords_;
    std::vector<unsigned> indices_;
    // Per particle of the last fill: its half edge in pixels (-1 when not
    // drawn) and its on-screen extent.
    struct Footprint {
        float half_px;
        float x0, y0, x1, y1;
        float cx, cy, hx, hy;  // centre and half edges, normalised device
        float depth;           // window depth
        bool inside;           // wholly within the view
    };
    std::vector<Footprint> footprints_;
    std::vector<float> covered_;
    // Half edge, in pixels of the small target, from which a particle
    // goes there: two of its pixels across at least.
    static constexpr float reduced_from_ = 1.0f;
    std::unique_ptr<NyxReducedTarget> target_;
    int last_division_ = 1;
    std::size_t last_reduced_ = 0;
    std::size_t last_points_ = 0;
    // One a particle: centre, colour, size in pixels of where it goes.
    std::vector<float> point_positions_;
    std::vector<float> point_colours_;
    std::vector<float> point_sizes_;
    // The point program and the largest point size, for the context of
    // that serial; a failed build is not tried again in it.
    unsigned point_program_ = 0;
    unsigned program_serial_ = ~0u;
    float max_point_px_ = 0.0f;
    // The field, its splats and textures (light, depth) of the context of
    // field_serial_, sized field_w_ x field_h_.
    VskSprayField field_;
    std::vector<VskSprayField::Splat> splats_;
    std::vector<std::uint8_t> field_pixels_;
    unsigned field_program_ = 0;
    unsigned field_textures_[2] = {0, 0};
    unsigned field_serial_ = ~0u;
    int field_w_ = 0, field_h_ = 0;
    float depth_range_[2] = {0.0f, 1.0f};
    bool last_field_ = false;
    std::size_t last_composite_cells_ = 0;
    std::vector<VskSprayField::Cells> cells_;
};

// Soft round particle textures made in code. One shared water texture
// serves every particle system made after initialize.
class VskParticleTexture : public NyxTexture2D {
public:
    explicit VskParticleTexture(NyxTextureManager* manager);
    ~VskParticleTexture() override;

    // The falloff 255 at the centre to 0 at d = 1 (d the squared distance
    // from the centre, 1 on the inscribed circle).
    static int wyvill(double d);
    // w x h RGBA pixels, first row first (w, h >= 2).
    static std::vector<std::uint8_t> wyvillPixels(int w, int h);
    static std::vector<std::uint8_t> gaussPixels(float k, int w, int h);
    static std::vector<std::uint8_t> waterPixels(int w, int h);

    // Replace the texture's picture on the card with a generated one.
    void genWyvillTex(int w, int h);
    void genGaussTex(float k, int w, int h);
    void genWaterTex(int w, int h);

    static void initialize(NyxTextureManager* manager, int w, int h);
    static void cleanup();
    static VskParticleTexture* getWaterTex() { return water_tex_.get(); }
    // The water texture's width in texels.
    static int waterTexels() { return water_texels_; }

private:
    void upload(std::vector<std::uint8_t> const& pixels, int w, int h);
    static inline KbxRef<VskParticleTexture> water_tex_;
    static inline int water_texels_ = 32;
};

// The aircraft's spray hook: the system under a transform that the hook
// keeps at origin_ in the floating-origin frame, shown while it holds
// particles.
class VskParticleVisual : public VskParticleHook {
public:
    VskParticleVisual(NyxScene* scene, VskAircraft const& aircraft);
    ~VskParticleVisual() override;

    void addParticles(int count, AmxPoint3d const& from, AmxPoint3d const& to, AmxVector3d const& velocity) override;
    void update(double dt, VskAircraft const& aircraft) override;

    KbxRef<NyxTransform> transform_;
    KbxRef<VskParticleSystem> system_;

private:
    VskAircraft const& aircraft_;
};
