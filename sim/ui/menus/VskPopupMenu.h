#pragma once
// A window that shows its entries as a grid of rows x columns, a page at a
// time, filled column by column from the top. The user highlights an entry
// with the pointer or the arrow keys and chooses it with a release or
// Return: the entry's select() runs, then the menu hides. Arrows along the
// bottom turn the pages. While it fades out the menu takes no keys, clicks
// or releases.

#include <memory>
#include <string>
#include <vector>

#include "menus/VskMenuItem.h"
#include "widgets/VskWindow.h"

class NyxContext;

class VskPopupMenu : public VskWindow {
public:
    // Sized by the entries as they are added.
    VskPopupMenu(float x, float y, int rows, int columns, char const* title, int style);
    ~VskPopupMenu() override;

    // Takes the entry (null is ignored). Without a default font the entry is
    // refused with a line on standard error and stays the caller's: false.
    // With a font that has not loaded it is taken unmeasured.
    bool addItem(VskMenuItem* item);
    // The same for an entry made for the menu: a refused one is deleted.
    bool addItem(std::unique_ptr<VskMenuItem> item) {
        if (!addItem(item.get())) return false;
        item.release();
        return true;
    }
    // Deletes the entries; page, highlight and size stay.
    void clear();

    // Index of the cell under (x, y) on the current page, -1 outside the
    // grid. May name an empty cell past the last entry. The grid's bottom
    // and right edges lie outside it.
    int findCurrentItem(float x, float y) const;
    bool inLeftArrow(float x, float y) const;
    bool inRightArrow(float x, float y) const;

    bool keyPressEvent(float x, float y, int key) override;
    bool mouseClickEvent(float x, float y, int button) override;
    bool mouseReleaseEvent(float x, float y, int button) override;
    bool mouseMoveEvent(float x, float y) override;
    bool redrawEvent() override;

    int itemCount() const { return static_cast<int>(items_.size()); }
    int perPage() const { return rows_ * columns_; }
    int pageCount() const { return items_.empty() ? 0 : (itemCount() - 1) / perPage() + 1; }
    // "page/pages", shown while the entries take more than one page.
    std::string pageLabel() const;
    float cellWidth() const;
    float rowPitch() const { return item_height_ + margin_y_; }
    // Screen y of the grid's top edge.
    virtual float gridTop() const;

    int rows_;
    int columns_;
    int page_ = 0;
    std::vector<VskMenuItem*> items_;
    float item_width_ = 50;
    float item_height_ = 0;
    float prefix_width_ = 0;
    float items_top_ = 0;  // gridTop() at the last drawing
    int current_ = -1;
    int pressed_ = -1;
    bool left_hover_ = false;
    bool right_hover_ = false;

protected:
    // The entry's select(), then hide(); a drag begun by the press ends
    // where it brought the menu.
    void choose(int index);
    // The flat parts go before all text and draw in the flat state
    // (VskWidget::beginFlatDraw), which they leave as it is; the font
    // switches texturing on for its own draw. On the software renderer a
    // state change between draws costs as much as a large fill.
    // The highlight of entry i in the cell with that lower-left corner.
    void drawHighlight(int i, float cell_x, float cell_y);
    // The page arrows, as far as the entries need them.
    void drawArrows();
    // The page number, when there is more than a page.
    void drawPageLabel();
    // Screen y of the arrows' middle.
    float arrowY() const;
    // A table window's frame: pushes the GL state (the caller pops it),
    // sets the flat state and draws the rule under the column headings 47
    // px below the top. The rule goes right after the window's close
    // button, so that the lines are one group between the fills.
    void beginTable(NyxContext& ctx, float left, float bottom) const;

private:
    void moveCurrent(int delta);
    void drawLeftArrow();
    void drawRightArrow();
};
