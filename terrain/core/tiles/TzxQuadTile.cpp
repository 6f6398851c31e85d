/*
 * Refines and draws the inner tiles of the terrain quadtree, which share one vertex grid and index
 * it by their corners. Per frame, activeTest sets a tile's frustum state, then refine resets its
 * flags and shadow list and descends into the active children. Shadow casters are added after
 * that, and render reads both, filling the quarters without an active child with one triangle fan.
 * Height queries, tile lookups and the 2D map walk the same children, and cleanup drops those that
 * have not been used lately.
 */
#include "tiles/TzxQuadTile.h"

#include <algorithm>
#include <cmath>

#include <GL/gl.h>

#include "NyxCamera.h"
#include "NyxContext.h"
#include "NyxFlushPace.h"
#include "TzxGeo.h"
#include "TzxSearchTriangle.h"
#include "TzxTerrain.h"
#include "objects/TzxShadowObject.h"
#include "tiles/TzxTinTile.h"

namespace {

// The camera relative to the terrain's origin, as the tests compare it.
AmxPoint3f cameraOffset(TzxTerrain const* t) {
    // The difference is taken in double and narrowed afterwards: at 6.4 million metres from the
    // earth's centre a float moves in steps of half a metre.
    AmxPoint3d const& c = TzxTerrain::cam_pos_;
    return AmxPoint3f(static_cast<float>(c.x - t->origin_.x), static_cast<float>(c.y - t->origin_.y),
                      static_cast<float>(c.z - t->origin_.z));
}

// Whether the camera is nearer than k * error + radius to grid vertex i.
bool vertexActive(TzxTerrain const* t, AmxPoint3f const& q, int i, float k) {
    TzxVertex const& v = t->vertices_[i];
    // With k = 100, an error of 2 and a radius of 50, r is 250: a camera 240 away activates the
    // vertex, one at exactly 250 does not. Comparing squares saves the root.
    float const r = k * v.error + v.radius;
    float const dx = q.x - v.x, dy = q.y - v.y, dz = q.z - v.z;
    return dx * dx + dy * dy + dz * dz < r * r;
}

// Grid vertices are stored relative to the terrain's origin; this is the offset that takes them
// into the current drawing frame, as distinct from the camera-relative offset of the distance
// tests.
AmxPoint3f drawingOrigin(TzxTerrain const* t) {
    AmxVector3d const o = t->origin_ - TzxTerrain::curr_origin_;
    return AmxPoint3f(static_cast<float>(o.x), static_cast<float>(o.y), static_cast<float>(o.z));
}

}  // namespace

TzxQuadTile::TzxQuadTile(TzxTerrain* terrain, TzxTile* parent, int dir) : TzxTile(terrain, parent, dir) {
    // The grid's radius of the tile takes in the relief above its corners
    // and its children: a sphere through the corners alone would cull a
    // peak that is in view, and the coarser parent would be drawn beside
    // finer neighbours.
    radius_ = std::max(radius_, terrain->vertices_[centreVertex()].radius);
    ++Tzx::num_quad_tiles;
    // A new tile counts as just used, so a cleanup with an earlier cutoff does not pick it at
    // once.
    access_time_ = Tzx::now();
}

TzxQuadTile::~TzxQuadTile() {
    // Deleting a list needs the GL context current, so the last reference to a tile that has been
    // drawn must be dropped where that holds.
    if (display_list_ != 0) glDeleteLists(display_list_, 1);
    --Tzx::num_quad_tiles;
    for (int i = 3; i >= 0; --i) children_[i] = nullptr;
}

// Takes the subtree apart from the bottom up without asking isDeleteable. The local reference
// keeps the child alive until its own children are released and its slot is cleared.
void TzxQuadTile::releaseChildren() {
    for (int i = 3; i >= 0; --i) {
        KbxRef<TzxTile> c = children_[i];
        if (!c) continue;
        if (TzxQuadTile* q = dynamic_cast<TzxQuadTile*>(c.get())) q->releaseChildren();
        children_[i] = nullptr;
    }
}

bool TzxQuadTile::isDeleteable() const {
    ++Tzx::debug_count;
    if (terrain_->closing_) return true;
    // The parent's slot accounts for one reference; a second means somebody else still holds the
    // tile. The children must agree too, because dropping this tile drops their slots with it.
    if (numRef() >= 2 || !TzxTile::isDeleteable()) return false;
    for (auto const& c : children_)
        if (c && !c->isDeleteable()) return false;
    return true;
}

// With num_levels_ = 5, tiles at levels 0 to 2 get quad children and a tile at level 3 gets TIN
// children. Without TIN data that last slot stays empty and null is returned, so callers check the
// slot again after the call.
TzxTile* TzxQuadTile::createChild(int dir) {
    if (level_ < terrain_->num_levels_ - 2)
        children_[dir] = new TzxQuadTile(terrain_, this, dir);
    else if (terrain_->has_tin_)
        children_[dir] = new TzxTinTile(terrain_, this, dir);
    return children_[dir].get();
}

// The distance test comes first. The sphere is tested against the frustum only where the parent
// straddles its border; otherwise the parent's state holds for the child as well, so the parent
// must have been tested before. A tile failing on distance keeps its old frustum state, which does
// no harm because refine leaves its child bit clear and neither render nor shadow descends to it.
bool TzxQuadTile::activeTest(NyxCamera const& camera, AmxTransform3f const& view, float k) {
    int const c = centreVertex();
    if (!vertexActive(terrain_, cameraOffset(terrain_), c, k)) return false;
    if (parent_ && parent_->frustum_state_ == NyxCamera::INTERSECTING) {
        TzxVertex const& v = terrain_->vertices_[c];
        AmxPoint3f const o = drawingOrigin(terrain_);
        frustum_state_ = Tzx::sphereState(camera, view, AmxPoint3f(v.x + o.x, v.y + o.y, v.z + o.z), radius_);
    } else if (parent_) {
        frustum_state_ = parent_->frustum_state_;
    }
    return frustum_state_ != 0;
}

void TzxQuadTile::refine(NyxCamera const& camera, AmxTransform3f const& view, float k) {
    flags_ = 0;
    shadows_.clear();
    AmxPoint3f const q = cameraOffset(terrain_);
    int const* c = corners_;
    // The midpoint of an edge is the mean of its corner indices, 22 for corners 20 and 24. The
    // tile across the edge tests the same grid vertex, so with the same camera and k both decide
    // alike and the edge shows no crack.
    if (vertexActive(terrain_, q, (c[2] + c[3]) >> 1, k)) flags_ |= NORTH_SPLIT;
    if (vertexActive(terrain_, q, (c[3] + c[1]) >> 1, k)) flags_ |= EAST_SPLIT;
    if (vertexActive(terrain_, q, (c[1] + c[0]) >> 1, k)) flags_ |= SOUTH_SPLIT;
    if (vertexActive(terrain_, q, (c[2] + c[0]) >> 1, k)) flags_ |= WEST_SPLIT;
    for (int i = 0; i < 4; ++i) {
        if (!children_[i] && level_ < terrain_->num_levels_ - 1) createChild(i);
        if (children_[i] && children_[i]->activeTest(camera, view, k)) {
            // Child i is bit 4 + i, so child 2 sets 0x40, and flags_ >> 4 equals 0xF when all four
            // are active.
            flags_ |= static_cast<std::uint8_t>(1 << (4 + i));
            children_[i]->refine(camera, view, k);
        }
    }
}

// Walks counterclockwise from the south edge through the quarters SE, NE, NW and SW, leaving out
// those an active child draws. After a gap the centre and the next midpoint are added again to
// restart the fan. With all edges split and only the north-east child active, the list is z ms c1
// me z mn c2 mw c0 ms; the repeated z yields two degenerate triangles that cover nothing.
void TzxQuadTile::buildFan(std::vector<int>& v, std::vector<AmxPoint2f>& t) const {
    int const* c = corners_;
    int const z = centreVertex();
    int const ms = (c[0] + c[1]) >> 1, me = (c[1] + c[3]) >> 1, mn = (c[2] + c[3]) >> 1, mw = (c[0] + c[2]) >> 1;
    auto add = [&](int i, float u, float w) {
        v.push_back(i);
        t.emplace_back(u, w);
    };
    auto Z = [&] { add(z, 0.5f, 0.5f); };
    bool const s_split = flags_ & SOUTH_SPLIT, e_split = flags_ & EAST_SPLIT;
    bool const n_split = flags_ & NORTH_SPLIT, w_split = flags_ & WEST_SPLIT;
    bool open = false;
    if (!childActive(Tzx::SOUTH_EAST)) {
        Z();
        // An unsplit south edge is one triangle from corner 0 to corner 1, so the fan must start
        // at the corner and leave the midpoint out.
        if (s_split)
            add(ms, 0.5f, 0.0f);
        else
            add(c[0], 0.0f, 0.0f);
        add(c[1], 1.0f, 0.0f);
        if (e_split) add(me, 1.0f, 0.5f);
        open = true;
    } else {
        open = false;
    }
    if (!childActive(Tzx::NORTH_EAST)) {
        if (!open) {
            Z();
            add(me, 1.0f, 0.5f);
            open = true;
        }
        add(c[3], 1.0f, 1.0f);
        if (n_split) add(mn, 0.5f, 1.0f);
    } else {
        open = false;
    }
    if (!childActive(Tzx::NORTH_WEST)) {
        if (!open) {
            Z();
            add(mn, 0.5f, 1.0f);
            open = true;
        }
        add(c[2], 0.0f, 1.0f);
        if (w_split) add(mw, 0.0f, 0.5f);
    } else {
        open = false;
    }
    if (!childActive(Tzx::SOUTH_WEST)) {
        if (!open) {
            Z();
            add(mw, 0.0f, 0.5f);
        }
        // Closes the loop: with no splits and no active children the list is z c0 c1 c3 c2 c0,
        // which makes four triangles.
        add(c[0], 0.0f, 0.0f);
        if (s_split) add(ms, 0.5f, 0.0f);
    }
}

void TzxQuadTile::render(NyxCamera const& camera, AmxTransform3f const& view) {
    access_time_ = Tzx::now();
    for (int i = 0; i < 4; ++i)
        if (childActive(i) && children_[i]) children_[i]->render(camera, view);
    // Four active children cover the whole tile, so nothing of its own is left to draw.
    if ((flags_ >> 4) == 0xF) return;
    AmxPoint3f const o = drawingOrigin(terrain_);
    NyxContext* ctx = NyxContext::getCurrent();
    TzxTile* tt = this;
    if (Tzx::use_textures) {
        // No noise here: a TIN tile drawn before may have left it on.
        tzxRemoveTileNoise();
        TzxVertex const& zc = terrain_->vertices_[centreVertex()];
        AmxPoint3f const q = cameraOffset(terrain_);
        float d = (AmxPoint3f(zc.x, zc.y, zc.z) - q).length() - radius_;
        // Inside the sphere the distance is negative; the negated comparison also turns a NaN into
        // zero.
        if (!(d > 0.0f)) d = 0.0f;
        float const vh = camera.viewport_[3] > 0 ? static_cast<float>(camera.viewport_[3]) : 1.0f;
        // The size one pixel covers at distance d. With d = 2000, a scale of 1, top 0.5, near 1
        // and a viewport 1000 high, s is 2.
        float const s = d * camera.lod_scale_ * (2.0f * camera.getTop() / camera.getNear()) / vh;
        tt = calcTextureTile(s);
        if (ctx) ctx->setActiveTextureUnit(0);
        tzxBindTileTexture(tt);
    }
    glMatrixMode(GL_MODELVIEW);
    // A list drawn before for the same flags and texture tile draws the same
    // fan and skirts again; without lists they go out in every frame.
    bool const lists = Tzx::use_display_lists;
    bool const same = lists && display_list_ != 0 && dl_texture_tile_ == tt && dl_flags_ == flags_;
    std::vector<int> fan;
    KbxRef<NyxVertexArray3f> va;
    KbxRef<NyxTexCoordArray2f> ta;
    // A reusable list still needs the arrays when there are shadows, because the shadow pass below
    // draws the fan from them again.
    if (!same || !shadows_.empty()) {
        std::vector<AmxPoint2f> tex;
        buildFan(fan, tex);
        va = new NyxVertexArray3f(static_cast<int>(fan.size()));
        ta = new NyxTexCoordArray2f(static_cast<int>(fan.size()));
        va->vbo_ = false;
        ta->vbo_ = false;
        for (std::size_t i = 0; i < fan.size(); ++i) {
            TzxVertex const& v = terrain_->vertices_[fan[i]];
            va->setPoint(static_cast<int>(i), v.x, v.y, v.z);
            ta->setPoint3d(static_cast<int>(i), AmxPoint3d(tex[i].x, tex[i].y, 0.0));
        }
        tzxApplyTileArrays(va.get(), ta.get());
    }
    glPushMatrix();
    glTranslatef(o.x, o.y, o.z);
    if (!same) {
        if (lists) {
            if (display_list_ != 0) glDeleteLists(display_list_, 1);
            display_list_ = glGenLists(1);
            dl_texture_tile_ = tt;
            dl_flags_ = flags_;
            // GL_COMPILE records without drawing, so the glCallList below also serves the first
            // frame. Array contents are copied into the list as it is recorded, which lets it
            // outlive va and ta.
            glNewList(display_list_, GL_COMPILE);
        }
        setTextureMatrix(tt, lonE() - lonW(), latN() - latS());
        glMatrixMode(GL_MODELVIEW);
        glDrawArrays(GL_TRIANGLE_FAN, 0, static_cast<GLsizei>(fan.size()));
        std::vector<int> tris;
        for (std::size_t i = 1; i + 1 < fan.size(); ++i) {
            int const a = fan[0], b = fan[i], c = fan[i + 1];
            // Drops the degenerate triangles left by fan restarts, so that no skirts are built
            // from them.
            if (a == b || b == c || a == c) continue;
            tris.insert(tris.end(), {0, static_cast<int>(i), static_cast<int>(i + 1)});
        }
        // The fan's positions index the arrays by their place in it.
        AmxVector3d up = terrain_->origin_ - AmxPoint3d(0, 0, 0);
        // The direction from the earth's centre to the terrain's origin stands for up over the
        // whole terrain; its negative is handed to the skirts.
        up.normalize();
        tzxDrawSkirts(tris, *va, *ta, AmxVector3f(float(-up.x), float(-up.y), float(-up.z)));
        if (lists) glEndList();
    }
    if (lists && display_list_ != 0) glCallList(display_list_);
    glPopMatrix();
    if (!shadows_.empty()) {
        TzxShadowObject::beginTilePass();
        for (auto const& s : shadows_) {
            s->applyShadowTexture();
            glPushMatrix();
            glTranslatef(o.x, o.y, o.z);
            glDrawArrays(GL_TRIANGLE_FAN, 0, static_cast<GLsizei>(fan.size()));
            glPopMatrix();
        }
        TzxShadowObject::endTilePass();
    }
    NyxFlushPace::tick();
    if (ctx && va) {
        // The arrays die with this draw: the context must not keep them as bound.
        ctx->applyVertexArray(nullptr);
        ctx->disableTexCoordArray(0);
    }
}

// Children are asked first while the error at the centre exceeds the wanted resolution. If none
// answers, for instance because a TIN tile holds no usable data, the tile answers from its own two
// triangles.
bool TzxQuadTile::findTriangle(double lat, double lon, TzxSearchTriangle& search) {
    if (!contains(lat, lon)) return false;
    access_time_ = Tzx::now();
    TzxVertex const& zc = terrain_->vertices_[centreVertex()];
    if (zc.error > search.resolution_) {
        for (auto const& c : children_)
            if (c && c->findTriangle(lat, lon, search)) return true;
    }
    double const m = Tzx::earth_circum / 360.0;
    // Longitude is not shortened by latitude here. That leaves the choice of triangle unchanged,
    // since x and W carry the same factor.
    double const y = (lat - latS()) * m, x = (lon - lonW()) * m;
    double const H = (latN() - latS()) * m, W = (lonE() - lonW()) * m;
    int const* c = corners_;
    auto h = [&](int i) { return static_cast<double>(terrain_->vertices_[i].elevation); };
    int v[3];
    AmxPoint3d p[3];
    // y / x <= H / W without dividing by a zero x.
    if (y * W <= H * x) {
        // South-east of the diagonal: with W = H = 100, the point x = 60, y = 40 gives 4000 <=
        // 6000. Points on the diagonal itself also land here.
        v[0] = c[0], v[1] = c[1], v[2] = c[3];
        p[0] = AmxPoint3d(0, 0, h(c[0])), p[1] = AmxPoint3d(W, 0, h(c[1])), p[2] = AmxPoint3d(W, H, h(c[3]));
    } else {
        v[0] = c[0], v[1] = c[3], v[2] = c[2];
        p[0] = AmxPoint3d(0, 0, h(c[0])), p[1] = AmxPoint3d(W, H, h(c[3])), p[2] = AmxPoint3d(0, H, h(c[2]));
    }
    search.strip_level_ = -1;
    search.height_ = TzxSearchTriangle::evalTriang(x, y, p[0], p[1], p[2], search.w0_, search.w1_, search.w2_);
    // These are indices into the terrain's grid. The corner points written below have the origin
    // added back, unlike the flat ones used for the height.
    search.v0_ = v[0], search.v1_ = v[1], search.v2_ = v[2];
    AmxPoint3d* out[3] = {&search.p0_, &search.p1_, &search.p2_};
    for (int i = 0; i < 3; ++i) {
        TzxVertex const& gv = terrain_->vertices_[v[i]];
        *out[i] = AmxPoint3d(gv.x + terrain_->origin_.x, gv.y + terrain_->origin_.y, gv.z + terrain_->origin_.z);
    }
    search.normal_dirty_ = true;
    search.tile_ = this;
    search.tile_error_ = zc.error;
    return true;
}

TzxTile* TzxQuadTile::findTile(double lat, double lon) {
    double const mlat = (latS() + latN()) / 2, mlon = (lonW() + lonE()) / 2;
    int dir;
    if (lat >= latS() && lat <= mlat)
        dir = 0;
    else if (lat >= mlat && lat <= latN())
        dir = 2;
    else
        return nullptr;
    if (lon >= lonW() && lon <= mlon) {
    } else if (lon >= mlon && lon <= lonE()) {
        dir += 1;
    } else {
        return nullptr;
    }
    if (!children_[dir] && level_ < terrain_->num_levels_ - 1) createChild(dir);
    return children_[dir] ? children_[dir]->findTile(lat, lon) : nullptr;
}

// Creates nothing: it descends while the centre error is above size and a child holding the point
// exists. The tile does not check that it contains the point itself, so the caller must start from
// one that does.
TzxTile* TzxQuadTile::findExistingTile(double lat, double lon, float size) {
    access_time_ = Tzx::now();
    if (size < terrain_->vertices_[centreVertex()].error) {
        for (auto const& c : children_)
            if (c && c->contains(lat, lon)) return c->findExistingTile(lat, lon, size);
    }
    return this;
}

void TzxQuadTile::clearTextures() {
    TzxTile::clearTextures();
    for (auto const& c : children_)
        if (c) c->clearTextures();
}

void TzxQuadTile::cleanup(std::uint32_t t) {
    ++Tzx::debug_count;
    for (auto& c : children_) {
        if (!c) continue;
        if (c->access_time_ >= t) {
            // A child that stays is still searched, whether it was used recently or is held
            // elsewhere, because old tiles may hang below it. The tile cleanup is called on is
            // left for its parent to drop.
            c->cleanup(t);
        } else if (c->isDeleteable()) {
            c = nullptr;
        } else {
            c->cleanup(t);
        }
    }
}

// Must follow refine, which empties the shadow list. The state passed in is the parent's relation
// to the caster's camera and is tested anew only when it is INTERSECTING; a tile outside the
// viewer's own frustum takes no shadow.
void TzxQuadTile::shadow(TzxShadowObject* so, int state, int& count) {
    if (frustum_state_ == NyxCamera::OUTSIDE) return;
    if (state == NyxCamera::INTERSECTING) {
        TzxVertex const& v = terrain_->vertices_[centreVertex()];
        AmxPoint3f const o = drawingOrigin(terrain_);
        state = Tzx::sphereState(*so->camera_, so->camera_->view_matrix_, AmxPoint3f(v.x + o.x, v.y + o.y, v.z + o.z),
                                 radius_);
        if (state == NyxCamera::OUTSIDE) return;
    }
    // The same condition under which render draws a fan: a tile covered by its children has
    // nothing to cast a shadow on.
    if ((flags_ >> 4) != 0xF) {
        shadows_.push_back(so);
        ++count;
    }
    for (int i = 0; i < 4; ++i)
        if (childActive(i) && children_[i]) children_[i]->shadow(so, state, count);
}

void TzxQuadTile::traverseMap2D(double lat_min, double lon_min, double lat_max, double lon_max, int width,
                                int height) {
    // The ranges overlap unless one ends before the other begins; touching edges count as overlap.
    if (!(latS() <= lat_max && lonW() <= lon_max && lat_min <= latN() && lon_min <= lonE())) return;
    access_time_ = Tzx::now();
    double const texels = 2 * terrain_->tex_half_size_;
    // Stops once the tile's texels are finer than the map's pixels both ways. A tile 0.1 degrees
    // wide with 256 texels has about 0.0004 degrees per texel, fine enough for a map showing 1
    // degree in 500 pixels, or 0.002 each.
    if ((lonE() - lonW()) / texels < (lon_max - lon_min) / width &&
        (latN() - latS()) / texels < (lat_max - lat_min) / height) {
        drawMap2D();
        return;
    }
    for (int i = 0; i < 4; ++i) {
        if (!children_[i] && level_ < terrain_->num_levels_ - 1) createChild(i);
        if (children_[i]) children_[i]->traverseMap2D(lat_min, lon_min, lat_max, lon_max, width, height);
    }
}
