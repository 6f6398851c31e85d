// Display lists over meshes whose render states hold real file textures:
// the textures reach the card before a list is compiled, and a list compiled
// before an eviction is built again with the texture read anew, never
// binding the name that was deleted.

#include <GL/gl.h>

#include <string>

#include <gtest/gtest.h>

#include "GLTestSupport.h"
#include "NyxCamera.h"
#include "NyxContext.h"
#include "NyxGL.h"
#include "NyxGroup.h"
#include "NyxIndexArray.h"
#include "NyxIndexRender.h"
#include "NyxNodeVisitor.h"
#include "NyxScene.h"
#include "NyxTexture2D.h"
#include "NyxTextureManager.h"
#include "NyxVertexArray.h"
#include "NyxVertexArrayGroup.h"
#include "SceneGLTest.h"
#include "TestSupport.h"

namespace {

// Draws the meshes below a group with their parts' states; counts the
// compiles.
struct MeshVisitor : NyxNodeVisitor {
    NyxContext* context = nullptr;
    int compiles = 0;
    void visitVertexArrayGroup(NyxVertexArrayGroup& g) override {
        ++compiles;
        g.applyArrays();
        for (auto const& child : g.getChildren()) child->accept(*this);
    }
    void visitIndexRender(NyxIndexRender& part) override {
        context->pushState();
        context->apply(*part.state_);
        part.redraw(NyxCamera(), AmxTransform3f());
        context->popState();
    }
};

class NyxTexturedListTest : public scenetest::SceneGLTest {
protected:
    void SetUp() override {
        scenetest::SceneGLTest::SetUp();
        NyxGL::initExtensions();
        visitor_.context = &context_;
    }

    void writeSkin(std::string const& path, unsigned char red) {
        NyxImage img;
        img.setFormat(NyxImage::RGB_24);
        img.setSize(4, 4);
        img.allocData();
        for (int i = 0; i < 16; ++i) img.getData(0)[3 * i] = red, img.getData(0)[3 * i + 1] = 0, img.getData(0)[3 * i + 2] = 0;
        KbxRef<NyxImageIO> io = NyxImageIO::create(path.c_str(), nullptr);
        ASSERT_TRUE(io->save(img));
    }

    // A group whose list holds one mesh: a quad over the window with the
    // file's texture in its part's state.
    KbxRef<NyxGroup> texturedMesh(std::string const& path) {
        KbxRef<NyxVertexArrayGroup> mesh = new NyxVertexArrayGroup(&scene_);
        KbxRef<NyxVertexArray3f> v = new NyxVertexArray3f;
        for (auto p : {AmxPoint3d(0, 0, 0), AmxPoint3d(4, 0, 0), AmxPoint3d(4, 4, 0), AmxPoint3d(0, 4, 0)})
            v->addPoint3d(p);
        mesh->vertex_array_ = v.get();
        KbxRef<NyxIndexRender> part = new NyxIndexRender(&scene_);
        KbxRef<NyxIndexArray16> quad = new NyxIndexArray16(GL_TRIANGLES);
        for (int i : {0, 1, 2, 0, 2, 3}) quad->addIndex(i);
        part->addIndexArray(quad.get());
        part->state_ = new NyxState;
        part->state_->setTexture(NyxTexture2D::forFile(path, NyxImage::RGB_24, &manager_).get(), 0);
        part->state_->enableTexture(GL_TEXTURE_2D, 0);
        mesh->addChild(part.get());
        KbxRef<NyxGroup> group = new NyxGroup(&scene_);
        group->use_display_list_ = true;
        group->addChild(mesh.get());
        return group;
    }

    // One frame: the list called (compiled when stale), then the manager's
    // cleanup, which marks the frame when it freed anything.
    int frame(NyxGroup& group) {
        ++scene_.frame_;
        glClear(GL_COLOR_BUFFER_BIT);
        group.callDisplayList(visitor_);
        if (manager_.cleanup() > 0) scene_.list_stamp_ = scene_.frame_;
        return readPixel(width / 2, height / 2)[0];
    }

    // The skin's file, written with the red level given, under a mesh
    // drawn once: the red level the frame shows.
    int firstFrame(unsigned char red) {
        writeSkin(skin_path_, red);
        group_ = texturedMesh(skin_path_);
        int const shown = frame(*group_);
        skin_ = manager_.findTexture(skin_path_);
        return shown;
    }

    NyxTextureManager manager_;
    MeshVisitor visitor_;
    vttest::TempDir tmp_;
    std::string const skin_path_ = tmp_.file("skin.tga");
    KbxRef<NyxGroup> group_;
    KbxRef<NyxTexture2D> skin_;
};

TEST_F(NyxTexturedListTest, TexturesOfMeshStatesReachTheCardBeforeTheCompile) {
    EXPECT_EQ(firstFrame(200), 200);
    ASSERT_TRUE(skin_);
    EXPECT_NE(skin_->gl_name_, 0u);
    EXPECT_EQ(manager_.getUsedBytes(), 48);
    // Called again, the list draws the same without compiling or uploading.
    EXPECT_EQ(frame(*group_), 200);
    EXPECT_EQ(visitor_.compiles, 1);
    EXPECT_EQ(glErrors(), 0u);
}

TEST_F(NyxTexturedListTest, ListsAreRebuiltAfterTheirTextureWasEvicted) {
    EXPECT_EQ(firstFrame(200), 200);
    ASSERT_TRUE(skin_);
    GLuint const old_name = skin_->gl_name_;

    // The next frame's cleanup evicts the skin; the file changes on disk.
    manager_.setMaxMemUsage(10, 1.0f);
    EXPECT_EQ(frame(*group_), 200);
    EXPECT_EQ(skin_->gl_name_, 0u);
    EXPECT_FALSE(glIsTexture(old_name));
    writeSkin(skin_path_, 90);

    // The stale list is compiled again around the texture read anew.
    manager_.setMaxMemUsage(1000, 1.0f);
    EXPECT_EQ(frame(*group_), 90);
    EXPECT_EQ(visitor_.compiles, 2);
    EXPECT_NE(skin_->gl_name_, 0u);
    EXPECT_EQ(frame(*group_), 90);
    EXPECT_EQ(visitor_.compiles, 2);
    EXPECT_EQ(glErrors(), 0u);
}

}  // namespace
