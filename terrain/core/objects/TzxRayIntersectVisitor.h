#pragma once
// Where the line of sight through one pixel meets the terrain. The visitor
// walks the scene as drawing does (frustum culling, transforms, levels of
// detail, billboards) and, at each terrain node, tests the ray against the
// triangles the terrain drew in the last frame: the quad tiles' fans and the
// TIN tiles' strips at the levels and edge variants they were drawn with.
//
//   TzxRayIntersectVisitor ray(camera, x, y);   // x, y in viewport pixels
//   scene_root->accept(ray);
//   if (!ray.hits_.empty()) use(ray.hits_.front().position);
//
// Hits are kept nearest first, and only those in front of the near plane
// count, so the first record is the point the pixel shows.

#include <vector>

#include "AmxPoint.h"
#include "AmxTransform3.h"
#include "AmxVector.h"
#include "KbxRef.h"
#include "NyxCamera.h"
#include "NyxNodeVisitor.h"

class NyxNode;
class TzxTerrain;
class TzxTile;
class TzxTinTile;
class TzxTriStripColl;

class TzxRayIntersectVisitor : public NyxNodeVisitor {
public:
    struct HitRecord {
        TzxTile* tile = nullptr;  // the tile whose triangle was hit
        AmxPoint3d position;      // earth-centred hit point
        double distance = 0.0;    // from the near point along the unit direction
    };

    // The camera must be held by a counted reference; the visitor keeps one.
    TzxRayIntersectVisitor(NyxCamera* camera, int win_x, int win_y);
    ~TzxRayIntersectVisitor() override;

    void visitNode(NyxNode&) override {}
    void visitGroup(NyxGroup& group) override;
    void visitRenderNode(NyxRenderNode& node) override;
    void visitTextLabel(NyxTextLabel& label) override;
    void visitIndexRender(NyxIndexRender& node) override;
    void visitTransform(NyxTransform& transform) override;
    void visitLinearControl(NyxLinearControl& node) override;
    void visitLODGroup(NyxLODGroup& group) override;
    void visitBillboard(NyxBillboard& billboard) override;
    void visitVertexArrayGroup(NyxVertexArrayGroup& group) override;
    void visitImpostor(NyxImpostor& impostor) override;
    void visitDistSortedGroup(NyxDistSortedGroup& group) override;

    // NyxCamera::OUTSIDE, INSIDE or INTERSECTING under transform_; inside a
    // wholly visible parent every node is INSIDE untested.
    int isVisible(NyxNode& node, NyxCamera const& camera);

    // Unprojects the pixel under transform_ (the terrain's drawing frame)
    // and searches the terrain's drawn tiles.
    void searchTerrain(TzxTerrain& terrain);
    void searchEnabledTiles(TzxTerrain& terrain, TzxTile* tile);
    void searchTriStripColl(TzxTerrain& terrain, TzxTinTile& tile, TzxTriStripColl const& collection);
    // flipped: the triangle winds the other way (odd triangles of a strip).
    // True when the ray meets it at or beyond the near point; the hit is
    // then recorded in distance order.
    bool checkTriangle(AmxPoint3d const& p0, AmxPoint3d const& p1, AmxPoint3d const& p2, bool flipped);

    struct Triangle {
        AmxPoint3d a, b, c;
    };
    // Every triangle the terrain's tiles drew in its current frame,
    // earth-centred, in the order a search would test them: what a pick
    // can hit.
    static std::vector<Triangle> drawnTriangles(TzxTerrain& terrain);

    std::vector<int> state_stack_;
    std::vector<AmxTransform3f> transform_stack_;
    AmxTransform3f transform_;
    KbxRef<NyxCamera> camera_;
    int win_x_, win_y_;
    AmxPoint3d ray_origin_;
    AmxVector3d ray_dir_;
    TzxTerrain* terrain_ = nullptr;
    TzxTile* tile_ = nullptr;
    std::vector<HitRecord> hits_;

private:
    // The visibility entry for the node's subtree, or false to skip it.
    bool enter(NyxNode& node);
    void leave() { state_stack_.pop_back(); }
    void visitChildren(NyxGroup& group);
    // transform_ times m; flags replace the product's when not negative.
    void pushTransform(AmxTransform3f const& m, int flags = -1);
    void popTransform();
};
