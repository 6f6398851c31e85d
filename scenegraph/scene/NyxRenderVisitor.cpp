#include "NyxRenderVisitor.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <string_view>
#include <typeinfo>
#include <unordered_map>
#include <tuple>

#include "NyxBillboard.h"
#include "NyxColorAttribute.h"
#include "NyxContext.h"
#include "NyxDepthMask.h"
#include "NyxDistSortedGroup.h"
#include "NyxImpostor.h"
#include "NyxIndexRender.h"
#include "NyxLODGroup.h"
#include "NyxLightSource.h"
#include "NyxLinearControl.h"
#include "NyxMaterialAttribute.h"
#include "NyxNormalArray.h"
#include "NyxProgram.h"
#include "NyxQuaternionAnim.h"
#include "NyxScene.h"
#include "NyxTextLabel.h"
#include "NyxTranslateAnim.h"
#include "NyxVertexArrayGroup.h"

namespace {

// Enables under which a fragment may be dropped after rasterization.
constexpr GLenum dropping[] = {GL_ALPHA_TEST, GL_STENCIL_TEST, GL_POLYGON_STIPPLE, GL_COLOR_LOGIC_OP,
                               0x8804 /* GL_FRAGMENT_PROGRAM_ARB */};

// A program with shaders may discard; the default one stands for none.
bool programDrops(std::uintptr_t program) {
    auto const* p = static_cast<NyxProgram const*>(reinterpret_cast<NyxStateAttribute const*>(program));
    return p && !p->shaders_.empty();
}

}  // namespace

NyxRenderVisitor::NyxRenderVisitor(NyxCamera const* camera) : camera_(camera) {
    if (camera) matrix_ = camera->view_matrix_;
}

int NyxRenderVisitor::sphereVisibility(NyxNode& node, AmxTransform3f const& modelview, NyxCamera const& camera) {
    if (node.bsphere_dirty_) node.recalcBSphere();
    float const* m = modelview.m_;
    float const cx = node.bs_center_.x, cy = node.bs_center_.y, cz = node.bs_center_.z;
    float const inv_w = 1.0f / (m[3] * cx + m[7] * cy + m[11] * cz + m[15]);
    float const x = static_cast<float>(double(m[0] * cx + m[4] * cy + m[8] * cz + m[12]) * inv_w);
    float const y = static_cast<float>(double(m[1] * cx + m[5] * cy + m[9] * cz + m[13]) * inv_w);
    float const z = static_cast<float>(double(m[2] * cx + m[6] * cy + m[10] * cz + m[14]) * inv_w);
    // The radius grows with the largest axis scale.
    float scale2 = 0;
    for (int c = 0; c < 12; c += 4) scale2 = std::max(scale2, m[c] * m[c] + m[c + 1] * m[c + 1] + m[c + 2] * m[c + 2]);
    return camera.frustumTest(x, y, z, std::sqrt(scale2) * node.bs_radius_);
}

float NyxRenderVisitor::lodPixelSize(AmxTransform3f const& modelview, NyxCamera const& camera) {
    double const x = modelview.m_[12], y = modelview.m_[13], z = modelview.m_[14];
    return static_cast<float>(std::sqrt(x * x + y * y + z * z) * camera.lod_scale_ *
                              (2.0 * camera.getTop() / camera.getNear()) / camera.viewport_[3]);
}

AmxTransform3f NyxRenderVisitor::billboardRotation(AmxTransform3f const& modelview, bool screen_aligned) {
    float const* m = modelview.m_;
    float b[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    if (screen_aligned) {
        // Rows of the rotation as columns: its inverse, the screen's axes.
        AmxVector3f const x(m[0], m[4], m[8]), y(m[1], m[5], m[9]);
        AmxVector3f const z = x.cross(y);
        float const cols[3][3] = {{x.x, x.y, x.z}, {y.x, y.y, y.z}, {z.x, z.y, z.z}};
        for (int c = 0; c < 3; ++c)
            for (int r = 0; r < 3; ++r) b[c * 4 + r] = cols[c][r];
    } else {
        // The eye in the billboard's frame; turn about z so that local x
        // points horizontally away from it.
        AmxVector3f n(-(m[0] * m[12] + m[1] * m[13] + m[2] * m[14]), -(m[4] * m[12] + m[5] * m[13] + m[6] * m[14]),
                      -(m[8] * m[12] + m[9] * m[13] + m[10] * m[14]));
        n.normalize();
        AmxVector3f const up(0, 0, 1);
        AmxVector3f s = n.cross(up);
        s.normalize();
        AmxVector3f const w = s.cross(up);
        b[0] = w.x, b[1] = w.y, b[2] = w.z;
        b[4] = s.x, b[5] = s.y, b[6] = s.z;
        b[10] = 1;
    }
    return AmxTransform3f(b);
}

int NyxRenderVisitor::isVisible(NyxNode const& node, NyxCamera const& camera) {
    if (node.hidden_) return NyxCamera::OUTSIDE;
    int const frame = node.scene_->frame_;
    int result = NyxCamera::OUTSIDE;
    // Before the first frame (-1) every node's empty entry would match.
    bool const cache = use_vis_cache_ && frame >= 0;
    // Reached by several paths: the answer is the matrix's.
    std::uint64_t const key = cache && (shared_ > 0 || node.getParents().size() > 1) ? NyxNode::matrixKey(matrix_) : 0;
    if (cache && node.getCachedVisibility(frame, key, result)) return result;
    // The sphere and the cache are kept on the node.
    auto& n = const_cast<NyxNode&>(node);
    if (!cull_stack_.empty() && cull_stack_.back() == NyxCamera::INSIDE) result = NyxCamera::INSIDE;
    else result = sphereVisibility(n, matrix_, camera);
    if (cache) n.setCachedVisibility(frame, key, result);
    return result;
}

void NyxRenderVisitor::applyState(NyxNode& node) {
    if (recording()) {
        if (!node.state_) return;
        // A state that outlives the node: what was queued before it is drawn
        // first, so no later path needs it undone.
        if (!node.push_state_) drawQueue();
        path_ = childPath(path_, node.state_.get(), node.push_state_);
        if (node.push_state_) pushed_.push_back(path_);
        return;
    }
    NyxContext* context = NyxContext::getCurrent();
    if (!node.state_ || !context) return;
    if (node.push_state_) context->pushState();
    context->apply(*node.state_);
}

void NyxRenderVisitor::restoreState(NyxNode& node) {
    if (recording()) {
        if (!node.state_ || !node.push_state_) return;
        int const entry = pushed_.back();
        pushed_.pop_back();
        int const parent = paths_[size_t(entry)].parent;
        size_t const at = size_t(paths_[size_t(entry)].depth) - 1;
        // Something drew on top of this state: it is left now, as the
        // immediate walk would, not when a later draw needs another.
        if (at < pinned_ && at < realized_.size() && realized_[at] == entry) {
            drawQueue();
            realize(parent);
            pinned_ = std::min(pinned_, realized_.size());
        }
        path_ = parent;
        return;
    }
    NyxContext* context = NyxContext::getCurrent();
    if (node.state_ && node.push_state_ && context) context->popState();
}

bool NyxRenderVisitor::enter(NyxNode& node, int& visibility) {
    if (!node.traverse(*camera_, matrix_)) return false;
    // A sphere is recomputed from the bound arrays.
    if (recording() && node.bsphere_dirty_)
        syncArrays(want_vertices_, want_normals_, want_colors_, want_texcoords_);
    visibility = isVisible(node, *camera_);
    return visibility != NyxCamera::OUTSIDE;
}

namespace {
// The kept batches (below) counting one more walk.
void endCachedWalk();
}  // namespace

void NyxRenderVisitor::beginWalk() {
    NyxContext* context = NyxContext::getCurrent();
    walking_ = deferred_ && context;
    if (!walking_) return;
    NyxState const& record = context->getRecord();
    PathEntry base{};
    base.parent = -1;
    base.bucket = -1;
    base.test = record.isEnabled(GL_DEPTH_TEST);
    base.blend = record.isEnabled(GL_BLEND);
    auto const* mask = dynamic_cast<NyxDepthMask const*>(record.getAttribute(NyxDepthMask::Type()));
    base.write = !mask || mask->flag_;
    base.color = record.getAttribute(NyxColorAttribute::Type()) != nullptr;
    base.program = reinterpret_cast<std::uintptr_t>(record.getAttribute(NyxProgram::Type()));
    base.material = reinterpret_cast<std::uintptr_t>(record.getAttribute(NyxDiffuse::Type()));
    auto const& units = record.getTextureUnits();
    base.texture = units.empty() ? 0 : reinterpret_cast<std::uintptr_t>(units[0].texture_.get());
    for (size_t i = 0; i < std::size(dropping); ++i)
        if (record.isEnabled(dropping[i])) base.drops |= 1u << i;
    paths_.assign(1, base);
    path_index_.clear();
    path_ = 0;
    pushed_.clear();
    realized_.clear();
    pinned_ = 0;
    draws_.clear();
    keys_.clear();
    caller_vertices_ = context->vertexArray();
    caller_normals_ = context->normalArray();
    caller_colors_ = context->colorArray();
    want_vertices_ = caller_vertices_.get();
    want_normals_ = caller_normals_.get();
    want_colors_ = caller_colors_.get();
    caller_texcoords_ = context->texCoordArrays();
    want_texcoords_ = &caller_texcoords_;
    float m[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    caller_matrix_ = AmxTransform3f(m);
    gl_matrix_ = caller_matrix_;
    walk_loaded_ = false;
}

void NyxRenderVisitor::endWalk() {
    if (!walking_) return;
    drawQueue();
    endCachedWalk();
    // Only states kept after their nodes are left on the path.
    realize(path_);
    syncArrays(want_vertices_, want_normals_, want_colors_, want_texcoords_);
    loadMatrix(walkMatrix());
    walking_ = false;
    draws_.clear();
    keys_.clear();
    path_index_.clear();
    paths_.clear();
    realized_.clear();
    caller_vertices_ = nullptr;
    caller_normals_ = nullptr;
    caller_colors_ = nullptr;
    caller_texcoords_.clear();
}

int NyxRenderVisitor::childPath(int parent, NyxState* state, bool push) {
    PathKey const key{parent, state, push};
    auto const found = path_index_.find(key);
    if (found != path_index_.end()) return found->second;
    PathEntry e = paths_[size_t(parent)];
    e.parent = parent;
    e.depth = paths_[size_t(parent)].depth + 1;
    e.state = state;
    e.push = push;
    e.bucket = -1;
    if (state->isEnabled(GL_DEPTH_TEST)) e.test = true;
    if (state->isDisabled(GL_DEPTH_TEST)) e.test = false;
    if (state->isEnabled(GL_BLEND)) e.blend = true;
    if (state->isDisabled(GL_BLEND)) e.blend = false;
    if (auto const* mask = dynamic_cast<NyxDepthMask const*>(state->getAttribute(NyxDepthMask::Type())))
        e.write = mask->flag_;
    if (state->getAttribute(NyxColorAttribute::Type())) e.color = true;
    if (NyxStateAttribute* program = state->getAttribute(NyxProgram::Type()))
        e.program = reinterpret_cast<std::uintptr_t>(program);
    if (NyxStateAttribute* material = state->getAttribute(NyxDiffuse::Type()))
        e.material = reinterpret_cast<std::uintptr_t>(material);
    auto const& units = state->getTextureUnits();
    if (!units.empty() && units[0].texture_) e.texture = reinterpret_cast<std::uintptr_t>(units[0].texture_.get());
    for (size_t i = 0; i < std::size(dropping); ++i) {
        if (state->isEnabled(dropping[i])) e.drops |= 1u << i;
        if (state->isDisabled(dropping[i])) e.drops &= ~(1u << i);
    }
    int const id = static_cast<int>(paths_.size());
    paths_.push_back(e);
    path_index_.emplace(key, id);
    return id;
}

void NyxRenderVisitor::realize(int path) {
    if (path == (realized_.empty() ? 0 : realized_.back())) return;
    NyxContext* context = NyxContext::getCurrent();
    scratch_.clear();
    for (int p = path; p != 0; p = paths_[size_t(p)].parent) scratch_.push_back(p);
    std::reverse(scratch_.begin(), scratch_.end());
    size_t common = 0;
    while (common < realized_.size() && common < scratch_.size() && realized_[common] == scratch_[common]) ++common;
    // A state applied without a push goes only with the push below it.
    bool kept = false;
    while (!realized_.empty() && (realized_.size() > common || kept)) {
        PathEntry const& e = paths_[size_t(realized_.back())];
        realized_.pop_back();
        if (e.push) {
            context->popState();
            kept = false;
        } else {
            kept = true;
        }
    }
    for (size_t i = realized_.size(); i < scratch_.size(); ++i) {
        PathEntry const& e = paths_[size_t(scratch_[i])];
        if (e.push) context->pushState();
        context->apply(*e.state);
        realized_.push_back(scratch_[i]);
    }
}

void NyxRenderVisitor::syncArrays(NyxVertexArray* vertices, NyxNormalArray* normals, NyxColorArray* colors,
                                  std::vector<KbxRef<NyxTexCoordArray>> const* texcoords) {
    NyxContext* context = NyxContext::getCurrent();
    if (!context) return;
    // The order of an immediate walk's binding.
    if (context->normalArray() != normals) context->applyNormalArray(normals);
    if (context->colorArray() != colors) context->applyColorArray(colors);
    auto const& bound = context->texCoordArrays();
    bool same = bound.size() == texcoords->size();
    for (size_t i = 0; same && i < bound.size(); ++i) same = bound[i].get() == (*texcoords)[i].get();
    if (!same) context->applyTexCoordArrays(*texcoords);
    if (context->vertexArray() != vertices) context->applyVertexArray(vertices);
}

void NyxRenderVisitor::loadMatrix(AmxTransform3f const& m) {
    if (std::memcmp(gl_matrix_.m_, m.m_, sizeof m.m_) == 0) return;
    glLoadMatrixf(m.m_);
    gl_matrix_ = m;
}

namespace {

// Meshes of at most this many vertices are copied into batches; larger ones
// cost less drawn alone.
constexpr int batch_most = 256;

// The vertices an index render may use: the fewest of its arrays.
int drawable(NyxVertexArray const* vertices, NyxNormalArray const* normals,
             std::vector<KbxRef<NyxTexCoordArray>> const& texcoords) {
    int n = vertices->getSize();
    if (normals) n = std::min(n, normals->getSize());
    for (auto const& t : texcoords) n = std::min(n, t->getSize());
    return n;
}

// A plain index render of triangles from small float arrays, no colours: it
// may be drawn in one GL draw with neighbours of its state and matrix, its
// arrays copied one after the other, and GL draws the same triangles.
bool canBatch(NyxRenderNode& node, NyxVertexArray* vertices, NyxNormalArray* normals, NyxColorArray* colors,
              std::vector<KbxRef<NyxTexCoordArray>> const& texcoords) {
    auto* render = dynamic_cast<NyxIndexRender*>(&node);
    if (!render || typeid(*render) != typeid(NyxIndexRender) || colors) return false;
    if (!vertices || typeid(*vertices) != typeid(NyxVertexArray3f) || vertices->getSize() > batch_most) return false;
    if (normals && typeid(*normals) != typeid(NyxNormalArray3f)) return false;
    for (auto const& t : texcoords) {
        if (!t) return false;
        NyxTexCoordArray const& array = *t;
        if (typeid(array) != typeid(NyxTexCoordArray2f)) return false;
    }
    for (auto const& a : render->getIndexArrays())
        if (a && a->mode_ != GL_TRIANGLES) return false;
    return true;
}

// The arrays batches are copied into. Grown by replacing them, so that an
// array a context has bound never moves. Kept in client memory.
struct Batch {
    KbxRef<NyxVertexArray3f> vertices;
    KbxRef<NyxNormalArray3f> normals;
    std::vector<KbxRef<NyxTexCoordArray2f>> texcoords;
    std::vector<KbxRef<NyxTexCoordArray>> bound;
    std::vector<std::uint32_t> indices;
    int used = 0;
    bool with_normals = false;
    // The fewest vertices it grows to, doubling: the one batch refilled
    // for every run. A kept copy (0) takes just what its run needs.
    int least = 4096;

    int capacity() const { return vertices ? vertices->getSize() : 0; }
    void begin(bool normals_too, size_t units) {
        with_normals = normals_too;
        used = 0;
        indices.clear();
        bound.assign(units, nullptr);
    }
    void reserve(int n) {
        if (vertices && vertices->getSize() >= used + n && texcoords.size() >= bound.size()) return;
        int const want = least > 0 ? std::max(2 * (used + n), least) : used + n;
        int const size = std::max(want, capacity());
        KbxRef<NyxVertexArray3f> v = new NyxVertexArray3f(size);
        KbxRef<NyxNormalArray3f> w = new NyxNormalArray3f(size);
        v->vbo_ = w->vbo_ = false;
        for (int i = 0; i < used; ++i) {
            AmxPoint3f const& p = vertices->points()[size_t(i)];
            v->setPoint(i, p.x, p.y, p.z);
            AmxVector3f const& q = normals->vectors()[size_t(i)];
            w->setVector(i, q.x, q.y, q.z);
        }
        std::vector<KbxRef<NyxTexCoordArray2f>> t;
        for (size_t u = 0; u < std::max<size_t>(bound.size(), 2); ++u) {
            t.push_back(new NyxTexCoordArray2f(size));
            t.back()->vbo_ = false;
            for (int i = 0; i < used && u < texcoords.size(); ++i) {
                AmxPoint2f const& c = texcoords[u]->coords()[size_t(i)];
                t.back()->setPoint(i, c.x, c.y);
            }
        }
        vertices = v;
        normals = w;
        texcoords = t;
    }
    void add(NyxRenderNode& node, NyxVertexArray const* from_vertices, NyxNormalArray const* from_normals,
             std::vector<KbxRef<NyxTexCoordArray>> const& from_texcoords) {
        int const n = drawable(from_vertices, from_normals, from_texcoords);
        NyxRenderVisitor::batch_vertices_copied_ += std::uint64_t(n);
        reserve(n);
        vertices->copyFrom(used, *static_cast<NyxVertexArray3f const*>(from_vertices), n);
        if (with_normals) normals->copyFrom(used, *static_cast<NyxNormalArray3f const*>(from_normals), n);
        for (size_t u = 0; u < bound.size(); ++u)
            texcoords[u]->copyFrom(used, *static_cast<NyxTexCoordArray2f const*>(from_texcoords[u].get()), n);
        // As the node's own draw: the index arrays that stay within its arrays.
        for (auto const& a : static_cast<NyxIndexRender&>(node).getIndexArrays()) {
            if (!a || a->maxIndex() >= n) continue;
            a->appendShifted(indices, std::uint32_t(used));
        }
        used += n;
        for (size_t u = 0; u < bound.size(); ++u) bound[u] = texcoords[u].get();
    }
    void draw() const {
        if (!indices.empty()) glDrawElements(GL_TRIANGLES, GLsizei(indices.size()), GL_UNSIGNED_INT, indices.data());
    }
};

// One GL thread draws.
Batch& batch() {
    static Batch b;
    return b;
}

// Runs copied in earlier walks, by the hash of their stamps. An entry holds
// no node or array, only copies: one left behind costs memory, nothing else.
struct BatchCache {
    struct Entry {
        Entry() { batch.least = 0; }
        std::vector<std::uint64_t> key;
        Batch batch;
        std::uint64_t used = 0;
    };
    std::unordered_map<std::size_t, Entry> entries;
    std::uint64_t walks = 0;
    std::size_t held = 0;  // vertices in all entries
    std::vector<std::uint64_t> key;  // the run being looked up

    // Every 256 walks, what went unused for 1024 goes; all of it when
    // there is too much to keep (the next walks copy what they draw again).
    void endWalk() {
        if ((++walks & 255) != 0 && held <= (std::size_t{1} << 18)) return;
        if (entries.size() > 4096 || held > (std::size_t{1} << 18)) {
            entries.clear();
            held = 0;
            return;
        }
        for (auto it = entries.begin(); it != entries.end();) {
            if (it->second.used + 1024 >= walks) {
                ++it;
                continue;
            }
            held -= std::size_t(it->second.batch.capacity());
            it = entries.erase(it);
        }
    }
};

BatchCache& batchCache() {
    static BatchCache c;
    return c;
}

void endCachedWalk() { batchCache().endWalk(); }

std::size_t hashKey(std::vector<std::uint64_t> const& key) {
    return std::hash<std::string_view>()(
        std::string_view(reinterpret_cast<char const*>(key.data()), key.size() * sizeof(std::uint64_t)));
}

}  // namespace

bool NyxRenderVisitor::cache_batches_ = true;
std::uint64_t NyxRenderVisitor::batch_vertices_copied_ = 0;

void NyxRenderVisitor::drawQueue() {
    if (draws_.empty()) return;
    // Ordered by program, texture, material and path, in the order met
    // within a path: the draws counted into one bucket per path, and only
    // the few buckets sorted.
    buckets_.clear();
    for (Draw const& d : draws_) {
        PathEntry& e = paths_[size_t(d.path)];
        if (e.bucket < 0) {
            e.bucket = int(buckets_.size());
            buckets_.push_back({d.path, 0});
        }
        ++buckets_[size_t(e.bucket)].second;
    }
    auto key = [this](int path) {
        PathEntry const& e = paths_[size_t(path)];
        return std::make_tuple(e.program, e.texture, e.material, path);
    };
    std::sort(buckets_.begin(), buckets_.end(), [&](auto const& a, auto const& b) { return key(a.first) < key(b.first); });
    int start = 0;
    for (size_t k = 0; k < buckets_.size(); ++k) {
        paths_[size_t(buckets_[k].first)].bucket = int(k);
        std::swap(start, buckets_[k].second);
        start += buckets_[k].second;
    }
    order_.resize(draws_.size());
    for (size_t i = 0; i < draws_.size(); ++i) {
        PathEntry const& e = paths_[size_t(draws_[i].path)];
        order_[size_t(buckets_[size_t(e.bucket)].second++)] = std::uint32_t(i);
    }
    for (auto const& b : buckets_) paths_[size_t(b.first)].bucket = -1;
    // Neighbours of one path and matrix that may share a GL draw.
    auto together = [&](size_t a, size_t b) {
        Draw const& x = draws_[order_[a]];
        Draw const& y = draws_[order_[b]];
        return x.batchable && y.batchable && x.path == y.path && (x.normals == nullptr) == (y.normals == nullptr) &&
               x.units == y.units &&
               std::memcmp(loadedMatrix(x).m_, loadedMatrix(y).m_, sizeof x.modelview.m_) == 0;
    };
    for (size_t i = 0; i < draws_.size();) {
        size_t end = i + 1;
        while (end < draws_.size() && together(i, end)) ++end;
        Draw const& d = draws_[order_[i]];
        if (end - i > 1) {
            auto fill = [&](Batch& b) {
                b.begin(d.normals != nullptr, d.units);
                if (b.least == 0) {
                    int total = 0;
                    for (size_t k = i; k < end; ++k) {
                        Draw const& e = draws_[order_[k]];
                        total += drawable(e.vertices, e.normals, *e.texcoords);
                    }
                    b.reserve(total);
                }
                for (size_t k = i; k < end; ++k) {
                    // The nodes lie in scene order, the draws in state order:
                    // what a few draws ahead will read is asked for now.
                    if (k + 8 < end) {
                        Draw const& ahead = draws_[order_[k + 8]];
                        __builtin_prefetch(ahead.node);
                        __builtin_prefetch(ahead.vertices);
                        __builtin_prefetch(ahead.texcoords);
                    }
                    Draw const& e = draws_[order_[k]];
                    b.add(*e.node, e.vertices, e.normals, *e.texcoords);
                }
            };
            Batch* kept = nullptr;
            // The run's stamps, draw by draw, taken as the walk met them: the
            // same ones mean the same arrays holding the same elements.
            BatchCache& cache = batchCache();
            cache.key.clear();
            bool keyed = cache_batches_;
            for (size_t k = i; k < end && keyed; ++k) {
                Draw const& e = draws_[order_[k]];
                keyed = e.key_n > 0;  // none when the walk began without keeping
                cache.key.push_back(e.key_n);
                cache.key.insert(cache.key.end(), keys_.begin() + e.key_at, keys_.begin() + e.key_at + e.key_n);
            }
            if (keyed) {
                BatchCache::Entry& entry = cache.entries[hashKey(cache.key)];
                entry.used = cache.walks;
                if (entry.key != cache.key) {
                    cache.held -= std::size_t(entry.batch.capacity());
                    fill(entry.batch);
                    cache.held += std::size_t(entry.batch.capacity());
                    entry.key = cache.key;
                }
                kept = &entry.batch;
            } else {
                fill(batch());
            }
            Batch& b = kept ? *kept : batch();
            realize(d.path);
            syncArrays(b.vertices.get(), d.normals ? b.normals.get() : nullptr, nullptr, &b.bound);
            loadMatrix(loadedMatrix(d));
            if (occluders_only_) forceDepthWrites();
            b.draw();
        } else {
            realize(d.path);
            syncArrays(d.vertices, d.normals, d.colors, d.texcoords);
            loadMatrix(loadedMatrix(d));
            if (occluders_only_) forceDepthWrites();
            d.node->redraw(*camera_, d.modelview);
        }
        i = end;
    }
    draws_.clear();
    keys_.clear();
}

void NyxRenderVisitor::forceDepthWrites() {
    // Behind the record's back: NyxScene::drawOccluders puts both back.
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
}

void NyxRenderVisitor::catchUp() {
    if (!recording()) return;
    drawQueue();
    realize(path_);
    syncArrays(want_vertices_, want_normals_, want_colors_, want_texcoords_);
    loadMatrix(walkMatrix());
    pinned_ = realized_.size();
}

bool NyxRenderVisitor::occludes(PathEntry const& e) const { return e.drops == 0 && !programDrops(e.program); }

bool NyxRenderVisitor::queueable(NyxRenderNode& node) {
    if (!node.isSortable()) return false;
    PathEntry const& e = paths_[size_t(path_)];
    return e.test && e.write && !e.blend && e.color;
}

void NyxRenderVisitor::enterVisible(NyxNode& node, int entry) {
    applyState(node);
    cull_stack_.push_back(entry);
    if (node.getParents().size() > 1) ++shared_;
}

void NyxRenderVisitor::leave(NyxNode& node) {
    if (node.getParents().size() > 1) --shared_;
    cull_stack_.pop_back();
    restoreState(node);
}

void NyxRenderVisitor::pushMatrix(AmxTransform3f const& m) {
    matrix_stack_.push_back(matrix_);
    matrix_ = matrix_ * m;
    walk_loaded_ = true;
    if (recording()) return;
    glLoadMatrixf(matrix_.m_);
    gl_matrix_ = matrix_;
}

void NyxRenderVisitor::popMatrix() {
    matrix_ = matrix_stack_.back();
    matrix_stack_.pop_back();
    if (recording()) return;
    glLoadMatrixf(matrix_.m_);
    gl_matrix_ = matrix_;
}

void NyxRenderVisitor::visitNode(NyxNode& node) { node.traverse(*camera_, matrix_); }

void NyxRenderVisitor::visitGroup(NyxGroup& group) {
    Visit visit(*this);
    int v;
    if (!enter(group, v)) return;
    // A list may hold anything, also what would make marks after it wrong.
    if (group.use_display_list_ && occluders_only_) {
        occluders_done_ = true;
        return;
    }
    if (group.use_display_list_) {
        // The list records the whole subtree, whatever this camera sees of it.
        enterVisible(group, NyxCamera::INSIDE);
        catchUp();
        ++list_depth_;
        group.callDisplayList(*this);
        --list_depth_;
    } else {
        enterVisible(group, v);
        group.traverseChildren(*this);
    }
    leave(group);
}

void NyxRenderVisitor::visitImpostor(NyxImpostor& impostor) {
    Visit visit(*this);
    int v;
    if (!enter(impostor, v)) return;
    if (occluders_only_) {
        occluders_done_ = true;
        return;
    }
    if (impostor.bsphere_dirty_) impostor.recalcBSphere();
    // The eye in the node's own frame, where its sphere is: in eye space a
    // scaled transform would stretch the distance but not the radius.
    AmxTransform3f eye = matrix_;
    eye.inverse();
    AmxPoint3f const& c = impostor.bs_center_;
    double const ex = double(eye.m_[12]) - c.x, ey = double(eye.m_[13]) - c.y, ez = double(eye.m_[14]) - c.z;
    double const d = std::sqrt(ex * ex + ey * ey + ez * ez), r = impostor.bs_radius_;
    if (impostor.draw_mode_ == 1 || (r > d && impostor.inside_rule_ == 1)) {
        enterVisible(impostor, v);
        impostor.traverseChildren(*this);
        leave(impostor);
        return;
    }
    // The fade over the last radius before the far plane, in node units
    // as well: the far distance shrinks by the largest axis scale, as the
    // frustum test grows the radius by it.
    float const* m = matrix_.m_;
    double scale2 = 0;
    for (int k = 0; k < 12; k += 4)
        scale2 = std::max(scale2, double(m[k]) * m[k] + double(m[k + 1]) * m[k + 1] + double(m[k + 2]) * m[k + 2]);
    double const scale = std::sqrt(scale2);
    double const far = scale > 0 ? camera_->getFar() / scale : 0;
    float const f = r > 0 ? static_cast<float>((far - d) / r) : 0;
    if (f < 0) return;
    catchUp();
    float const a = std::min(f, 1.0f);
    impostor.color_->color_ = NyxColor4f(a, a, a, a);
    // The picture carries its own render state; the node's state shaped the
    // children as they were rendered into it, not the square.
    if (!impostor.isValid(*camera_, matrix_, eye)) impostor.updateImpostor(*camera_, matrix_, eye);
    impostor.drawImpostor(*camera_);
}

void NyxRenderVisitor::visitDistSortedGroup(NyxDistSortedGroup& group) {
    Visit visit(*this);
    int v;
    if (!enter(group, v)) return;
    enterVisible(group, v);
    group.sortChildren(*camera_, matrix_);
    group.traverseChildren(*this);
    leave(group);
}

void NyxRenderVisitor::visitTransform(NyxTransform& transform) {
    Visit visit(*this);
    int v;
    if (!enter(transform, v)) return;
    enterVisible(transform, transform.skip_child_culling_ ? NyxCamera::INSIDE : v);
    pushMatrix(transform.getTransMatrix());
    transform.traverseChildren(*this);
    popMatrix();
    leave(transform);
}

void NyxRenderVisitor::visitLinearControl(NyxLinearControl& node) { visitTransform(node); }
void NyxRenderVisitor::visitQuaternionAnim(NyxQuaternionAnim& node) { visitTransform(node); }
void NyxRenderVisitor::visitTranslateAnim(NyxTranslateAnim& node) { visitTransform(node); }

void NyxRenderVisitor::visitLODGroup(NyxLODGroup& group) {
    Visit visit(*this);
    int v;
    if (!enter(group, v)) return;
    enterVisible(group, v);
    float const p = lodPixelSize(matrix_, *camera_);
    if (group.bsphere_dirty_) group.recalcBSphere();
    if (!(p > 2 * group.bs_radius_)) {
        if (NyxNode* child = group.selectChild(p)) child->accept(*this);
    }
    leave(group);
}

void NyxRenderVisitor::visitBillboard(NyxBillboard& billboard) {
    Visit visit(*this);
    int v;
    if (!enter(billboard, v)) return;
    enterVisible(billboard, v);
    pushMatrix(billboardRotation(matrix_, billboard.screen_aligned_));
    billboard.traverseChildren(*this);
    popMatrix();
    leave(billboard);
}

void NyxRenderVisitor::visitVertexArrayGroup(NyxVertexArrayGroup& group) {
    Visit visit(*this);
    int v;
    if (!enter(group, v)) return;
    enterVisible(group, v);
    if (recording()) {
        auto* const vertices = want_vertices_;
        auto* const normals = want_normals_;
        auto* const colors = want_colors_;
        auto const* const texcoords = want_texcoords_;
        want_vertices_ = group.vertex_array_.get();
        want_normals_ = group.normal_array_.get();
        want_colors_ = group.color_array_.get();
        want_texcoords_ = &group.texcoord_arrays_;
        group.traverseChildren(*this);
        want_vertices_ = vertices;
        want_normals_ = normals;
        want_colors_ = colors;
        want_texcoords_ = texcoords;
        leave(group);
        return;
    }
    NyxContext* context = NyxContext::getCurrent();
    if (context) {
        context->pushVertexState();
        context->applyNormalArray(group.normal_array_);
        context->applyColorArray(group.color_array_);
        context->applyTexCoordArrays(group.texcoord_arrays_);
        context->applyVertexArray(group.vertex_array_);
    }
    group.traverseChildren(*this);
    if (context) context->popVertexState();
    leave(group);
}

void NyxRenderVisitor::visitRenderNode(NyxRenderNode& node) {
    Visit visit(*this);
    int v;
    if (!enter(node, v)) return;
    if (occluders_only_) {
        if (!recording() || node.render_last_ || occluders_done_) return;
        applyState(node);
        PathEntry const& e = paths_[size_t(path_)];
        // The later pass writes an opaque draw's colours at every pixel it
        // rasterizes, the first fragment there at least, whatever its depth
        // test and mask: in front of everything, the cockpit stays within the
        // far plane. Its own colour does not matter here.
        if (node.isSortable() && !e.blend) {
            if (occludes(e)) queueDraw(node);
        } else if (e.blend && e.test && e.write) {
            // Blended in the walk, with a depth that may hide what follows:
            // the later pass would show what lies under it there.
            occluders_done_ = true;
        }
        restoreState(node);
        return;
    }
    NyxContext* context = NyxContext::getCurrent();
    // A node met while a list compiles goes into the list: queued, it would
    // be drawn in this frame only, as later frames just call the list.
    if (node.render_last_ && context && list_depth_ == 0) {
        RenderBinItem& item = blend_bin_.emplace_back();
        item.node = &node;
        item.matrix = matrix_;
        item.context = context;
        if (recording()) {
            // The state the walk has reached, as the record holds it.
            realize(path_);
            item.vertex_array = want_vertices_;
            item.normal_array = want_normals_;
            item.color_array = want_colors_;
            item.texcoord_arrays = *want_texcoords_;
        } else {
            item.vertex_array = context->vertexArray();
            item.normal_array = context->normalArray();
            item.color_array = context->colorArray();
            item.texcoord_arrays = context->texCoordArrays();
        }
        item.state = context->getRecord();
        return;
    }
    applyState(node);
    if (recording() && queueable(node)) {
        queueDraw(node);
    } else {
        catchUp();
        node.redraw(*camera_, matrix_);
    }
    restoreState(node);
}

void NyxRenderVisitor::queueDraw(NyxRenderNode& node) {
    bool const batchable = canBatch(node, want_vertices_, want_normals_, want_colors_, *want_texcoords_);
    Draw& d = draws_.emplace_back(Draw{&node, matrix_, path_, want_vertices_, want_normals_, want_colors_,
                                       want_texcoords_, walk_loaded_, batchable,
                                       std::uint32_t(want_texcoords_->size())});
    if (!batchable || !cache_batches_) return;
    // canBatch has checked the kinds.
    d.key_at = std::uint32_t(keys_.size());
    keys_.push_back(want_texcoords_->size());
    for (auto const& t : *want_texcoords_) keys_.push_back(static_cast<NyxTexCoordArray2f const&>(*t).stamp());
    auto const& indices = static_cast<NyxIndexRender&>(node).getIndexArrays();
    keys_.push_back(indices.size());
    for (auto const& a : indices) keys_.push_back(a ? a->stamp() : 0);
    keys_.push_back(static_cast<NyxVertexArray3f const*>(want_vertices_)->stamp());
    keys_.push_back(want_normals_ ? static_cast<NyxNormalArray3f const*>(want_normals_)->stamp() : 0);
    d.key_n = std::uint32_t(keys_.size()) - d.key_at;
}

void NyxRenderVisitor::visitIndexRender(NyxIndexRender& node) { visitRenderNode(node); }

void NyxRenderVisitor::visitTextLabel(NyxTextLabel& label) {
    Visit visit(*this);
    if (!label.traverse(*camera_, matrix_)) return;
    if (!label.isWithinDistance(matrix_)) return;
    visitRenderNode(label);
}

void NyxRenderVisitor::visitLightSource(NyxLightSource& light) {
    Visit visit(*this);
    if (!light.traverse(*camera_, matrix_) || occluders_only_) return;
    catchUp();
    if (NyxContext* context = NyxContext::getCurrent()) light.place(matrix_, *context);
}

void NyxRenderVisitor::processRenderBins() {
    for (RenderBinItem& item : blend_bin_) item.render(*camera_);
    blend_bin_.clear();
}

void NyxRenderVisitor::RenderBinItem::render(NyxCamera const& camera) {
    context->makeCurrent();
    context->pushState();
    context->apply(state);
    context->applyVertexArray(vertex_array);
    context->applyNormalArray(normal_array);
    context->applyColorArray(color_array);
    context->applyTexCoordArrays(texcoord_arrays);
    glPushMatrix();
    glLoadMatrixf(matrix.m_);
    if (node->push_state_) context->pushState();
    if (node->state_) context->apply(*node->state_);
    node->redraw(camera, matrix);
    if (node->push_state_) context->popState();
    glPopMatrix();
    context->popState();
}
