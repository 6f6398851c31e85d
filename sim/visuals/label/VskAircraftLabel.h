#pragma once
// The information plate beside an aircraft: a pill-shaped row of the vario
// (dark part), a stripe in the aircraft's colour and the pilot's name with
// the competition number, and above it a box cycling through aircraft
// name, registration, altitude, speed and heading with a fade. Drawn in
// screen space at the projected position of its node.

#include <string>

#include "KbxRef.h"
#include "NyxColor.h"
#include "NyxTextLabel.h"
#include "VskPlateAtlas.h"
#include "VskPlateGeometry.h"
#include "hooks/VskLabelHook.h"

class VskAircraft;
class VskOptions;
struct VskPlateDraw;

class VskAircraftLabel : public NyxTextLabel {
public:
    // 0 labels off, 1 full label, 2 without the field box; shared by all.
    static inline int labelMode = 0;

    // The show flags and the switch time are taken now; units, fading and
    // the background colour are read from options at every use.
    VskAircraftLabel(NyxScene* scene, NyxFont* font, VskOptions const& options);
    // Gives the plate's cell back to the atlas.
    ~VskAircraftLabel() override;

    void setColor(NyxColor4f const& c);
    // dt in real time.
    void update(double dt, VskAircraft const& aircraft);
    // To the next field that is shown; stays when no other one is.
    void switchMode();
    // Title, vario line and field text.
    void updateText(VskAircraft const& aircraft);

    // Boxes of the plate in pixels, each a centre and a size.
    struct Box {
        float x, y, w, h;
    };
    struct Layout {
        float left, cx;
        Box title, stripe, vario;
        bool has_field;
        Box field;
        float title_x, vario_x, text_y, field_x, field_y;
    };
    Layout layout(float x, float y, bool centred) const;
    // In the current 2-D pixel projection, the row at height y, centred on
    // x or starting at it.
    void drawLabel(float x, float y, bool centred) const;
    // The same plate centred on the whole pixel nearest (x, y), copied
    // from a cell of the plate atlas holding the whole plate, boxes and
    // texts, made again when any of them changes; the field box and its
    // text are separate quads there, faded by the label's alpha. False,
    // with nothing drawn, when that cell cannot be made (no frame-buffer
    // objects, no font, a display list being compiled, a plate larger
    // than an atlas page).
    bool drawCachedLabel(float x, float y) const;
    // What drawCachedLabel draws, made ready and described instead of
    // drawn (the viewport left to the caller); false as there.
    bool plateDraw(float x, float y, VskPlateDraw& plate) const;
    // The atlas page that plate is drawn from, 0 until it is first made.
    unsigned plateTexture() const;
    // Under a collecting label group the plate is handed to the group.
    void redraw(NyxCamera const& camera, AmxTransform3f const& modelview) override;

    NyxColor4f color_{1, 1, 0, 1};
    double switch_time_;
    double timer_ = 0.0;
    double fade_time_ = 0.5;
    double alpha_ = 1.0;
    int field_index_ = 0;  // aircraft name, registration, altitude, speed, heading
    bool show_field_[5];
    bool switched_ = false;
    std::string vario_text_;
    std::string field_text_;

private:
    VskOptions const& options_;
    // Kept between frames so drawing allocates nothing once warm.
    mutable Vsk::PlateGeometry plate_;

    // The plate rendered once with premultiplied colour, so it blends over
    // the scene as the direct draw does: the row of boxes with the title
    // and vario, the field box and the field text, stacked in its cell.
    struct PlatePiece {
        int tx, ty, w, h;  // rectangle in the atlas page
        int dx, dy;        // its lower left from the plate's centre, pixels
    };
    struct PlateCache {
        VskPlateAtlas::Cell cell;
        bool valid = false;
        std::string title, vario, field;
        NyxFont const* font = nullptr;
        NyxColor4f colour;
        float background[4] = {0, 0, 0, 0};
        PlatePiece pieces[3];
    };
    bool cacheIsFresh() const;
    bool renderPlateCache() const;
    // The row's boxes: title, colour stripe and vario, in the order they
    // overlap; the field box on its own, as it fades.
    void addRowBoxes(Vsk::PlateGeometry& plate, Layout const& l) const;
    void addFieldBox(Vsk::PlateGeometry& plate, Layout const& l, float alpha) const;
    mutable PlateCache cache_;
};

// The aircraft's label hook: holds the plate and takes it out of the scene
// when the aircraft lets it go.
class VskLabelVisual : public VskLabelHook {
public:
    VskLabelVisual(NyxScene* scene, NyxFont* font, VskOptions const& options);
    ~VskLabelVisual() override;

    void setHidden(bool hidden) override { label_->hidden_ = hidden; }
    void update(double dt, VskAircraft const& aircraft) override { label_->update(dt, aircraft); }
    void setText(std::string const& text) override;
    void setColor(VskColor4f const& colour) override;
    VskColor4f getColor() const override;

    KbxRef<VskAircraftLabel> label_;
};
