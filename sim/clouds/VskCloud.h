#pragma once
// One cumulus cloud: the particles its template scattered, drawn sorted far
// to near as lit squares facing the eye, or beyond a set distance as one
// square with a picture of the cloud (an impostor), kept per camera and
// rendered again only when the view has changed enough. With the eye inside
// the cloud a grey veil covers the view.
//
// The particles are drawn in the state current when redraw runs: the
// group's shared state (atlas, premultiplied blending), which the render
// traversal applies for the cloud node.

#include <array>
#include <cmath>
#include <cstdint>
#include <cstddef>
#include <map>
#include <memory>
#include <vector>

#include "AmxTransform3.h"
#include "AmxVector.h"
#include "KbxRef.h"
#include "NyxColorAttribute.h"
#include "NyxPBuffer.h"
#include "NyxRenderNode.h"
#include "NyxState.h"
#include "NyxTexture2D.h"
#include "VskCloudParticle.h"
#include "VskColorTab.h"

class NyxCamera;
class NyxReducedTarget;
class NyxScratchTexture;
class VskCloudGroup;
class VskOptions;

// The program options the drawing reads, with their defaults.
struct VskCloudDrawOptions {
    double impostor_dist = 500.0;      // m beyond the sphere: impostor
    double clipping_dist = 30000.0;    // m: not drawn beyond
    double impostor_tol = std::cos(15.0 * M_PI / 180.0);  // cosine
    int impostor_res = 128;            // largest impostor texture, pixels
    bool use_fog = false;
    // Samples of the window's frame buffer; multisampling is turned off
    // while a cloud draws.
    int window_samples = 0;
    // Fragments a cloud drawn as particles may cost at full size. Seen
    // from close by, the near particles cover the screen many times over,
    // and blended fragments are what a software renderer pays for: above
    // this the nearest particles go through a target of a half, a quarter
    // or an eighth of the size, which is then blended over the frame.
    double fill_budget = 400000.0;

    static VskCloudDrawOptions fromOptions(VskOptions const& options);
};

class VskCloud final : public NyxRenderNode {
public:
    struct CacheItem {
        // Columns 0..2: the square's x axis, y axis and normal.
        AmxTransform3f orientation;
        // Unit vector from the cloud origin to the eye at the last rendering.
        float eye_dir[3] = {0, 0, 0};
        int level = 0;  // log2 of the texture size wanted
        float half_size = 0;
        KbxRef<NyxTexture2D> texture;
        bool dirty = false;
        // Side of the picture last rendered, pixels; 0 before the first.
        int size = 0;
        // Passes that found the picture out of date but left it for later.
        int waited = 0;
        // Texture coordinates s0, t0, s1, t1 of the part of the picture the
        // particles can cover, with a texel's margin for the filtering: only
        // that part of the square is drawn (the rest is clear and would be
        // discarded, though filled).
        float covered[4] = {0, 0, 1, 1};
    };

    // group may be null. The group points light_ at its own light
    // direction; without that the cloud's own light_dir_ shades it.
    VskCloud(NyxScene* scene, VskCloudGroup* group, VskCloudDrawOptions const& options = {});
    ~VskCloud() override;

    void recalcBSphere() override;
    void redraw(NyxCamera const& camera, AmxTransform3f const& modelview) override;

    // Every camera renders its impostor again.
    void setDirty(bool dirty);
    // Removes one particle of the first pair closer than min_dist; false
    // when there is none.
    bool cullStep(double min_dist);
    void cull(double min_dist);

    // Renders this camera's impostor when the cloud is drawn as one and the
    // texture is out of date; true when it rendered. Runs before the frame
    // is cleared: it draws into the current frame buffer.
    bool checkImpostor(NyxCamera const& camera, AmxTransform3f const& modelview);
    // The side in pixels of the picture checkImpostor would render now; 0
    // when it would render none. Lets a caller spread renewals over frames.
    int impostorNeed(NyxCamera const& camera, AmxTransform3f const& modelview);
    bool isValid(NyxCamera const& camera, AmxTransform3f const& modelview, AmxTransform3f const& eye);
    void updateImpostor(NyxCamera const& camera, AmxTransform3f const& modelview, AmxTransform3f const& eye);
    void drawImpostor(NyxCamera const& camera);

    CacheItem& item(NyxCamera const& camera) { return cache_[reinterpret_cast<unsigned long>(&camera)]; }
    // How the last particle draw went: the division of the small target
    // (1 when every particle went straight to the frame) and how many of
    // the nearest particles went through it.
    int lastDivision() const { return last_division_; }
    std::size_t lastReduced() const { return last_reduced_; }

    // The unit vector towards the sun that shades the particles.
    AmxVector3f const& lightDirection() const { return light_ ? *light_ : light_dir_; }

    // What the clouds drew since the owner last cleared it: for measuring
    // (main thread only, as all drawing).
    struct Drawn {
        long particle_clouds = 0;
        long particles = 0;
        long impostors = 0;
        long renewals = 0;
        // Of the particle clouds: the pixels their squares cover at full
        // size, and those that went through the small target.
        double fill = 0;
        long reduced = 0;
    };
    static Drawn drawn_;

    std::map<unsigned long, CacheItem> cache_;
    float lowest_ = 99999.0f;    // lowest particle extent, height above origin
    float highest_ = -99999.0f;  // highest particle extent
    NyxState render_state_;      // impostor square and veil
    KbxRef<NyxColorAttribute> color_;
    VskCloudGroup* group_;
    std::vector<VskCloudParticle> particles_;
    VskColorTab color_tab_;
    // 0 hidden, below 1 growing from the centre, 1 whole.
    float visibility_ = 1.0f;
    VskCloudDrawOptions options_;
    AmxVector3f const* light_ = nullptr;  // not owned
    // Per atlas cell the part of a particle's square drawn (see
    // VskCloudParticle::render), 16 entries; null draws whole squares. Not
    // owned: the group's.
    std::array<float, 4> const* cell_cover_ = nullptr;
    AmxVector3f light_dir_{0, 0, -1};     // straight up (z is down)

private:
    // The particles to draw seen from e (cloud frame) looking along dir,
    // far to near, their alphas set for the visibility. Particles behind
    // the eye are left out; keep_behind keeps those that still reach in
    // front of it.
    void sortForDrawing(AmxVector3f const& e, AmxVector3f const& dir, bool keep_behind);
    // The sorted particles [first, last), all turned along dir
    // (shared_rotation) or each towards the eye.
    void drawParticles(AmxVector3f const& e, AmxVector3f const& dir, bool shared_rotation, std::size_t first = 0,
                       std::size_t last = SIZE_MAX);
    // Where the sorted particles split for the fill budget, seen through
    // modelview and GL's projection and viewport from e (cloud frame),
    // turned as drawParticles turns them: those from the index on
    // go through the small target at the division. rect: their extent in
    // normalised device coordinates (x0, y0, x1, y1).
    struct Split {
        std::size_t first = 0;
        int division = 1;
        float rect[4] = {1, 1, -1, -1};
    };
    Split fillSplit(AmxTransform3f const& modelview, AmxVector3f const& e, AmxVector3f const& dir,
                    bool shared_rotation);
    // The sorted particles, the far ones into the frame and from split's
    // first on through the small target.
    void drawSplit(AmxVector3f const& e, AmxVector3f const& dir, bool shared_rotation, Split const& split);
    // log2 of the impostor's texture size at this distance, at most the
    // viewport.
    int impostorLevel(NyxCamera const& camera, double dist) const;
    int impostorSize(NyxCamera const& camera, double dist) const;
    // Binds a frame buffer drawing into the item's texture, made size x
    // size when it is not; false, with the binding as it was, when frame
    // buffers cannot be had.
    bool bindPictureTarget(CacheItem& it, int size);
    // Sets the item's covered part from the particles just drawn into its
    // picture from e; x and y are the picture's axes, size its side.
    void coverPicture(CacheItem& it, AmxVector3f const& e, AmxVector3f const& x, AmxVector3f const& y, float dist,
                      int size);

    std::vector<VskCloudParticle*> draw_list_;
    // Per sorted particle: the pixels it covers and its extent (x0, y0,
    // x1, y1 in normalised device coordinates); per index the extent of
    // the particles from there on. Kept from frame to frame.
    std::vector<float> covered_;
    std::vector<std::array<float, 4>> extent_, suffix_;
    // A cloud outside a group draws through a target of its own.
    NyxReducedTarget& reducedTarget();
    std::unique_ptr<NyxReducedTarget> reduced_;
    int last_division_ = 1;
    std::size_t last_reduced_ = 0;
    // Where the impostors are rendered when the current frame buffer has
    // no alpha.
    KbxRef<NyxPBuffer> target_;
    // Renders pictures into the scratch texture, copied from there into
    // their own; 0 until the first. A cloud outside a group has its own
    // scratch.
    std::uint32_t framebuffer_ = 0;
    NyxScratchTexture& pictureScratch();
    std::unique_ptr<NyxScratchTexture> scratch_;
};
