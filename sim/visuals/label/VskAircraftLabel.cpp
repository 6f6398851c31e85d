/*
 * Draws the plate beside an aircraft, from a cached texture where it can and box by box otherwise.
 * update runs the timer that picks the next field, fades it and has updateText rebuild the
 * strings; layout turns string widths into boxes and text positions. redraw projects the node to a
 * pixel, then hands the plate to a collecting group, copies it from its atlas cell or falls back
 * to drawLabel. Both ways share layout, addRowBoxes and addFieldBox, so they look alike. The cache
 * stores the values it was made from, and a difference in one of them has the plate made again at
 * the next draw.
 */
#include "VskAircraftLabel.h"

#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "NyxCamera.h"
#include "NyxFont.h"
#include "NyxGL.h"
#include "NyxGroup.h"
#include "NyxScratchTexture.h"
#include "NyxState.h"
#include "VskAircraft.h"
#include "VskConstants.h"
#include "VskLabelGroup.h"
#include "VskOptions.h"
#include "VskPlateAtlas.h"
#include "VskPlateGeometry.h"
#include "hooks/VskPeerAircraft.h"

namespace {

// snprintf cuts the result at 63 characters and still ends it with a null, so a long number is
// shortened and cannot overrun the buffer.
std::string format(char const* fmt, double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, v);
    return buf;
}

std::string formatInt(char const* fmt, int v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, v);
    return buf;
}

// Without a font the sizes are 0, so layout still works and its boxes shrink to their 5 pixel
// margins.
void widthHeight(NyxFont const* font, std::string const& text, int& w, int& h) {
    w = h = 0;
    if (font) font->getWidthHeight(text, w, h);
}

}  // namespace

// The order of the show flags is the meaning of field_index_: entry 2 is altitude here and case 2
// in updateText. A new field needs both places, the array size and the 5 in switchMode. "not set"
// stands as the title until a text is given.
VskAircraftLabel::VskAircraftLabel(NyxScene* scene, NyxFont* font, VskOptions const& options)
    : NyxTextLabel(scene, "not set", font),
      switch_time_(options.l_switch_time),
      show_field_{options.l_ac_3d, options.l_reg_3d, options.l_alt_3d, options.l_speed_3d, options.l_hdg_3d},
      options_(options) {
    // Made before any colour is set, because setColor writes through state_ without testing it.
    state_ = new NyxState;
}

// Runs as well when no plate was ever made; the cell passed is then still the default one.
VskAircraftLabel::~VskAircraftLabel() { VskPlateAtlas::current().release(cache_.cell); }

// color_ paints the stripe and is part of the cache key, so a new colour makes the cached plate
// stale without a further call.
void VskAircraftLabel::setColor(NyxColor4f const& c) {
    color_ = c;
    state_->setNewColor(c);
}

// Looks at the four other fields in ring order. From field 3 with only field 1 shown it tries 4, 0
// and then 1, and stops there; if none is shown the index keeps its value.
void VskAircraftLabel::switchMode() {
    for (int i = 1; i < 5; ++i) {
        int const j = (field_index_ + i) % 5;
        if (show_field_[j]) {
            field_index_ = j;
            return;
        }
    }
}

// Rebuilds all three strings from the aircraft's present values. update calls this at a switch and
// not each frame, so numbers stand still in between and the cached plate can be reused.
void VskAircraftLabel::updateText(VskAircraft const& aircraft) {
    std::string name;
    if (VskPeerAircraft const* peer = aircraft.asPeerAircraft()) {
        name = peer->playerName();
    } else {
        std::istringstream words(aircraft.pilot_name_);
        // Each word overwrites the one before, so the last word of the name remains; a blank name
        // leaves it empty and becomes "Unknown".
        for (std::string w; words >> w;) name = w;
        if (name.empty()) name = "Unknown";
    }
    text_ = name + " (" + aircraft.comp_id_ + ")";
    // The title's length has changed, and with it the bounds worked out from the text.
    invalidateBSphere();

    bool const imperial = options_.units == 1;
    float v = static_cast<float>(imperial ? aircraft.te_vario_ * Vsk::ms2kts : aircraft.te_vario_);
    // Clamped after the unit conversion, so the text keeps to the sign, digit, point and digit
    // that layout reserves with "-X.X". A climb of 12.3 shows as +9.9.
    if (v > 9.9f) v = 9.9f;
    if (v < -9.9f) v = -9.9f;
    vario_text_ = format("%+.1f", static_cast<double>(v));

    switch (field_index_) {
    case 0:
        field_text_ = aircraft.type_;
        break;
    case 1:
        field_text_ = aircraft.registration_;
        break;
    case 2:
        field_text_ = imperial ? formatInt("%d ft", static_cast<int>(aircraft.alt_ * Vsk::meter2feet))
                               : formatInt("%d m", static_cast<int>(aircraft.alt_));
        break;
    case 3:
        // The cast drops the fraction instead of rounding: 27.7 m/s is 99.72 km/h and shows as 99.
        // Altitude and heading are cut the same way, so a heading of 359.9 reads 359.
        field_text_ = imperial ? formatInt("%d kts", static_cast<int>(aircraft.eas_ * Vsk::ms2kts))
                               : formatInt("%d km/h", static_cast<int>(aircraft.eas_ * 3.6));
        break;
    case 4:
        field_text_ = formatInt("HDG: %d", static_cast<int>(aircraft.heading_deg_));
        break;
    default:
        field_text_.clear();
    }
}

// One cycle is a wait of switch_time_, a fade out and a fade in of fade_time_ each. With a 5 s
// wait and 0.5 s fades, alpha_ is 0.5 at 5.25 s, 0 at 5.5 s, 0.5 again at 5.75 s, and at 6 s the
// timer starts over.
void VskAircraftLabel::update(double dt, VskAircraft const& aircraft) {
    timer_ += dt;
    if (timer_ < switch_time_) return;
    if (!options_.fade_labels) {
        timer_ = 0.0;
        switchMode();
        updateText(aircraft);
        return;
    }
    // u runs from 0 to 1 over the fade out. The text must not change in this half, as the old
    // field can still be seen.
    double const u = (timer_ - switch_time_) / fade_time_;
    if (u <= 1.0) {
        alpha_ = 1.0 - u;
        return;
    }
    // switched_ lets the field advance once per cycle, although this half is entered on many
    // frames. It happens where alpha_ is near 0, so the change of text is hidden.
    if (!switched_) {
        switched_ = true;
        switchMode();
        updateText(aircraft);
    }
    alpha_ = (timer_ - switch_time_ - fade_time_) / fade_time_;
    // alpha_ can end a little above 1 here, which is why the drawing code clamps it. A single long
    // step may pass both fades; it then switches once and ends the cycle in the same call.
    if (alpha_ >= 1.0) {
        timer_ = 0.0;
        switched_ = false;
    }
}

// From left to right the row is the vario box of width R, the 5 pixel stripe and the title box of
// width A. With tw 95, rw 25 and x 200 centred, A is 100 and R 30, so the row is 135 wide and
// starts at 132.5; the stripe is centred at 165 and the title at 217.5.
VskAircraftLabel::Layout VskAircraftLabel::layout(float x, float y, bool centred) const {
    int tw, th, vw, vh, rw, rh, fw, fh;
    NyxFont const* font = font_.get();
    widthHeight(font, text_, tw, th);
    widthHeight(font, vario_text_, vw, vh);
    // The vario box is sized by this fixed sample and not by the present text, so the row does not
    // change width as the value moves.
    widthHeight(font, "-X.X", rw, rh);
    widthHeight(font, field_text_, fw, fh);
    float const H = static_cast<float>(fh + 5), A = static_cast<float>(tw + 5), R = static_cast<float>(rw + 5);
    Layout l{};
    l.cx = centred ? x : x + (A + 5 + R) / 2;
    l.left = l.cx - (A + 5 + R) / 2;
    l.title = {l.left + R + 5 + A / 2, y, A, H};
    l.stripe = {l.left + R + 2.5f, y, 5, H + 10};
    l.vario = {l.left + R / 2, y, R, H};
    l.has_field = labelMode == 1;
    l.field = {l.cx, y + 2 * H, static_cast<float>(fw + 5), H};
    l.title_x = l.left + R + 5 + A / 2 - static_cast<float>(tw) / 2;
    // Right-aligned, with the text ending 7 pixels before the box's right edge, so the last digit
    // keeps its place whatever the width of the others.
    l.vario_x = l.left + R - static_cast<float>(vw) - 7;
    l.text_y = y - static_cast<float>(fh) / 2;
    l.field_x = l.cx - static_cast<float>(fw) / 2;
    l.field_y = y + 2 * H - static_cast<float>(fh) / 2;
    return l;
}

// The direct draw, which needs no atlas or frame-buffer object. The caller must have set a
// projection of one unit per pixel with y upwards, since the field box sits above the row at y + 2
// * H.
void VskAircraftLabel::drawLabel(float x, float y, bool centred) const {
    Layout const l = layout(x, y, centred);
    float const a = static_cast<float>(std::min(std::max(alpha_, 0.0), 1.0));
    // Everything changed here goes back for the states drawn after; the
    // texture binding (the font's glyphs) by hand, as saving the whole
    // texture group costs more than the plate's drawing.
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_COLOR_BUFFER_BIT);
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

    // Every box in one draw, in the order they overlap.
    Vsk::PlateGeometry& plate = plate_;
    plate.clear();
    addRowBoxes(plate, l);
    if (l.has_field) addFieldBox(plate, l, a);
    plate.draw();

    // With no font the boxes are still drawn, just without texts.
    if (NyxFont const* font = font_.get()) {
        glEnable(GL_TEXTURE_2D);
        glColor4f(1, 1, 1, 1);
        font->output(l.title_x, l.text_y, text_);
        font->output(l.vario_x, l.text_y, vario_text_);
        if (l.has_field) {
            glColor4f(1, 1, 1, a);
            font->output(l.field_x, l.field_y, field_text_);
        }
    }
    glPopAttrib();
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
}

// The order matters, as later boxes cover earlier ones where they meet. The stripe is 10 pixels
// taller than the boxes and so stands out by 5 above and below.
void VskAircraftLabel::addRowBoxes(Vsk::PlateGeometry& plate, Layout const& l) const {
    float const* bg = options_.label_bg_color;
    plate.setColor(bg[0], bg[1], bg[2], bg[3]);
    plate.roundedBox(l.title.x, l.title.y, l.title.w, l.title.h, 5, 7);
    plate.setColor(color_.r, color_.g, color_.b, color_.a);
    plate.quad(l.stripe.x - 2.5f, l.stripe.y - l.stripe.h / 2, l.stripe.x + 2.5f, l.stripe.y - l.stripe.h / 2,
               l.stripe.x + 2.5f, l.stripe.y + l.stripe.h / 2, l.stripe.x - 2.5f, l.stripe.y + l.stripe.h / 2);
    plate.setColor(0, 0, 0, 0.8f);
    plate.roundedBox(l.vario.x, l.vario.y, l.vario.w, l.vario.h, 5, 13);
}

// The direct draw passes the fade as alpha. The cached plate is made with 1 and faded when its
// quads are drawn, so a fade does not have the texture made again.
void VskAircraftLabel::addFieldBox(Vsk::PlateGeometry& plate, Layout const& l, float alpha) const {
    float const* bg = options_.label_bg_color;
    plate.setColor(bg[0], bg[1], bg[2], bg[3] * alpha);
    plate.roundedBox(l.field.x, l.field.y, l.field.w, l.field.h, 5, 255);
}

namespace {

// What a piece of the plate covers, from the plate's centre.
struct Extent {
    // Starts inside out, so the first add sets all four edges without a special case.
    float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
    void add(float ax, float ay, float bx, float by) {
        x0 = std::min(x0, ax);
        y0 = std::min(y0, ay);
        x1 = std::max(x1, bx);
        y1 = std::max(y1, by);
    }
    // A box with its rounding on every side, whichever it has.
    void addBox(VskAircraftLabel::Box const& b) {
        add(b.x - b.w / 2 - 5, b.y - b.h / 2 - 5, b.x + b.w / 2 + 5, b.y + b.h / 2 + 5);
    }
    // Needs a font: renderPlateCache has returned by then if there is none.
    void addText(NyxFont const* font, std::string const& text, float x, float y) {
        float box[6];
        font->getBBox(text, box);
        add(x + box[0], y + box[1], x + box[3], y + box[4]);
    }
};

// Glyph quads lie inside their outline's box rounded out to whole pixels;
// one more keeps the pieces' edges clear of each other in the texture.
constexpr int pad = 1;

}  // namespace

// Whatever changes the look of the texture must be compared here, or an old plate stays on the
// screen. alpha_ and labelMode are left out on purpose: plateDraw applies both to the finished
// pieces. Units need no entry, as they show up in the texts.
bool VskAircraftLabel::cacheIsFresh() const {
    float const* bg = options_.label_bg_color;
    return cache_.valid && VskPlateAtlas::current().holds(cache_.cell) && cache_.font == font_.get() &&
           cache_.title == text_ && cache_.vario == vario_text_ && cache_.field == field_text_ &&
           cache_.colour == color_ && std::equal(bg, bg + 4, cache_.background);
}

unsigned VskAircraftLabel::plateTexture() const { return VskPlateAtlas::current().texture(cache_.cell); }

// Measures the three pieces, finds a cell that holds them stacked, renders them into the scratch
// texture and copies that into the cell. valid is cleared first and set again at the very end, so
// each early return leaves the cache stale and the caller draws directly.
bool VskAircraftLabel::renderPlateCache() const {
    cache_.valid = false;
    NyxFont const* font = font_.get();
    if (!font || !font->isLoaded() || !NyxGL::hasFBO()) return false;
    // Laid out round the origin: on the screen the plate's centre is a
    // whole pixel, so the texts keep their fraction of a pixel there. The
    // field is always made, whichever mode shows it.
    Layout l = layout(0, 0, true);
    l.has_field = true;
    Extent parts[3];
    parts[0].add(l.stripe.x - 2.5f, l.stripe.y - l.stripe.h / 2, l.stripe.x + 2.5f, l.stripe.y + l.stripe.h / 2);
    parts[0].addBox(l.title);
    parts[0].addBox(l.vario);
    parts[0].addText(font, text_, l.title_x, l.text_y);
    parts[0].addText(font, vario_text_, l.vario_x, l.text_y);
    parts[1].addBox(l.field);
    parts[2].addText(font, field_text_, l.field_x, l.field_y);
    // The cell is as wide as the widest piece and as high as all three together. With H 20 the
    // row's boxes reach from -15 to 15, padded to 32 rows, and the field box from 25 to 55, also
    // 32 rows; the pieces then start at heights 0, 32 and 64.
    int width = 1, height = 0;
    PlatePiece pieces[3];
    for (int i = 0; i < 3; ++i) {
        Extent const& e = parts[i];
        int const x0 = static_cast<int>(std::floor(e.x0)) - pad, x1 = static_cast<int>(std::ceil(e.x1)) + pad;
        int const y0 = static_cast<int>(std::floor(e.y0)) - pad, y1 = static_cast<int>(std::ceil(e.y1)) + pad;
        // An empty text leaves an empty piece.
        int const w = std::max(x1 - x0, 0), h = std::max(y1 - y0, 0);
        // The position is still relative to the cell, which suits drawing into the scratch from
        // its corner; the cell's place in the page is added once the copy is done.
        pieces[i] = {0, height, w, h, x0, y0};
        width = std::max(width, w);
        height += h;
    }

    // A cell with room keeps its place while the texts change a little.
    VskPlateAtlas& atlas = VskPlateAtlas::current();
    VskPlateAtlas::Cell& cell = cache_.cell;
    if (!atlas.holds(cell) || width > cell.w || height > cell.h) {
        VskPlateAtlas::Cell fresh;
        // The old cell is given back whether or not a new one was found, so a plate too large for
        // the atlas does not keep room it cannot use.
        bool const made = atlas.acquire(width, height, fresh);
        atlas.release(cell);
        if (!made) return false;
        cell = fresh;
    }
    GLuint const page = atlas.texture(cell);

    // The attribute stack does not cover frame-buffer bindings, so both are read here and put back
    // by hand. They are kept apart because the scene may draw to one buffer and read from another.
    GLint draw_fbo = 0, read_fbo = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw_fbo);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read_fbo);
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    // Unit 0 as the font and the boxes need it, whatever the scene left.
    glActiveTexture(GL_TEXTURE0);
    // Drawn into the scratch and copied into the cell, whose page is then
    // only ever sampled (see NyxScratchTexture).
    GLuint const scratch = atlas.scratch().texture(std::max(cell.w, cell.h));
    glBindFramebuffer(GL_FRAMEBUFFER, atlas.framebuffer());
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, scratch, 0);
    // When the check fails the drawing is skipped, but control still passes through the restoring
    // calls below before returning false.
    bool const complete = page != 0 && scratch != 0 && glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (complete) {
        glViewport(0, 0, cell.w, cell.h);
        glDisable(GL_SCISSOR_TEST);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_STENCIL_TEST);
        glDisable(GL_ALPHA_TEST);
        glDisable(GL_LIGHTING);
        glDisable(GL_FOG);
        glDisable(GL_CULL_FACE);
        for (GLenum gen : {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R, GL_TEXTURE_GEN_Q}) glDisable(gen);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        glMatrixMode(GL_TEXTURE);
        // Matrices are not saved by glPushAttrib either; each of the three stacks needs its own
        // push and a matching pop.
        glPushMatrix();
        glLoadIdentity();
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glLoadIdentity();
        gluOrtho2D(0, cell.w, 0, cell.h);
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        // Colour times its alpha, coverage combined as over the scene: the
        // quads then go on with (1, 1 - alpha) and come out as drawn there.
        glEnable(GL_BLEND);
        // A grey of 0.4 at alpha 0.5 is stored as 0.2 with alpha 0.5. Over a scene of 1.0 it later
        // gives 0.2 + 0.5 * 1.0 = 0.7, the same as blending it there directly.
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        Vsk::PlateGeometry& plate = plate_;
        // Shifts plate coordinates so that a piece's lower left falls on its corner in the cell.
        // For a field box with dy 24 and ty 32 the shift is 8, and its centre at 40 lands at 48,
        // midway between rows 32 and 64. The identity comes first so the shifts do not add up.
        auto place = [](PlatePiece const& p) {
            glLoadIdentity();
            glTranslatef(static_cast<float>(p.tx - p.dx), static_cast<float>(p.ty - p.dy), 0);
        };
        place(pieces[0]);
        glDisable(GL_TEXTURE_2D);
        plate.clear();
        addRowBoxes(plate, l);
        plate.draw();
        glEnable(GL_TEXTURE_2D);
        glColor4f(1, 1, 1, 1);
        font->output(l.title_x, l.text_y, text_);
        font->output(l.vario_x, l.text_y, vario_text_);
        // Box and text of the field are kept as separate pieces because each must fade by itself,
        // as in the direct draw; fading them as one merged picture would blend differently.
        place(pieces[1]);
        glDisable(GL_TEXTURE_2D);
        plate.clear();
        addFieldBox(plate, l, 1.0f);
        plate.draw();
        place(pieces[2]);
        glEnable(GL_TEXTURE_2D);
        glColor4f(1, 1, 1, 1);
        font->output(l.field_x, l.field_y, field_text_);
        glPopMatrix();
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_TEXTURE);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
        // The whole cell, so nothing of an earlier plate stays in it.
        NyxScratchTexture::copyInto(page, cell.x, cell.y, cell.w, cell.h);
    }
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(draw_fbo));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(read_fbo));
    glPopAttrib();
    if (!complete) return false;
    // The key is recorded after the drawing has succeeded, from the same members the plate was
    // drawn with, so cacheIsFresh compares like with like.
    cache_.valid = true;
    cache_.title = text_;
    cache_.vario = vario_text_;
    cache_.field = field_text_;
    cache_.font = font;
    cache_.colour = color_;
    std::copy(options_.label_bg_color, options_.label_bg_color + 4, cache_.background);
    for (int i = 0; i < 3; ++i) {
        cache_.pieces[i] = pieces[i];
        // Now in page coordinates, as emit needs them: a piece at 32 in a cell that starts at 256
        // is found at 288.
        cache_.pieces[i].tx += cell.x;
        cache_.pieces[i].ty += cell.y;
    }
    return true;
}

// Makes the plate if it is stale, then describes it. A fresh plate can be used even while a
// display list is compiled; just making one is refused.
bool VskAircraftLabel::plateDraw(float x, float y, VskPlateDraw& plate) const {
    if (!cacheIsFresh()) {
        // A list would keep the texture's upload instead of running it.
        GLint list = 0;
        glGetIntegerv(GL_LIST_INDEX, &list);
        if (list != 0 || !renderPlateCache()) return false;
    }
    float const a = static_cast<float>(std::min(std::max(alpha_, 0.0), 1.0));
    plate.texture = plateTexture();
    // Rounds to the nearest whole pixel, halves upwards: 100.4 gives 100 and 100.5 gives 101. A
    // fraction left here would blur the texels across neighbouring pixels.
    plate.x = std::floor(x + 0.5f);
    plate.y = std::floor(y + 0.5f);
    // The row is piece 0, so a count of 1 drops the field box and its text without touching the
    // texture. All three entries are filled in either case.
    plate.pieces = labelMode == 1 ? 3 : 1;
    for (int i = 0; i < 3; ++i) {
        PlatePiece const& p = cache_.pieces[i];
        plate.piece[i] = {p.tx, p.ty, p.w, p.h, p.dx, p.dy, i == 0 ? 1.0f : a};
    }
    return true;
}

// plateDraw has to come before the scope and glBegin, as it may render to a texture, which GL does
// not allow between glBegin and glEnd.
bool VskAircraftLabel::drawCachedLabel(float x, float y) const {
    VskPlateDraw plate;
    if (!plateDraw(x, y, plate)) return false;
    // Pixel on texel; immediate quads need no client arrays set up.
    VskPlateDrawScope const scope;
    glBindTexture(GL_TEXTURE_2D, plate.texture);
    glBegin(GL_QUADS);
    plate.emit();
    glEnd();
    return true;
}

void VskAircraftLabel::redraw(NyxCamera const& camera, AmxTransform3f const& m) {
    float const* P = camera.getProjectionMatrix().data();
    float const x = m.data()[12], y = m.data()[13], z = m.data()[14];
    float const w = x * P[3] + y * P[7] + z * P[11] + P[15];
    if (w == 0.0f) return;
    float const nx = (x * P[0] + y * P[4] + z * P[8] + P[12]) / w;
    float const ny = (x * P[1] + y * P[5] + z * P[9] + P[13]) / w;
    float const W = static_cast<float>(camera.viewport_[2]), Hv = static_cast<float>(camera.viewport_[3]);
    float const px = W * (nx + 1) / 2, py = Hv * (ny + 1) / 2;
    // Under a collecting group the plate has been tried once already when
    // it comes to the direct draw.
    VskLabelGroup* const group = VskLabelGroup::collecting();
    if (group) {
        VskPlateDraw plate;
        if (plateDraw(px, py, plate)) {
            plate.viewport_w = W;
            plate.viewport_h = Hv;
            // The group draws after all its children, so the matrices are left alone here.
            group->add(plate);
            return;
        }
    }
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    gluOrtho2D(0, W, 0, Hv);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    // A plate the group could not take is drawn at once and so lies beneath the collected ones,
    // which follow later.
    if (group || !drawCachedLabel(px, py)) drawLabel(px, py, true);
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}

// The colour goes through setColor so that the label's state gets it along with color_.
VskLabelVisual::VskLabelVisual(NyxScene* scene, NyxFont* font, VskOptions const& options)
    : label_(new VskAircraftLabel(scene, font, options)) {
    label_->max_distance_ = 30000.0;
    label_->setColor(NyxColor4f(1.0f, 0.9f, 0.0f, 1.0f));
}

// Each deleteChild must take a parent off the list, or the loop would not end. label_ is released
// after this body, so the label outlives its removal from the last parent.
VskLabelVisual::~VskLabelVisual() {
    while (!label_->getParents().empty()) label_->getParents().front()->deleteChild(label_.get());
}

// Lasts until the next updateText, which builds the title anew from the aircraft. The cache
// notices the new text by comparison.
void VskLabelVisual::setText(std::string const& text) {
    label_->text_ = text;
    label_->invalidateBSphere();
}

void VskLabelVisual::setColor(VskColor4f const& c) { label_->setColor(NyxColor4f(c.r, c.g, c.b, c.a)); }

VskColor4f VskLabelVisual::getColor() const {
    NyxColor4f const& c = label_->color_;
    return VskColor4f(c.r, c.g, c.b, c.a);
}
