#pragma once
// Base of the 2-D widgets drawn over the scene: a node of a tree that owns
// its children, placed by its centre in pixels with y up from the bottom of
// the screen, relative to the parent's lower-left corner (screen coordinates
// for a widget without a parent). Events arrive in screen coordinates and
// are offered to the children in the order they were added, until one takes
// them. Colours are copied from VskStyle at construction and their alpha is
// scaled by the product of the fades up the tree.

#include <list>

#include "KbxObject.h"
#include "KbxRef.h"
#include "NyxColor.h"

class NyxContext;

class VskWidget : public KbxObject {
public:
    // Joins the parent's children when there is one.
    VskWidget(VskWidget* parent, float x, float y, float w, float h);
    ~VskWidget() override;

    virtual float getGlobalX() const;
    virtual float getGlobalY() const;
    virtual bool hasFocus() const { return has_focus_; }

    virtual bool keyPressEvent(float x, float y, int key);
    virtual bool keyReleaseEvent(float x, float y, int key);
    virtual bool mouseClickEvent(float x, float y, int button);
    virtual bool doubleClickEvent(float x, float y, int button);
    virtual bool mouseReleaseEvent(float x, float y, int button);
    virtual bool mouseWheelEvent(int delta, float x, float y, int button);
    // Sets the hover flag: strictly inside the widget's rectangle.
    virtual bool mouseMoveEvent(float x, float y);
    virtual bool mouseDragEvent(float x, float y);
    // Draws the children, each on top of the ones before; false.
    virtual bool redrawEvent();
    // True when the widget's text may go out after all its flat parts, over
    // them: none of its shapes is meant to cover its own text. The window
    // stack then draws its text in one run.
    virtual bool textOnTop() const { return false; }
    virtual bool idleEvent(double dt);

    void setParent(VskWidget* p) { parent_ = p; }
    // Not removed from an earlier parent.
    void addChild(VskWidget* w);

    bool isVisible() const;
    bool isFadeIn() const { return fade_in_; }
    bool isFadeOut() const { return fade_out_; }
    // Own fade times those of the ancestors.
    float getFade() const;

    void applyFGColor() const { applyColor(fg_color_); }
    void applyBGColor() const { applyColor(bg_color_); }
    void applyHiColor() const { applyColor(hi_color_); }
    void applyColor(NyxColor4f const& c) const;
    // The foreground, dimmed unless the pointer is over it.
    void applyFGColor(bool lit) const;
    // The colours those set: with the fades in alpha.
    NyxColor4f fadedColor(NyxColor4f const& c) const { return NyxColor4f(c.r, c.g, c.b, c.a * getFade()); }
    NyxColor4f fgColor(bool lit) const;
    // Flat 2-D drawing: no depth test, smooth blended lines, no texture.
    static void beginFlatDraw(NyxContext& ctx);

    // Default font, left end of the baseline at (x, y); nothing without a
    // font. The texture font switches texturing on for itself.
    void drawText(float x, float y, char const* text, NyxColor4f const& c) const;
    void drawText(float x, float y, char const* text) const { drawText(x, y, text, fg_color_); }
    // A black copy one pixel down and right first; leaves opaque white.
    void drawShadowText(float x, float y, char const* text, NyxColor4f const& c) const;
    void drawShadowText(float x, float y, char const* text) const { drawShadowText(x, y, text, fg_color_); }

    NyxColor4f bg_color_;
    NyxColor4f fg_color_;
    NyxColor4f hi_color_;
    VskWidget* parent_;
    std::list<KbxRef<VskWidget>> children_;
    float x_, y_;
    float width_, height_;
    float fade_ = 1;
    bool has_focus_ = false;
    bool fade_in_ = false;
    bool fade_out_ = false;
    bool visible_ = false;
    float mouse_x_ = 0, mouse_y_ = 0;
};
