// The demo scenery's tile models: they load back at the sizes the terrain
// builder paints under them, stand on the ground, are lit in the shade as
// the textures are, and the runway's markings stay on it.

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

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

}  // namespace
