/*
 * Finds the terrain points under one pixel by walking the scene graph with the same culling and
 * transform rules as drawing. The group visits keep two stacks in step, visibility states and
 * matrices, so that transform_ is the full modelview when a terrain node is reached. There
 * searchTerrain turns the pixel into an earth-centred ray, searchEnabledTiles descends the active
 * tiles whose spheres the ray touches, and checkTriangle adds each crossing to hits_ in order of
 * distance. The triangles come from the terrain's state for its current frame, so a pick answers
 * for what was drawn last.
 */
#include "objects/TzxRayIntersectVisitor.h"

#include <GL/glu.h>

#include <algorithm>

#include "KbxLogger.h"
#include "NyxBillboard.h"
#include "NyxDistSortedGroup.h"
#include "NyxGroup.h"
#include "NyxImpostor.h"
#include "NyxIndexRender.h"
#include "NyxLODGroup.h"
#include "NyxLinearControl.h"
#include "NyxRenderVisitor.h"
#include "NyxTextLabel.h"
#include "NyxTransform.h"
#include "NyxVertexArrayGroup.h"
#include "TzxTerrain.h"
#include "tiles/TzxQuadTile.h"
#include "tiles/TzxTinTile.h"

TzxRayIntersectVisitor::TzxRayIntersectVisitor(NyxCamera* camera, int win_x, int win_y)
    : camera_(camera), win_x_(win_x), win_y_(win_y) {
    // Starting from the view matrix makes transform_ a modelview from the first node on. Without a
    // camera the walk ends at the first node, since enter and visitRenderNode both refuse.
    transform_.flags_ = 0;
    if (camera) transform_ = camera->view_matrix_;
}

TzxRayIntersectVisitor::~TzxRayIntersectVisitor() = default;

int TzxRayIntersectVisitor::isVisible(NyxNode& node, NyxCamera const& camera) {
    if (node.hidden_) return NyxCamera::OUTSIDE;
    // The top entry belongs to the nearest entered ancestor. Hidden nodes are tested before it, so
    // a hidden node is skipped even inside a wholly visible parent.
    if (!state_stack_.empty() && state_stack_.back() == NyxCamera::INSIDE) return NyxCamera::INSIDE;
    return NyxRenderVisitor::sphereVisibility(node, transform_, camera);
}

// The state is pushed only when the result is true, so a caller must call leave exactly once after
// true and not at all after false; otherwise later nodes would be judged by the wrong parent.
bool TzxRayIntersectVisitor::enter(NyxNode& node) {
    if (!camera_) return false;
    int const s = isVisible(node, *camera_);
    if (s == NyxCamera::OUTSIDE) return false;
    state_stack_.push_back(s);
    return true;
}

void TzxRayIntersectVisitor::visitChildren(NyxGroup& group) {
    if (!enter(group)) return;
    group.traverseChildren(*this);
    leave();
}

void TzxRayIntersectVisitor::pushTransform(AmxTransform3f const& m, int flags) {
    transform_stack_.push_back(transform_);
    // The product keeps both operands' flags (and marks what the fast
    // inverse cannot take) and divides by its corner.
    transform_ = transform_ * m;
    if (flags >= 0) transform_.flags_ = flags;
}

void TzxRayIntersectVisitor::popTransform() {
    transform_ = transform_stack_.back();
    transform_stack_.pop_back();
}

void TzxRayIntersectVisitor::visitGroup(NyxGroup& group) { visitChildren(group); }
void TzxRayIntersectVisitor::visitImpostor(NyxImpostor& impostor) { visitChildren(impostor); }
void TzxRayIntersectVisitor::visitVertexArrayGroup(NyxVertexArrayGroup& group) { visitChildren(group); }

void TzxRayIntersectVisitor::visitDistSortedGroup(NyxDistSortedGroup& group) {
    if (!enter(group)) return;
    // Sorted under the current matrix, before the children are walked, as the order depends on
    // where the camera stands relative to the group.
    group.sortChildren(*camera_, transform_);
    group.traverseChildren(*this);
    leave();
}

void TzxRayIntersectVisitor::visitTransform(NyxTransform& transform) {
    if (!enter(transform)) return;
    AmxTransform3f const& m = transform.getTransMatrix();
    pushTransform(m);
    transform.traverseChildren(*this);
    popTransform();
    leave();
}

void TzxRayIntersectVisitor::visitLinearControl(NyxLinearControl& node) { visitTransform(node); }

void TzxRayIntersectVisitor::visitLODGroup(NyxLODGroup& group) {
    if (!enter(group)) return;
    transform_.flags_ = AmxTransform3f::GENERAL;
    float const p = NyxRenderVisitor::lodPixelSize(transform_, *camera_);
    // At most one child is walked, the one chosen for the group's present size in pixels; with no
    // child for that size the group adds nothing.
    if (NyxNode* child = group.selectChild(p)) child->accept(*this);
    leave();
}

void TzxRayIntersectVisitor::visitBillboard(NyxBillboard& billboard) {
    if (!enter(billboard)) return;
    pushTransform(NyxRenderVisitor::billboardRotation(transform_, true), AmxTransform3f::GENERAL);
    billboard.traverseChildren(*this);
    popTransform();
    leave();
}

// Leaves push no visibility state, as nothing is walked below them. Text labels and index renders
// are sent here too, but only a node that is a TzxTerrain can produce hits.
void TzxRayIntersectVisitor::visitRenderNode(NyxRenderNode& node) {
    if (!camera_ || isVisible(node, *camera_) == NyxCamera::OUTSIDE) return;
    if (auto* terrain = dynamic_cast<TzxTerrain*>(&node)) searchTerrain(*terrain);
}

void TzxRayIntersectVisitor::visitTextLabel(NyxTextLabel& label) { visitRenderNode(label); }
void TzxRayIntersectVisitor::visitIndexRender(NyxIndexRender& node) { visitRenderNode(node); }

void TzxRayIntersectVisitor::searchTerrain(TzxTerrain& terrain) {
    if (!camera_ || !terrain.root_tile_) return;
    double model[16], proj[16];
    for (int i = 0; i < 16; ++i) {
        model[i] = transform_.m_[i];
        proj[i] = camera_->getProjectionMatrix().m_[i];
    }
    GLint const viewport[4] = {camera_->viewport_[0], camera_->viewport_[1], camera_->viewport_[2],
                               camera_->viewport_[3]};
    double nx, ny, nz, fx, fy, fz;
    // Window depth 0 lies on the near plane and 1 on the far plane, so the two points span the
    // pixel's line of sight. gluUnProject counts win_y_ upwards from the bottom of the window. It
    // fails when the combined matrix cannot be inverted, and then nothing is searched.
    if (gluUnProject(win_x_, win_y_, 0.0, model, proj, viewport, &nx, &ny, &nz) != GL_TRUE ||
        gluUnProject(win_x_, win_y_, 1.0, model, proj, viewport, &fx, &fy, &fz) != GL_TRUE)
        return;
    AmxPoint3d const& o = TzxTerrain::curr_origin_;
    // The unprojected points are relative to the drawing origin; adding it makes the ray
    // earth-centred, like the triangles it is tested against. The direction is a difference and
    // needs no shift.
    ray_origin_ = AmxPoint3d(nx + o.x, ny + o.y, nz + o.z);
    ray_dir_ = AmxVector3d(fx - nx, fy - ny, fz - nz);
    // Written as a negated comparison so that a NaN length is refused along with zero, before
    // normalize divides by it.
    if (!(ray_dir_.length() > 0.0)) return;
    ray_dir_.normalize();
    terrain_ = &terrain;
    searchEnabledTiles(terrain, terrain.root_tile_.get());
    terrain_ = nullptr;
    tile_ = nullptr;
}

namespace {

// Calls f(p0, p1, p2, flipped) for each triangle of the collection as the
// tile draws it, earth-centred; flipped marks the odd triangles of a strip.
template <class F>
void collTriangles(TzxTinTile const& tile, TzxTriStripColl const& coll, F&& f) {
    NyxVertexArray3f const& va = *tile.vertices_;
    int const nv = va.getSize();
    // TIN vertices are stored relative to the tile's centre; adding it in double gives
    // earth-centred points.
    auto at = [&](int i) {
        AmxPoint3d const p = va.getPoint3d(i);
        return AmxPoint3d(p.x + tile.centre_.x, p.y + tile.centre_.y, p.z + tile.centre_.z);
    };
    auto emit = [&](int a, int b, int c, bool flipped) {
        // Triangles with an index past the vertex array are dropped whole. The indices are
        // unsigned, so the upper bound is the only one to test.
        if (a < nv && b < nv && c < nv) f(at(a), at(b), at(c), flipped);
    };
    for (auto const& ref : coll.arrays_) {
        if (!ref) continue;
        std::vector<std::uint16_t> const& p = ref->indices_;
        int const n = static_cast<int>(p.size());
        switch (ref->mode_) {
            case TzxIndexArray::triangle_strip:
                // Each index from the third on closes a triangle with the two before it, and the
                // winding alternates. Five indices give k = 2, 3 and 4, of which only k = 3 is
                // flipped.
                for (int k = 2; k < n; ++k) emit(p[k - 2], p[k - 1], p[k], k % 2 == 1);
                break;
            case TzxIndexArray::triangle_fan:
                for (int k = 2; k < n; ++k) emit(p[0], p[k - 1], p[k], false);
                break;
            case TzxIndexArray::triangles:
                // k is the last corner of each triple, so an incomplete triple at the end is
                // ignored: seven indices give k = 2 and 5, two triangles.
                for (int k = 2; k < n; k += 3) emit(p[k - 2], p[k - 1], p[k], false);
                break;
            default: break;
        }
    }
}

// The triangles the tile itself drew in the terrain's current frame: a quad
// tile's fan over the quadrants no active child covers, an active TIN
// tile's collections matched to its neighbours. Nothing for a TIN tile the
// frame did not draw: its parent's fan covers that ground.
template <class F>
void ownTriangles(TzxTerrain& terrain, TzxTile* tile, F&& f) {
    int const frame = terrain.frameNumber();
    if (auto* tin = dynamic_cast<TzxTinTile*>(tile)) {
        int const lv = tin->wanted_level_;
        // The wanted level counts only if it is loaded, exists in levels_ and the tile was active
        // in this very frame.
        if (lv < 0 || lv > tin->loaded_level_ || lv >= static_cast<int>(tin->levels_.size()) ||
            !tin->activeInFrame(frame))
            return;
        int s, w;
        bool n_act, e_act;
        tin->neighbourLevels(frame, s, w, n_act, e_act);
        TzxTriStripColl const* colls[TzxTinTile::max_drawn_colls];
        int const count = tin->drawnCollections(lv, s, w, n_act, e_act, colls);
        for (int i = 0; i < count; ++i) collTriangles(*tin, *colls[i], f);
        return;
    }
    auto* quad = static_cast<TzxQuadTile*>(tile);
    // Any tile that is not a TIN tile is taken for a quad tile. When all four bits above the low
    // four are set, as in 0xF0, the children cover every quadrant and no fan is left.
    if ((quad->flags_ >> 4) == 0xF) return;
    std::vector<int> fan;
    std::vector<AmxPoint2f> tex;
    quad->buildFan(fan, tex);
    auto at = [&](int i) {
        TzxVertex const& v = terrain.vertices_[fan[i]];
        return AmxPoint3d(v.x + terrain.origin_.x, v.y + terrain.origin_.y, v.z + terrain.origin_.z);
    };
    // The fan lists indices into the terrain's vertices with the hub first; fewer than three
    // entries yield no triangle.
    for (std::size_t k = 2; k < fan.size(); ++k) f(at(0), at(int(k - 1)), at(int(k)), false);
}

// Walks children before the tile itself, the order searchEnabledTiles uses, but without the sphere
// tests, so tiles far from any ray are included.
void collectDrawn(TzxTerrain& terrain, TzxTile* tile, std::vector<TzxRayIntersectVisitor::Triangle>& out) {
    if (auto* quad = dynamic_cast<TzxQuadTile*>(tile))
        for (int i = 0; i < 4; ++i)
            if (quad->childActive(i) && quad->children_[i]) collectDrawn(terrain, quad->children_[i].get(), out);
    ownTriangles(terrain, tile, [&](AmxPoint3d const& a, AmxPoint3d const& b, AmxPoint3d const& c, bool) {
        out.push_back({a, b, c});
    });
}

}  // namespace

void TzxRayIntersectVisitor::searchEnabledTiles(TzxTerrain& terrain, TzxTile* tile) {
    auto* tin = dynamic_cast<TzxTinTile*>(tile);
    AmxPoint3d centre;
    if (tin) {
        centre = tin->centre_;
    } else {
        TzxVertex const& v = terrain.vertices_[tile->centreVertex()];
        centre = AmxPoint3d(v.x + terrain.origin_.x, v.y + terrain.origin_.y, v.z + terrain.origin_.z);
    }
    AmxVector3d const to_centre = centre - ray_origin_;
    // As ray_dir_ has unit length, the cross product's length is the distance of the tile's centre
    // from the ray's line. A miss skips the whole subtree, not just this tile.
    if (!(to_centre.cross(ray_dir_).length() < tile->radius_)) return;
    // Wholly behind the near point: nothing there can count.
    if (to_centre.dot(ray_dir_) < -tile->radius_) return;
    if (auto* quad = dynamic_cast<TzxQuadTile*>(tile))
        for (int i = 0; i < 4; ++i)
            if (quad->childActive(i) && quad->children_[i]) searchEnabledTiles(terrain, quad->children_[i].get());
    // Set after the recursion, because each child's search leaves its own tile here and
    // checkTriangle records whatever tile_ holds.
    tile_ = tile;
    ownTriangles(terrain, tile, [this](AmxPoint3d const& a, AmxPoint3d const& b, AmxPoint3d const& c, bool flipped) {
        checkTriangle(a, b, c, flipped);
    });
}

void TzxRayIntersectVisitor::searchTriStripColl(TzxTerrain&, TzxTinTile& tile, TzxTriStripColl const& coll) {
    collTriangles(tile, coll, [this](AmxPoint3d const& a, AmxPoint3d const& b, AmxPoint3d const& c, bool flipped) {
        checkTriangle(a, b, c, flipped);
    });
}

std::vector<TzxRayIntersectVisitor::Triangle> TzxRayIntersectVisitor::drawnTriangles(TzxTerrain& terrain) {
    std::vector<Triangle> out;
    if (terrain.root_tile_) collectDrawn(terrain, terrain.root_tile_.get(), out);
    return out;
}

bool TzxRayIntersectVisitor::checkTriangle(AmxPoint3d const& p0, AmxPoint3d const& p1, AmxPoint3d const& p2,
                                           bool flipped) {
    AmxPoint3d const* const edges[3][2] = {{&p0, &p1}, {&p1, &p2}, {&p2, &p0}};
    for (auto const& e : edges) {
        AmxPoint3d const& a = *e[0];
        AmxPoint3d const& b = *e[1];
        // The sign tells on which side of the edge the ray passes. From (0, 0, 1) looking along
        // (0, 0, -1), the triangle (-1, -1, 0), (1, -1, 0), (0, 1, 0) gives -2 for its first edge
        // and is kept; seen from below, the signs turn and it is rejected, so only front faces
        // count. Zero passes, so a ray through a shared edge cannot slip between neighbours.
        double const side = (a - ray_origin_).cross(b - a).dot(ray_dir_);
        if (flipped ? side < 0.0 : side > 0.0) return false;
    }
    AmxVector3d const n = flipped ? (p2 - p0).cross(p1 - p2) : (p1 - p0).cross(p2 - p1);
    double const nd = n.dot(ray_dir_);
    // A triangle without area, or seen edge on, has no single crossing.
    if (nd == 0.0) return false;
    // The flipped normal is the exact negative of the other one, and the sign cancels in this
    // quotient. In the example above n is (0, 0, 4), nd is -4 and t = -4 / -4 = 1, the ray's
    // height over the triangle.
    double const t = (p0 - ray_origin_).dot(n) / nd;
    // Behind the near point: not what the pixel shows.
    if (!(t >= 0.0)) return false;
    // One line per hit: for following a pick by hand, below the usual threshold.
    Kbx::log.logPrintf(Kbx::LOG_DEBUG, "Found quad tile containing ray: level %d, row %d, column %d, %.2f m",
                       tile_ ? tile_->level_ : -1, tile_ ? tile_->row_ : -1, tile_ ? tile_->col_ : -1, t);
    HitRecord hit{tile_, ray_origin_ + ray_dir_ * t, t};
    // Nearest first; equal distances (a shared edge) stay in the order found.
    auto pos = std::upper_bound(hits_.begin(), hits_.end(), t,
                                [](double d, HitRecord const& h) { return d < h.distance; });
    hits_.insert(pos, hit);
    return true;
}
