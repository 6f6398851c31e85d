#include "NyxGroup.h"

#include <GL/gl.h>
#include <algorithm>
#include <cmath>

#include "KbxLogger.h"
#include "NyxContext.h"
#include "NyxNativeIO.h"
#include "NyxNodeVisitor.h"
#include "NyxObjectIO.h"
#include "NyxScene.h"
#include "NyxTexture.h"

NyxGroup::NyxGroup(NyxScene* scene) : NyxNode(scene) {
    type_ = Type();
    name_ = "(Group)";
}

NyxGroup::~NyxGroup() {
    for (auto const& child : children_) removeFromParents(child.get());
    clearDisplayList();
}

void NyxGroup::removeFromParents(NyxNode* child) {
    auto& parents = child->parents_;
    parents.erase(std::remove(parents.begin(), parents.end(), this), parents.end());
}

void NyxGroup::accept(NyxNodeVisitor& visitor) { visitor.visitGroup(*this); }

void NyxGroup::traverseChildren(NyxNodeVisitor& visitor) {
    for (auto const& child : children_) child->accept(visitor);
}

void NyxGroup::addChild(NyxNode* node) {
    children_.emplace_back(node);
    node->parents_.push_back(this);
    invalidateBSphere();
    clearDisplayList();
}

bool NyxGroup::deleteChild(NyxNode* node) {
    if (node == this) return false;
    auto found = children_.begin();
    for (; found != children_.end(); ++found) {
        if (found->get() == node) break;
        auto* group = dynamic_cast<NyxGroup*>(found->get());
        if (group && group->deleteChild(node)) return true;
    }
    if (found == children_.end()) return false;
    removeFromParents(node);
    children_.erase(found);
    invalidateBSphere();
    clearDisplayList();
    return true;
}

NyxNode* NyxGroup::findNode(std::string const& name) {
    if (NyxNode* self = NyxNode::findNode(name)) return self;
    for (auto const& child : children_)
        if (NyxNode* hit = child->findNode(name)) return hit;
    return nullptr;
}

int NyxGroup::findNodeSubstr(std::string const& text, std::vector<KbxRef<NyxNode>>& found) {
    int n = NyxNode::findNodeSubstr(text, found);
    for (auto const& child : children_) n += child->findNodeSubstr(text, found);
    return n;
}

int NyxGroup::findType(std::uint32_t code, std::vector<KbxRef<NyxNode>>& found) {
    int n = NyxNode::findType(code, found);
    for (auto const& child : children_) n += child->findType(code, found);
    return n;
}

void NyxGroup::setHighlighting(bool on) {
    for (auto const& child : children_) child->setHighlighting(on);
    clearDisplayList();
}

void NyxGroup::recalcBSphere() {
    // A running merge in child order: each step grows the sphere just enough
    // to take in the next child's.
    bs_radius_ = 0;
    for (auto const& child : children_) {
        if (child->bsphere_dirty_) child->recalcBSphere();
        float const rc = child->bs_radius_;
        AmxPoint3f const c = child->bs_center_;
        if (bs_radius_ == 0) {
            bs_center_ = c;
            bs_radius_ = rc;
            continue;
        }
        if (rc == 0) continue;
        float const dx = c.x - bs_center_.x, dy = c.y - bs_center_.y, dz = c.z - bs_center_.z;
        float const d = std::sqrt(dx * dx + dy * dy + dz * dz);
        if (bs_radius_ >= rc + d) continue;
        if (rc >= bs_radius_ + d) {
            bs_center_ = c;
            bs_radius_ = rc;
            continue;
        }
        float const r = (bs_radius_ + rc + d) / 2;
        float const k = (r - bs_radius_) / d;
        bs_center_ = AmxPoint3f(bs_center_.x + dx * k, bs_center_.y + dy * k, bs_center_.z + dz * k);
        bs_radius_ = r;
    }
    bsphere_dirty_ = false;
}

void NyxGroup::clearDisplayList() {
    if (display_list_ == 0) return;
    glDeleteLists(display_list_, 1);
    display_list_ = 0;
}

namespace {

// Uploads the textures of a subtree's states that are not on the card: an
// upload made while the list compiles would be recorded into the list
// instead of reaching the card.
void prepareTextures(NyxNode const& node) {
    if (node.state_)
        for (NyxTextureUnit const& unit : node.state_->getTextureUnits())
            if (unit.texture_) unit.texture_->prepare();
    if (auto const* group = dynamic_cast<NyxGroup const*>(&node))
        for (auto const& child : group->getChildren()) prepareTextures(*child);
}

}  // namespace

void NyxGroup::callDisplayList(NyxNodeVisitor& visitor) {
    // The eviction frame is set at the end of a frame, after that frame's
    // lists were compiled: a list of the eviction's own frame is stale too.
    if (display_list_ == 0 || scene_->list_stamp_ >= list_stamp_) {
        clearDisplayList();
        prepareTextures(*this);
        display_list_ = glGenLists(1);
        glNewList(display_list_, GL_COMPILE);
        traverseChildren(visitor);
        list_stamp_ = scene_->frame_;
        glEndList();
    }
    glCallList(display_list_);
    // The list bound textures behind the record's back: unit 0's must be
    // bound again by the next state that names one.
    if (NyxContext* context = NyxContext::getCurrent()) context->setUnitTexture(0, nullptr);
}

bool NyxGroup::save(NyxObjectIO& stream) const {
    NyxNode::save(stream);
    saveChildren(stream);
    return true;
}

bool NyxGroup::isSaved(NyxNode const* child) { return NyxNativeIO::hasReader(child->getType()); }

void NyxGroup::saveChildren(NyxObjectIO& stream) const {
    if (stream.hasDisplayListFlag()) stream.write(static_cast<std::uint8_t>(use_display_list_ ? 1 : 0));
    // Records carry no length, so a kind no reader knows would spoil the
    // rest of the file: such children are left out.
    std::int32_t count = 0;
    for (auto const& child : children_) {
        if (isSaved(child.get())) {
            ++count;
            continue;
        }
        Kbx::log.logPrintf(Kbx::LOG_WARNING, "NyxGroup: node type 0x%08x has no reader, \"%s\" not saved",
                           child->getType(), child->name_.c_str());
    }
    stream.write(count);
    for (auto const& child : children_)
        if (isSaved(child.get())) stream.writeObject(child.get());
}

bool NyxGroup::load(NyxNativeIO& io) { return NyxNode::load(io) && loadChildren(io); }

namespace {

// Whether node is group or one of its ancestors: linking it as a child
// would close a cycle.
bool isAncestorOrSelf(NyxNode const* node, NyxGroup const* group) {
    if (node == group) return true;
    for (NyxGroup const* parent : group->getParents())
        if (isAncestorOrSelf(node, parent)) return true;
    return false;
}

}  // namespace

bool NyxGroup::loadChildren(NyxNativeIO& io) {
    NyxObjectIO& stream = io.stream();
    if (stream.hasDisplayListFlag()) {
        std::uint8_t flag;
        if (!stream.read(flag)) return io.fail("group record cut short");
        use_display_list_ = flag != 0;
    }
    std::int32_t count;
    if (!stream.read(count)) return io.fail("group record cut short");
    if (count < 1) return true;
    if (!stream.holds(static_cast<std::uint32_t>(count), 8)) return io.fail("child count beyond the file");
    NyxNativeIO::Nesting const nesting(io);
    if (!nesting.ok()) return io.fail("groups nested too deep");
    for (std::int32_t i = 0; i < count; ++i) {
        std::uint32_t code;
        std::int32_t id;
        if (!stream.readRecord(code, id)) return io.fail("group record cut short");
        if (code == NyxObjectIO::reference_code) {
            auto* shared = dynamic_cast<NyxNode*>(stream.findObject(id));
            if (!shared) return io.fail("child reference to no node read before");
            if (isAncestorOrSelf(shared, this)) return io.fail("child reference closes a cycle");
            addChild(shared);
            continue;
        }
        KbxRef<NyxNode> child = NyxNativeIO::createNode(code, scene_);
        if (!child) {
            // Records carry no length: reading on would take the body's bytes
            // for the records that follow.
            Kbx::log.logPrintf(Kbx::LOG_ERROR, "NyxGroup: unknown node type: 0x%08x", code);
            return io.fail("unknown child record");
        }
        addChild(child.get());
        if (!child->load(io)) return false;
        stream.addObject(id, child.get());
    }
    std::uint64_t expanded = 1;
    for (auto const& child : children_) expanded += io.expandedSize(child.get());
    return io.noteExpanded(this, expanded);
}
