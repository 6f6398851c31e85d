#pragma once
// A node with children: it holds a reference to each, links itself into
// their parent lists, merges their spheres into its own and forwards the
// searches. The same node may sit in several groups (shared subtrees).

#include <vector>

#include "NyxNode.h"

class NyxGroup : public NyxNode {
public:
    static constexpr std::uint32_t Type() { return 0x10003; }

    explicit NyxGroup(NyxScene* scene);
    ~NyxGroup() override;

    bool save(NyxObjectIO& stream) const override;
    void accept(NyxNodeVisitor& visitor) override;
    int findType(std::uint32_t code, std::vector<KbxRef<NyxNode>>& found) override;
    void recalcBSphere() override;
    NyxNode* findNode(std::string const& name) override;
    int findNodeSubstr(std::string const& text, std::vector<KbxRef<NyxNode>>& found) override;
    void setHighlighting(bool on) override;
    using NyxNode::load;
    bool load(NyxNativeIO& io) override;

    // Lets each child accept the visitor, in list order.
    virtual void traverseChildren(NyxNodeVisitor& visitor);
    // Appends the node (never null); no check against duplicates.
    virtual void addChild(NyxNode* node);
    // Removes the first occurrence a depth-first walk meets, here or in a
    // nested group; false when there is none or node is this group.
    virtual bool deleteChild(NyxNode* node);

    std::vector<KbxRef<NyxNode>> const& getChildren() const { return children_; }
    void clearDisplayList();
    // Draws the children through the display list, compiling it with the
    // visitor first when there is none or textures were freed since.
    void callDisplayList(NyxNodeVisitor& visitor);

    // Draw the children through a display list instead of visiting them.
    bool use_display_list_ = false;
    unsigned display_list_ = 0;
    // Scene frame in which the display list was compiled.
    int list_stamp_ = -1;
    // On a visible transform: its children count as visible untested.
    bool skip_child_culling_ = false;

protected:
    // The children's part of the record, after the node part and whatever
    // a class writes in between.
    void saveChildren(NyxObjectIO& stream) const;
    // Whether saveChildren writes the child: only kinds a reader knows.
    static bool isSaved(NyxNode const* child);
    bool loadChildren(NyxNativeIO& io);

    std::vector<KbxRef<NyxNode>> children_;

private:
    void removeFromParents(NyxNode* child);
};
