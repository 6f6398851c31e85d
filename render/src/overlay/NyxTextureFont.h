#pragma once
// A texture font laid out by FTGL (character map, kerning, advances) whose
// glyph images live in pages of our own, drawn a string at a time: one
// quad list per string and no attribute push and pop, so that the strings
// of a frame reach the driver as one run of quads while the state stays.
// The pages are filled in memory when a glyph is first met (measuring
// included) and reach GL when a string needs them. Fonts whose pages have
// the same side share them, so that text in several fonts and sizes draws
// from one texture: switching textures between strings costs the software
// renderer as much as filling a large quad.

#include <FTGL/ftgl.h>
#include <GL/gl.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class NyxTextureFont : public FTFont {
public:
    explicit NyxTextureFont(char const* file);
    ~NyxTextureFont() override;

    // The text with the pen starting at (x, y) in model-view units, drawn
    // as FTGL's texture font draws it: blended with source alpha, 2-D
    // texturing on, in the current colour. The state found is left as it
    // was, except the binding of the active unit's 2-D texture, which
    // holds the last page drawn from, as FTGL's leaves its own.
    void draw(char const* text, float x, float y);
    // Strings drawn between beginRun and endRun are laid out at once and
    // go out together at endRun, in one draw, each in the colour, model
    // view, projection and scissor box it was drawn with: over whatever
    // was drawn after them, which is the point (flat shapes and text of a
    // window or the HUD, mixed, cost a texturing switch each on the
    // software renderer). A run belongs to the shared pages: the strings
    // of every font drawing from them join it, in the order drawn. Runs
    // may nest; the outermost end draws.
    void beginRun();
    void endRun();

    // Page side in texels and the number of pages in use, this font's and
    // those sharing them (tests).
    int pageSide() const { return side_; }
    size_t pageCount() const { return pool_ ? pool_->pages.size() : 0; }
    // Strings drawn a second time at the same place are drawn from a
    // picture of the whole string, one quad instead of one per glyph (each
    // small quad costs the software renderer far more than its pixels).
    // The pictures live in a page of the pool of their own; when it is
    // full it starts again. Pictures made and pages started again (tests).
    size_t picturesMade() const { return pool_ ? pool_->pictures_made : 0; }
    size_t pictureRestarts() const { return pool_ ? pool_->picture_restarts : 0; }

protected:
    FTGlyph* MakeGlyph(FT_GlyphSlot slot) override;

private:
    friend class NyxTextureGlyph;

    struct Page {
        int side = 0;
        std::vector<std::uint8_t> pixels;  // side x side alpha, top row first
        unsigned texture = 0;
        int filter = 0;                       // of the GL texture; 0 before it exists
        int dirty_top = 0, dirty_bottom = 0;  // rows not yet in GL
        int shelf_x = 0, shelf_y = 0, shelf_h = 0;
        // Empty, of the given side, wholly to go to GL.
        void start(int page_side);
    };
    // The pages of one side, shared by the fonts that use them; the last
    // font to go deletes their textures.
    struct Quad {
        float x, y;  // upper-left corner
        int w, h;    // in pixels and texels
        int u, v;    // texel position in the page
        int page;    // picture_page for the page of string pictures
    };
    static constexpr int picture_page = -2;
    // A string of one font drawn at one pen position.
    struct PictureKey {
        NyxTextureFont const* font;
        std::string text;
        float x, y;
        bool operator==(PictureKey const&) const = default;
    };
    struct PictureKeyHash {
        size_t operator()(PictureKey const& k) const;
    };
    struct Picture {
        Quad quad{0, 0, 0, 0, 0, 0, -1};  // w = 0 until made (seen once)
        std::uint64_t used = 0;            // run count when last drawn
        std::uint64_t made = 0;            // page generation it lives in
    };
    // What a string of a run was drawn with.
    struct Frame {
        float modelview[16], projection[16];
        int scissor_box[4];
        bool scissor;
        bool on_grid = false;  // onPixelGrid() when taken; not compared
        bool operator==(Frame const& o) const;
    };
    // The quads from first on (to the next segment) in one colour and frame.
    struct Segment {
        size_t first;
        float colour[4];
        size_t frame;
    };
    struct Pool {
        int side = 0;
        int users = 0;
        std::vector<Page> pages;
        unsigned context_serial = 0;  // the GL context its textures were made in
        // Laid out and not yet drawn, by any font of the pool.
        std::vector<Quad> quads;
        std::vector<Segment> segments;  // in a run
        std::vector<Frame> frames;
        int run_depth = 0;
        // String pictures: their page (made on first need), the strings
        // seen, the count of outermost runs drawn and of page restarts.
        Page pictures;
        std::unordered_map<PictureKey, Picture, PictureKeyHash> seen;
        std::uint64_t runs = 0, generation = 1;
        size_t pictures_made = 0, picture_restarts = 0;
    };
    static constexpr int picture_side = 2048;
    static std::vector<std::unique_ptr<Pool>>& pools();
    static Pool* acquirePool(int side);
    static void releasePool(Pool* pool);
    // The pages of this font's side, chosen by its size when first needed.
    Pool& pool();
    // A place of w x h texels, one empty texel around it; -1 when the
    // glyph is larger than a page.
    int place(int w, int h, int& u, int& v);
    // A shelf place in the given page for w x h texels; false when full.
    bool placeOn(Page& page, int w, int h, int& u, int& v) const;
    Page& pageOf(int index);
    // Draws text at (x, y) from its picture when it has one or can be
    // given one now; false when it must go glyph by glyph.
    bool drawPicture(char const* text, float x, float y);
    void queue(Quad const& q) { pool_->quads.push_back(q); }
    void upload(Page& page);
    // Draws the quads laid out so far and forgets them.
    void flush();
    // The quads of one frame of a run, drawn with that frame in place.
    void drawSegments(size_t from, size_t to);
    void drawQuads(size_t from, size_t to, GLint filter, int& bound);
    static Frame currentFrame();
    // True when texels of a glyph placed on whole units meet pixel centres:
    // the model view and projection move by whole pixels only, one unit to
    // a pixel, and no multisampling. Nearest texel is then the same pixel
    // as the filtered one and cheaper for the software renderer.
    static bool onPixelGrid();

    Pool* pool_ = nullptr;
    int side_ = 0;
};
