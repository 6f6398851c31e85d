/*
 * Collects triangles from index arrays into one tagged list, builds vertex normals by summing the
 * normals of the faces around each corner, and hands the triangles back by tag. addTriangles
 * stores indices alone; the vertex data is first read in calcNormals. That pass may append
 * vertices and point stored corners at them, so the index arrays given in no longer fit and are
 * rebuilt through getIndexArray.
 */
#include "NyxNormalGen.h"

#include <GL/gl.h>

#include <cmath>
#include <map>

namespace Nyx {
double crease_angle = 79.0;
}

void NyxNormalGen::addTriangles(NyxIndexArray const& ia, int tag) {
    int const n = ia.getSize();
    auto add = [&](int a, int b, int c) {
        if (a == b || b == c || a == c) return;
        triangles_.push_back({a, b, c, tag});
    };
    switch (ia.mode_) {
    case GL_TRIANGLES:
        for (int i = 0; i + 2 < n; i += 3) add(ia.getIndex(i), ia.getIndex(i + 1), ia.getIndex(i + 2));
        break;
    case GL_TRIANGLE_STRIP:
        for (int i = 2; i < n; ++i) {
            // Odd triangles swap their first two corners to keep the strip's winding: indices 0 1
            // 2 3 give (0, 1, 2) and (2, 1, 3). Parity goes by position, so a dropped triple does
            // not flip those after it.
            if (i % 2 == 0)
                add(ia.getIndex(i - 2), ia.getIndex(i - 1), ia.getIndex(i));
            else
                add(ia.getIndex(i - 1), ia.getIndex(i - 2), ia.getIndex(i));
        }
        break;
    case GL_TRIANGLE_FAN:
        for (int i = 2; i < n; ++i) add(ia.getIndex(0), ia.getIndex(i - 1), ia.getIndex(i));
        break;
    default:
        break;
    }
}

namespace {

double dot(AmxVector3d const& a, AmxVector3d const& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Whether the angle between s and f is below crease; an undefined angle
// (rounding outside [-1, 1], or NaN) is not.
bool within(AmxVector3d const& s, AmxVector3d const& f, double crease) {
    // Divides by both lengths because s may be a running sum rather than a unit vector.
    double const angle = std::acos(dot(s, f) / (std::sqrt(dot(s, s)) * std::sqrt(dot(f, f))));
    return std::fabs(angle) < crease;
}

}  // namespace

// Each face is compared with the sum gathered so far, so the order of the triangles can change
// where a vertex splits.
bool NyxNormalGen::calcNormals(double creaseAngle) {
    double const crease = creaseAngle * 0.017453292519943295;
    if (!normal_array_) {
        if (!vertex_array_ || vertex_array_->getType() != NyxVertexArray3f::Type()) return false;
        normal_array_ = new NyxNormalArray3f(vertex_array_->getSize());
    }
    NyxVertexArray& vertices = *vertex_array_;
    NyxNormalArray& normals = *normal_array_;
    // From a vertex, by the index its triangles came with, to the copies split off it, newest
    // first.
    std::map<int, std::vector<int>> copies;
    std::vector<bool> kept(triangles_.size(), false);
    for (size_t k = 0; k < triangles_.size(); ++k) {
        auto& tri = triangles_[k];
        AmxPoint3d const p0 = vertices.getPoint3d(tri[0]), p1 = vertices.getPoint3d(tri[1]),
                         p2 = vertices.getPoint3d(tri[2]);
        AmxVector3d const e1(p1.x - p0.x, p1.y - p0.y, p1.z - p0.z), e2(p2.x - p0.x, p2.y - p0.y, p2.z - p0.z);
        AmxVector3d f(e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x);
        double const len = std::sqrt(dot(f, f));
        // Unit length makes each face count the same, whatever its area.
        f = AmxVector3d(f.x / len, f.y / len, f.z / len);
        double const f2 = dot(f, f);
        // Negated so that NaN fails too: a triangle without area has len 0, and 0 / 0 must not
        // reach the sums.
        if (!(f2 >= 1e-6)) continue;
        kept[k] = true;
        for (int corner = 0; corner < 3; ++corner) {
            int const v = tri[corner];
            AmxVector3d const s = normals.getVector3d(v);
            // A normal this short counts as not yet set, so the first face replaces it.
            if (dot(s, s) < 1e-6) {
                normals.setVector3d(v, f);
                continue;
            }
            if (within(s, f, crease)) {
                normals.setVector3d(v, AmxVector3d(s.x + f.x, s.y + f.y, s.z + f.z));
                continue;
            }
            // Over the crease, as two cube sides 90 degrees apart are at 79: the face joins the
            // first copy that fits, or gets a new one.
            std::vector<int>& list = copies[v];
            bool joined = false;
            for (int w : list) {
                AmxVector3d const sw = normals.getVector3d(w);
                if (!within(sw, f, crease)) continue;
                normals.setVector3d(w, AmxVector3d(sw.x + f.x, sw.y + f.y, sw.z + f.z));
                tri[corner] = w;
                joined = true;
                break;
            }
            if (joined) continue;
            // The arrays must be equally long on entry: w comes from the vertex count, and each
            // append has to land at that index.
            normals.addVector3d(f);
            vertices.addPoint3d(vertices.getPoint3d(v));
            for (auto const& t : texcoord_arrays_)
                if (t) t->addPoint3d(t->getPoint3d(v));
            if (color_array_) color_array_->addColor4f(color_array_->getColor4f(v));
            int const w = vertices.getSize() - 1;
            tri[corner] = w;
            list.insert(list.begin(), w);
        }
    }
    // Normalizing waits until all faces are summed. A shared vertex is divided again for each
    // triangle, which leaves a unit vector as it is, but for rounding.
    for (size_t k = 0; k < triangles_.size(); ++k)
        for (int corner = 0; corner < 3 && kept[k]; ++corner) {
            auto const& tri = triangles_[k];
            AmxVector3d const n = normals.getVector3d(tri[corner]);
            double const len = std::sqrt(dot(n, n));
            normals.setVector3d(tri[corner], AmxVector3d(n.x / len, n.y / len, n.z / len));
        }
    return true;
}

// Appends to what out already holds. Triangles without area, passed over by calcNormals, come out
// too.
int NyxNormalGen::getIndexArray(NyxIndexArray& out, int tag) const {
    out.mode_ = GL_TRIANGLES;
    for (auto const& tri : triangles_)
        if (tri[3] == tag)
            for (int corner = 0; corner < 3; ++corner) out.addIndex(tri[corner]);
    return static_cast<int>(triangles_.size());
}
