#pragma once
// Base of everything that hangs in the node tree: a name, the groups that
// hold it, an optional render state, a lazily kept bounding sphere and the
// searches by name and kind. Groups own their children by reference; a
// child points back at its parents without owning them.

#include <cstdint>
#include <string>
#include <vector>

#include "AmxPoint.h"
#include "AmxTransform3.h"
#include "KbxRef.h"
#include "NyxObject.h"
#include "NyxState.h"

class NyxCamera;
class NyxGroup;
class NyxNativeIO;
class NyxNodeVisitor;
class NyxScene;

class NyxNode : public NyxObject {
public:
    static constexpr std::uint32_t Type() { return 0x3; }

    // A parent given here is listed as the node's parent only; the node does
    // not become its child (NyxGroup::addChild links both ways).
    explicit NyxNode(NyxScene* scene, NyxGroup* parent = nullptr);

    bool save(NyxObjectIO& stream) const override;
    virtual void accept(NyxNodeVisitor& visitor);
    // Called by every visitor before it handles the node; false skips the
    // node and its subtree. Nodes that update themselves per frame or veto
    // their drawing override it.
    virtual bool traverse(NyxCamera const& camera, AmxTransform3f const& modelview);
    // Appends every node of the subtree of that kind ((own code & code) ==
    // code) in depth-first order; returns how many.
    virtual int findType(std::uint32_t code, std::vector<KbxRef<NyxNode>>& found);
    // Recomputes the sphere from the node's content; clears the dirty flag.
    virtual void recalcBSphere() = 0;
    // The first node of the subtree named exactly so, or null.
    virtual NyxNode* findNode(std::string const& name);
    // Appends every node of the subtree whose name contains text (an empty
    // text matches all); returns how many.
    virtual int findNodeSubstr(std::string const& text, std::vector<KbxRef<NyxNode>>& found);
    virtual void setHighlighting(bool on);
    using NyxObject::load;
    // The node part of a native record; false only when a state fails.
    virtual bool load(NyxNativeIO& io);

    // Marks the sphere dirty here and in every ancestor on every path.
    void invalidateBSphere();

    // The effective state: the node's own state where it names the
    // capability or attribute, else the first parent's, along the oldest
    // link only.
    bool isEnabled(unsigned long cap) const;
    NyxStateAttribute* getStateAttribute(int code) const;

    std::vector<NyxGroup*> const& getParents() const { return parents_; }

    // The visibility a pass found for the node in frame, if it kept one.
    // A node that a walk can reach by several paths (it or a group above it
    // has several parents) is seen once per path, each copy elsewhere: its
    // answer holds only under the same matrix, so passes give
    // matrixKey(modelview) as the key there, and 0 elsewhere.
    bool getCachedVisibility(int frame, std::uint64_t key, int& result) const;
    void setCachedVisibility(int frame, std::uint64_t key, int result);
    static std::uint64_t matrixKey(AmxTransform3f const& modelview);

    // Bounding sphere in the frame the node is placed in.
    float bs_radius_ = 0;
    AmxPoint3f bs_center_{0, 0, 0};
    std::string name_ = "(Node)";
    NyxScene* scene_;
    KbxRef<NyxState> state_;
    // With a state: save the GL state before applying it and restore it
    // after the subtree; without, the state stays applied after the node.
    bool push_state_ = true;
    bool bsphere_dirty_ = true;
    // Drawing and picking skip the node and its subtree.
    bool hidden_ = false;
    // Last visibility result of the render traversal and its frame.
    int vis_result_ = 0;
    int vis_frame_ = -1;
    // Its key: 0, or the matrix of the path it holds for.
    std::uint64_t vis_key_ = 0;

protected:
    friend class NyxGroup;
    std::vector<NyxGroup*> parents_;
};
