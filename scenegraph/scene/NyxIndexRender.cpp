/*
 * Draws one set of index arrays against the vertex, normal and colour arrays of the current
 * context, and measures, stores and relights the same set. The node holds indices only: load and
 * calcLighting look up the group above for the vertices, while redraw and recalcBSphere use what
 * is bound or being measured at the time, so binding has to come first. Indices are compared with
 * the group's vertices when read under one, and with the context's drawable count when drawn.
 * calcLighting changes the group's arrays as well as the node's own.
 */
#include "NyxIndexRender.h"

#include <GL/gl.h>

#include <cstdio>
#include <limits>
#include <typeinfo>

#include "NyxColorAttribute.h"
#include "NyxContext.h"
#include "NyxNativeIO.h"
#include "NyxNodeVisitor.h"
#include "NyxNormalGen.h"
#include "NyxObjectIO.h"
#include "NyxScene.h"
#include "NyxVertexArrayGroup.h"

NyxIndexRender::NyxIndexRender(NyxScene* scene) : NyxRenderNode(scene) {
    type_ = Type();
    name_ = "(Index Render)";
}

void NyxIndexRender::accept(NyxNodeVisitor& visitor) { visitor.visitIndexRender(*this); }

NyxVertexArrayGroup* NyxIndexRender::findArrayGroup() const {
    // Climbs through the first parent each time and stops at the nearest group of the right type,
    // so a node with several parents finds only the one on that path. A node without parents ends
    // the climb with null.
    for (NyxNode const* node = this; !node->getParents().empty();) {
        NyxGroup* parent = node->getParents().front();
        if (auto* group = dynamic_cast<NyxVertexArrayGroup*>(parent)) return group;
        node = parent;
    }
    return nullptr;
}

void NyxIndexRender::recalcBSphere() {
    // Under a group's measurement its vertices, else the bound ones.
    NyxVertexArray const* vertices = nullptr;
    if (!NyxVertexArrayGroup::measuring(vertices)) {
        NyxContext const* context = NyxContext::getCurrent();
        vertices = context ? context->vertexArray() : nullptr;
    }
    if (!vertices) {
        std::fprintf(stderr, "NyxIndexRender: error: couldn't calculate bsphere!\n");
        // bsphere_dirty_ is left as it was, so this failure does not mark the node as measured.
        return;
    }
    // The box starts inside out: the first point sets both corners, and lo stays above hi when no
    // index was usable, which is tested below.
    float const inf = std::numeric_limits<float>::infinity();
    float lo[3] = {inf, inf, inf}, hi[3] = {-inf, -inf, -inf};
    int const count = vertices->getSize();
    for (auto const& array : index_arrays_) {
        if (!array) continue;
        for (int i = 0, n = array->getSize(); i < n; ++i) {
            int const index = array->getIndex(i);
            // Not drawn either; see redraw.
            if (index < 0 || index >= count) continue;
            AmxPoint3d const p = vertices->getPoint3d(index);
            float const c[3] = {static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)};
            for (int k = 0; k < 3; ++k) lo[k] = std::min(lo[k], c[k]), hi[k] = std::max(hi[k], c[k]);
        }
    }
    if (lo[0] > hi[0]) {
        // Nothing indexed: an empty sphere instead of infinities.
        bs_center_ = AmxPoint3f(0, 0, 0);
        bs_radius_ = 0;
    } else {
        // The sphere goes through the corners of the box, so it can be larger than the points
        // need. A box from (0, 0, 0) to (2, 4, 4) gives the centre (1, 2, 2) and the radius sqrt(1
        // + 4 + 4) = 3.
        bs_center_ = AmxPoint3f(lo[0] + (hi[0] - lo[0]) / 2, lo[1] + (hi[1] - lo[1]) / 2, lo[2] + (hi[2] - lo[2]) / 2);
        float const dx = hi[0] - bs_center_.x, dy = hi[1] - bs_center_.y, dz = hi[2] - bs_center_.z;
        bs_radius_ = std::sqrt(dx * dx + dy * dy + dz * dz);
    }
    invalidateBSphere();
    // Cleared last, so the node ends up measured whatever the call before does to the flag.
    bsphere_dirty_ = false;
}

void NyxIndexRender::drawArrays(int drawable) const {
    // An array is drawn whole or not at all: with 100 drawable vertices, a largest index of 99
    // passes and one of 100 skips the array.
    for (auto const& array : index_arrays_)
        if (array && array->maxIndex() < drawable) array->drawElements();
}

bool NyxIndexRender::isSortable() const {
    // typeid compares the exact class, so a derived class gets false here unless it overrides
    // this.
    return typeid(*this) == typeid(NyxIndexRender) && !highlighting_ && !show_normals_;
}

void NyxIndexRender::redraw(NyxCamera const&, AmxTransform3f const&) {
    NyxContext const* context = NyxContext::getCurrent();
    // Without a context the limit is 0, and an array holding any index from 0 up is skipped.
    int const drawable = context ? context->drawableCount() : 0;
    drawArrays(drawable);
    // A colour array leaves GL's current colour at its last vertex: back to
    // the recorded one, which the next state takes as applied.
    if (context && context->colorArray())
        if (NyxStateAttribute* color = context->getRecord().getAttribute(NyxColorAttribute::Type())) color->apply();
    if (!highlighting_ && !show_normals_) return;
    // The overlays draw with lighting and texturing off; GL's attribute
    // stack puts them back.
    glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_POLYGON_BIT);
    // A colour array would paint the overlay in the mesh's own colours.
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    glDisableClientState(GL_COLOR_ARRAY);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    if (highlighting_) {
        // This inner push saves only the enable flags, so its pop brings the depth test back for
        // the normals below. The polygon mode is not among them: it is set to fill by hand, and
        // the outer pop restores the caller's.
        glPushAttrib(GL_ENABLE_BIT);
        glDisable(GL_DEPTH_TEST);
        NyxColor4f const& c = scene_->highlight_color_;
        glColor4f(c.r, c.g, c.b, c.a);
        glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
        drawArrays(drawable);
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        glPopAttrib();
    }
    NyxVertexArray const* vertices = context ? context->vertexArray() : nullptr;
    NyxNormalArray const* normals = context ? context->normalArray() : nullptr;
    if (show_normals_ && vertices && normals) {
        // An index must be within both arrays, as each line needs a point and its normal.
        int const n = std::min(vertices->getSize(), normals->getSize());
        glColor4f(1, 0, 1, 1);
        glBegin(GL_LINES);
        for (auto const& array : index_arrays_) {
            if (!array) continue;
            for (int i = 0, count = array->getSize(); i < count; ++i) {
                int const index = array->getIndex(i);
                if (index < 0 || index >= n) continue;
                AmxPoint3d const p = vertices->getPoint3d(index);
                AmxVector3d const v = normals->getVector3d(index);
                double const l = normal_length_;
                glVertex3d(p.x, p.y, p.z);
                // With normal_length_ 2, a vertex at (1, 0, 0) with the normal (0, 0, 1) gets a
                // line to (1, 0, 2).
                glVertex3d(p.x + l * v.x, p.y + l * v.y, p.z + l * v.z);
            }
        }
        glEnd();
    }
    glPopClientAttrib();
    glPopAttrib();
}

bool NyxIndexRender::save(NyxObjectIO& stream) const {
    NyxNode::save(stream);
    // The count includes null entries, and each of them goes through writeObject too, to keep
    // count and records in step.
    stream.write(static_cast<std::int32_t>(index_arrays_.size()));
    for (auto const& array : index_arrays_) stream.writeObject(array.get());
    return true;
}

bool NyxIndexRender::load(NyxNativeIO& io) {
    if (!NyxNode::load(io)) return false;
    NyxObjectIO& stream = io.stream();
    std::int32_t count;
    if (!stream.read(count)) return io.fail("index render record cut short");
    // A record takes at least a four-byte code and a four-byte id, so a count too large for the
    // remaining data is refused before the loop. A negative count reads nothing.
    if (count > 0 && !stream.holds(static_cast<std::uint64_t>(count), 8))
        return io.fail("index array count beyond the file");
    NyxVertexArrayGroup const* group = findArrayGroup();
    long const vertices = group && group->vertex_array_ ? group->vertex_array_->getSize() : 0;
    for (std::int32_t i = 0; i < count; ++i) {
        std::uint32_t code;
        std::int32_t id;
        if (!stream.readRecord(code, id)) return io.fail("index render record cut short");
        KbxRef<NyxIndexArray> array;
        if (code == NyxObjectIO::reference_code) {
            // Shares an array registered earlier. The cast gives null for an object of another
            // kind, which adds no entry, just like an unknown code.
            array = dynamic_cast<NyxIndexArray*>(stream.findObject(id));
        } else if (code == NyxIndexArray16::Type() || code == NyxIndexArray32::Type()) {
            if (code == NyxIndexArray16::Type())
                array = new NyxIndexArray16(GL_TRIANGLES);
            else
                array = new NyxIndexArray32(GL_TRIANGLES);
            if (!array->load(stream)) return io.fail("index array record cut short");
            stream.addObject(id, array.get());
        }
        if (!array) continue;
        // Such indices would make GL read past the vertex arrays.
        if (group && array->maxIndex() >= vertices) return io.fail("index beyond the vertices");
        index_arrays_.push_back(array);
    }
    if (state_ && state_->isEnabled(GL_BLEND)) render_last_ = true;
    return true;
}

bool NyxIndexRender::calcLighting(double creaseAngle) {
    NyxVertexArrayGroup* group = findArrayGroup();
    if (!group) {
        std::fprintf(stderr, "Couldn't find vertex array group for node %s\n", name_.c_str());
        return false;
    }
    NyxNormalGen gen;
    gen.vertex_array_ = group->vertex_array_;
    gen.normal_array_ = group->normal_array_;
    gen.color_array_ = group->color_array_;
    // One slot is handed over even when the group has no texture coordinates, because slot 0 is
    // read back below.
    gen.texcoord_arrays_.push_back(group->texcoord_arrays_.empty() ? nullptr : group->texcoord_arrays_[0]);
    for (auto const& array : index_arrays_)
        if (array) gen.addTriangles(*array, 0);
    gen.calcNormals(creaseAngle);
    // The old arrays have been fed to the generator by now; a single triangle array takes their
    // place.
    index_arrays_.clear();
    KbxRef<NyxIndexArray16> triangles = new NyxIndexArray16(GL_TRIANGLES);
    gen.getIndexArray(*triangles, 0);
    index_arrays_.emplace_back(triangles.get());
    // The new indices count into the generator's arrays, so the group has to take them all over
    // together.
    group->vertex_array_ = gen.vertex_array_;
    group->normal_array_ = gen.normal_array_;
    group->color_array_ = gen.color_array_;
    if (group->texcoord_arrays_.empty()) group->texcoord_arrays_.resize(1);
    group->texcoord_arrays_[0] = gen.texcoord_arrays_[0];
    if (state_) {
        state_->enable(GL_LIGHTING);
        if (auto* color = dynamic_cast<NyxColorAttribute*>(state_->getAttribute(NyxColorAttribute::Type()))) {
            NyxColor4f const c = color->color_;
            // With lighting on, GL shades with the material and not the current colour, so the
            // node's colour is copied into it.
            state_->setNewAmbient(GL_FRONT_AND_BACK, c);
            state_->setNewDiffuse(GL_FRONT_AND_BACK, c);
        }
    }
    return true;
}
