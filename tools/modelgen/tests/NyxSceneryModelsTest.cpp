// The demo scenery's tile models: they load back at the sizes the terrain
// builder paints under them, stand on the ground, are lit in the shade as
// the textures are, and the runway's markings stay on it.

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "NyxIndexRender.h"
#include "NyxMaterialAttribute.h"
#include "NyxModelIO.h"
#include "NyxScene.h"
#include "NyxSceneryModels.h"
#include "NyxState.h"
#include "NyxVertexArrayGroup.h"
#include "TestSupport.h"
#include "TzxDemoLayout.h"

namespace {

struct Box {
    double lo[3] = {1e9, 1e9, 1e9}, hi[3] = {-1e9, -1e9, -1e9};
};

// The extent of every vertex of the model's meshes, in its own axes.
Box extent(NyxGroup& root) {
    Box b;
    std::vector<KbxRef<NyxNode>> meshes;
    root.findType(NyxVertexArrayGroup::Type(), meshes);
    for (auto const& node : meshes) {
        auto const& mesh = static_cast<NyxVertexArrayGroup&>(*node);
        for (int i = 0; i < mesh.vertex_array_->getSize(); ++i) {
            AmxPoint3d const p = mesh.vertex_array_->getPoint3d(i);
            double const v[3] = {p.x, p.y, p.z};
            for (int k = 0; k < 3; ++k) {
                b.lo[k] = std::min(b.lo[k], v[k]);
                b.hi[k] = std::max(b.hi[k], v[k]);
            }
        }
    }
    return b;
}

TEST(NyxSceneryModelsTest, LoadBackAtTheLayoutsSizesOnTheGround) {
    using namespace TzxDemoLayout;
    vttest::TempDir tmp;
    NyxScene scene;
    std::map<std::string, KbxRef<NyxGroup>> back;
    for (auto const& file : NyxSceneryModels::files()) {
        std::string const path = tmp.file(file.name);
        std::unique_ptr<NyxModelIO> io = NyxModelIO::create(path.c_str());
        ASSERT_TRUE(io) << file.name;
        ASSERT_TRUE(io->save(file.make(&scene).get(), path.c_str(), nullptr)) << file.name;
        back[file.name] = NyxModelIO::create(path.c_str())->load(&scene, path.c_str(), nullptr, nullptr);
        ASSERT_TRUE(back[file.name]) << file.name;
    }
    // Every house type of the layout has its model.
    for (HouseType const& t : house_types) EXPECT_TRUE(back.count(t.file)) << t.file;

    // Footprint (x along, y across) and height (up is -z) of each, as the
    // textures paint them: the runway a few centimetres above the ground,
    // the buildings on footings below it.
    struct Size {
        char const* file;
        double length, width, top;
    };
    std::vector<Size> sizes = {{"runway.nyx", runway_length, runway_width, 0.1},
                               {"hangar.nyx", hangar_length, hangar_depth, hangar_ridge}};
    for (int i = 0; i < house_type_count; ++i)
        if (i != church) sizes.push_back({house_types[i].file, house_types[i].length, house_types[i].width, house_types[i].ridge});
    for (Size const& s : sizes) {
        ASSERT_TRUE(back[s.file]) << s.file;
        Box const b = extent(*back[s.file]);
        // Roofs overhang the walls by up to a metre.
        EXPECT_NEAR(b.hi[0] - b.lo[0], s.length, 2.0) << s.file;
        EXPECT_NEAR(b.hi[1] - b.lo[1], s.width, 2.0) << s.file;
        EXPECT_NEAR(b.hi[0] + b.lo[0], 0.0, 0.5) << s.file;
        EXPECT_NEAR(-b.lo[2], s.top, 0.6) << s.file;
        EXPECT_GE(b.hi[2], -0.05) << s.file;  // down to the ground or below
    }
    Box const church_box = extent(*back[house_types[church].file]);
    EXPECT_NEAR(-church_box.lo[2], church_tower_height + church_spire, 0.1);

    // Their faces in the shade are not black against the textures' shade:
    // every coloured part, read back, has an ambient colour as bright as
    // its diffuse one.
    for (auto const& [name, root] : back) {
        std::vector<KbxRef<NyxNode>> all;
        root->findNodeSubstr("", all);
        int parts = 0;
        for (auto const& node : all) {
            NyxState const* state = node->state_.get();
            auto const* d = state ? dynamic_cast<NyxDiffuse const*>(state->getAttribute(NyxDiffuse::Type())) : nullptr;
            if (!d) continue;
            ++parts;
            auto const* a = dynamic_cast<NyxAmbient const*>(state->getAttribute(NyxAmbient::Type()));
            ASSERT_TRUE(a) << name << " " << node->name_;
            EXPECT_GE(a->front_.r + a->front_.g + a->front_.b, 0.99f * (d->front_.r + d->front_.g + d->front_.b))
                << name << " " << node->name_;
        }
        EXPECT_GT(parts, 0) << name;
    }
}

TEST(NyxSceneryModelsTest, RunwayMarkingsLieOnTheRunway) {
    using namespace TzxDemoLayout;
    std::vector<Rect> const marks = runwayMarkings();
    ASSERT_FALSE(marks.empty());
    for (Rect const& m : marks) {
        EXPECT_LT(m.x0, m.x1);
        EXPECT_LT(m.y0, m.y1);
        EXPECT_GE(m.x0, -runway_length / 2);
        EXPECT_LE(m.x1, runway_length / 2);
        EXPECT_GE(m.y0, -runway_width / 2);
        EXPECT_LE(m.y1, runway_width / 2);
    }
}

// Windows and doors are single panes just before the walls, facing out:
// the few centimetres of a box around them never reach a pixel, and its
// triangles cost as much as the pane's.
TEST(NyxSceneryModelsTest, WindowsAndDoorsArePanesBeforeTheWalls) {
    using namespace TzxDemoLayout;
    NyxScene scene;
    for (int type = 0; type < house_type_count; ++type) {
        if (type == church) continue;
        HouseType const& t = house_types[type];
        KbxRef<NyxGroup> house = NyxSceneryModels::house(&scene, type);
        std::vector<KbxRef<NyxNode>> parts;
        house->findType(NyxIndexRender::Type(), parts);
        int panes = 0;
        for (auto const& node : parts) {
            auto const& part = static_cast<NyxIndexRender&>(*node);
            if (part.name_ != "windows" && part.name_ != "door" && part.name_ != "barn doors") continue;
            NyxVertexArray const& v = *part.findArrayGroup()->vertex_array_;
            for (auto const& a : part.getIndexArrays()) {
                ASSERT_EQ(a->getSize() % 6, 0) << t.file << " " << part.name_;
                panes += a->getSize() / 6;
                for (int i = 0; i < a->getSize(); i += 3) {
                    AmxPoint3d const p0 = v.getPoint3d(a->getIndex(i)), p1 = v.getPoint3d(a->getIndex(i + 1)),
                                     p2 = v.getPoint3d(a->getIndex(i + 2));
                    AmxVector3d const n = (p1 - p0).cross(p2 - p0);
                    AmxPoint3d const c((p0.x + p1.x + p2.x) / 3, (p0.y + p1.y + p2.y) / 3, (p0.z + p1.z + p2.z) / 3);
                    // Outside the walls, and facing away from the house's middle.
                    EXPECT_TRUE(std::abs(c.x) > t.length / 2 || std::abs(c.y) > t.width / 2) << t.file << " " << i;
                    EXPECT_GT(n.x * c.x + n.y * c.y, 0.0) << t.file << " " << part.name_ << " " << i;
                }
            }
        }
        EXPECT_GT(panes, 0) << t.file;
    }
}

}  // namespace
