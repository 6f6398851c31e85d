// The hand-held map's model: the five buttons the instrument reacts to,
// each a mesh of its own below the face, and the screen's window open.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NyxNativeIO.h"
#include "NyxPdaModel.h"
#include "NyxScene.h"
#include "NyxVertexArray.h"
#include "NyxVertexArrayGroup.h"
#include "TestSupport.h"

TEST(NyxPdaModelTest, LoadsBackWithItsButtonsAndAnOpenWindow) {
    vttest::TempDir tmp;
    NyxScene scene;
    std::string const path = tmp.file("pda.nyx");
    NyxNativeIO out;
    ASSERT_TRUE(out.save(NyxPdaModel::pda(&scene).get(), path.c_str(), nullptr));
    NyxNativeIO in;
    KbxRef<NyxGroup> root = in.load(&scene, path.c_str(), nullptr, nullptr);
    ASSERT_TRUE(root);
    double last_y = -1;
    for (int i = 1; i <= 5; ++i) {
        std::string const name = "button" + std::to_string(i);
        SCOPED_TRACE(name);
        auto* button = dynamic_cast<NyxVertexArrayGroup*>(root->findNode(name));
        ASSERT_NE(button, nullptr);
        // Left to right, in front of the face and below the window.
        button->recalcBSphere();
        EXPECT_GT(button->bs_center_.y, last_y);
        last_y = button->bs_center_.y;
        EXPECT_LT(button->bs_center_.x, 0);
        EXPECT_GT(button->bs_center_.z, 0.14);
    }
    // No triangle in front of the body covers the window (y -0.4..0.4, z
    // -0.42..0.14), where the screen goes. The builder gives every
    // triangle corners of its own, in order.
    std::vector<KbxRef<NyxNode>> meshes;
    root->findType(NyxVertexArrayGroup::Type(), meshes);
    for (auto const& node : meshes) {
        auto* mesh = static_cast<NyxVertexArrayGroup*>(node.get());
        if (mesh->name_ == "pda body") continue;
        for (int v = 0; v + 2 < mesh->vertex_array_->getSize(); v += 3) {
            AmxPoint3d const a = mesh->vertex_array_->getPoint3d(v), b = mesh->vertex_array_->getPoint3d(v + 1),
                             c = mesh->vertex_array_->getPoint3d(v + 2);
            // Edges of the window (stored as floats) are not inside.
            double const y = (a.y + b.y + c.y) / 3, z = (a.z + b.z + c.z) / 3, e = 1e-4;
            EXPECT_FALSE(y > -0.4 + e && y < 0.4 - e && z > -0.42 + e && z < 0.14 - e)
                << mesh->name_ << " at " << y << ", " << z;
        }
    }
}
