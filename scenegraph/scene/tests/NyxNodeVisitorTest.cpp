// Double dispatch: each node kind reaches its own operation, the base
// visitor does nothing, and descent is the visitor's choice.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "NyxNodeVisitor.h"
#include "NyxScene.h"
#include "SceneTestNodes.h"

namespace {

// Records what it meets; descends into plain groups when asked to.
class Recorder : public NyxNodeVisitor {
public:
    explicit Recorder(bool descend) : descend_(descend) {}
    void visitNode(NyxNode& n) override { seen_.push_back("node " + n.name_); }
    void visitGroup(NyxGroup& g) override {
        seen_.push_back("group " + g.name_);
        if (descend_) g.traverseChildren(*this);
    }
    bool descend_;
    std::vector<std::string> seen_;
};

class NyxNodeVisitorTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = scenetest::group(&scene_, "root");
        KbxRef<NyxGroup> inner = scenetest::group(&scene_, "inner");
        root_->addChild(new scenetest::Leaf(&scene_, "a"));
        root_->addChild(inner.get());
        inner->addChild(new scenetest::Leaf(&scene_, "b"));
        root_->addChild(new scenetest::Leaf(&scene_, "c"));
    }
    NyxScene scene_;
    KbxRef<NyxGroup> root_;
};

TEST_F(NyxNodeVisitorTest, EachKindReachesItsOwnOperation) {
    Recorder shallow(false);
    root_->accept(shallow);
    root_->getChildren()[0]->accept(shallow);
    EXPECT_EQ(shallow.seen_, (std::vector<std::string>{"group root", "node a"}));
}

TEST_F(NyxNodeVisitorTest, DescentIsTheVisitorsChoice) {
    Recorder deep(true);
    root_->accept(deep);
    EXPECT_EQ(deep.seen_, (std::vector<std::string>{"group root", "node a", "group inner", "node b", "node c"}));
}

TEST_F(NyxNodeVisitorTest, BaseVisitorVisitsNothing) {
    // Only node visits are overridden: the root group is skipped with its
    // subtree, so no node is seen at all.
    class NodesOnly : public NyxNodeVisitor {
    public:
        void visitNode(NyxNode&) override { ++count_; }
        int count_ = 0;
    } nodes_only;
    root_->accept(nodes_only);
    EXPECT_EQ(nodes_only.count_, 0);

    NyxNodeVisitor base;
    root_->accept(base);  // nothing to observe but that it returns
}

}  // namespace
