// The text widgets with the data tree's fonts on llvmpipe: line-edit keys
// and cursor, label sizes, word wrapping, tab columns, row layout and
// scrolling of the text widget, text windows, tooltips and the help file.

#include <GL/gl.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GLTestSupport.h"
#include "KbxRef.h"
#include "NyxContext.h"
#include "NyxFontManager.h"
#include "VskDataDir.h"
#include "windows/VskHelpWindow.h"
#include "controls/VskLineEdit.h"
#include "widgets/VskStyle.h"
#include "controls/VskTextLabel.h"
#include "controls/VskTextWidget.h"
#include "windows/VskTextWindow.h"
#include "widgets/VskToolTip.h"
#include "widgets/VskWidgetClock.h"
#include "WidgetGLFixture.h"

namespace {

constexpr int backspace = 8, return_key = 13, escape = 27, del = 127;
constexpr int left = 1100, up = 1101, right = 1102, page_up = 1104, page_down = 1105, home = 1106, end = 1107;

// Notes each line handed over, then passes it to the base class, whose textEnter does the echo
// into the text widget.
class Recording : public VskLineEdit {
public:
    using VskLineEdit::VskLineEdit;
    void textEnter(char const* text) override {
        entered_.emplace_back(text);
        VskLineEdit::textEnter(text);
    }
    std::vector<std::string> entered_;
};

class VskTextWidgetGLTest : public uitest::WidgetGLFixture {
protected:
    VskTextWidgetGLTest() : WidgetGLFixture(10.0) {}
    // Removes the files made by writeFile before the base fixture is torn down.
    void TearDown() override {
        for (auto const& f : files_) std::remove(f.c_str());
        WidgetGLFixture::TearDown();
    }
    static float textWidth(std::string const& s) {
        // The box holds the lower corner in elements 0 to 2 and the upper one in 3 to 5, so 3
        // minus 0 is the width and 4 minus 1 the height.
        float box[6];
        VskStyle::getDefaultFont()->getBBox(s, box);
        return box[3] - box[0];
    }
    // The items of a text widget oldest first, as "x,y:text".
    static std::vector<std::string> rows(VskTextWidget const& w) {
        std::vector<std::string> out;
        // New items enter items_ at the front, hence the reverse walk. Positions are cut to whole
        // numbers so that they compare as text.
        for (auto it = w.items_.rbegin(); it != w.items_.rend(); ++it)
            out.push_back(std::to_string(int((*it)->x_)) + "," + std::to_string(int((*it)->y_)) + ":" + (*it)->text_);
        return out;
    }
    std::string writeFile(std::string const& name, std::string const& content) {
        std::string const path = ::testing::TempDir() + "/" + name;
        // Binary mode keeps "\r\n" as written on every platform. The temporary stream closes at
        // the end of this statement, so the content is on disk before a test reads it.
        std::ofstream(path, std::ios::binary) << content;
        files_.push_back(path);
        return path;
    }
    // Most red over a rectangle of the test window.
    static int inkIn(int x0, int y0, int x1, int y1) {
        // The right and upper bounds are excluded. One bright pixel is enough to raise the result,
        // so a high value means something is drawn there and a low one that the whole rectangle is
        // dark.
        int ink = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) ink = std::max<int>(ink, readPixel(x, y)[0]);
        return ink;
    }
    NyxContext context_;
    std::vector<std::string> files_;
};

TEST(VskLineEdit, KeysEditAroundTheCursor) {
    struct Case {
        std::vector<int> keys;
        std::string text;
        int cursor;
    };
    // Two lefts after "abc" put the cursor at 1, so backspace takes the 'a' and leaves "bc" with
    // the cursor at 0; del then takes the 'b'. Keys that have nothing to do at either end still
    // count as handled.
    Case const cases[] = {
        {{'a', 'b', 'c', left, left, backspace}, "bc", 0},
        {{'a', 'b', 'c', left, left, backspace, del}, "c", 0},
        {{'a', 'b', home, 'x', end, 'y'}, "xaby", 4},
        {{'a', left, left, backspace, right, right, del}, "a", 1},  // ends hold
        {{'a', 0xE9, ' ', '~'}, "a\xE9 ~", 4},                      // high bytes are characters
    };
    for (Case const& c : cases) {
        VskLineEdit e(nullptr, 100, 100, 200, 24);
        for (int k : c.keys) EXPECT_TRUE(e.keyPressEvent(0, 0, k)) << k;
        EXPECT_EQ(e.text_, c.text);
        EXPECT_EQ(e.cursor_, c.cursor) << c.text;
    }
}

TEST(VskLineEdit, SpecialModifiedAndControlKeysAreRefused) {
    VskLineEdit e(nullptr, 100, 100, 200, 24);
    e.setText("abc");
    // Moves the cursor from 3 to 2, so that a wrongly accepted key could show as a move in either
    // direction or as a changed text.
    e.keyPressEvent(0, 0, left);
    for (int key : {up, 1103, page_up, page_down, 1001, 1010, escape, 1, 26, 31, 'a' + 1000000, 'a' + 100000,
                    left + 10000, 256, -5}) {
        EXPECT_FALSE(e.keyPressEvent(0, 0, key)) << key;
        EXPECT_EQ(e.text_, "abc") << key;
        EXPECT_EQ(e.cursor_, 2) << key;
    }
}

TEST(VskLineEdit, ReturnHandsOverTheLineAndEmptiesTheField) {
    Recording e(nullptr, 100, 100, 200, 24);
    EXPECT_TRUE(e.keyPressEvent(0, 0, return_key));
    for (int k : {'h', 'i'}) e.keyPressEvent(0, 0, k);
    // The cursor stands inside "hi" now; return must hand over the whole line, not just the part
    // before the cursor.
    e.keyPressEvent(0, 0, left);
    EXPECT_TRUE(e.keyPressEvent(0, 0, return_key));
    EXPECT_EQ(e.entered_, (std::vector<std::string>{"", "hi"}));
    EXPECT_EQ(e.text_, "");
    EXPECT_EQ(e.cursor_, 0);
}

TEST_F(VskTextWidgetGLTest, LineEditEchoesOnlyNonEmptyLinesIntoItsTextWidget) {
    Recording e(nullptr, 100, 100, 200, 24);
    e.text_widget_ = new VskTextWidget(nullptr, 100, 150, 200, 100, 0);
    e.keyPressEvent(0, 0, return_key);
    EXPECT_TRUE(e.text_widget_->items_.empty());
    e.setText("QNH 1013");
    e.keyPressEvent(0, 0, return_key);
    ASSERT_EQ(e.text_widget_->items_.size(), 1u);
    // The blank at the end comes from addTextLine, which puts one behind each word it lays out.
    EXPECT_EQ(e.text_widget_->items_.front()->text_, "QNH 1013 ");
}

TEST_F(VskTextWidgetGLTest, CursorBlockStandsBehindTheTextOrOnTheCharacter) {
    KbxRef<VskLineEdit> e = new VskLineEdit(nullptr, 128, 128, 200, 24);
    e->setText("Alpha");
    EXPECT_EQ(e->cursor_, 5);
    VskLineEdit::Block b = e->cursorBlock();
    // The widget's x is its centre: half the width of 200 to the left, then 10 of inner margin.
    float const left_edge = 128 - 100 + 10;
    // Behind the last character there is nothing to cover, so the block has a fixed width; on a
    // character it takes that character's width, as checked after the home key.
    EXPECT_FLOAT_EQ(b.w, 8);
    EXPECT_NEAR(b.x, left_edge + textWidth("Alpha"), 0.01);
    NyxFont* f = VskStyle::getDefaultFont();
    EXPECT_FLOAT_EQ(b.h, f->ascender() + f->descender() + 2);
    EXPECT_FLOAT_EQ(b.y, 128 - b.h / 2);

    e->keyPressEvent(0, 0, home);
    b = e->cursorBlock();
    EXPECT_FLOAT_EQ(b.x, left_edge);
    EXPECT_NEAR(b.w, textWidth("A"), 0.01);

    // The block is drawn: white ink where it stands, none past the text.
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    e->keyPressEvent(0, 0, end);
    b = e->cursorBlock();
    e->redrawEvent();
    // Four in from the left is the middle of the 8 wide block.
    auto const block = readPixel(int(b.x + 4), 128);
    EXPECT_GT(block[0], 200);
    EXPECT_LT(readPixel(int(b.x + b.w + 10), 128)[0], 10);
    EXPECT_EQ(glErrors(), 0u);
}

TEST_F(VskTextWidgetGLTest, LabelIsItsTextPlusTheMarginsAndNeverShrinks) {
    float box[6];
    VskStyle::getDefaultFont()->getBBox("12:34:56", box);
    int const tw = int(box[3] - box[0]), th = int(box[4] - box[1]);
    KbxRef<VskTextLabel> l = new VskTextLabel(nullptr, 50, 50, "12:34:56", true);
    EXPECT_FLOAT_EQ(l->width_, tw + 10);
    EXPECT_FLOAT_EQ(l->height_, th + 10);
    l->text_ = "1";
    // A shorter text must not make the label smaller; the size only grows, so "1" keeps the room
    // of "12:34:56". For the same reason the explicit 300 x 40 below stays as given.
    l->recalcWidthHeight();
    EXPECT_FLOAT_EQ(l->width_, tw + 10);
    EXPECT_FLOAT_EQ(l->height_, th + 10);
    KbxRef<VskTextLabel> big = new VskTextLabel(nullptr, 50, 50, 300, 40, "12:34:56", false);
    EXPECT_FLOAT_EQ(big->width_, 300);
    EXPECT_FLOAT_EQ(big->height_, 40);
}

TEST_F(VskTextWidgetGLTest, KeepsTheNewestHundredRows) {
    KbxRef<VskTextWidget> w = new VskTextWidget(nullptr, 100, 100, 200, 100, VskTextWidget::ScrollBar);
    for (int i = 0; i < 101; ++i) w->addTextLine(("line " + std::to_string(i)).c_str(), VskTextItem::Left);
    ASSERT_EQ(w->items_.size(), 100u);
    EXPECT_EQ(w->items_.back()->text_, "line 1 ");
    EXPECT_EQ(w->items_.front()->text_, "line 100 ");
    EXPECT_FLOAT_EQ(w->items_.front()->y_, 9);  // newest at the bottom
    // Slider value 0 is the bottom end, with the newest row in view.
    EXPECT_FLOAT_EQ(w->slider_->slider_val_, 0);
    // The floor of the slider size. By the rule 1 - overflow / 900, traced in
    // ScrollBarSizeFromTheOverflow, it is reached at an overflow of 810, and a hundred rows go
    // well past that.
    EXPECT_FLOAT_EQ(w->slider_->slider_size_, 0.1f);
}

TEST_F(VskTextWidgetGLTest, TabsStartColumnsAndLongWordsWrap) {
    KbxRef<VskHelpWindow> help = new VskHelpWindow(128, 128, 400, 300);
    VskTextWidget& w = *help->text_widget_;
    w.addTextLine("F1\thelp", VskTextItem::Left);
    // A tab splits the line into two items on one row. Columns are 75 apart, so the second starts
    // at 5 + 75 = 80.
    EXPECT_EQ(rows(w), (std::vector<std::string>{"5,9:F1 ", "80,9:help "}));

    // A word wider than the room: an empty row above it.
    w.items_.clear();
    std::string const wide(80, 'W');
    // Guards the case itself: were the word to fit in the default font, no wrapping would be
    // tested.
    ASSERT_GT(textWidth(wide), 400 - 10 - 24);
    w.addTextLine(wide.c_str(), VskTextItem::Left);
    ASSERT_EQ(w.items_.size(), 2u);
    EXPECT_EQ(w.items_.back()->text_, "");
    // The word is kept whole, not cut to the room.
    EXPECT_EQ(w.items_.front()->text_, wide + " ");
    EXPECT_GT(w.items_.back()->y_, w.items_.front()->y_);

    // A long second field wraps back to column 0 under its own start.
    w.items_.clear();
    std::string words;
    for (int i = 0; i < 30; ++i) words += "lift ";
    w.addTextLine(("Thermal\t" + words).c_str(), VskTextItem::Left);
    auto const r = rows(w);
    // Two items for the fields and at least one for a wrapped row.
    ASSERT_GE(r.size(), 3u);
    EXPECT_EQ(r[0].substr(0, 2), "5,") << r[0];
    EXPECT_EQ(r[1].substr(0, 3), "80,") << r[1];
    EXPECT_EQ(w.items_.back()->y_, (++w.items_.rbegin())->get()->y_);  // same row
    for (size_t i = 2; i < r.size(); ++i) EXPECT_EQ(r[i].substr(0, 2), "5,") << r[i];
    float const room = 400 - 10 - 24;
    // Item widths count from the start of their column, so column 1 has 75 less room than column
    // 0.
    for (auto const& item : w.items_) EXPECT_LE(float(item->column_ * 75) + item->width_, room) << item->text_;
}

TEST_F(VskTextWidgetGLTest, ScrollBarSizeFromTheOverflow) {
    KbxRef<VskTextWidget> w = new VskTextWidget(nullptr, 100, 100, 200, 100, VskTextWidget::ScrollBar);
    for (int i = 0; i < 10; ++i) {
        VskTextItem* item = new VskTextItem(w.get(), "", nullptr, NyxColor4f(1, 1, 1, 1), VskTextItem::Left);
        // The height is set by hand, so the numbers below do not depend on the font: 13 plus a gap
        // of 5 makes 18 a row.
        item->height_ = 13;
        w->addTextItem(item);
        // Four rows fit: 4 + 5 + 4 x 18 = 81 <= 95.
        if (i == 3) {
            // With no overflow the slider fills its track, and the wheel is refused as there is
            // nowhere to scroll.
            EXPECT_FLOAT_EQ(w->slider_->slider_size_, 1);
            EXPECT_FALSE(w->mouseWheelEvent(1, 0, 0, 0));
        }
    }
    // Ten rows need 4 + 5 + 10 x 18 = 189, which is 94 more than the 95 available. That overflow
    // is also the slider's highest value.
    EXPECT_NEAR(w->slider_->slider_size_, 1 - 94.0 / 900.0, 1e-5);
    EXPECT_FLOAT_EQ(w->slider_->max_val_, 94);
    EXPECT_FLOAT_EQ(w->scrollOffset(), 0);
    EXPECT_TRUE(w->mouseWheelEvent(1, 0, 0, 0));
    // One wheel step moves by one row.
    EXPECT_FLOAT_EQ(w->scrollOffset(), 18);
    EXPECT_TRUE(w->mouseWheelEvent(-1, 0, 0, 0));
    // Already at the bottom: the step is still taken, but the offset holds at 0.
    EXPECT_TRUE(w->mouseWheelEvent(-1, 0, 0, 0));
    EXPECT_FLOAT_EQ(w->scrollOffset(), 0);

    // Without a scroll bar the wheel is never taken.
    KbxRef<VskTextWidget> bare = new VskTextWidget(nullptr, 100, 100, 200, 20, 0);
    // Five rows overflow a height of 20, so the refusal comes from the missing scroll bar and not
    // from a lack of overflow.
    for (int i = 0; i < 5; ++i) bare->addTextLine("x", VskTextItem::Left);
    EXPECT_FALSE(bare->mouseWheelEvent(1, 0, 0, 0));
}

TEST_F(VskTextWidgetGLTest, TextWindowStacksLinesFromTheTop) {
    KbxRef<VskTextWindow> w = new VskTextWindow(100, 100, 50, 100, nullptr, 0);
    for (int i = 0; i < 3; ++i) {
        // Put in directly, without addTextLine, to fix the heights; the places are therefore unset
        // until recalcLines runs.
        w->items_.push_back(new VskTextItem(w.get(), "", nullptr, NyxColor4f(1, 1, 1, 1), VskTextItem::Left));
        w->items_.back()->height_ = 12;
    }
    w->recalcLines();
    // The first line's lower edge is 100 - 12 = 88; each further one lies 12 + 5 = 17 lower.
    EXPECT_FLOAT_EQ(w->items_[0]->y_, 88);
    EXPECT_FLOAT_EQ(w->items_[1]->y_, 71);
    EXPECT_FLOAT_EQ(w->items_[2]->y_, 54);

    // Widened to the longest line; earlier lines keep their place.
    w->addTextLine("Connection Error", VskTextItem::Right);
    float const wide = textWidth("Connection Error") + 10;
    EXPECT_FLOAT_EQ(w->width_, std::max(50.0f, wide));
    // Right-aligned text ends 5 short of the right edge, measured with the width after widening.
    EXPECT_FLOAT_EQ(w->items_[3]->x_, w->width_ - textWidth("Connection Error") - 5);
    w->addTextLine("ok", VskTextItem::Left);
    EXPECT_FLOAT_EQ(w->items_[4]->x_, 5);
}

TEST_F(VskTextWidgetGLTest, ToolTipShowsNearItsHotspot) {
    KbxRef<VskToolTip> t = new VskToolTip(80, 30, nullptr, 0);
    t->setHotspot(100, 100, 20);
    // The hotspot plus 5, half the tooltip's own size (40 and 15) and 10 more: the position is the
    // tooltip's centre, up and to the right of the hotspot.
    EXPECT_FLOAT_EQ(t->x_, 100 + 5 + 40 + 10);
    EXPECT_FLOAT_EQ(t->y_, 100 + 5 + 15 + 10);
    // 19 and 20 away on the two axes, about 27.6 in a straight line. It still counts as inside, so
    // the range is a square, with its edge included.
    EXPECT_TRUE(t->mouseMoveEvent(119, 80));
    EXPECT_TRUE(t->visible_);
    EXPECT_TRUE(t->isFadeIn());
    EXPECT_TRUE(t->mouseMoveEvent(121, 100));
    EXPECT_TRUE(t->isFadeOut());
    // Puts the clock past the fade. The tooltip turns invisible in redrawEvent, not when the
    // pointer leaves.
    now_ += 1;
    t->redrawEvent();
    EXPECT_FALSE(t->visible_);
}

TEST_F(VskTextWidgetGLTest, FilesAreReadWholeLineByLine) {
    std::string const long_line(2000, 'q');
    // Covers a "\r\n" ending, whose "\r" must not end up in the text, a line far longer than the
    // widget is wide, and a last line without a line break.
    std::string const path = writeFile("widget-lines.txt", "first\r\n" + long_line + "\nlast");
    // With FitWidth lines are not wrapped: the 2000 characters stay one item, and no blank is
    // added behind the text.
    KbxRef<VskTextWidget> w = new VskTextWidget(nullptr, 100, 100, 200, 100, VskTextWidget::FitWidth);
    ASSERT_TRUE(w->loadTextFile(path.c_str()));
    ASSERT_EQ(w->items_.size(), 3u);
    EXPECT_EQ(w->items_.back()->text_, "first");
    EXPECT_EQ((++w->items_.begin())->get()->text_, long_line);
    EXPECT_EQ(w->items_.front()->text_, "last");
    EXPECT_FALSE(w->loadTextFile((path + ".missing").c_str()));
    // A directory is no text file, though it opens as a stream.
    std::string const dir = path.substr(0, path.rfind('/'));
    EXPECT_FALSE(w->loadTextFile(dir.c_str()));
}

TEST_F(VskTextWidgetGLTest, HelpWindowShowsTheFirstLinesOfALongFileInColumns) {
    std::string text;
    for (int i = 0; i < 150; ++i) text += "key" + std::to_string(i) + "\tdoes " + std::to_string(i) + "\n";
    std::string const path = writeFile("widget-help.txt", text);
    KbxRef<VskHelpWindow> help = new VskHelpWindow(128, 128, 240, 200);
    ASSERT_TRUE(help->loadFile(path.c_str()));
    VskTextWidget& w = *help->text_widget_;
    // Two items for each of the 150 lines. The limit of a hundred that a plain scrolling text
    // widget keeps must not apply, or the start of the file would be lost.
    EXPECT_EQ(w.items_.size(), 300u);  // every row kept
    EXPECT_EQ(w.items_.back()->text_, "key0 ");
    EXPECT_FLOAT_EQ(w.scrollOffset(), w.slider_->max_val_);  // the top in view

    // Drawn: the first row's two columns at the top, in the tab columns.
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    help->show();
    now_ += 1;
    help->redrawEvent();
    help->redrawEvent();
    // The text widget's inner top: window top 228, minus 24, minus its
    // margin; its items start 5 in from the window's left edge.
    int const top = 228 - 24 - 5, left = 128 - 120 + 5;
    EXPECT_GT(inkIn(left, top - 25, left + 30, top), 200);
    EXPECT_GT(inkIn(left + 75, top - 25, left + 110, top), 200);
    EXPECT_LT(inkIn(left + 45, top - 25, left + 74, top), 60);  // the gap between the columns
    // Drawing has to leave the context stack empty and the scissor test off; otherwise whatever is
    // drawn next would be clipped to this window.
    EXPECT_EQ(context_.stackDepth(), 0u);
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
    EXPECT_EQ(glErrors(), 0u);
}

}  // namespace
