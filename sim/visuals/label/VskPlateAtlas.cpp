/*
 * Hands out cells for label plates from shared textures of 1024 by 1024 texels. acquire looks for
 * a shelf of the same size class and opens a new shelf or page when none has room; release puts
 * the cell's place on that shelf's free list. Cells carry indices and a context serial, so follow
 * can drop an earlier context's bookkeeping at once and its cells then fail holds. When the last
 * cell in use comes back all pages go together; a single shelf or page is never given up by
 * itself.
 */
#include "VskPlateAtlas.h"

#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>

#include "NyxGLContextSerial.h"
#include "NyxScratchTexture.h"

namespace {

// Size classes: plates of one font differ mostly in width, and by a few
// pixels when a text changes; a cell with room keeps its place then.
constexpr int class_w = 64, class_h = 16;

// Zero and negative sizes count as 1, so the result is at least one step: with step 64, both 0 and
// 64 give 64, and 70 gives 128.
int roundUp(int v, int step) { return (std::max(v, 1) + step - 1) / step * step; }

}  // namespace

VskPlateAtlas::VskPlateAtlas() : scratch_(std::make_unique<NyxScratchTexture>()), serial_(Nyx::glContextSerial()) {}

VskPlateAtlas::~VskPlateAtlas() { scratch_->abandon(); }

VskPlateAtlas& VskPlateAtlas::current() {
    // Never destroyed: labels may go after static destruction has begun,
    // and the process ends with no context to delete names in.
    static VskPlateAtlas* const atlas = new VskPlateAtlas;
    atlas->follow();
    return *atlas;
}

void VskPlateAtlas::follow() {
    unsigned const now = Nyx::glContextSerial();
    if (serial_ == now) return;
    pages_.clear();
    shelves_.clear();
    scratch_->abandon();
    fbo_ = 0;
    in_use_ = 0;
    serial_ = now;
}

// Needs the context that made the names to be current, which release ensures by calling follow
// first.
void VskPlateAtlas::freeAll() {
    for (Page const& p : pages_)
        if (p.texture != 0) glDeleteTextures(1, &p.texture);
    if (fbo_ != 0) glDeleteFramebuffers(1, &fbo_);
    pages_.clear();
    shelves_.clear();
    scratch_ = std::make_unique<NyxScratchTexture>();
    fbo_ = 0;
}

bool VskPlateAtlas::acquire(int w, int h, Cell& cell) {
    follow();
    cell = Cell{};
    int const cw = roundUp(w, class_w), ch = roundUp(h, class_h);
    if (cw > page_side || ch > page_side) return false;
    Shelf* shelf = nullptr;
    for (Shelf& s : shelves_) {
        if (s.cell_w != cw || s.cell_h != ch) continue;
        // Either a cell given back or an unused stretch will do; a shelf of 128-texel cells has
        // room for eight.
        if (!s.free_x.empty() || s.next_x + cw <= page_side) {
            shelf = &s;
            break;
        }
    }
    if (!shelf) {
        auto page = std::find_if(pages_.begin(), pages_.end(), [&](Page const& p) { return p.next_y + ch <= page_side; });
        if (page == pages_.end()) {
            GLuint name = 0;
            glGenTextures(1, &name);
            if (name == 0) return false;
            GLint bound = 0;
            glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
            glBindTexture(GL_TEXTURE_2D, name);
            // Sampled pixel on texel, so nearest gives each texel as drawn.
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, page_side, page_side, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
            glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
            pages_.push_back(Page{name, 0});
            page = pages_.end() - 1;
        }
        // The page is kept as an index, since a later push_back may move pages_. A page's next_y
        // only rises, so a shelf keeps its strip until everything is freed.
        shelves_.push_back(Shelf{static_cast<int>(page - pages_.begin()), page->next_y, cw, ch, 0, {}});
        page->next_y += ch;
        shelf = &shelves_.back();
    }
    int x;
    if (!shelf->free_x.empty()) {
        x = shelf->free_x.back();
        shelf->free_x.pop_back();
    } else {
        x = shelf->next_x;
        shelf->next_x += cw;
    }
    cell = Cell{shelf->page, static_cast<int>(shelf - shelves_.data()), x, shelf->y, cw, ch, serial_};
    ++in_use_;
    return true;
}

bool VskPlateAtlas::holds(Cell const& cell) const {
    // The second serial test catches a new context that follow has not met yet, as a const method
    // cannot call it.
    return cell.page >= 0 && cell.serial == serial_ && cell.serial == Nyx::glContextSerial() &&
           cell.page < static_cast<int>(pages_.size()) && cell.shelf < static_cast<int>(shelves_.size());
}

void VskPlateAtlas::release(Cell& cell) {
    follow();
    if (holds(cell)) {
        shelves_[static_cast<std::size_t>(cell.shelf)].free_x.push_back(cell.x);
        if (--in_use_ == 0) freeAll();
    }
    cell = Cell{};
}

std::uint32_t VskPlateAtlas::texture(Cell const& cell) const {
    return holds(cell) ? pages_[static_cast<std::size_t>(cell.page)].texture : 0;
}

std::uint32_t VskPlateAtlas::framebuffer() {
    follow();
    if (fbo_ == 0) glGenFramebuffers(1, &fbo_);
    return fbo_;
}

NyxScratchTexture& VskPlateAtlas::scratch() {
    follow();
    return *scratch_;
}
