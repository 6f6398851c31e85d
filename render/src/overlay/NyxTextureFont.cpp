/*
 * Draws text as textured quads cut from alpha pages kept in memory. Making a glyph copies its
 * bitmap into a page; rendering it only queues a quad, and flush() sends the queue to GL,
 * uploading pages as needed. Fonts with the same page side share a pool, and with it the pages,
 * the queue and the run depth. Outside a run draw() flushes at once; between beginRun() and
 * endRun() strings collect with their colour and matrices. A string repeated at one place on the
 * pixel grid becomes a single picture, and so one quad.
 */
#define GL_GLEXT_PROTOTYPES  // glBlendFuncSeparate
#include "NyxTextureFont.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "NyxGLContextSerial.h"

// One glyph: FTGL's metrics, its image in a page of the font.
class NyxTextureGlyph : public FTGlyph {
public:
    // Every early return leaves quad_.w at 0: such a glyph, a space for instance, still advances
    // the pen but queues nothing.
    NyxTextureGlyph(FT_GlyphSlot slot, NyxTextureFont& font) : FTGlyph(slot), font_(font) {
        // FTGL's glyph base measured the outline; the image is rendered after.
        advance_ = FTPoint(slot->advance.x / 64.0f, slot->advance.y / 64.0f);
        if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return;
        FT_Bitmap const& bm = slot->bitmap;
        int const w = static_cast<int>(bm.width), h = static_cast<int>(bm.rows);
        if (w <= 0 || h <= 0) return;
        if (bm.pixel_mode != FT_PIXEL_MODE_GRAY && bm.pixel_mode != FT_PIXEL_MODE_MONO) return;
        int u = 0, v = 0;
        int const page = font.place(w, h, u, v);
        if (page < 0) return;
        // Taken after place(), which may add a page and so move the others in memory.
        NyxTextureFont::Page& p = font.pool_->pages[static_cast<size_t>(page)];
        int const side = font.side_;
        for (int row = 0; row < h; ++row) {
            // Steps by pitch, since bitmap rows may be padded beyond their width.
            unsigned char const* src = bm.buffer + static_cast<std::ptrdiff_t>(row) * bm.pitch;
            std::uint8_t* dst = p.pixels.data() + static_cast<size_t>(v + row) * size_t(side) + size_t(u);
            if (bm.pixel_mode == FT_PIXEL_MODE_GRAY) {
                if (bm.num_grays == 256) {
                    std::memcpy(dst, src, size_t(w));
                } else {
                    // Stretches fewer grey levels to 0..255: with 16 levels, 15 becomes 255 and 5
                    // becomes 85. The lower bound of 1 keeps the division from meeting zero.
                    int const top = std::max(1, int(bm.num_grays) - 1);
                    for (int i = 0; i < w; ++i) dst[i] = static_cast<std::uint8_t>(std::min(255, src[i] * 255 / top));
                }
            } else {
                // One bit per pixel, highest bit first: pixel 10 is bit 0x20 of byte 1.
                for (int i = 0; i < w; ++i) dst[i] = (src[i >> 3] & (0x80 >> (i & 7))) ? 255 : 0;
            }
        }
        // The dirty rows are a half-open range, top included and bottom not; it only widens until
        // the next upload.
        p.dirty_top = std::min(p.dirty_top, v);
        p.dirty_bottom = std::max(p.dirty_bottom, v + h);
        quad_ = {0, 0, w, h, u, v, page};
        left_ = static_cast<float>(slot->bitmap_left);
        top_ = static_cast<float>(slot->bitmap_top);
    }

    // No GL call here: the quad waits in the pool's queue, and the returned advance lets FTGL move
    // the pen to the next glyph.
    FTPoint const& Render(FTPoint const& pen, int) override {
        if (quad_.w > 0) {
            // Whole pixels, so that texels meet pixel centres.
            NyxTextureFont::Quad q = quad_;
            // The quad hangs from its upper left corner: a pen at x 10.4 with a left bearing of 1
            // gives 11.
            q.x = std::floor(pen.Xf() + left_);
            q.y = std::floor(pen.Yf() + top_);
            font_.queue(q);
        }
        return advance_;
    }

private:
    NyxTextureFont& font_;
    FTPoint advance_;
    NyxTextureFont::Quad quad_{0, 0, 0, 0, 0, 0, -1};
    float left_ = 0, top_ = 0;
};

NyxTextureFont::NyxTextureFont(char const* file) : FTFont(file) {
    // The load flags of FTGL's own texture font.
    GlyphLoadFlags(FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP);
}

NyxTextureFont::~NyxTextureFont() {
    // Its pictures go with it: another font may come to live at its address.
    if (pool_) std::erase_if(pool_->seen, [&](auto const& e) { return e.first.font == this; });
    releasePool(pool_);
}

// At most a few sides are ever in use; GL work happens on one thread.
// Never destroyed: fonts held by other statics release their pools at exit,
// in whatever order the statics go.
std::vector<std::unique_ptr<NyxTextureFont::Pool>>& NyxTextureFont::pools() {
    static auto* all = new std::vector<std::unique_ptr<Pool>>;
    return *all;
}

// Finds the pool for this side or makes one, and counts the caller as a user. The list holds
// pointers, so a Pool keeps its address when the list grows.
NyxTextureFont::Pool* NyxTextureFont::acquirePool(int side) {
    auto& all = pools();
    auto it = std::find_if(all.begin(), all.end(), [&](auto const& p) { return p->side == side; });
    if (it == all.end()) {
        all.push_back(std::make_unique<Pool>());
        all.back()->side = side;
        it = all.end() - 1;
    }
    ++(*it)->users;
    return it->get();
}

void NyxTextureFont::releasePool(Pool* pool) {
    // Only the last user gets past this line; before that, other fonts still draw from the same
    // pages.
    if (!pool || --pool->users > 0) return;
    // Names of another context are not ours to delete in this one.
    if (pool->context_serial == Nyx::glContextSerial()) {
        for (Page const& p : pool->pages)
            if (p.texture != 0) glDeleteTextures(1, &p.texture);
        if (pool->pictures.texture != 0) glDeleteTextures(1, &pool->pictures.texture);
    }
    auto& all = pools();
    // The pool goes even when its textures belong to another context and were not deleted above.
    all.erase(std::find_if(all.begin(), all.end(), [&](auto const& p) { return p.get() == pool; }));
}

FTGlyph* NyxTextureFont::MakeGlyph(FT_GlyphSlot slot) { return new NyxTextureGlyph(slot, *this); }

// The side is chosen once, from the face size at first use, so the size has to be set before any
// glyph is made or run begun. Size 24 wants 384 and gets 512, 40 wants 640 and gets 1024, and 200
// stops at 2048.
NyxTextureFont::Pool& NyxTextureFont::pool() {
    if (!pool_) {
        // Room for the printable ASCII set and more on the first page; the
        // sizes of text up to 32 px share one side, hence pages.
        int const want = 16 * static_cast<int>(std::max(1u, FaceSize()));
        side_ = 512;
        while (side_ < want && side_ < 2048) side_ *= 2;
        pool_ = acquirePool(side_);
    }
    return *pool_;
}

// Empties the page but keeps its texture name, so a page started again is sent through the texture
// it already has.
void NyxTextureFont::Page::start(int page_side) {
    side = page_side;
    pixels.assign(size_t(side) * size_t(side), 0);
    // An empty texel left and above the first shelf too.
    shelf_x = shelf_y = 1;
    shelf_h = 0;
    // All rows count as dirty, so that texels left in the texture from before are overwritten as
    // well.
    dirty_top = 0;
    dirty_bottom = side;
}

// Returns the page index and sets u and v, or returns -1 for a glyph that fits no page. Only the
// last page is tried; gaps on earlier ones stay empty.
int NyxTextureFont::place(int w, int h, int& u, int& v) {
    std::vector<Page>& pages = pool().pages;
    if (w + 2 > side_ || h + 2 > side_) return -1;
    if (pages.empty() || !placeOn(pages.back(), w, h, u, v)) {
        pages.emplace_back().start(side_);
        // Cannot fail: the size check above uses the same margins as placeOn(), and the page is
        // new.
        placeOn(pages.back(), w, h, u, v);
    }
    return static_cast<int>(pages.size()) - 1;
}

// Sends the whole page the first time and only its dirty rows afterwards, and leaves the page's
// texture bound for the caller to draw with.
void NyxTextureFont::upload(Page& page) {
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    // The page is tightly packed, one byte per texel; a row length or skip left by other code
    // would garble it.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glPixelStorei(GL_UNPACK_LSB_FIRST, GL_FALSE);
    glPixelStorei(GL_UNPACK_SWAP_BYTES, GL_FALSE);
    if (page.texture == 0) {
        // Records which context the names belong to; flush() and releasePool() compare against it.
        pool_->context_serial = Nyx::glContextSerial();
        glGenTextures(1, &page.texture);
        glBindTexture(GL_TEXTURE_2D, page.texture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        page.filter = GL_LINEAR;
        glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA, page.side, page.side, 0, GL_ALPHA, GL_UNSIGNED_BYTE, page.pixels.data());
    } else {
        glBindTexture(GL_TEXTURE_2D, page.texture);
        // Full rows only, so the source needs just a row offset: dirty rows 10 to 30 send 20 rows
        // starting at byte 10 * side.
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, page.dirty_top, page.side, page.dirty_bottom - page.dirty_top, GL_ALPHA,
                        GL_UNSIGNED_BYTE, page.pixels.data() + size_t(page.dirty_top) * size_t(page.side));
    }
    glPopClientAttrib();
    // An empty range, top above bottom, so the next min and max start afresh and drawQuads() sees
    // nothing to upload.
    page.dirty_top = page.side;
    page.dirty_bottom = 0;
}

// True when one unit is one pixel and the origin falls on a whole pixel, so quads at whole
// coordinates map texel to pixel and GL_NEAREST is exact. It reads the matrices back from GL, so
// the answer holds only for the state at the call.
bool NyxTextureFont::onPixelGrid() {
    GLfloat mv[16], pr[16], tex[16];
    GLint vp[4];
    glGetFloatv(GL_MODELVIEW_MATRIX, mv);
    glGetFloatv(GL_PROJECTION_MATRIX, pr);
    glGetFloatv(GL_TEXTURE_MATRIX, tex);
    glGetIntegerv(GL_VIEWPORT, vp);
    auto near = [](double a, double b) { return std::fabs(a - b) < 1e-4; };
    auto whole = [&](double a) { return near(a, std::round(a)); };
    for (int i = 0; i < 16; ++i)
        if (!near(tex[i], (i % 5 == 0) ? 1 : 0)) return false;
    // Rows x, y and w of projection x model view, for x, y and the origin.
    auto m = [&](int row, int col) {
        double v = 0;
        // GL stores matrices by column: the element at a row and column sits at column * 4 + row.
        for (int k = 0; k < 4; ++k) v += double(pr[k * 4 + row]) * double(mv[col * 4 + k]);
        return v;
    };
    // Rules out perspective: w has to be 1 wherever the text lies in the plane z = 0.
    if (!near(m(3, 0), 0) || !near(m(3, 1), 0) || !near(m(3, 3), 1)) return false;
    double const hw = 0.5 * vp[2], hh = 0.5 * vp[3];
    // With a viewport 800 wide and an orthographic projection of 0 to 800, the x scale is 2 / 800,
    // and times hw = 400 that makes 1. Rotation, shear and mirroring fail here too.
    if (!near(m(0, 0) * hw, 1) || !near(m(0, 1), 0) || !near(m(1, 0), 0) || !near(m(1, 1) * hh, 1)) return false;
    if (!whole(vp[0] + (m(0, 3) + 1) * hw) || !whole(vp[1] + (m(1, 3) + 1) * hh)) return false;
    // A multisampled buffer counts as off the grid, so text there is filtered linearly and gets no
    // pictures.
    if (glIsEnabled(GL_MULTISAMPLE)) {
        GLint buffers = 0;
        glGetIntegerv(GL_SAMPLE_BUFFERS, &buffers);
        if (buffers > 0) return false;
    }
    return true;
}

// The scissor box matters only while the test is on. Matrices are compared bit by bit, so 0 and -0
// differ, which costs an extra frame but draws the same. on_grid is left out because it is worked
// out only after this comparison.
bool NyxTextureFont::Frame::operator==(Frame const& o) const {
    if (scissor != o.scissor) return false;
    if (scissor && std::memcmp(scissor_box, o.scissor_box, sizeof scissor_box) != 0) return false;
    return std::memcmp(modelview, o.modelview, sizeof modelview) == 0 &&
           std::memcmp(projection, o.projection, sizeof projection) == 0;
}

// The viewport is not recorded, so it has to stay the same from the first string of a run to its
// flush.
NyxTextureFont::Frame NyxTextureFont::currentFrame() {
    Frame f;
    glGetFloatv(GL_MODELVIEW_MATRIX, f.modelview);
    glGetFloatv(GL_PROJECTION_MATRIX, f.projection);
    f.scissor = glIsEnabled(GL_SCISSOR_TEST);
    glGetIntegerv(GL_SCISSOR_BOX, f.scissor_box);
    return f;
}

// Within a run the string is only recorded, with the colour and frame of this moment, because the
// caller may change both before endRun(). Otherwise it is drawn at once.
void NyxTextureFont::draw(char const* text, float x, float y) {
    Pool& p = pool();
    if (p.run_depth > 0) {
        // first is the index the string's first quad will get; the segment reaches up to the first
        // of the next one.
        Segment seg{p.quads.size(), {1, 1, 1, 1}, 0};
        glGetFloatv(GL_CURRENT_COLOR, seg.colour);
        Frame f = currentFrame();
        // Compared with the latest frame only, which is enough for strings drawn in a row under
        // one set of matrices and spares them the grid test.
        if (p.frames.empty() || !(p.frames.back() == f)) {
            f.on_grid = onPixelGrid();
            p.frames.push_back(f);
        }
        seg.frame = p.frames.size() - 1;
        if (!p.frames.back().on_grid || !drawPicture(text, x, y)) Render(text, -1, FTPoint(x, y));
        // A string that queued nothing gets no segment, so no two segments start at the same quad.
        if (p.quads.size() > seg.first) p.segments.push_back(seg);
        return;
    }
    p.quads.clear();
    Render(text, -1, FTPoint(x, y));
    flush();
}

// Runs nest, and only the outermost clears the queue. The depth belongs to the pool: fonts of size
// 12 and 20 both use side 512, so their strings share one run and keep their drawing order.
void NyxTextureFont::beginRun() {
    Pool& p = pool();
    if (p.run_depth++ == 0) {
        p.quads.clear();
        p.segments.clear();
        p.frames.clear();
    }
}

// Tolerates a call with no run open; in nested runs only the last call flushes.
void NyxTextureFont::endRun() {
    if (!pool_ || pool_->run_depth == 0 || --pool_->run_depth > 0) return;
    flush();
    // Strings not drawn for a while are forgotten, once there are many.
    Pool& p = *pool_;
    // Checked every 256 runs: at run 1024 an entry last used in run 767 goes, and one from run 768
    // stays.
    if (++p.runs % 256 == 0 && p.seen.size() > 2048)
        std::erase_if(p.seen, [&](auto const& e) { return e.second.used + 256 < p.runs; });
}

// Position is part of the key, so a moving string counts as new at each place. Colour is not: a
// picture holds coverage alone and serves them all.
size_t NyxTextureFont::PictureKeyHash::operator()(PictureKey const& k) const {
    size_t h = std::hash<std::string>()(k.text);
    auto mix = [&](size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
    mix(std::hash<void const*>()(k.font));
    mix(std::hash<float>()(k.x));
    mix(std::hash<float>()(k.y));
    return h;
}

NyxTextureFont::Page& NyxTextureFont::pageOf(int index) {
    return index == picture_page ? pool_->pictures : pool_->pages[static_cast<size_t>(index)];
}

// Fills the page in shelves, left to right and then downwards. On a fresh page a 10 by 12 image
// lands at (1, 1), the next one starts at x = 12, and the following shelf at y = 14 if none on the
// first is taller. The empty texels keep linear filtering from picking up a neighbour.
bool NyxTextureFont::placeOn(Page& p, int w, int h, int& u, int& v) const {
    int const need_w = w + 1, need_h = h + 1;  // an empty texel right and below
    if (need_w + 1 > p.side || need_h + 1 > p.side) return false;
    if (p.shelf_x + need_w > p.side) {
        // The new shelf starts below the tallest image of the old one.
        p.shelf_y += p.shelf_h;
        p.shelf_x = 1;
        p.shelf_h = 0;
    }
    if (p.shelf_y + need_h > p.side) return false;
    u = p.shelf_x;
    v = p.shelf_y;
    p.shelf_x += need_w;
    p.shelf_h = std::max(p.shelf_h, need_h);
    return true;
}

// False means nothing was queued and the caller has to render the glyphs. True means the string is
// dealt with: as a picture, as plain glyph quads if no picture could be made, or as nothing when
// it has no visible glyphs.
bool NyxTextureFont::drawPicture(char const* text, float x, float y) {
    Pool& p = *pool_;
    auto [it, first_time] = p.seen.try_emplace(PictureKey{this, text, x, y});
    Picture& pic = it->second;
    pic.used = p.runs;
    if (first_time) return false;  // glyph by glyph until it comes again
    // A picture from an older generation is gone from the page, so its texels may belong to
    // another string by now.
    if (pic.quad.w > 0 && pic.made == p.generation) {
        p.quads.push_back(pic.quad);
        return true;
    }
    // Laid out as glyphs first; the picture replaces them if it can be made.
    size_t const first = p.quads.size();
    Render(text, -1, FTPoint(x, y));
    if (p.quads.size() == first) return true;  // nothing to see
    // y points up: a quad covers q.y - q.h to q.y, so top is the largest y and bottom the
    // smallest.
    float left = p.quads[first].x, top = p.quads[first].y, right = left, bottom = top;
    for (size_t i = first; i < p.quads.size(); ++i) {
        Quad const& q = p.quads[i];
        left = std::min(left, q.x);
        top = std::max(top, q.y);
        right = std::max(right, q.x + float(q.w));
        bottom = std::min(bottom, q.y - float(q.h));
    }
    // Exact, as glyph quads sit on whole pixels.
    int const w = static_cast<int>(right - left), h = static_cast<int>(top - bottom);
    Page& page = p.pictures;
    if (page.side == 0) page.start(picture_side);
    int u = 0, v = 0;
    if (!placeOn(page, w, h, u, v)) {
        // Full: start the page again, unless pictures of it wait to be drawn.
        bool const waiting = std::any_of(p.quads.begin(), p.quads.begin() + std::ptrdiff_t(first),
                                         [](Quad const& q) { return q.page == picture_page; });
        // Returning here leaves the glyph quads queued, so the string is still drawn. Starting
        // over while earlier quads use the page would make them show the wrong texels.
        if (waiting || w + 2 > page.side || h + 2 > page.side) return true;
        page.start(page.side);
        // Makes all older pictures stale at once; each is made anew when its string next comes up.
        ++p.generation;
        ++p.picture_restarts;
        if (!placeOn(page, w, h, u, v)) return true;
    }
    // The glyphs laid over each other as blending would lay them.
    for (size_t i = first; i < p.quads.size(); ++i) {
        Quad const& q = p.quads[i];
        Page const& src = p.pages[static_cast<size_t>(q.page)];
        // Turns positions into texels, with rows counted down from the top: a glyph at x 15, y 20
        // in a picture with left 10 and top 22 goes to (u + 5, v + 2).
        int const dx = u + static_cast<int>(q.x - left), dy = v + static_cast<int>(top - q.y);
        for (int row = 0; row < q.h; ++row) {
            std::uint8_t const* from = src.pixels.data() + size_t(q.v + row) * size_t(src.side) + size_t(q.u);
            std::uint8_t* to = page.pixels.data() + size_t(dy + row) * size_t(page.side) + size_t(dx);
            for (int col = 0; col < q.w; ++col) {
                int const a = to[col], b = from[col];
                // Coverage is a + b - a * b / 255, rounded: 128 over 128 gives 192, and 255 over
                // anything stays 255, so the sum never overflows a byte.
                to[col] = static_cast<std::uint8_t>(a + b - (a * b + 127) / 255);
            }
        }
    }
    page.dirty_top = std::min(page.dirty_top, v);
    page.dirty_bottom = std::max(page.dirty_bottom, v + h);
    pic.quad = {left, top, w, h, u, v, picture_page};
    pic.made = p.generation;
    ++p.pictures_made;
    // Drops the string's glyph quads and puts one in their place at the same index, so the segment
    // that draw() has begun still starts right.
    p.quads.resize(first);
    p.quads.push_back(pic.quad);
    return true;
}

// Draws the quads in [from, to) in order, batching neighbours on one page. On return a glBegin()
// is still open if bound is not -1, and the caller has to end it.
void NyxTextureFont::drawQuads(size_t from, size_t to, GLint filter, int& bound) {
    float scale = 1.0f / static_cast<float>(side_);
    size_t seg = 0;
    while (seg < pool_->segments.size() && pool_->segments[seg].first < from) ++seg;
    for (size_t i = from; i < to; ++i) {
        Quad const& q = pool_->quads[i];
        if (q.page != bound) {
            // Textures cannot be bound or uploaded between glBegin() and glEnd(), so a change of
            // page closes the batch.
            if (bound != -1) glEnd();
            Page& page = pageOf(q.page);
            scale = 1.0f / static_cast<float>(page.side);
            if (page.texture == 0 || page.dirty_top < page.dirty_bottom)
                upload(page);
            else
                glBindTexture(GL_TEXTURE_2D, page.texture);
            // Filters belong to the texture and outlast the draw, so the page remembers its own
            // and GL is told only of a change.
            if (page.filter != filter) {
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
                page.filter = filter;
            }
            bound = q.page;
            glBegin(GL_QUADS);
        }
        // The colour of the string that starts here, inside the draw.
        for (; seg < pool_->segments.size() && pool_->segments[seg].first <= i; ++seg)
            if (pool_->segments[seg].first == i) glColor4fv(pool_->segments[seg].colour);
        // Row v of the page is the glyph's top row, so v0 goes with the upper edge q.y and v1 with
        // the lower.
        float const u0 = float(q.u) * scale, v0 = float(q.v) * scale;
        float const u1 = float(q.u + q.w) * scale, v1 = float(q.v + q.h) * scale;
        float const w = float(q.w), h = float(q.h);
        glTexCoord2f(u0, v0);
        glVertex2f(q.x, q.y);
        glTexCoord2f(u0, v1);
        glVertex2f(q.x, q.y - h);
        glTexCoord2f(u1, v1);
        glVertex2f(q.x + w, q.y - h);
        glTexCoord2f(u1, v0);
        glVertex2f(q.x + w, q.y);
    }
}

void NyxTextureFont::drawSegments(size_t from, size_t to) {
    // Segments from..to share a frame; put it in place unless it is.
    Frame const& f = pool_->frames[pool_->segments[from].frame];
    // Read before anything changes, as the scissor state is put back from it below.
    Frame const now = currentFrame();
    bool const same = f == now;
    if (!same) {
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glLoadMatrixf(f.projection);
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadMatrixf(f.modelview);
        if (f.scissor) {
            glEnable(GL_SCISSOR_TEST);
            glScissor(f.scissor_box[0], f.scissor_box[1], f.scissor_box[2], f.scissor_box[3]);
        } else {
            glDisable(GL_SCISSOR_TEST);
        }
    }
    // Segments end where the next begins: with firsts 0, 5 and 9 and 12 quads in all, segment 1
    // alone covers 5 to 9, and segment 2 runs to 12.
    size_t const last = to < pool_->segments.size() ? pool_->segments[to].first : pool_->quads.size();
    // Asked after the frame's matrices are in place, since the filter depends on them.
    GLint const filter = onPixelGrid() ? GL_NEAREST : GL_LINEAR;
    int bound = -1;
    drawQuads(pool_->segments[from].first, last, filter, bound);
    if (bound != -1) glEnd();
    if (!same) {
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
        glPopMatrix();
        // The scissor box is restored even when the test was off, as the frame may have replaced
        // it.
        now.scissor ? glEnable(GL_SCISSOR_TEST) : glDisable(GL_SCISSOR_TEST);
        glScissor(now.scissor_box[0], now.scissor_box[1], now.scissor_box[2], now.scissor_box[3]);
    }
}

// Sends all queued quads to GL, then empties the queue. Blending, texturing and the current colour
// are put back as they were.
void NyxTextureFont::flush() {
    if (pool_->quads.empty()) return;
    // Made in a context that has since been replaced: the pages' names mean
    // nothing here, so every page goes to GL again, whole.
    if (pool_->context_serial != Nyx::glContextSerial()) {
        for (Page& p : pool_->pages) {
            // Name 0 makes drawQuads() call upload(), which then creates a texture and sends the
            // full page whatever its dirty rows say.
            p.texture = 0;
            p.filter = 0;
        }
        pool_->pictures.texture = 0;
        pool_->pictures.filter = 0;
        pool_->context_serial = Nyx::glContextSerial();
    }

    // FTGL's texture font blends with source alpha and textures in 2-D,
    // whatever the caller had; the overlays already do, so this is
    // usually no change at all. A caller summing coverage in alpha (to
    // draw premultiplied into a texture) keeps that: the colour is alike.
    GLboolean const blend = glIsEnabled(GL_BLEND), texturing = glIsEnabled(GL_TEXTURE_2D);
    GLint func[4];
    glGetIntegerv(GL_BLEND_SRC_RGB, &func[0]);
    glGetIntegerv(GL_BLEND_DST_RGB, &func[1]);
    glGetIntegerv(GL_BLEND_SRC_ALPHA, &func[2]);
    glGetIntegerv(GL_BLEND_DST_ALPHA, &func[3]);
    bool const same_func = func[0] == GL_SRC_ALPHA && func[1] == GL_ONE_MINUS_SRC_ALPHA &&
                           (func[2] == GL_SRC_ALPHA || func[2] == GL_ONE) && func[3] == GL_ONE_MINUS_SRC_ALPHA;
    if (!blend) glEnable(GL_BLEND);
    // Sets the alpha factors along with the colour ones, which is why all four were read and are
    // restored separately.
    if (!same_func) glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    if (!texturing) glEnable(GL_TEXTURE_2D);

    // No segments means a single string outside a run, drawn with the current colour and matrices.
    if (pool_->segments.empty()) {
        GLint const filter = onPixelGrid() ? GL_NEAREST : GL_LINEAR;
        int bound = -1;
        drawQuads(0, pool_->quads.size(), filter, bound);
        if (bound != -1) glEnd();
    } else {
        float colour[4];
        glGetFloatv(GL_CURRENT_COLOR, colour);
        for (size_t from = 0; from < pool_->segments.size();) {
            // Neighbouring segments with the same frame go out together, so matrices are set once
            // per group.
            size_t to = from + 1;
            while (to < pool_->segments.size() && pool_->segments[to].frame == pool_->segments[from].frame) ++to;
            drawSegments(from, to);
            from = to;
        }
        // The strings' own colours have replaced the current one by now.
        glColor4fv(colour);
    }

    if (!texturing) glDisable(GL_TEXTURE_2D);
    if (!same_func) glBlendFuncSeparate(func[0], func[1], func[2], func[3]);
    if (!blend) glDisable(GL_BLEND);
    pool_->quads.clear();
    // The next draw outside a run relies on this: leftover segments would make it use old colours
    // and frames.
    pool_->segments.clear();
    pool_->frames.clear();
}
