// Popup menus on llvmpipe through the widget fixture: pages filled column
// by column, the page arrows and number read back, the keys and the
// pointer moving the highlight, choosing an entry and the grid's edges.

#include <GL/gl.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "KbxRef.h"
#include "NyxContext.h"
#include "menus/VskPopupMenu.h"
#include "widgets/VskStyle.h"
#include "WidgetGLFixture.h"

namespace {

// An entry that records its choice, and may open a window as it is chosen.
class RecordingItem : public VskMenuItem {
public:
    RecordingItem(std::string text, std::vector<std::string>* log, VskWindow* opens = nullptr)
        : log_(log), opens_(opens) {
        text_ = std::move(text);
    }
    void select() override {
        log_->push_back(text_);
        if (opens_) opens_->show();
    }
    std::vector<std::string>* log_;
    VskWindow* opens_;
};

class VskPopupMenuGLTest : public uitest::WidgetGLFixture {
protected:
    VskPopupMenuGLTest() : WidgetGLFixture(10.0) {}
    void SetUp() override {
        WidgetGLFixture::SetUp();
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
    // A 12 x 2 menu at the window's middle holding n entries "E0" ...
    KbxRef<VskPopupMenu> menu(int n, int rows = 12, int columns = 2, char const* title = "") {
        KbxRef<VskPopupMenu> m = new VskPopupMenu(128, 128, rows, columns, title, 0);
        for (int i = 0; i < n; ++i) m->addItem(new RecordingItem("E" + std::to_string(i), &chosen_));
        return m;
    }
    // Shown, faded in fully and drawn once.
    void open(VskPopupMenu& m) {
        m.show();
        now_ += 1;
        glClear(GL_COLOR_BUFFER_BIT);
        ASSERT_TRUE(m.redrawEvent());
    }
    // Middle of the cell in column c, row r of the shown page.
    static void cell(VskPopupMenu const& m, int c, int r, float& x, float& y) {
        x = m.getGlobalX() - 0.5f * m.width_ + (c + 0.5f) * m.cellWidth();
        y = m.gridTop() - (r + 0.5f) * m.rowPitch();
    }
    static float arrowY(VskPopupMenu const& m) { return m.getGlobalY() - 0.5f * m.height_ + 2 * m.margin_y_; }
    // Red of a pixel: the menu's fill is pure blue, its ink white.
    int red(float x, float y) { return readPixel(static_cast<int>(x), static_cast<int>(y))[0]; }
    bool leftArrowDrawn(VskPopupMenu const& m) {
        return red(m.getGlobalX() - 0.5f * m.width_ + m.margin_x_ + 7, arrowY(m)) > 120;
    }
    bool rightArrowDrawn(VskPopupMenu const& m) {
        return red(m.getGlobalX() + 0.5f * m.width_ - m.margin_x_ - 7, arrowY(m)) > 120;
    }
    // The brightest red along the bottom strip's middle: the page number.
    int pageNumberInk(VskPopupMenu const& m) {
        int ink = 0;
        for (int dx = -12; dx <= 12; ++dx)
            for (int dy = -6; dy <= 6; ++dy) ink = std::max(ink, red(m.getGlobalX() + dx, arrowY(m) + dy));
        return ink;
    }
    NyxContext context_;
    std::vector<std::string> chosen_;
};

TEST_F(VskPopupMenuGLTest, ThirtyEntriesMakeTwoPagesFilledColumnByColumn) {
    KbxRef<VskPopupMenu> m = menu(30);
    ASSERT_EQ(m->itemCount(), 30);
    open(*m);
    float x, y;
    struct Case {
        int page, column, row, entry;
    };
    for (Case c : {Case{0, 0, 0, 0}, Case{0, 0, 11, 11}, Case{0, 1, 0, 12}, Case{0, 1, 11, 23}, Case{1, 0, 0, 24},
                   Case{1, 0, 5, 29}, Case{1, 0, 6, 30}, Case{1, 1, 0, 36}}) {
        m->page_ = c.page;
        cell(*m, c.column, c.row, x, y);
        EXPECT_EQ(m->findCurrentItem(x, y), c.entry) << c.page << " " << c.column << " " << c.row;
    }
    m->page_ = 0;
    glClear(GL_COLOR_BUFFER_BIT);
    m->redrawEvent();
    EXPECT_EQ(m->pageLabel(), "1/2");
    EXPECT_FALSE(leftArrowDrawn(*m));
    EXPECT_TRUE(rightArrowDrawn(*m));
    EXPECT_GT(pageNumberInk(*m), 120);
    m->page_ = 1;
    glClear(GL_COLOR_BUFFER_BIT);
    m->redrawEvent();
    EXPECT_EQ(m->pageLabel(), "2/2");
    EXPECT_TRUE(leftArrowDrawn(*m));
    EXPECT_FALSE(rightArrowDrawn(*m));

    // 24 fill one page exactly: no room along the bottom, no arrows, no number.
    KbxRef<VskPopupMenu> full = menu(24);
    EXPECT_FLOAT_EQ(full->height_, 12 * full->rowPitch());
    EXPECT_FLOAT_EQ(m->height_, 12 * m->rowPitch() + 2 * m->margin_y_ + 10);
    open(*full);
    EXPECT_EQ(full->pageCount(), 1);
    EXPECT_FALSE(leftArrowDrawn(*full));
    EXPECT_FALSE(rightArrowDrawn(*full));
    // Empty: nothing along the bottom either.
    KbxRef<VskPopupMenu> empty = menu(0);
    empty->show();
    now_ += 1;
    glClear(GL_COLOR_BUFFER_BIT);
    empty->redrawEvent();
    EXPECT_EQ(empty->pageCount(), 0);
    EXPECT_FALSE(empty->keyPressEvent(0, 0, 13));
}

TEST_F(VskPopupMenuGLTest, EntriesAndTheHighlightAreDrawnInTheirCells) {
    KbxRef<VskPopupMenu> m = menu(5, 5, 1);
    open(*m);
    float x, y;
    auto inkIn = [&](int row) {
        cell(*m, 0, row, x, y);
        int ink = 0;
        for (int dx = -20; dx <= 20; ++dx)
            for (int dy = -4; dy <= 4; ++dy) ink = std::max(ink, red(x + dx, y + dy));
        return ink;
    };
    for (int r = 0; r < 5; ++r) EXPECT_GT(inkIn(r), 150) << r;  // every entry's text
    // The highlight lights the cell's box beside the text (its left end).
    m->current_ = 2;
    glClear(GL_COLOR_BUFFER_BIT);
    m->redrawEvent();
    cell(*m, 0, 2, x, y);
    float const left = m->getGlobalX() - 0.5f * m->width_;
    int const lit = red(left + 3, y);
    cell(*m, 0, 3, x, y);
    int const plain = red(left + 3, y);
    EXPECT_GT(lit, 40);
    EXPECT_EQ(plain, 0);
    // Pressed: the highlight brighter.
    m->pressed_ = 2;
    glClear(GL_COLOR_BUFFER_BIT);
    m->redrawEvent();
    cell(*m, 0, 2, x, y);
    EXPECT_GT(red(left + 3, y), lit + 5);
    EXPECT_EQ(context_.stackDepth(), 0u);
    EXPECT_EQ(glErrors(), 0u);
}

TEST_F(VskPopupMenuGLTest, KeysMoveTheHighlightWithinTheEntries) {
    constexpr int up = 1101, down = 1103, left = 1100, right = 1102, ctrl = 1000000;
    struct Case {
        int from, key, current, page;
    };
    Case const cases[] = {
        {5, right, 17, 0},        {17, right, 29, 1},  {29, right, 29, 1},  {5, left, 0, 0},
        {0, up, 0, 0},            {29, down, 29, 1},   {23, down, 24, 1},   {24, up, 23, 0},
        {-1, down, 0, 0},         {-1, right, 11, 0},  {-1, up, 0, 0},      {0, ctrl + right, 29, 1},
        {29, ctrl + left, 0, 0},  {35, down, 29, 1},
    };
    KbxRef<VskPopupMenu> m = menu(30);
    open(*m);
    for (Case const& c : cases) {
        m->current_ = c.from;
        EXPECT_TRUE(m->keyPressEvent(0, 0, c.key)) << c.from << " " << c.key;
        EXPECT_EQ(m->current_, c.current) << c.from << " " << c.key;
        EXPECT_EQ(m->page_, c.page) << c.from << " " << c.key;
    }
    EXPECT_FALSE(m->keyPressEvent(0, 0, 'x'));
    EXPECT_TRUE(chosen_.empty());
    m->current_ = 7;
    EXPECT_TRUE(m->keyPressEvent(0, 0, 13));
    EXPECT_EQ(chosen_, std::vector<std::string>{"E7"});
    EXPECT_TRUE(m->isFadeOut());
    // Fading out, it takes nothing more.
    EXPECT_FALSE(m->keyPressEvent(0, 0, down));
    EXPECT_EQ(m->current_, 7);
}

TEST_F(VskPopupMenuGLTest, TheRightArrowTurnsAPageAndTheCloseKeyCloses) {
    KbxRef<VskPopupMenu> m = menu(30);
    m->close_key_ = 'n';
    open(*m);
    float const ax = m->getGlobalX() + 0.5f * m->width_ - m->margin_x_ - 5;
    m->current_ = 5;
    EXPECT_TRUE(m->mouseReleaseEvent(ax, arrowY(*m), 1));
    EXPECT_EQ(m->current_, 29);
    EXPECT_EQ(m->page_, 1);
    float const bx = m->getGlobalX() - 0.5f * m->width_ + m->margin_x_ + 5;
    EXPECT_TRUE(m->mouseReleaseEvent(bx, arrowY(*m), 1));
    EXPECT_EQ(m->current_, 5);
    EXPECT_EQ(m->page_, 0);
    EXPECT_TRUE(chosen_.empty());
    EXPECT_TRUE(m->keyPressEvent(0, 0, 'n'));
    EXPECT_TRUE(m->isFadeOut());
}

TEST_F(VskPopupMenuGLTest, EmptyCellsAreNoEntries) {
    KbxRef<VskPopupMenu> m = menu(30);
    open(*m);
    m->page_ = 1;
    float x, y;
    cell(*m, 1, 3, x, y);  // index 39: past the last entry
    m->mouseMoveEvent(x, y);
    EXPECT_FALSE(m->mouseClickEvent(x, y, 1));
    EXPECT_EQ(m->pressed_, -1);
    m->mouseReleaseEvent(x, y, 1);
    EXPECT_EQ(m->current_, 39);
    EXPECT_FALSE(m->keyPressEvent(0, 0, 13));
    EXPECT_TRUE(chosen_.empty());
    EXPECT_FALSE(m->isFadeOut());
    // An entry's cell: pressed, then chosen by the release.
    cell(*m, 0, 2, x, y);
    m->mouseMoveEvent(x, y);
    EXPECT_TRUE(m->mouseClickEvent(x, y, 1));
    EXPECT_EQ(m->pressed_, 26);
    EXPECT_TRUE(m->mouseReleaseEvent(x, y, 1));
    EXPECT_EQ(chosen_, std::vector<std::string>{"E26"});
    EXPECT_EQ(m->pressed_, -1);
}

TEST_F(VskPopupMenuGLTest, TheGridsBottomAndRightEdgesAreOutside) {
    KbxRef<VskPopupMenu> m = menu(30);
    float const left = m->getGlobalX() - 0.5f * m->width_;
    float const right = left + 2 * m->cellWidth();
    float const top = m->gridTop(), bottom = top - 12 * m->rowPitch();
    float const mid = left + 0.5f * m->cellWidth();
    struct Case {
        float x, y;
        int entry;
    };
    // At the bottom edge of the left column the arithmetic would give the
    // right column's top entry (12); at the right edge, the next page's.
    Case const cases[] = {{mid, bottom, -1}, {mid, bottom + 0.5f, 11}, {mid, bottom - 0.5f, -1},
                          {mid, top, 0},     {mid, top + 0.5f, -1},    {right, top - 1, -1},
                          {right - 0.5f, top - 1, 12}, {left, top - 1, 0}, {left - 0.5f, top - 1, -1}};
    for (Case const& c : cases) EXPECT_EQ(m->findCurrentItem(c.x, c.y), c.entry) << c.x << ", " << c.y;
}

TEST_F(VskPopupMenuGLTest, MenuSizeFollowsTheEntriesAndTheTitle) {
    KbxRef<VskPopupMenu> m = new VskPopupMenu(128, 128, 3, 1, nullptr, 0);
    m->item_width_ = 100;
    m->margin_y_ = 10;
    for (char const* t : {"Pause", "Exit", "Screenshot"}) m->addItem(new RecordingItem(t, &chosen_));
    float box[6], th = 0;
    for (char const* t : {"Pause", "Exit", "Screenshot"}) {
        VskStyle::getDefaultFont()->getBBox(t, box);
        th = std::max(th, box[4] - box[1]);
    }
    ASSERT_GT(th, 5);
    EXPECT_FLOAT_EQ(m->width_, 110);
    EXPECT_FLOAT_EQ(m->height_, 3 * (th + 10));

    // A title adds its height and three margins; a prefix its own column.
    KbxRef<VskPopupMenu> titled = new VskPopupMenu(128, 128, 3, 1, "Pick", 7);
    ASSERT_GT(titled->title_height_, 5);
    auto* prefixed = new RecordingItem("Glider", &chosen_);
    prefixed->prefix_ = "1.";
    titled->addItem(prefixed);
    VskStyle::getDefaultFont()->getBBox("1.", box);
    EXPECT_FLOAT_EQ(titled->prefix_width_, box[3] - box[0]);
    EXPECT_FLOAT_EQ(titled->width_, 2 * 5 + 50 + 5 + titled->prefix_width_);
    EXPECT_FLOAT_EQ(titled->height_, 3 * titled->rowPitch() + titled->title_height_ + 15);

    // No font: refused, and the entry stays the caller's.
    VskStyle::cleanup();
    RecordingItem orphan("orphan", &chosen_);
    EXPECT_FALSE(m->addItem(&orphan));
    EXPECT_EQ(m->itemCount(), 3);
}

TEST_F(VskPopupMenuGLTest, AnEntryThatOpensAWindowFindsItsMenuHidden) {
    KbxRef<VskWindow> other = new VskWindow(60, 60, 50, 50, "", 0);
    struct Opener : RecordingItem {
        Opener(std::vector<std::string>* log, VskWindow* w, VskPopupMenu** menu)
            : RecordingItem("Open", log, w), menu_(menu) {}
        void select() override {
            RecordingItem::select();
            // The menu is hidden after this returns, not before.
            log_->push_back((*menu_)->isFadeOut() ? "already hiding" : "still open");
        }
        VskPopupMenu** menu_;
    };
    KbxRef<VskPopupMenu> m = new VskPopupMenu(128, 128, 3, 1, "", 0);
    VskPopupMenu* raw = m.get();
    m->addItem(new Opener(&chosen_, other.get(), &raw));
    open(*m);
    m->current_ = 0;
    EXPECT_TRUE(m->keyPressEvent(0, 0, 13));
    EXPECT_EQ(chosen_, (std::vector<std::string>{"Open", "still open"}));
    EXPECT_TRUE(m->isFadeOut());
    EXPECT_TRUE(other->isVisible());
    now_ += 1;
    EXPECT_FALSE(m->redrawEvent());
    EXPECT_FALSE(m->isVisible());
}

TEST_F(VskPopupMenuGLTest, APressOnAnEntryDragsTheMenuAndTheReleaseChoosesIt) {
    KbxRef<VskPopupMenu> m = menu(5, 5, 1);
    open(*m);
    float x, y;
    cell(*m, 0, 1, x, y);
    m->mouseMoveEvent(x, y);
    EXPECT_TRUE(m->mouseClickEvent(x, y, 1));
    EXPECT_TRUE(m->dragging_);
    EXPECT_TRUE(m->mouseDragEvent(x + 30, y - 20));
    // The entry moved with the menu: released over it, it is chosen.
    EXPECT_TRUE(m->mouseReleaseEvent(x + 30, y - 20, 1));
    EXPECT_EQ(chosen_, std::vector<std::string>{"E1"});
    EXPECT_FALSE(m->dragging_);
    EXPECT_FLOAT_EQ(m->x_, 158);
    EXPECT_FLOAT_EQ(m->y_, 108);
    EXPECT_FLOAT_EQ(m->getGlobalX(), 158);

    // A menu that may not move stays where it is.
    KbxRef<VskPopupMenu> fixed = menu(5, 5, 1);
    fixed->movable_ = false;
    open(*fixed);
    fixed->mouseMoveEvent(x, y);
    fixed->mouseClickEvent(x, y, 1);
    EXPECT_FALSE(fixed->mouseDragEvent(x + 30, y - 20));
    EXPECT_FLOAT_EQ(fixed->getGlobalX(), 128);
}

}  // namespace
