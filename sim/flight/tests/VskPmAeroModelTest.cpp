// Panel model: the aerodynamics file read in one pass, the sums of a step,
// and physics checks of whole wings against independent answers.

#include <cmath>
#include <memory>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "AeroTestSupport.h"
#include "Amx.h"
#include "DigestBytes.h"
#include "MD5.h"
#include "VskDigest.h"
#include "aero/VskPmAeroModel.h"
#include "aero/VskPmAirfoil.h"
#include "aero/VskPmFuselagePanel.h"
#include "aero/VskPmWingPanel.h"

namespace {


class AeroModelTest : public aerotest::AeroAircraftTest {
protected:
    AeroModelTest() : data_(dir_.path()) {
        dir_.write("airfoils/body.cd", "2\n0 0.05\n100 0.05\n");
        // A thin-airfoil section: CL = 2 pi alpha, no profile drag.
        dir_.write("airfoils/thin.cl", "1\n0 2\n-0.5 -3.141592653589793\n0.5 3.141592653589793\n");
        dir_.write("airfoils/thin.cd", "1\n0 2\n-0.5 0\n0.5 0\n");
        dir_.write("airfoils/thin.cm", "1\n0 2\n-0.5 0\n0.5 0\n");
    }
    bool load(std::string const& text, MD5* digest = nullptr) {
        model_ = std::make_unique<VskPmAeroModel>();
        std::string const path = dir_.write("aero.dat", text);
        MD5 local;
        return model_->load(path.c_str(), digest ? *digest : local);
    }
    // A straight rectangular wing of the given aspect ratio and chord 1 m
    // on the thin section, corrected for that aspect ratio.
    static std::string straightWing(double ar, int stations = 5) {
        std::ostringstream os;
        os << "airfoil {\n name = thin\n profile = thin\n k = 1\n aspectratio = " << ar << "\n meanchord = 1\n}\n";
        os << "wing {\n geom_y = [";
        for (int i = 0; i < stations; ++i) os << " " << ar / 2 * i / (stations - 1);
        os << " ]\n geom_x = [";
        for (int i = 0; i < stations; ++i) os << " 0.25";
        os << " ]\n geom_chord = [";
        for (int i = 0; i < stations; ++i) os << " 1";
        os << " ]\n geom_dihedral = [";
        for (int i = 0; i < stations; ++i) os << " 0";
        os << " ]\n geom_alpha = [";
        for (int i = 0; i < stations; ++i) os << " 0";
        os << " ]\n geom_airfoil = [";
        for (int i = 0; i < stations; ++i) os << " thin";
        os << " ]\n}\n";
        return os.str();
    }
    // Lift coefficient of the whole model at angle of attack a (rad).
    double liftCoefficient(double a, double area) {
        double const v = 30.0;
        fly({v * std::cos(a), 0, v * std::sin(a)});
        model_->timeStep(0.02, *ac_, air_);
        AmxVector3d const up(std::sin(a), 0, -std::cos(a));
        return model_->force_.dot(up) / (0.5 * air_.getDensity(1000.0) * v * v * area);
    }

    vttest::TempDir dir_;
    aerotest::ScopedDataDir data_;
    aerotest::ConstantWindAir air_;
    std::unique_ptr<VskPmAeroModel> model_;
};

TEST_F(AeroModelTest, EmptyFileGivesNoForce) {
    ASSERT_TRUE(load("# nothing\nunknown = 3\n"));
    EXPECT_TRUE(model_->getPanels().empty());
    model_->force_ = AmxVector3d(1, 2, 3);
    model_->timeStep(0.02, *ac_, air_);
    EXPECT_EQ(model_->force_.length(), 0.0);
    EXPECT_EQ(model_->moment_.length(), 0.0);
    EXPECT_NE(sim_.logText().find("VskPmAeroModel::initialize(" + dir_.file("aero.dat") + ") - done"), std::string::npos);
}

TEST_F(AeroModelTest, ReferencePositionAndAxesActOnLaterBlocksOnly) {
    std::string const fus = "fuselage {\n position = [ 1 2 3 ]\n cd_front = body\n}\n";
    MD5 got;
    ASSERT_TRUE(load(fus + "reference_position = [ 0.5 0 0 ]\n" + fus + "aero_coordinate_system = true\n" + fus, &got));
    auto const panels = model_->getPanels();
    ASSERT_EQ(panels.size(), 3u);
    struct Want {
        double x, y, z;
    };
    Want const want[] = {{1, 2, 3}, {1.5, 2, 3}, {-0.5, 2, -3}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(panels[i]->point_.x, want[i].x) << i;
        EXPECT_EQ(panels[i]->point_.y, want[i].y) << i;
        EXPECT_EQ(panels[i]->point_.z, want[i].z) << i;
    }
    // The model's own entries reach the digest between the blocks' values.
    MD5 want_md5;
    std::string const table = "2\n0 0.05\n100 0.05\n";
    auto block = [&] {
        for (double v : {1.0, 2.0, 3.0}) Vsk::digestReal(want_md5, v);
        Vsk::digestText(want_md5, "body");
        Vsk::digestText(want_md5, table);
    };
    block();
    for (double v : {0.5, 0.0, 0.0}) Vsk::digestReal(want_md5, v);
    block();
    Vsk::digestBool(want_md5, true);
    block();
    EXPECT_EQ(digesttest::finalHex(got), digesttest::finalHex(want_md5));
}

TEST_F(AeroModelTest, LoadStopsAtTheFirstBrokenEntry) {
    struct Case {
        char const* what;
        std::string text;
        char const* message;
    };
    std::string const good = "fuselage {\n cd_front = body\n}\n";
    Case const cases[] = {
        {"reference position", "reference_position = [ 1 2 ]\n" + good,
         "PM aircraft config: syntax error in reference position value "},
        {"airfoil", "airfoil {\n profile = none\n k = 1\n aspectratio = 10\n}\n" + good, " - read airfoil config failed!"},
        {"wing panel", "wingpanel {\n airfoil = none\n}\n" + good, " - read wing panel config failed!"},
        {"fuselage", "fuselage {\n cd_front = none\n}\n" + good, " - read fuselage config failed!"},
        {"wing", straightWing(8.0) + "wing {\n geom_y = [ 0 1 ]\n geom_x = [ 0 ]\n}\n" + good,
         "Error: x position array has not same number of elements as y position array"},
    };
    for (Case const& c : cases) {
        sim_.clearLog();
        EXPECT_FALSE(load(c.text)) << c.what;
        EXPECT_NE(sim_.logText().find(c.message), std::string::npos) << c.what << ": " << sim_.logText();
    }
    model_ = std::make_unique<VskPmAeroModel>();
    MD5 md5;
    sim_.clearLog();
    EXPECT_FALSE(model_->load(dir_.file("missing.dat").c_str(), md5));
    EXPECT_NE(sim_.logText().find("VskPmAeroModel::initialize: Couldn't open config file: " + dir_.file("missing.dat")),
              std::string::npos);
}

TEST_F(AeroModelTest, StepSumsThePanelsAndArrowsShowWingsPerHalfArea) {
    ASSERT_TRUE(load(straightWing(8.0) + "fuselage {\n position = [ -1 0 0 ]\n cd_front = body\n}\n"));
    auto const panels = model_->getPanels();
    ASSERT_EQ(panels.size(), 9u);
    fly({30, 1, 2}, {0.1, 0.05, -0.02});
    model_->timeStep(0.02, *ac_, air_);
    AmxVector3d f, m;
    for (VskPmAeroPanel* p : panels) {
        f += p->force_;
        m += p->moment_;
    }
    EXPECT_NEAR((model_->force_ - f).length(), 0.0, 1e-9);
    EXPECT_NEAR((model_->moment_ - m).length(), 0.0, 1e-9);

    VskPmWingPanel wing;
    wing.editWingShape().area = 4.0;
    wing.force_ = AmxVector3d(0, 0, -100);
    VskPmFuselagePanel body;
    body.force_ = AmxVector3d(0, 0, -100);
    EXPECT_EQ(wing.arrowVector().z, -50.0);
    EXPECT_EQ(body.arrowVector().z, -100.0);
}

// Lift slope of straight wings against Helmbold's formula for low aspect
// ratios, CL_a = 2 pi A / (2 + sqrt(A^2 + 4)).
TEST_F(AeroModelTest, LiftSlopeOfStraightWingsFollowsHelmbold) {
    for (double ar : {8.0, 12.0, 20.0}) {
        ASSERT_TRUE(load(straightWing(ar)));
        double const area = ar;  // chord 1 m
        double const cl_a = (liftCoefficient(2 * Amx::deg_to_rad, area) - liftCoefficient(-2 * Amx::deg_to_rad, area)) /
                            (4 * Amx::deg_to_rad);
        double const helmbold = 2 * Amx::pi * ar / (2 + std::sqrt(ar * ar + 4));
        EXPECT_NEAR(cl_a, helmbold, 0.05 * helmbold) << "A = " << ar;
        EXPECT_NEAR(liftCoefficient(0.0, area), 0.0, 1e-9);
    }
}

TEST_F(AeroModelTest, UpdraftUnderOneWingRollsAwayFromIt) {
    ASSERT_TRUE(load(straightWing(16.0)));
    aerotest::CrossSpanUpdraft air;
    fly({30, 0, 30 * std::tan(3 * Amx::deg_to_rad)});
    model_->timeStep(0.02, *ac_, air);
    double const calm_roll = model_->moment_.x;
    double const calm_lift = -model_->force_.z;
    EXPECT_NEAR(calm_roll, 0.0, 1e-6 * calm_lift);
    // Air rising under the right (east) wing: that wing lifts more and the
    // aircraft rolls left, a negative moment about x.
    air.gradient_ = 0.05;
    model_->timeStep(0.02, *ac_, air);
    EXPECT_LT(model_->moment_.x, -0.01 * calm_lift);
    EXPECT_NEAR(-model_->force_.z, calm_lift, 0.01 * calm_lift);  // symmetric: same total
    air.gradient_ = -0.05;
    model_->timeStep(0.02, *ac_, air);
    EXPECT_GT(model_->moment_.x, 0.01 * calm_lift);
}

// Aircraft that read the same airfoil share one copy of its tables; each
// panel keeps its own place in them, so sharing changes no coefficient.
TEST_F(AeroModelTest, ModelsThatReadTheSameAirfoilShareIt) {
    ASSERT_TRUE(load(straightWing(8.0)));
    std::unique_ptr<VskPmAeroModel> first = std::move(model_);
    double const alone = [&] {
        std::swap(model_, first);
        double const cl = liftCoefficient(0.08, 8.0);
        std::swap(model_, first);
        return cl;
    }();
    ASSERT_TRUE(load(straightWing(8.0)));
    ASSERT_EQ(model_->airfoils_.size(), 1u);
    EXPECT_EQ(model_->airfoils_[0].get(), first->airfoils_[0].get());
    auto const* wing = dynamic_cast<VskPmWingPanel*>(model_->getPanels().front());
    ASSERT_NE(wing, nullptr);
    EXPECT_EQ(wing->wingShape().airfoil, first->airfoils_[0].get());

    // Stepped in turn at other angles, each gives what it gives alone.
    std::unique_ptr<VskPmAeroModel> second = std::move(model_);
    for (double a : {-0.1, 0.3, 0.08}) {
        model_ = std::move(second);
        liftCoefficient(a, 8.0);
        second = std::move(model_);
        model_ = std::move(first);
        EXPECT_EQ(liftCoefficient(0.08, 8.0), alone) << a;
        first = std::move(model_);
    }

    // Another aspect ratio corrects the section otherwise; changed tables
    // under the same name are other data.
    ASSERT_TRUE(load(straightWing(6.0)));
    EXPECT_NE(model_->airfoils_[0].get(), first->airfoils_[0].get());
    dir_.write("airfoils/thin.cl", "1\n0 2\n-0.5 -3\n0.5 3\n");
    ASSERT_TRUE(load(straightWing(8.0)));
    EXPECT_NE(model_->airfoils_[0].get(), first->airfoils_[0].get());
}

// Aircraft of one type read one shape per panel between them; a change to
// one aircraft's panel gives that panel a copy and leaves the others flying
// as they did.
TEST_F(AeroModelTest, ModelsOfOneTypeSharePanelShapesAndAChangeCopiesOne) {
    ASSERT_TRUE(load(straightWing(8.0)));
    std::unique_ptr<VskPmAeroModel> first = std::move(model_);
    auto liftOf = [&](std::unique_ptr<VskPmAeroModel>& m) {
        std::swap(model_, m);
        double const cl = liftCoefficient(0.08, 8.0);
        std::swap(model_, m);
        return cl;
    };
    double const alone = liftOf(first);
    ASSERT_TRUE(load(straightWing(8.0)));
    std::unique_ptr<VskPmAeroModel> second = std::move(model_);
    ASSERT_EQ(second->panels_.size(), first->panels_.size());
    for (std::size_t i = 0; i < first->panels_.size(); ++i) {
        EXPECT_TRUE(first->panels_[i]->shapeShared()) << i;
        EXPECT_EQ(&second->panels_[i]->shape(), &first->panels_[i]->shape()) << i;
    }
    ASSERT_TRUE(load(straightWing(6.0)));
    EXPECT_NE(&model_->panels_[0]->shape(), &first->panels_[0]->shape());

    auto* wing = dynamic_cast<VskPmWingPanel*>(second->panels_[0]);
    ASSERT_NE(wing, nullptr);
    VskPmPanelShape const* const shared = &wing->shape();
    double const area = wing->wingShape().area;
    wing->editWingShape().area = 99.0;
    wing->editShape().incidence = 0.2;
    wing->initPanelTransform();
    EXPECT_NE(&wing->shape(), shared);
    EXPECT_FALSE(wing->shapeShared());
    auto const& kept = dynamic_cast<VskPmWingPanel const&>(*first->panels_[0]).wingShape();
    EXPECT_EQ(&kept, shared);
    EXPECT_EQ(kept.area, area);
    EXPECT_EQ(kept.incidence, 0.0);
    EXPECT_EQ(kept.rotation[2], 0.0);
    EXPECT_NE(liftOf(second), alone);
    EXPECT_EQ(liftOf(first), alone);
    // A later aircraft of the type still gets the unchanged shape.
    ASSERT_TRUE(load(straightWing(8.0)));
    EXPECT_EQ(&model_->panels_[0]->shape(), shared);

    // A panel copied in code holds its original's shape until either writes.
    VskPmWingPanel copy = dynamic_cast<VskPmWingPanel const&>(*first->panels_[1]);
    copy.editWingShape().side_cd = 0.5;
    EXPECT_EQ(dynamic_cast<VskPmWingPanel const&>(*first->panels_[1]).wingShape().side_cd, 0.0);
    VskPmWingPanel original;
    VskPmWingPanel twin = original;
    twin.editWingShape().area = 3.0;
    EXPECT_EQ(original.wingShape().area, 1.0);
}

}  // namespace
