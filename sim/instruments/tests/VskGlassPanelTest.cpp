// The panel file's blocks of the glass instruments: what they build, the
// flight the radio tunes, and the blocks refused.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "GlassFixtures.h"
#include "LogCapture.h"
#include "base/VskDigitalScreen.h"
#include "glass/VskCAI302.h"
#include "glass/VskCommRadio.h"
#include "glass/VskEDCS.h"
#include "panel/VskInstrumentPanel.h"

namespace {

// The tests make their faulty panels by replacing exact pieces of this text, so a change of
// spacing or numbers in the args and vals lines has to be made in RefusedBlocks too.
char const* const glass_panel = R"(
cai302 {
   file = cai302.nyx
   pos = [ 0.875 0 -0.4 ]
   width = 0.08
   height = 0.08
   screen_pos = [ -0.001 0 0 ]
   screen_width = 0.04
   screen_height = 0.04
   max_sink = 4
   args = [ -4 5 ]
   vals = [ -120 150 ]
}
radio {
   file = radio.nyx
   pos = [ 0.875 0.2 -0.4 ]
   width = 0.1
   height = 0.1
   screen_pos = [ -0.001 -0.015 0 ]
   screen_width = 0.06
   screen_height = 0.03
}
edcs {
   file = edcs.nyx
   pos = [ 0.875 -0.2 -0.4 ]
   width = 0.1
   height = 0.1
   screen_pos = [ -0.001 -0.01 -0.01 ]
   screen_width = 0.07
   screen_height = 0.07
}
)";

// Each read builds a new panel in panel_, so nothing is left of an earlier one, and pointers taken
// from child are good only until the next read.
class VskGlassPanelTest : public glasstest::GlassTest {
protected:
    void SetUp() override {
        GlassTest::SetUp();
        makeData();
    }
    bool read(std::string const& text, std::vector<std::string>* log = nullptr) {
        panel_ = new VskInstrumentPanel(scene_.get());
        // Set before initialize, which builds the instruments, so that the flight is already there
        // for the blocks that use it.
        panel_->flight_ = &view_;
        // The capture lasts to the end of this function, and the texts are copied out while it is
        // still running.
        LogCapture capture(Kbx::LOG_WARNING);
        bool const ok = panel_->initialize(data_.write("panel.dat", text).c_str(), nullptr, view_.options_);
        if (log) *log = capture.texts();
        return ok;
    }
    // Null both for an index past the end and for a child of another type, so a test can check the
    // order and the kind of the instruments in one step.
    template <class T>
    T* child(size_t i) {
        auto const& c = panel_->getChildren();
        return i < c.size() ? dynamic_cast<T*>(c[i].get()) : nullptr;
    }
    KbxRef<VskInstrumentPanel> panel_;
};

TEST_F(VskGlassPanelTest, BlocksBuildTheThreeInstruments) {
    ASSERT_TRUE(read(glass_panel));
    ASSERT_EQ(panel_->getChildren().size(), 3u);
    VskCAI302* cai = child<VskCAI302>(0);
    VskCommRadio* radio = child<VskCommRadio>(1);
    VskEDCS* edcs = child<VskEDCS>(2);
    ASSERT_TRUE(cai && radio && edcs);
    // The limits of the needle come from the first and last entry of args, not from max_sink.
    EXPECT_EQ(cai->min_value_, -4);
    EXPECT_EQ(cai->max_value_, 5);
    EXPECT_FLOAT_EQ(cai->screen_->width_, 0.04f);
    EXPECT_FLOAT_EQ(radio->screen_->center_.y, -0.015f);
    EXPECT_FLOAT_EQ(edcs->screen_->height_, 0.07f);
    // The second number of pos ends up as the y translation of the instrument.
    EXPECT_FLOAT_EQ(edcs->getTransMatrix()(1, 3), -0.2f);
    // The radio tunes the panel's flight.
    radio->setFrq(130.0);
    EXPECT_EQ(view_.comm_channel_, 480);
}

TEST_F(VskGlassPanelTest, RefusedBlocks) {
    std::vector<std::string> log;
    std::string one_row = glass_panel;
    // The length given must be that of the text searched for, 15 characters here and 19 for vals;
    // otherwise part of the old line would be left over. Both lists are cut to one entry, so they
    // still match in length and the block gets as far as the instrument's own check.
    one_row.replace(one_row.find("args = [ -4 5 ]"), 15, "args = [ 0 ]");
    one_row.replace(one_row.find("vals = [ -120 150 ]"), 19, "vals = [ 0 ]");
    EXPECT_FALSE(read(one_row, &log));
    // The first bad block ends the reading: the radio and edcs blocks after it are sound but are
    // not built.
    EXPECT_TRUE(panel_->getChildren().empty());
    EXPECT_NE(std::find(log.begin(), log.end(), "VskInstrumentPanel error: CAI302 init failed!"), log.end());

    std::string mismatch = glass_panel;
    // Two args against three vals. This is caught as a mismatch with its own message, apart from
    // the failed init above.
    mismatch.replace(mismatch.find("vals = [ -120 150 ]"), 19, "vals = [ 1 2 3 ]");
    EXPECT_FALSE(read(mismatch, &log));
    EXPECT_NE(std::find(log.begin(), log.end(), "VskInstrumentPanel error: CAI302 table mismatch!"), log.end());

    // Without offscreen screens: the computer as a needle vario, the other
    // two passed over.
    view_.options_.use_fbo = view_.options_.use_pbuffer = false;
    // Passing over a block for want of a screen is not an error, so the read succeeds.
    EXPECT_TRUE(read(glass_panel, &log));
    ASSERT_EQ(panel_->getChildren().size(), 1u);
    ASSERT_NE(child<VskCAI302>(0), nullptr);
    EXPECT_EQ(child<VskCAI302>(0)->screen_.get(), nullptr);
}

}  // namespace
