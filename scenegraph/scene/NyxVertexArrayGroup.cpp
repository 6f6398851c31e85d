/*
 * Holds a mesh's per-vertex arrays, hands them to the current context for drawing, and saves and
 * loads them. Measuring takes another path: recalcBSphere notes the vertices in a per-thread
 * record before the base class visits the children, which query it through measuring. The stored
 * record is node part, three arrays, a count, the texture coordinate arrays and the children, and
 * load must follow that order.
 */
#include "NyxVertexArrayGroup.h"

#include "NyxContext.h"
#include "NyxNativeIO.h"
#include "NyxNodeVisitor.h"
#include "NyxObjectIO.h"

NyxVertexArrayGroup::NyxVertexArrayGroup(NyxScene* scene) : NyxGroup(scene), texcoord_arrays_(1) {
    type_ = Type();
    name_ = "(Vertex Array Group)";
}

void NyxVertexArrayGroup::accept(NyxNodeVisitor& visitor) { visitor.visitVertexArrayGroup(*this); }

void NyxVertexArrayGroup::applyArrays() const {
    NyxContext* context = NyxContext::getCurrent();
    if (!context) return;
    context->applyVertexArray(vertex_array_);
    context->applyNormalArray(normal_array_);
    context->applyColorArray(color_array_);
    context->applyTexCoordArrays(texcoord_arrays_);
}

namespace {

struct Measurement {
    bool active = false;
    NyxVertexArray const* vertices = nullptr;
};
// One per thread, so groups measured at the same time on different threads do not see each other's
// vertices.
thread_local Measurement measurement;

}  // namespace

bool NyxVertexArrayGroup::measuring(NyxVertexArray const*& vertices) {
    vertices = measurement.vertices;
    return measurement.active;
}

void NyxVertexArrayGroup::recalcBSphere() {
    // The index render nodes below measure this group's vertices; a group
    // inside another measures with its own and gives the outer's back.
    Measurement const outer = measurement;
    // A raw pointer will do, as vertex_array_ holds the array while the children are measured.
    measurement = {true, vertex_array_.get()};
    NyxGroup::recalcBSphere();
    measurement = outer;
}

bool NyxVertexArrayGroup::save(NyxObjectIO& stream) const {
    NyxNode::save(stream);
    stream.writeObject(vertex_array_.get());
    stream.writeObject(normal_array_.get());
    stream.writeObject(color_array_.get());
    stream.write(static_cast<std::int32_t>(texcoord_arrays_.size()));
    for (auto const& t : texcoord_arrays_) stream.writeObject(t.get());
    saveChildren(stream);
    return true;
}

namespace {

// One array reference of the record: a back reference, a new array of the
// concrete class, or anything else, which leaves the member as it is.
// False when the record ends or the array's body fails.
template <class Base, class Concrete>
bool readArray(NyxNativeIO& io, KbxRef<Base>& member, bool& got) {
    NyxObjectIO& stream = io.stream();
    std::uint32_t code;
    std::int32_t id;
    got = false;
    if (!stream.readRecord(code, id)) return io.fail("vertex array group record cut short");
    if (code == NyxObjectIO::reference_code) {
        // The id may belong to an object of another class. The cast then gives null, which empties
        // the member and leaves got false.
        member = dynamic_cast<Base*>(stream.findObject(id));
        got = member.get() != nullptr;
    } else if (code == Concrete::Type()) {
        KbxRef<Concrete> array = new Concrete;
        if (!array->load(stream)) return io.fail("array record damaged");
        member = array.get();
        // Registered so that a later back reference, such as a second texture unit sharing the
        // array, finds this object instead of a copy.
        stream.addObject(id, array.get());
        got = true;
    }
    return true;
}

}  // namespace

bool NyxVertexArrayGroup::load(NyxNativeIO& io) {
    if (!NyxNode::load(io)) return false;
    bool got;
    if (!readArray<NyxVertexArray, NyxVertexArray3f>(io, vertex_array_, got) ||
        !readArray<NyxNormalArray, NyxNormalArray3f>(io, normal_array_, got) ||
        !readArray<NyxColorArray, NyxColorArray4ub>(io, color_array_, got))
        return false;
    NyxObjectIO& stream = io.stream();
    std::int32_t count;
    if (!stream.read(count)) return io.fail("vertex array group record cut short");
    // An entry takes at least eight bytes, a 32-bit code and a 32-bit id, so a count of 1000 needs
    // 8000. Checking first keeps a damaged count from driving the loop.
    if (count > 0 && !stream.holds(static_cast<std::uint64_t>(count), 8))
        return io.fail("texture coordinate count beyond the file");
    for (std::int32_t i = 0; i < count; ++i) {
        KbxRef<NyxTexCoordArray> array;
        if (!readArray<NyxTexCoordArray, NyxTexCoordArray2f>(io, array, got)) return false;
        // A skipped entry still uses up its index. For uv, nothing, uv the list has one entry,
        // stays so, then grows to three with a null in the middle.
        if (!got) continue;
        if (texcoord_arrays_.size() <= static_cast<size_t>(i)) texcoord_arrays_.resize(static_cast<size_t>(i) + 1);
        texcoord_arrays_[static_cast<size_t>(i)] = array;
    }
    return loadChildren(io);
}
