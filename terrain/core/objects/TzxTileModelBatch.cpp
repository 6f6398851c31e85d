/*
 * Flattens trees of static models into a new scene tree holding fewer, larger meshes. Each item
 * that passes the mergeability test gets a cell key from its offset to the reference point; its
 * tree is then walked, accumulating the transform in double precision and the chain of states.
 * Each part's triangles are appended to the mesh that matches its states, array layout and cell,
 * and at the end the tree of state chains becomes nested groups. The walk casts nodes and arrays
 * without checking them, so it must only see trees that have passed the test.
 */
#include "objects/TzxTileModelBatch.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <tuple>
#include <typeinfo>

#include "AmxTransform3.h"
#include "NyxGroup.h"
#include "NyxIndexArray.h"
#include "NyxIndexRender.h"
#include "NyxTransform.h"
#include "NyxVertexArrayGroup.h"

namespace {

template <class T>
bool exactly(NyxNode const& node) {
    // A dynamic_cast would also accept derived classes, whose own drawing or behaviour a copied
    // mesh would lose.
    return typeid(node) == typeid(T);
}

// A state the merged mesh can carry unchanged: scoped to the subtree (a
// leaking state would reach the models drawn after it) and opaque (blended
// parts are drawn back to front, which one mesh cannot keep).
bool plainState(NyxNode const& node) {
    if (!node.state_) return true;
    return node.push_state_ && !node.state_->isEnabled(GL_BLEND);
}

// The texture-coordinate arrays as units: a null entry only at the end.
bool plainTexCoords(std::vector<KbxRef<NyxTexCoordArray>> const& arrays) {
    // Two arrays followed by a null pass; an array, a null and another array fail. unitCount
    // relies on this, since it stops at the first null.
    bool ended = false;
    for (auto const& t : arrays) {
        if (!t) {
            ended = true;
            continue;
        }
        NyxTexCoordArray const& array = *t;
        if (ended || typeid(array) != typeid(NyxTexCoordArray2f)) return false;
    }
    return true;
}

int unitCount(std::vector<KbxRef<NyxTexCoordArray>> const& arrays) {
    int n = 0;
    while (n < int(arrays.size()) && arrays[size_t(n)]) ++n;
    return n;
}

// Establishes what addPart later takes for granted: the concrete array types it casts to, and
// children that are exactly NyxIndexRender. Only separate triangles qualify, because index lists
// of several parts are joined end to end. Null index arrays are let through here and skipped
// there.
bool plainMesh(NyxVertexArrayGroup const& group) {
    if (!group.vertex_array_ || typeid(*group.vertex_array_) != typeid(NyxVertexArray3f) || group.color_array_)
        return false;
    if (group.normal_array_ && typeid(*group.normal_array_) != typeid(NyxNormalArray3f)) return false;
    if (!plainTexCoords(group.texcoord_arrays_)) return false;
    for (auto const& child : group.getChildren()) {
        auto const* part = dynamic_cast<NyxIndexRender const*>(child.get());
        if (!part || !exactly<NyxIndexRender>(*part) || part->hidden_ || !plainState(*part)) return false;
        if (part->highlighting_ || part->show_normals_ || part->render_last_ || part->render_bin_mask_ != 0) return false;
        for (auto const& a : part->getIndexArrays())
            if (a && a->mode_ != GL_TRIANGLES) return false;
    }
    return true;
}

// The 3 x 3 part's inverse transposed: what carries normals along as GL
// carries them under the model-view matrix.
AmxTransform3d normalMatrix(AmxTransform3d const& m) {
    double const* a = m.m_;
    // Column-major: element (r, c) is a[c * 4 + r].
    auto e = [a](int r, int c) { return a[c * 4 + r]; };
    // The cofactors carry their signs already, the negative ones having their products swapped.
    // For a scale of (2, 1, 1) they are 1, 2, 2 on the diagonal and det is 2, giving (0.5, 1, 1).
    double const c00 = e(1, 1) * e(2, 2) - e(1, 2) * e(2, 1);
    double const c01 = e(1, 2) * e(2, 0) - e(1, 0) * e(2, 2);
    double const c02 = e(1, 0) * e(2, 1) - e(1, 1) * e(2, 0);
    double const c10 = e(0, 2) * e(2, 1) - e(0, 1) * e(2, 2);
    double const c11 = e(0, 0) * e(2, 2) - e(0, 2) * e(2, 0);
    double const c12 = e(0, 1) * e(2, 0) - e(0, 0) * e(2, 1);
    double const c20 = e(0, 1) * e(1, 2) - e(0, 2) * e(1, 1);
    double const c21 = e(0, 2) * e(1, 0) - e(0, 0) * e(1, 2);
    double const c22 = e(0, 0) * e(1, 1) - e(0, 1) * e(1, 0);
    double const det = e(0, 0) * c00 + e(0, 1) * c01 + e(0, 2) * c02;
    AmxTransform3d n;
    // A singular matrix has no inverse; the default transform is returned, the same one build
    // starts its walks with.
    if (det == 0.0) return n;
    // The inverse's transpose is the cofactor matrix over the determinant.
    double const k[3][3] = {{c00, c01, c02}, {c10, c11, c12}, {c20, c21, c22}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) n.m_[c * 4 + r] = k[r][c] / det;
    n.flags_ = AmxTransform3d::GENERAL;
    return n;
}

// One merged mesh: the parts of one state path within one cell.
struct Mesh {
    // Not owned: the item trees keep the state alive during the build, and the new nodes take
    // their own references.
    NyxState* leaf_state;
    bool normals;
    std::vector<AmxPoint3f> vertices;
    std::vector<AmxVector3f> normal_vectors;
    // Outer index is the texture unit, inner the vertex; each inner list runs parallel to
    // vertices.
    std::vector<std::vector<AmxPoint2f>> coords;
    std::vector<std::uint32_t> indices;
};

// The states above the parts, as a tree of paths; each path's meshes in
// the order first met.
struct PathNode {
    NyxState* state = nullptr;
    std::vector<std::unique_ptr<PathNode>> children;
    std::vector<size_t> meshes;

    // Finds or adds the child for a state, compared by address, so equal but separate state
    // objects give separate paths. Nodes are held by unique_ptr because the mesh index keeps their
    // addresses while this vector grows.
    PathNode* child(NyxState* s) {
        for (auto const& c : children)
            if (c->state == s) return c.get();
        children.push_back(std::make_unique<PathNode>());
        children.back()->state = s;
        return children.back().get();
    }
};

struct Builder {
    using CellKey = std::tuple<long, long, long>;
    double cell;
    PathNode root;
    std::vector<Mesh> meshes;
    // (path node, leaf state, normals, units, cell) -> mesh
    std::map<std::tuple<PathNode*, NyxState*, bool, int, CellKey>, size_t> index;
    std::vector<int> remap;

    void walk(NyxNode const& node, AmxTransform3d const& m, AmxVector3d const& offset, PathNode* path,
              CellKey const& key) {
        // A node without a state stays on its parent's path, so groups that differ only in
        // stateless levels still share meshes.
        if (node.state_) path = path->child(node.state_.get());
        // Tested ahead of the plain group branch, which hands m on unchanged and would drop the
        // transform's matrix.
        if (auto const* t = dynamic_cast<NyxTransform const*>(&node)) {
            AmxTransform3d const local(t->getTransMatrix());
            AmxTransform3d const next = m * local;
            for (auto const& c : t->getChildren()) walk(*c, next, offset, path, key);
            return;
        }
        if (auto const* g = dynamic_cast<NyxVertexArrayGroup const*>(&node)) {
            for (auto const& c : g->getChildren()) addPart(*g, static_cast<NyxIndexRender const&>(*c), m, offset, path, key);
            return;
        }
        if (auto const* g = dynamic_cast<NyxGroup const*>(&node))
            for (auto const& c : g->getChildren()) walk(*c, m, offset, path, key);
    }

    void addPart(NyxVertexArrayGroup const& group, NyxIndexRender const& part, AmxTransform3d const& m,
                 AmxVector3d const& offset, PathNode* path, CellKey const& key) {
        auto const& vertices = static_cast<NyxVertexArray3f const&>(*group.vertex_array_).points();
        auto const* normals = group.normal_array_ ? &static_cast<NyxNormalArray3f const&>(*group.normal_array_) : nullptr;
        int const units = unitCount(group.texcoord_arrays_);
        // As the part's own draw: only the index arrays within all arrays.
        int drawable = int(vertices.size());
        if (normals) drawable = std::min(drawable, normals->getSize());
        for (int u = 0; u < units; ++u) drawable = std::min(drawable, group.texcoord_arrays_[size_t(u)]->getSize());
        // The value offered is the position a new mesh would take, and it is stored only if the
        // key is new. Normals and unit count belong to the key so that all arrays of a mesh stay
        // equally long.
        auto const at = index.try_emplace({path, part.state_.get(), normals != nullptr, units, key}, meshes.size());
        if (at.second) {
            meshes.push_back({part.state_.get(), normals != nullptr, {}, {}, {}, {}});
            meshes.back().coords.resize(size_t(units));
            path->meshes.push_back(at.first->second);
        }
        // Bound only after the push_back above, which may move the meshes.
        Mesh& mesh = meshes[at.first->second];
        AmxTransform3d const n = normalMatrix(m);
        // Maps the part's vertex numbers to the mesh's, -1 meaning not copied yet. It is reset for
        // each part, as the next one may have another vertex array or transform. If the mesh holds
        // 40 vertices, indices 5, 7, 5 copy two vertices and append 40, 41, 40.
        remap.assign(size_t(drawable), -1);
        for (auto const& a : part.getIndexArrays()) {
            if (!a || a->maxIndex() >= drawable) continue;
            // Drops an incomplete last triangle, 8 indices becoming 6; leftovers would shift the
            // grouping of every triangle appended after them.
            int const count = a->getSize() - a->getSize() % 3;
            for (int i = 0; i < count; ++i) {
                int const v = a->getIndex(i);
                if (remap[size_t(v)] < 0) {
                    remap[size_t(v)] = int(mesh.vertices.size());
                    AmxPoint3f const& p = vertices[size_t(v)];
                    // The offset is added in double precision, and rounding to float comes last,
                    // when the value is relative to ref and small.
                    AmxPoint3d const q = m.transform(AmxPoint3d(p.x, p.y, p.z)) + offset;
                    mesh.vertices.emplace_back(float(q.x), float(q.y), float(q.z));
                    if (normals) {
                        AmxVector3f const& w = normals->vectors()[size_t(v)];
                        AmxVector3d const r = n.transform(AmxVector3d(w.x, w.y, w.z));
                        mesh.normal_vectors.emplace_back(float(r.x), float(r.y), float(r.z));
                    }
                    for (int u = 0; u < units; ++u)
                        mesh.coords[size_t(u)].push_back(
                            static_cast<NyxTexCoordArray2f const&>(*group.texcoord_arrays_[size_t(u)]).coords()[size_t(v)]);
                }
                mesh.indices.push_back(std::uint32_t(remap[size_t(v)]));
            }
        }
    }

    // Builds the group for one path node: its own meshes first, then its child paths recursively.
    // The root has no state.
    KbxRef<NyxNode> make(NyxScene* scene, PathNode const& p) const {
        KbxRef<NyxGroup> g = new NyxGroup(scene);
        g->name_ = "merged tile models";
        if (p.state) g->state_ = p.state;
        // One state's cells one after the other: the state changes once.
        std::vector<size_t> order = p.meshes;
        std::vector<NyxState*> seen;
        // Numbers leaf states by first appearance, adding unknown ones to seen.
        auto rank = [&](size_t i) {
            NyxState* s = meshes[i].leaf_state;
            auto const at = std::find(seen.begin(), seen.end(), s);
            if (at != seen.end()) return size_t(at - seen.begin());
            seen.push_back(s);
            return seen.size() - 1;
        };
        // Fills seen before sorting, so that the comparisons find fixed ranks. Leaf states A, B,
        // A, C, B rank 0, 1, 0, 2, 1 and sort to A, A, B, B, C, with the stable sort keeping each
        // state's cells in their order.
        for (size_t i : order) rank(i);
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return rank(a) < rank(b); });
        for (size_t i : order) {
            Mesh const& mesh = meshes[i];
            // addPart registers a mesh before looking at the index arrays, so one may have
            // received no triangle.
            if (mesh.indices.empty()) continue;
            KbxRef<NyxVertexArrayGroup> arrays = new NyxVertexArrayGroup(scene);
            int const count = int(mesh.vertices.size());
            KbxRef<NyxVertexArray3f> v = new NyxVertexArray3f(count);
            for (int k = 0; k < count; ++k) {
                AmxPoint3f const& q = mesh.vertices[size_t(k)];
                v->setPoint(k, q.x, q.y, q.z);
            }
            arrays->vertex_array_ = v;
            if (mesh.normals) {
                KbxRef<NyxNormalArray3f> w = new NyxNormalArray3f(count);
                for (int k = 0; k < count; ++k) {
                    AmxVector3f const& q = mesh.normal_vectors[size_t(k)];
                    w->setVector(k, q.x, q.y, q.z);
                }
                arrays->normal_array_ = w;
            }
            // Emptied first so that the list for unit u lands at position u.
            arrays->texcoord_arrays_.clear();
            for (auto const& c : mesh.coords) {
                KbxRef<NyxTexCoordArray2f> t = new NyxTexCoordArray2f(count);
                for (int k = 0; k < count; ++k) t->setPoint(k, c[size_t(k)].x, c[size_t(k)].y);
                arrays->texcoord_arrays_.emplace_back(t.get());
            }
            if (arrays->texcoord_arrays_.empty()) arrays->texcoord_arrays_.emplace_back(nullptr);
            KbxRef<NyxIndexRender> part = new NyxIndexRender(scene);
            if (mesh.leaf_state) part->state_ = mesh.leaf_state;
            // Merged meshes can pass the 65536 vertices that 16-bit indices can address.
            KbxRef<NyxIndexArray32> indices = new NyxIndexArray32(GL_TRIANGLES);
            for (std::uint32_t k : mesh.indices) indices->append(k);
            part->addIndexArray(indices.get());
            arrays->addChild(part.get());
            g->addChild(arrays.get());
        }
        for (auto const& c : p.children) g->addChild(make(scene, *c).get());
        return g;
    }
};

}  // namespace

// All or nothing: one unsuitable descendant, or a null child, rejects the whole tree, so a model
// is never split between merged and separate drawing.
bool TzxTileModelBatch::isMergeable(NyxNode const* node) {
    if (!node || node->hidden_ || !plainState(*node)) return false;
    if (exactly<NyxVertexArrayGroup>(*node)) return plainMesh(static_cast<NyxVertexArrayGroup const&>(*node));
    if (!exactly<NyxGroup>(*node) && !exactly<NyxTransform>(*node)) return false;
    for (auto const& c : static_cast<NyxGroup const*>(node)->getChildren())
        if (!isMergeable(c.get())) return false;
    return true;
}

KbxRef<NyxNode> TzxTileModelBatch::build(NyxScene* scene, AmxPoint3d const& ref, std::vector<Item> const& items,
                                          double cell) {
    Builder b;
    // Replaces zero and negative sizes, as the cell keys divide by this value.
    b.cell = cell > 0.0 ? cell : 1e12;
    for (Item const& item : items) {
        if (!isMergeable(item.node)) continue;
        AmxVector3d const offset = item.position - ref;
        // Rounded down, not toward zero: with 300 m cells, offsets of 10 and -10 fall in cells 0
        // and -1, where truncation would put both in 0. The key comes from the item's position, so
        // a model's parts all land in the same cell even if they reach beyond it.
        Builder::CellKey const key{long(std::floor(offset.x / b.cell)), long(std::floor(offset.y / b.cell)),
                                   long(std::floor(offset.z / b.cell))};
        b.walk(*item.node, AmxTransform3d(), offset, &b.root, key);
    }
    bool any = false;
    for (Mesh const& m : b.meshes) any = any || !m.indices.empty();
    if (!any) return {};
    return b.make(scene, b.root);
}
