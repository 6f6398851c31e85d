// Display lists of groups around texture evictions, and the per-node
// visibility cache of shared nodes.

#include <GL/gl.h>

#include <gtest/gtest.h>

#include "GLTestSupport.h"
#include "NyxContext.h"
#include "NyxGroup.h"
#include "NyxNodeVisitor.h"
#include "NyxScene.h"
#include "SceneTestNodes.h"

namespace {

// Draws every leaf as a quad and counts how often the leaves were visited,
// that is how often a list was compiled.
struct QuadVisitor : NyxNodeVisitor {
    int visits = 0;
    void visitNode(NyxNode&) override {
        ++visits;
        glBegin(GL_QUADS);
        glVertex2f(-1, -1), glVertex2f(1, -1), glVertex2f(1, 1), glVertex2f(-1, 1);
        glEnd();
    }
};

class NyxDisplayListTest : public vttest::GLContextTest {
protected:
    NyxScene scene_;
};

TEST_F(NyxDisplayListTest, ListsFromBeforeOrDuringAnEvictionAreRebuilt) {
    KbxRef<NyxGroup> group = new NyxGroup(&scene_);
    group->use_display_list_ = true;
    group->addChild(new scenetest::Leaf(&scene_));
    QuadVisitor visitor;
    struct Step {
        int frame;
        int eviction;
        bool compiles;
    };
    // The eviction frame is set at the end of its frame, after that frame's
    // lists were compiled with textures that are gone now.
    Step const steps[] = {{1, 0, true}, {2, 0, false}, {3, 0, false}, {3, 3, true},
                          {4, 3, true}, {5, 3, false}, {9, 7, true},  {10, 7, false}};
    for (Step const& s : steps) {
        scene_.frame_ = s.frame;
        scene_.list_stamp_ = s.eviction;
        int const before = visitor.visits;
        glClear(GL_COLOR_BUFFER_BIT);
        group->callDisplayList(visitor);
        EXPECT_EQ(visitor.visits - before, s.compiles ? 1 : 0) << "frame " << s.frame;
        EXPECT_EQ(readPixel(width / 2, height / 2)[0], 255) << "frame " << s.frame;
    }
    unsigned const list = group->display_list_;
    EXPECT_TRUE(glIsList(list));
    group->addChild(new scenetest::Leaf(&scene_));
    EXPECT_EQ(group->display_list_, 0u);
    EXPECT_FALSE(glIsList(list));
    EXPECT_EQ(glErrors(), 0u);
}

// The textures themselves come with the texture manager; here the record
// only has to hold unit 0, without a texture, after a list.
TEST_F(NyxDisplayListTest, ContextForgetsTheTextureOfUnitZeroAfterAList) {
    // The scene's own context came first.
    NyxContext context;
    context.makeCurrent();
    ASSERT_TRUE(context.getRecord().getTextureUnits().empty());
    KbxRef<NyxGroup> group = new NyxGroup(&scene_);
    QuadVisitor visitor;
    group->callDisplayList(visitor);
    ASSERT_FALSE(context.getRecord().getTextureUnits().empty());
    EXPECT_FALSE(context.getRecord().getTextureUnits()[0].texture_);
}

}  // namespace
