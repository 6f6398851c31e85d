/*
 * Builds the nodes that mark a task's points and draws the two kinds that depend on the view.
 * setTask hangs a zone mesh from createTPGfx and a Label under one placed node per point, below
 * the translucent state set in the constructor. At draw time Column picks a coarser set of indices
 * over the same vertices, and Label swaps the 3-D matrices for a pixel projection. The vertex
 * numbering laid down in createTPGfx (0 the lid's centre, 1..90 bottom ring, 91..180 top ring) is
 * also relied on by Column's constructor, so the two must change together.
 */
#include "VskTaskGfx.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Amx.h"
#include "NyxBlendFunc.h"
#include "NyxCamera.h"
#include "NyxContext.h"
#include "NyxDepthMask.h"
#include "NyxDraw.h"
#include "NyxFontManager.h"
#include "NyxIndexArray.h"
#include "NyxIndexRender.h"
#include "NyxState.h"
#include "NyxTransform.h"
#include "NyxVertexArray.h"
#include "NyxVertexArrayGroup.h"
#include "VskDataDir.h"
#include "objects/TzxGeoGfxNode.h"
#include "task/VskTask.h"

namespace {

// Colour through the current render context, so that its record stays true.
void setColour(NyxColor4f const& c) {
    if (NyxContext* context = NyxContext::getCurrent())
        context->setColor(c);
    else
        glColor4f(c.r, c.g, c.b, c.a);
}

// Unit 0's 2-D texturing, recorded by the render context when there is one.
void texturing(bool on) {
    if (NyxContext* context = NyxContext::getCurrent()) {
        if (on)
            context->enableTexture(GL_TEXTURE_2D, 0);
        else
            context->disableTexture(GL_TEXTURE_2D, 0);
        return;
    }
    // glEnable and glDisable act on the active unit, so unit 0 is selected first; it stays active
    // afterwards.
    glActiveTexture(GL_TEXTURE0);
    if (on)
        glEnable(GL_TEXTURE_2D);
    else
        glDisable(GL_TEXTURE_2D);
}

}  // namespace

// ---- markers -----------------------------------------------------------------

VskTaskGfx::VskTaskGfx(NyxScene* scene) : NyxGroup(scene) {
    name_ = "Task";
    KbxRef<NyxState> state = new NyxState;
    state->disable(GL_LIGHTING);
    state->disable(GL_CULL_FACE);
    state->enable(GL_DEPTH_TEST);
    state->disableTexture(GL_TEXTURE_2D, 0);
    state->enable(GL_BLEND);
    state->addAttribute(NyxBlendFunc::alpha_blend_.get());
    // Depth is tested but not written: a translucent zone must not hide another one behind it that
    // is drawn later.
    KbxRef<NyxDepthMask> mask = new NyxDepthMask(false);
    state->addAttribute(mask.get());
    state->setNewColor(NyxColor4f(0.8f, 0.0f, 0.0f, 0.3f));
    state_ = state;
}

// The start is tested first, so the only point of a one-point task reads "Start". With n = 4 the
// labels are Start, TP 1, TP 2, Finish.
std::string VskTaskGfx::labelText(int i, int n) {
    if (i == 0) return "Start";
    if (i == n - 1) return "Finish";
    char text[32];
    std::snprintf(text, sizeof text, "TP %d", i);
    return text;
}

// Needs a non-empty task and i within it, which setTask ensures. A start limit of 1500 gives 1500
// for the start and for a finish laid on it, and 3000 elsewhere; a limit of exactly 5000 gives
// 3000 everywhere.
double VskTaskGfx::columnHeight(VskTask const& task, int i) {
    VskTaskPoint const& first = task.tps_.front();
    VskTaskPoint const& p = task.tps_[static_cast<size_t>(i)];
    bool const at_start =
        std::fabs(p.latitude - first.latitude) < 1e-7 && std::fabs(p.longitude - first.longitude) < 1e-7;
    return first.alt_limit < 5000.0 && (i == 0 || at_start) ? first.alt_limit : 3000.0;
}

void VskTaskGfx::setTask(VskTask const* task) {
    while (!children_.empty()) deleteChild(children_.back().get());
    if (!task || task->tps_.empty()) return;
    KbxRef<NyxFont> font(NyxFontManager::getFont(Vsk::data_dir + "/fonts/arial.ttf", 12, NyxFont::TEXTURE));
    int const n = static_cast<int>(task->tps_.size());
    for (int i = 0; i < n; ++i) {
        VskTaskPoint const& p = task->tps_[static_cast<size_t>(i)];
        KbxRef<TzxGeoGfxNode> geo = new TzxGeoGfxNode(scene_, Tzx::COOSYS_SURFACE);
        geo->setPosition(p.latitude, p.longitude, 0.0);
        geo->addChild(createTPGfx(scene_, p, columnHeight(*task, i)).get());
        KbxRef<NyxTransform> up = new NyxTransform(scene_);
        AmxTransform3f m;
        // z points down, so the negative offset lifts the label: 300 m above a 3000 m column for
        // the first point, 500 m for the others.
        m.setTranslate(0.0f, 0.0f, i == 0 ? -3300.0f : -3500.0f);
        up->setTransMatrix(m);
        KbxRef<Label> label = new Label(scene_, labelText(i, n), font.get(), label_background_);
        up->addChild(label.get());
        geo->addChild(up.get());
        addChild(geo.get());
    }
    invalidateBSphere();
}

// Every zone type other than LINE becomes a full cylinder of the point's radius; its angles play
// no part. All index arrays of a mesh refer to the group's single vertex array.
KbxRef<NyxVertexArrayGroup> VskTaskGfx::createTPGfx(NyxScene* scene, VskTaskPoint const& point, double height) {
    KbxRef<NyxVertexArrayGroup> group = new NyxVertexArrayGroup(scene);
    KbxRef<NyxVertexArray3f> vertices = new NyxVertexArray3f;
    double const r = point.radius;
    KbxRef<NyxIndexRender> render =
        point.oz == VskTaskPoint::LINE ? new NyxIndexRender(scene) : new Column(scene, r, height);
    if (point.oz == VskTaskPoint::LINE) {
        // A wall of width 2r across the zone direction, bearings clockwise
        // from north.
        double const a = point.angle1 * Amx::deg_to_rad;
        // x is north and y east: for a zone direction of 0, p0 is (0, r) and p1 is (0, -r), a wall
        // running east to west.
        AmxPoint3d const p0(r * std::cos(a + M_PI / 2), r * std::sin(a + M_PI / 2), 0.0);
        AmxPoint3d const p1(r * std::cos(a - M_PI / 2), r * std::sin(a - M_PI / 2), 0.0);
        vertices->addPoint3d(p0);
        vertices->addPoint3d(p1);
        vertices->addPoint3d(AmxPoint3d(p0.x, p0.y, -height));
        vertices->addPoint3d(AmxPoint3d(p1.x, p1.y, -height));
        // Two bottom corners, then the two above them: triangles 0 1 2 and 1 2 3 fill the wall.
        KbxRef<NyxIndexArray16> strip = new NyxIndexArray16(GL_TRIANGLE_STRIP);
        for (int k = 0; k < 4; ++k) strip->append(static_cast<std::uint16_t>(k));
        render->addIndexArray(strip.get());
        // Set on the group, so it replaces the inherited red for this wall alone; columns get no
        // state here and stay red.
        KbxRef<NyxState> green = new NyxState;
        green->setNewColor(NyxColor4f(0.0f, 1.0f, 0.0f, 0.3f));
        group->state_ = green;
    } else {
        // The centre of the lid, then the bottom ring (1..90) and the top
        // ring (91..180) every 4 degrees.
        vertices->addPoint3d(AmxPoint3d(0.0, 0.0, -height));
        // Vertex k lies at 4k degrees, so vertex 90 is due north at 360 degrees and no position
        // appears twice. A ring is closed by repeating indices, not vertices.
        for (int k = 1; k <= 90; ++k) {
            double const a = 4.0 * k * Amx::deg_to_rad;
            vertices->addPoint3d(AmxPoint3d(r * std::cos(a), r * std::sin(a), 0.0));
        }
        for (int k = 1; k <= 90; ++k) {
            double const a = 4.0 * k * Amx::deg_to_rad;
            vertices->addPoint3d(AmxPoint3d(r * std::cos(a), r * std::sin(a), -height));
        }
        // Top and bottom alternate: 91, 1, 92, 2, ..., 180, 90. The first pair is then repeated to
        // fill the gap between vertices 90 and 1.
        KbxRef<NyxIndexArray16> wall = new NyxIndexArray16(GL_TRIANGLE_STRIP);
        for (int k = 1; k <= 90; ++k) {
            wall->append(static_cast<std::uint16_t>(k + 90));
            wall->append(static_cast<std::uint16_t>(k));
        }
        wall->append(91);
        wall->append(1);
        KbxRef<NyxIndexArray16> lid = new NyxIndexArray16(GL_TRIANGLE_FAN);
        lid->append(0);
        for (int k = 91; k <= 180; ++k) lid->append(static_cast<std::uint16_t>(k));
        lid->append(91);
        render->addIndexArray(wall.get());
        render->addIndexArray(lid.get());
    }
    group->vertex_array_ = vertices;
    group->addChild(render.get());
    return group;
}

// ---- columns -----------------------------------------------------------------

namespace {

// Steps through the 90 ring vertices that close the ring; the coarsest
// still a hexagon.
constexpr int column_steps[] = {2, 3, 5, 6, 9, 10, 15};

}  // namespace

// Prepares the coarser index sets once, so that drawing only has to choose. Step 1 has no entry,
// because the full mesh is the pair of arrays createTPGfx adds to the node itself. For k = 15 the
// wall runs 105, 15, 120, 30, ..., 180, 90, 105, 15: six sides.
VskTaskGfx::Column::Column(NyxScene* scene, double radius, double height)
    : NyxIndexRender(scene), radius_(radius), height_(height) {
    for (int k : column_steps) {
        // As the full mesh, through every k-th vertex of each ring.
        KbxRef<NyxIndexArray16> wall = new NyxIndexArray16(GL_TRIANGLE_STRIP);
        KbxRef<NyxIndexArray16> lid = new NyxIndexArray16(GL_TRIANGLE_FAN);
        lid->append(0);
        // Each k divides 90, so the loop ends exactly on vertex 90 and the closing pair spans a
        // side as long as the rest.
        for (int v = k; v <= 90; v += k) {
            wall->append(static_cast<std::uint16_t>(v + 90));
            wall->append(static_cast<std::uint16_t>(v));
            lid->append(static_cast<std::uint16_t>(v + 90));
        }
        wall->append(static_cast<std::uint16_t>(k + 90));
        wall->append(static_cast<std::uint16_t>(k));
        lid->append(static_cast<std::uint16_t>(k + 90));
        levels_.push_back({k, wall, lid});
    }
}

int VskTaskGfx::Column::step(NyxCamera const& camera, AmxTransform3f const& modelview) const {
    AmxTransform3f const& p = camera.getProjectionMatrix();
    int const rows = camera.viewport_[3];
    // Without a radius, a viewport or a positive vertical scale no pixel size can be worked out,
    // so the full mesh is used.
    if (!(radius_ > 0) || rows <= 0 || !(p.m_[5] > 0)) return 1;
    // A pixel's size where the column is nearest to the eye: in eye units
    // at unit distance (perspective) or everywhere (orthographic).
    double pixel = 2.0 / (p.m_[5] * rows);
    // A non-zero m_[11] makes the clip w depend on the eye's z, which marks a perspective
    // projection.
    if (p.m_[11] != 0.0f) {
        // The translation of the inverted model-view is the eye's position in the column's own
        // axes.
        AmxTransform3f eye = modelview;
        eye.inverse();
        double const ex = eye.m_[12], ey = eye.m_[13], ez = eye.m_[14];
        // Distance from the eye to the solid cylinder, sideways and vertically. For radius 500,
        // height 3000 and an eye at (1300, 0, -3400), out is 800 and above is 400, about 894 in
        // all. Inside the column both are 0, so no coarser step passes.
        double const out = std::max(std::hypot(ex, ey) - radius_, 0.0);
        double const above = ez < -height_ ? -height_ - ez : ez > 0.0 ? ez : 0.0;
        pixel *= std::hypot(out, above);
    }
    // The largest step whose chords stay within a quarter pixel of the
    // circle: r (1 - cos(2 k degrees)).
    int best = 1;
    // The steps ascend and the error grows with them, so the last one that passes is the largest.
    // For r = 500, k = 2 strays by about 1.2 m and needs a pixel of about 4.9 m; k = 15 strays by
    // about 67 m.
    for (int k : column_steps)
        if (radius_ * (1.0 - std::cos(2.0 * k * Amx::deg_to_rad)) <= 0.25 * pixel) best = k;
    return best;
}

void VskTaskGfx::Column::redraw(NyxCamera const& camera, AmxTransform3f const& modelview) {
    int const k = highlighting_ || show_normals_ ? 1 : step(camera, modelview);
    auto const level = std::find_if(levels_.begin(), levels_.end(), [k](Level const& l) { return l.step == k; });
    // Step 1 is not in levels_, so it ends up here and the base class draws the full mesh.
    if (level == levels_.end()) {
        NyxIndexRender::redraw(camera, modelview);
        return;
    }
    NyxContext const* context = NyxContext::getCurrent();
    // Without a current context the count is 0 and neither array is drawn. Otherwise an array is
    // drawn only when its highest index lies below the count.
    int const drawable = context ? context->drawableCount() : 0;
    for (NyxIndexArray const* a : {level->wall.get(), level->lid.get()})
        if (a->maxIndex() < drawable) a->drawElements();
}

// ---- labels ------------------------------------------------------------------

VskTaskGfx::Label::Label(NyxScene* scene, std::string text, NyxFont* font, NyxColor4f const& background)
    : NyxRenderNode(scene), text_(std::move(text)), font_(font), background_(background) {
    // Taken from the member, since the parameter has already been moved from.
    name_ = text_;
    // A state of its own, pushed and popped around the drawing: the box's
    // and the text's colours and texturing must not leak into the columns
    // drawn after it under the group's inherited red.
    state_ = new NyxState;
}

void VskTaskGfx::Label::textSize(int& width, int& height) const {
    width = height = 0;
    if (!font_ || !font_->isLoaded()) return;
    float box[6];
    font_->getBBox(text_, box);
    // box holds the lower corner's x, y, z and then the upper corner's; fractions of a pixel are
    // cut off.
    width = static_cast<int>(box[3] - box[0]);
    height = static_cast<int>(box[4] - box[1]);
}

void VskTaskGfx::Label::recalcBSphere() {
    int w, h;
    textSize(w, h);
    bs_radius_ = std::max(w / 2.0f, h / 2.0f);
    // An 80 x 12 text gives radius 40 about (40, 6).
    bs_center_ = AmxPoint3f(bs_radius_, h / 2.0f, 0.0f);
    bsphere_dirty_ = false;
}

void VskTaskGfx::Label::redraw(NyxCamera const& camera, AmxTransform3f const& modelview) {
    AmxTransform3f const& p = camera.getProjectionMatrix();
    // The label's origin is (0, 0, 0), so its eye position is just the translation of the
    // model-view. The lines below take it on to clip x, y and w.
    float const tx = modelview.m_[12], ty = modelview.m_[13], tz = modelview.m_[14];
    float const xc = p.m_[0] * tx + p.m_[4] * ty + p.m_[8] * tz + p.m_[12];
    float const yc = p.m_[1] * tx + p.m_[5] * ty + p.m_[9] * tz + p.m_[13];
    float const wc = p.m_[3] * tx + p.m_[7] * ty + p.m_[11] * tz + p.m_[15];
    // Behind the eye the division would mirror the label onto the screen.
    if (!(wc > 0.0f)) return;
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    // Only the size is needed: the projection set below counts from the viewport's own corner.
    // With W = 800, xc / wc = 0.5 lands at sx = 600.
    float const W = static_cast<float>(viewport[2]), H = static_cast<float>(viewport[3]);
    float const sx = W * (xc / wc + 1.0f) / 2.0f, sy = H * (yc / wc + 1.0f) / 2.0f;

    // From here one unit is one pixel. Both matrices are pushed, and every path from here on must
    // reach the pops at the end.
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0.0, W, 0.0, H, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();

    int w, h;
    textSize(w, h);
    setColour(background_);
    texturing(false);
    Nyx::drawRoundedBox(sx, sy, static_cast<float>(w + 5), static_cast<float>(h + 5), 5.0f, 255);
    // Without a loaded font textSize gives 0 x 0, and the 5 x 5 box is all that is drawn.
    if (font_ && font_->isLoaded()) {
        texturing(true);
        setColour(NyxColor4f(1, 1, 1, 1));
        // Bitmap and pixmap fonts at that raster position, the others
        // translated there.
        font_->output(sx - w / 2.0f, sy - h / 2.0f, text_);
        texturing(false);
    }

    // The model-view is popped last, which leaves it as the current matrix mode.
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}
