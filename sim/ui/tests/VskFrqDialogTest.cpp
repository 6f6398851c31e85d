// The radio frequency dialog: channel arithmetic from typed text, the text
// shown for a channel, and typing into the dialog as a pilot does.

#include <gtest/gtest.h>

#include "FakeFlightView.h"
#include "KbxRef.h"
#include "menus/VskFrqDialog.h"
#include "WidgetGLFixture.h"

namespace {

// A channel is a 25 kHz step up from 118.0, and part of a step is dropped: 122.51 lies 180.4 steps
// up and gives 180. Results stay within 0 to 759, so 117 gives 0 and 140 gives 759. Reading stops
// at the first character that is not part of a plain decimal number, so "1e300" counts as 1 and
// "0x80" as 0, both below the band.
TEST(VskRadioTest, TypedFrequencyGivesItsChannel) {
    struct Case {
        char const* text;
        int channel;
    };
    Case const cases[] = {
        {"118.05", 2},   {"118.0", 0},     {"118", 0},        {"118.024", 0},   {"118.025", 1},  {"122.51", 180},
        {"122.5", 180},  {"136.975", 759}, {"136.99", 759},   {"140", 759},     {"117", 0},      {"117.9999", 0},
        {"radio", 0},    {"", 0},          {"-5", 0},         {" 123.45", 218}, {"123.45MHz", 218},
        {"1e300", 0},    {"99999999999999999999999", 759},    {"nan", 0},       {"inf", 0},      {"0x80", 0},
    };
    for (Case const& c : cases) EXPECT_EQ(VskRadio::channelOf(c.text), c.channel) << '"' << c.text << '"';
    // A null pointer is valid input and gives channel 0, as text without a number does.
    EXPECT_EQ(VskRadio::channelOf(nullptr), 0);
}

// Two decimals are the least shown, and a third appears for odd channels: 2 reads 118.05, but 1
// needs 118.025. Typing that text back must give the same channel, so dropping part steps must not
// lose a channel to floating-point error.
TEST(VskRadioTest, ChannelShownWithTheDecimalsItNeeds) {
    struct Case {
        int channel;
        char const* text;
    };
    for (Case c : {Case{0, "118.00"}, Case{1, "118.025"}, Case{2, "118.05"}, Case{4, "118.10"}, Case{180, "122.50"},
                   Case{759, "136.975"}}) {
        EXPECT_EQ(VskRadio::channelText(c.channel), c.text) << c.channel;
        // What the dialog shows tunes the channel it shows.
        EXPECT_EQ(VskRadio::channelOf(VskRadio::channelText(c.channel).c_str()), c.channel);
    }
}

class VskFrqDialogTest : public uitest::WidgetGLFixture {
protected:
    void type(VskFrqDialog& d, char const* text) {
        for (char const* c = text; *c; ++c) d.keyPressEvent(0, 0, *c);
    }
    void erase(VskFrqDialog& d) {
        // Key 8 is backspace. Ten presses exceed the six characters of "122.70", so the last ones
        // reach an empty field and must do no harm there.
        for (int i = 0; i < 10; ++i) d.keyPressEvent(0, 0, 8);
    }
    // Shared by the dialogs of a test: the second one opens with 118.05 because the first stored
    // channel 2 here.
    vttest::FakeFlightView flight_;
};

TEST_F(VskFrqDialogTest, ReturnTunesTheTypedFrequencyAndEscapeLeavesIt) {
    KbxRef<VskFrqDialog> d = new VskFrqDialog(&flight_, 512, 384, 130, 50);
    EXPECT_EQ(d->title_, "Radio Frequency");
    EXPECT_EQ(d->edit_->text_, "122.70");  // the flight's channel 188
    EXPECT_FALSE(d->keyPressEvent(0, 0, 13));  // not shown yet
    d->show();
    erase(*d);
    type(*d, "118.05");
    EXPECT_TRUE(d->keyPressEvent(0, 0, 13));
    EXPECT_EQ(flight_.comm_channel_, 2);
    EXPECT_TRUE(d->isFadeOut());
    KbxRef<VskFrqDialog> again = new VskFrqDialog(&flight_, 512, 384, 130, 50);
    EXPECT_EQ(again->edit_->text_, "118.05");

    again->close_key_ = 100063;
    again->show();
    erase(*again);
    type(*again, "130");
    // 130 would be channel 480; Escape is handled but the flight stays on channel 2.
    EXPECT_TRUE(again->keyPressEvent(0, 0, 27));
    EXPECT_EQ(flight_.comm_channel_, 2);
    EXPECT_TRUE(again->isFadeOut());
    KbxRef<VskFrqDialog> third = new VskFrqDialog(&flight_, 512, 384, 130, 50);
    third->close_key_ = 100063;
    third->show();
    EXPECT_TRUE(third->keyPressEvent(0, 0, 100063));
    EXPECT_TRUE(third->isFadeOut());
    EXPECT_EQ(flight_.comm_channel_, 2);
}

}  // namespace
