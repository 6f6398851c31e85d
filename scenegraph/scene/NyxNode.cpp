/*
 * Base behaviour of scene nodes: visiting, searching, a one-entry visibility cache, and the part
 * of a file record common to node kinds. The searches here test this node alone. State queries and
 * sphere invalidation climb through the parents. A derived save or load calls the one here first
 * and then handles its own fields, so the two must keep the same order.
 */
#include "NyxNode.h"

#include <cstring>

#include "KbxLogger.h"
#include "NyxGroup.h"
#include "NyxNativeIO.h"
#include "NyxNodeVisitor.h"
#include "NyxObjectIO.h"

NyxNode::NyxNode(NyxScene* scene, NyxGroup* parent) : scene_(scene) {
    // Derived constructors run later and overwrite this with their own code.
    type_ = Type();
    if (parent) parents_.push_back(parent);
}

void NyxNode::accept(NyxNodeVisitor& visitor) { visitor.visitNode(*this); }

bool NyxNode::traverse(NyxCamera const&, AmxTransform3f const&) { return true; }

int NyxNode::findType(std::uint32_t code, std::vector<KbxRef<NyxNode>>& found) {
    if (!isOfType(code)) return 0;
    found.emplace_back(this);
    return 1;
}

NyxNode* NyxNode::findNode(std::string const& name) { return name_ == name ? this : nullptr; }

int NyxNode::findNodeSubstr(std::string const& text, std::vector<KbxRef<NyxNode>>& found) {
    if (name_.find(text) == std::string::npos) return 0;
    found.emplace_back(this);
    return 1;
}

void NyxNode::setHighlighting(bool) {}

std::uint64_t NyxNode::matrixKey(AmxTransform3f const& m) {
    // The values' bits, mixed a word at a time (equal matrices, equal keys).
    std::uint64_t h = 0x9e3779b97f4a7c15ull;
    for (size_t i = 0; i < 16; i += 2) {
        std::uint64_t w;
        // Copied, because reading two floats through an integer pointer breaks the aliasing rules.
        // Bits count, not values: 0.0 and -0.0 give different keys, which costs a cache miss but
        // no wrong hit.
        std::memcpy(&w, m.m_ + i, sizeof w);
        h = (h ^ w) * 0xff51afd7ed558ccdull;
        h ^= h >> 32;
    }
    return h | 1;  // never the key of a single path
}

bool NyxNode::getCachedVisibility(int frame, std::uint64_t key, int& result) const {
    // There is one entry per node: a shared node reached by a second path in the same frame has
    // another key, misses, and its new result replaces the first.
    if (vis_frame_ != frame || vis_key_ != key) return false;
    result = vis_result_;
    return true;
}

void NyxNode::setCachedVisibility(int frame, std::uint64_t key, int result) {
    vis_frame_ = frame;
    vis_key_ = key;
    vis_result_ = result;
}

void NyxNode::invalidateBSphere() {
    bsphere_dirty_ = true;
    // A shared node has several parents, and each of them has to learn of the change.
    for (NyxGroup* parent : parents_) parent->invalidateBSphere();
}

bool NyxNode::isEnabled(unsigned long cap) const {
    auto const c = static_cast<std::uint32_t>(cap);
    if (state_) {
        if (state_->isEnabled(c)) return true;
        if (state_->isDisabled(c)) return false;
    }
    // Reached when the node's own state says neither on nor off. Only the first parent is asked,
    // even for a shared node; with no parent the answer is false.
    return !parents_.empty() && parents_.front()->isEnabled(cap);
}

NyxStateAttribute* NyxNode::getStateAttribute(int code) const {
    if (state_)
        if (NyxStateAttribute* attribute = state_->getAttribute(static_cast<std::uint32_t>(code))) return attribute;
    // The nearest attribute wins, climbing by first parents as isEnabled does.
    return parents_.empty() ? nullptr : parents_.front()->getStateAttribute(code);
}

bool NyxNode::save(NyxObjectIO& stream) const {
    stream.writeString(name_);
    stream.write(static_cast<std::uint16_t>(push_state_ ? 1 : 0));
    stream.writeObject(state_.get());
    return true;
}

bool NyxNode::load(NyxNativeIO& io) {
    NyxObjectIO& stream = io.stream();
    std::uint16_t flags;
    std::uint32_t code;
    std::int32_t id;
    if (!stream.readString(name_) || !stream.read(flags) || !stream.readRecord(code, id))
        return io.fail("node record cut short");
    // A clear bit keeps the constructor's choice.
    if (flags & 1) push_state_ = true;
    // A state met before comes as a reference and is shared; a new one follows in place. Any other
    // code leaves state_ as it was, and loading goes on.
    if (code == NyxObjectIO::reference_code) {
        // The cast also refuses an id that belongs to an object of another kind.
        auto* shared = dynamic_cast<NyxState*>(stream.findObject(id));
        if (!shared) return io.fail("state reference to no state read before");
        state_ = shared;
    } else if (code == NyxState::Type()) {
        KbxRef<NyxState> state = new NyxState;
        state_ = state;
        if (!state->load(stream, io.getTextureManager(), io.getTexturePath())) return false;
        // Entered only after its body has loaded, so no later reference can find a half-read
        // state.
        stream.addObject(id, state.get());
    }
    return true;
}
