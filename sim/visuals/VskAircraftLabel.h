#pragma once
// The information plate beside an aircraft: a pill-shaped row of the vario
// (dark part), a stripe in the aircraft's colour and the pilot's name with
// the competition number, and above it a box cycling through aircraft
// name, registration, altitude, speed and heading with a fade. Drawn in
// screen space at the projected position of its node.

#include <memory>
#include <string>

#include "KbxRef.h"
#include "NyxColor.h"
#include "NyxScratchTexture.h"
#include "NyxTextLabel.h"
#include "VskPlateGeometry.h"
#include "hooks/VskLabelHook.h"

class VskAircraft;
class VskOptions;

class VskAircraftLabel : public NyxTextLabel {
public:
    // 0 labels off, 1 full label, 2 without the field box; shared by all.
    static inline int labelMode = 0;

    // The show flags and the switch time are taken now; units, fading and
    // the background colour are read from options at every use.
    VskAircraftLabel(NyxScene* scene, NyxFont* font, VskOptions const& options);
    // Frees the texts' texture (in the current GL context).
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
    // from a texture holding the whole plate, boxes and texts, made again
    // when any of them changes; the field box and its text are separate
    // quads there, faded by the label's alpha. False, with nothing drawn,
    // when that texture cannot be made (no frame-buffer objects, no font,
    // a display list being compiled).
    bool drawCachedLabel(float x, float y) const;
    // The texture that plate is drawn from, 0 until it is first made.
    unsigned plateTexture() const { return cache_.texture; }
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
    // and vario, the field box and the field text, stacked in the texture.
    struct PlatePiece {
        int tx, ty, w, h;  // rectangle in the texture
        int dx, dy;        // its lower left from the plate's centre, pixels
    };
    struct PlateCache {
        unsigned texture = 0;
        unsigned fbo = 0;
        std::unique_ptr<NyxScratchTexture> scratch;
        int width = 0, height = 0;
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
