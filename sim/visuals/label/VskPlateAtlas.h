#pragma once
// The label plates' textures, shared: pages cut into shelves, each shelf
// into cells of one size, so that many plates come from one texture and
// the frame draws all of them in one draw. On the software renderer each
// draw with a texture of its own cost about as much as the plate's pixels.
//
// One atlas for the GL context the program draws with: when a new context
// is made the cells of the old one are forgotten, their names not deleted
// (they are not this context's), and plates are made again on their next
// draw. A page goes when its context's last cell is given back.

#include <cstdint>
#include <memory>
#include <vector>

class NyxScratchTexture;

class VskPlateAtlas {
public:
    // Side of a page in texels; a plate must fit in one.
    static constexpr int page_side = 1024;

    struct Cell {
        int page = -1;
        int shelf = -1;
        int x = 0, y = 0, w = 0, h = 0;  // texels, lower left and size
        unsigned serial = 0;             // the atlas' context it belongs to
    };

    // The atlas of the current GL context.
    static VskPlateAtlas& current();

    // A cell of at least w x h texels, rounded up to the size class its
    // shelf holds; false, the cell left empty, when the plate is larger
    // than a page or no texture can be made.
    bool acquire(int w, int h, Cell& cell);
    // Hands a cell back for the next plate of its size; nothing for an
    // empty cell or one of another context. The cell is left empty.
    void release(Cell& cell);
    // Whether the cell is one of this context's, as acquired.
    bool holds(Cell const& cell) const;
    // GL name of the cell's page texture (0 when the cell is not held).
    std::uint32_t texture(Cell const& cell) const;

    // The frame buffer and scratch texture plates are drawn through before
    // they are copied into their cells.
    std::uint32_t framebuffer();
    NyxScratchTexture& scratch();

    // Cells in use and pages made, for tests.
    int cellsInUse() const { return in_use_; }
    int pages() const { return static_cast<int>(pages_.size()); }

    ~VskPlateAtlas();

private:
    VskPlateAtlas();
    // Forgets a context's names (without deleting them) when a new one is
    // current.
    void follow();
    void freeAll();

    struct Shelf {
        int page, y, cell_w, cell_h;
        int next_x = 0;             // where the shelf's next new cell starts
        std::vector<int> free_x;    // cells given back
    };
    struct Page {
        std::uint32_t texture = 0;
        int next_y = 0;  // where the page's next shelf starts
    };
    std::vector<Page> pages_;
    std::vector<Shelf> shelves_;
    std::unique_ptr<NyxScratchTexture> scratch_;
    std::uint32_t fbo_ = 0;
    unsigned serial_ = 0;
    int in_use_ = 0;
};
