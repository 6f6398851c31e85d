// The glass instrument models load back with the nodes their instruments
// look up: the computer's needle, the radio's knob turning about its own
// centre, the display's five buttons as pickable parts of their own.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "NyxGlassModels.h"
#include "NyxIndexRender.h"
#include "NyxLinearControl.h"
#include "NyxNativeIO.h"
#include "NyxScene.h"
#include "TestSupport.h"

namespace {

KbxRef<NyxNode> roundTrip(NyxScene& scene, std::string const& name, vttest::TempDir const& tmp) {
    for (auto const& file : NyxGlassModels::files()) {
        if (file.name != name) continue;
        std::string const path = tmp.file(name);
        NyxNativeIO out;
        EXPECT_TRUE(out.save(file.make(&scene).get(), path.c_str(), nullptr));
        NyxNativeIO in;
        return in.load(&scene, path.c_str(), tmp.path().c_str(), nullptr);
    }
    return nullptr;
}

TEST(NyxGlassModelsTest, NodesTheInstrumentsUse) {
    vttest::TempDir tmp;
    NyxScene scene;
    EXPECT_EQ(NyxGlassModels::files().size(), 5u);

    KbxRef<NyxNode> cai = roundTrip(scene, "cai302.nyx", tmp);
    ASSERT_TRUE(cai);
    auto* needle = dynamic_cast<NyxLinearControl*>(cai->findNode("needle"));
    ASSERT_NE(needle, nullptr);
    EXPECT_EQ(needle->motion_, NyxLinearControl::ROTATION);
    EXPECT_EQ(needle->axis_[0], 1.0f);

    KbxRef<NyxNode> radio = roundTrip(scene, "radio.nyx", tmp);
    ASSERT_TRUE(radio);
    auto* knob = dynamic_cast<NyxLinearControl*>(radio->findNode("volume control"));
    ASSERT_NE(knob, nullptr);
    // Turned about the knob's own axis: its centre stays where it is.
    EXPECT_EQ(knob->axis_[0], 1.0f);
    EXPECT_FLOAT_EQ(knob->pivot_[1], 0.35f);
    knob->setNormValue(1.0);
    EXPECT_NEAR(knob->getCurrentValue(), 1.5 * M_PI, 1e-9);
    AmxPoint3f const centre = knob->getTransMatrix() * AmxPoint3f(0, 0.35f, 0);
    EXPECT_NEAR(centre.y, 0.35f, 1e-6);
    EXPECT_NEAR(centre.z, 0.0f, 1e-6);

    KbxRef<NyxNode> edcs = roundTrip(scene, "edcs.nyx", tmp);
    ASSERT_TRUE(edcs);
    for (char const* name : {"charge button", "mode button", "plus button", "minus button", "enter button"}) {
        // The part a click hits carries the name.
        std::vector<KbxRef<NyxNode>> parts;
        edcs->findType(NyxIndexRender::Type(), parts);
        int named = 0;
        for (auto const& part : parts) named += part->name_ == name;
        EXPECT_EQ(named, 1) << name;
    }

    // The navigators' buttons, each a part of its own, left to right.
    struct Unit {
        char const* file;
        std::vector<char const*> buttons;
    } const units[] = {
        {"gpsnav.nyx", {"left_button", "up_button", "down_button", "right_button", "go_button", "onoff_button"}},
        {"lnav.nyx", {"left_button", "up_button", "down_button", "right_button", "go_button"}},
    };
    for (Unit const& unit : units) {
        KbxRef<NyxNode> model = roundTrip(scene, unit.file, tmp);
        ASSERT_TRUE(model) << unit.file;
        std::vector<KbxRef<NyxNode>> parts;
        model->findType(NyxIndexRender::Type(), parts);
        double last_y = -1;
        for (char const* name : unit.buttons) {
            int named = 0;
            for (auto const& part : parts) named += part->name_ == name;
            EXPECT_EQ(named, 1) << unit.file << " " << name;
            NyxNode* button = model->findNode(name);
            ASSERT_NE(button, nullptr) << name;
            button->recalcBSphere();
            double const y = button->bs_center_.y;
            EXPECT_GT(y, last_y) << name;
            last_y = y;
        }
    }
}

}  // namespace
