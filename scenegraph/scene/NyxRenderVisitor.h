#pragma once
// Draws a node tree in one pass: keeps GL's model-view matrix in step with
// the transforms, culls each node by its bounding sphere against the
// camera, applies and restores the nodes' render states through the
// current render context, and queues blended render nodes, drawn after the
// walk by processRenderBins with the state and matrix they were met with.
//
//   NyxRenderVisitor visitor(camera);   // camera applied by the caller
//   root->accept(visitor);
//   visitor.processRenderBins();
//
// A visitor serves one pass. Other passes (shadow maps) derive from it and
// override the visits they draw differently.
//
// With deferred_ set, states, arrays and matrices met on the way down are
// only recorded: GL hears of them just before something draws. Opaque
// draws that depend on nothing but their state, arrays and matrix
// (NyxRenderNode::isSortable) are queued and drawn grouped by program,
// texture and material; anything else that touches GL (other render nodes,
// lights, impostors, display lists) first draws the queue and brings GL to
// the state the walk has reached, so it sees GL as an immediate walk would.
// Every draw sees the GL state it would see drawn at once. Runs of small
// meshes of one state and matrix go out as one draw of their arrays copied
// together; the copy is kept for later walks and drawn again as long as the
// arrays of the run's meshes are the same ones with the same stamps
// (NyxBufferData): a scene that stands still copies nothing.

#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "AmxTransform3.h"
#include "KbxRef.h"
#include "NyxCamera.h"
#include "NyxColorArray.h"
#include "NyxNodeVisitor.h"
#include "NyxNormalArray.h"
#include "NyxRenderNode.h"
#include "NyxState.h"
#include "NyxTexCoordArray.h"
#include "NyxVertexArray.h"

class NyxContext;
class NyxNode;

class NyxRenderVisitor : public NyxNodeVisitor {
public:
    // One queued draw: everything needed to draw the node later as it would
    // have been drawn at once. The node's own state is applied when drawn.
    struct RenderBinItem {
        KbxRef<NyxRenderNode> node;
        AmxTransform3f matrix;
        NyxContext* context = nullptr;
        NyxState state;
        KbxRef<NyxVertexArray> vertex_array;
        KbxRef<NyxNormalArray> normal_array;
        KbxRef<NyxColorArray> color_array;
        std::vector<KbxRef<NyxTexCoordArray>> texcoord_arrays;

        void render(NyxCamera const& camera);
    };

    // The camera must be held by a counted reference: the visitor keeps one.
    explicit NyxRenderVisitor(NyxCamera const* camera);

    // Deferred walks copy runs of small meshes into one draw. The copies are
    // kept from walk to walk and drawn again while every array they were
    // made from keeps its stamp. Off: each run is copied anew (to compare).
    static bool cache_batches_;
    // Vertices copied into such runs since the program started.
    static std::uint64_t batch_vertices_copied_;

    void visitNode(NyxNode& node) override;
    void visitGroup(NyxGroup& group) override;
    void visitRenderNode(NyxRenderNode& node) override;
    void visitTextLabel(NyxTextLabel& label) override;
    void visitIndexRender(NyxIndexRender& node) override;
    void visitTransform(NyxTransform& transform) override;
    void visitLinearControl(NyxLinearControl& node) override;
    void visitQuaternionAnim(NyxQuaternionAnim& node) override;
    void visitTranslateAnim(NyxTranslateAnim& node) override;
    void visitLODGroup(NyxLODGroup& group) override;
    void visitBillboard(NyxBillboard& billboard) override;
    void visitVertexArrayGroup(NyxVertexArrayGroup& group) override;
    // The picture of the children, renewed when it no longer fits the view;
    // the children themselves when the node asks for them or the eye is
    // inside it.
    void visitImpostor(NyxImpostor& impostor) override;
    void visitLightSource(NyxLightSource& light) override;
    void visitDistSortedGroup(NyxDistSortedGroup& group) override;

    // The node's sphere under modelview against the camera's view volume.
    static int sphereVisibility(NyxNode& node, AmxTransform3f const& modelview, NyxCamera const& camera);
    // The eye-space size of one pixel at the origin of modelview, times the
    // camera's LOD scale: what selects a level of detail.
    static float lodPixelSize(AmxTransform3f const& modelview, NyxCamera const& camera);
    // What a billboard at modelview multiplies it by to face the eye.
    static AmxTransform3f billboardRotation(AmxTransform3f const& modelview, bool screen_aligned);

    // NyxCamera::OUTSIDE, INSIDE or INTERSECTING. Inside an entirely
    // visible group every node is INSIDE untested.
    virtual int isVisible(NyxNode const& node, NyxCamera const& camera);

    // The node's state through the current context; pushed first when the
    // node scopes it to its subtree. Deferred: recorded until a draw.
    void applyState(NyxNode& node);
    void restoreState(NyxNode& node);
    // Draws the queued nodes in the order they were met and empties the queue.
    void processRenderBins();
    // Deferred: draws the queued opaque nodes and brings GL (states, arrays,
    // model-view matrix) to where the walk is, as an immediate walk would
    // have it. Code that draws in the middle of a walk calls it first.
    void catchUp();

    // One entry per open group: its visibility class, or INSIDE where the
    // group makes its children visible.
    std::vector<int> cull_stack_;
    std::vector<AmxTransform3f> matrix_stack_;
    // Node coordinates to eye coordinates for the node being visited.
    AmxTransform3f matrix_;
    KbxRef<NyxCamera const> camera_;
    // Reuse, and keep, a node's visibility within one scene frame. A pass
    // with a camera of its own clears it: it then neither reads the cache
    // nor leaves its answers there for the frame's other passes.
    bool use_vis_cache_ = true;
    // Open groups with several parents: below one, a node's cached answer
    // holds only for the matrix it was found under.
    int shared_ = 0;
    std::vector<RenderBinItem> blend_bin_;
    // States recorded and opaque draws grouped, as above. Set before the
    // walk; a derived pass that draws in its own way leaves it clear.
    bool deferred_ = false;
    // With deferred_: only the sortable opaque draws whose fragments all
    // reach the window (no alpha or stencil test, stipple, logic op or
    // program that could drop them) are drawn, with depth test and writes
    // forced on; everything else, blended nodes included, is passed over. What marks where a later pass of the same
    // subtree will cover the window with colours of its own.
    bool occluders_only_ = false;
    // Set where a draw is met that the later pass may draw blended in front
    // of what follows it (a blended node writing depth, a display list, an
    // impostor): nothing after it is marked.
    bool occluders_done_ = false;

protected:
    // Display lists being called, and perhaps compiled, around the walk.
    int list_depth_ = 0;

    // The traverse hook and the visibility test; on success the state is
    // applied and the cull entry pushed. False: skip the node.
    bool enter(NyxNode& node, int& visibility);
    void enterVisible(NyxNode& node, int entry);
    void leave(NyxNode& node);
    // Right-multiplies the current matrix and loads it; popMatrix undoes it.
    void pushMatrix(AmxTransform3f const& m);
    void popMatrix();

private:
    // Whether this part of the walk records rather than applies: never
    // while a display list compiles, which must hold every call.
    bool recording() const { return walking_ && list_depth_ == 0; }

    // The states applied on the way down form a tree of paths; node 0 is
    // the context's record when the walk began. An entry's path is the
    // states from the root to it, applied in order.
    struct PathEntry {
        int parent;
        int depth;  // entries from the root to it
        NyxState* state;
        bool push;
        // Draws under this path may be reordered: depth tested and written,
        // not blended, with a colour of its own (a draw may leave GL's
        // current colour behind).
        bool test, write, blend, color;
        // The enables in effect that may drop fragments other than by the
        // depth test, one bit each.
        unsigned drops;
        // What draws are grouped by, taken from the nearest state that says.
        std::uintptr_t program, texture, material;
        // Its draws' bucket while the queue is ordered, else -1.
        int bucket;
    };
    struct PathKey {
        int parent;
        NyxState const* state;
        bool push;
        bool operator==(PathKey const&) const = default;
    };
    struct PathKeyHash {
        size_t operator()(PathKey const& k) const {
            return std::hash<void const*>()(k.state) ^ (size_t(k.parent) * 0x9e3779b97f4a7c15ull) ^ size_t(k.push);
        }
    };
    // One opaque draw waiting for its group.
    struct Draw {
        NyxRenderNode* node;
        AmxTransform3f modelview;  // what redraw is given
        int path;
        NyxVertexArray* vertices;
        NyxNormalArray* normals;
        NyxColorArray* colors;
        std::vector<KbxRef<NyxTexCoordArray>> const* texcoords;
        // GL's model-view matrix at the draw is modelview, else the caller's.
        bool walk_loaded;
        bool batchable;  // may share a GL draw with its neighbours
        // texcoords->size(), kept here: the sorted draws would fetch it from
        // all over memory.
        std::uint32_t units;
        // A batchable draw's stamps in keys_, taken while the walk had its
        // arrays at hand: what a kept copy of its run is checked against.
        std::uint32_t key_at = 0, key_n = 0;
    };
    // Counts the visits open; the outermost one leaving finishes the walk.
    struct Visit {
        explicit Visit(NyxRenderVisitor& v) : v_(v) {
            if (v_.depth_++ == 0) v_.beginWalk();
        }
        ~Visit() {
            if (--v_.depth_ == 0) v_.endWalk();
        }
        NyxRenderVisitor& v_;
    };

    void beginWalk();
    void endWalk();
    int childPath(int parent, NyxState* state, bool push);
    // Brings the context to a path by popping and applying states.
    void realize(int path);
    void syncArrays(NyxVertexArray* vertices, NyxNormalArray* normals, NyxColorArray* colors,
                    std::vector<KbxRef<NyxTexCoordArray>> const* texcoords);
    void loadMatrix(AmxTransform3f const& m);
    void drawQueue();
    // What GL's model-view matrix is at this point of an immediate walk.
    AmxTransform3f const& walkMatrix() const { return walk_loaded_ ? matrix_ : caller_matrix_; }
    // And at a queued draw.
    AmxTransform3f const& loadedMatrix(Draw const& d) const { return d.walk_loaded ? d.modelview : caller_matrix_; }
    bool queueable(NyxRenderNode& node);
    // Queues the node's draw, a batchable one with its stamps.
    void queueDraw(NyxRenderNode& node);
    // Whether a draw under the path covers every pixel it rasterizes.
    bool occludes(PathEntry const& e) const;
    // An occluder writes depth whatever its state says.
    void forceDepthWrites();

    int depth_ = 0;
    bool walking_ = false;
    std::vector<PathEntry> paths_;
    std::unordered_map<PathKey, int, PathKeyHash> path_index_;
    int path_ = 0;
    // Entries of pushed states, to return to their parents.
    std::vector<int> pushed_;
    // The path the context holds, root first, and how many of its entries
    // were there when something last drew in the middle of the walk: those
    // are left only when the walk leaves them, as what was drawn may have
    // changed the state under them.
    std::vector<int> realized_;
    size_t pinned_ = 0;
    std::vector<int> scratch_;
    std::vector<Draw> draws_;
    std::vector<std::uint64_t> keys_;
    // The queue's order: a (path, count then start) per path met, and the
    // draws' indices.
    std::vector<std::pair<int, int>> buckets_;
    std::vector<std::uint32_t> order_;
    // The arrays an immediate walk would have bound.
    NyxVertexArray* want_vertices_ = nullptr;
    NyxNormalArray* want_normals_ = nullptr;
    NyxColorArray* want_colors_ = nullptr;
    std::vector<KbxRef<NyxTexCoordArray>> const* want_texcoords_ = nullptr;
    // The arrays bound when the walk began, held: the context may let go
    // of them during the walk (their node may have left the scene), and
    // the walk gives them back at its end.
    KbxRef<NyxVertexArray> caller_vertices_;
    KbxRef<NyxNormalArray> caller_normals_;
    KbxRef<NyxColorArray> caller_colors_;
    std::vector<KbxRef<NyxTexCoordArray>> caller_texcoords_;
    // GL's model-view matrix: the caller's until a transform is met.
    AmxTransform3f caller_matrix_;
    bool walk_loaded_ = false;
    AmxTransform3f gl_matrix_;
};
