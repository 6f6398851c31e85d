/*
 * Draws text and images over a rectangle of the window, in pixel coordinates. Drawing goes between
 * enable(), which saves the GL state, sets viewport and matrices and applies the overlay's own
 * state, and disable(), which undoes this in reverse. Text needs a font from the shared font
 * manager; without one, print() does nothing.
 */
#include "NyxOverlay2D.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cstdarg>
#include <cstdio>
#include <memory>

#include "NyxBlendFunc.h"
#include "NyxColorAttribute.h"
#include "NyxContext.h"
#include "NyxFontManager.h"
#include "NyxImageIO.h"

NyxOverlay2D::NyxOverlay2D() {
    for (GLenum cap : {GL_LIGHTING, GL_LIGHT0, GL_FOG, GL_BLEND, GL_DEPTH_TEST}) state_.disable(cap);
    state_.disableTexture(GL_TEXTURE_2D, 0);
    state_.addAttribute(KbxRef<NyxColorAttribute>(new NyxColorAttribute(NyxColor4f(1, 1, 1, 1))).get());
}

NyxOverlay2D::NyxOverlay2D(int x, int y, int width, int height, char const* font_file, int font_size) {
    initialize(x, y, width, height, font_file, font_size);
}

// A null font_file is allowed: the overlay then has no loaded font until setFont() succeeds.
void NyxOverlay2D::initialize(int x, int y, int width, int height, char const* font_file, int font_size) {
    x_ = x, y_ = y, width_ = width, height_ = height;
    font_loaded_ = font_file && setFont(font_file, font_size);
}

// Blending and texturing join the overlay's state only once a font has loaded, as glyphs are alpha
// textures. A failed call leaves that state as it was but still turns printing off.
bool NyxOverlay2D::setFont(std::string const& file, int size) {
    font_ = NyxFontManager::getFont(file, size, NyxFont::TEXTURE);
    font_loaded_ = font_ && font_->isLoaded();
    if (!font_loaded_) return false;
    state_.enableTexture(GL_TEXTURE_2D, 0);
    state_.enable(GL_BLEND);
    state_.addAttribute(NyxBlendFunc::alpha_blend_.get());
    return true;
}

// Each call needs a matching disable(), or the context state, attributes and both matrix stacks
// stay pushed.
void NyxOverlay2D::enable() const {
    NyxContext* context = NyxContext::getCurrent();
    if (context) context->pushState();
    glPushAttrib(GL_TEXTURE_BIT | GL_VIEWPORT_BIT);
    glViewport(x_, y_, width_, height_);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // Coordinates are those of the window, not of the rectangle: with x_ = 100 and width_ = 200,
    // the left edge is x = 100 and the right edge 300.
    gluOrtho2D(x_, x_ + width_, y_, y_ + height_);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    if (context) context->apply(state_);
    for (RasterLabel const& label : labels_) label.render();
}

void NyxOverlay2D::disable() const {
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopAttrib();
    if (NyxContext* context = NyxContext::getCurrent()) context->popState();
}

void NyxOverlay2D::print(int x, int y, std::string const& text) const {
    if (!font_loaded_) return;
    if (font_->getRenderMode() == NyxFont::TEXTURE) {
        // Placed by the glyphs, the same pixels as translated: a matrix
        // change would end the driver's run of quads at every line.
        font_->output(static_cast<float>(x), static_cast<float>(y), text);
        return;
    }
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glTranslatef(static_cast<float>(x), static_cast<float>(y), 0);
    font_->render(text);
    glPopMatrix();
}

void NyxOverlay2D::printf(int x, int y, char const* format, ...) const {
    va_list args;
    va_start(args, format);
    std::string const text = vformat(format, args);
    va_end(args);
    print(x, y, text);
}

// Text is cut to fit the buffer: 300 characters come back as the first 255. A formatting error
// gives an empty string.
std::string NyxOverlay2D::vformat(char const* text_format, va_list args) {
    char text[256];
    int const n = std::vsnprintf(text, sizeof text, text_format, args);
    return n < 0 ? std::string() : std::string(text);
}

std::string NyxOverlay2D::format(char const* text_format, ...) {
    va_list args;
    va_start(args, text_format);
    std::string text = vformat(text_format, args);
    va_end(args);
    return text;
}

bool NyxOverlay2D::RasterLabel::setImage(char const* file, int x, int y) {
    KbxRef<NyxImageIO> reader = NyxImageIO::create(file, nullptr);
    if (!reader) return false;
    KbxRef<NyxImage> image = new NyxImage;
    if (!reader->load(*image) || !image->convert(NyxImage::RGBA_32)) return false;
    // Set only after loading and conversion succeed, so a failed call keeps the previous image and
    // position.
    image_ = image;
    x_ = x, y_ = y;
    return true;
}

void NyxOverlay2D::RasterLabel::render() const {
    if (!image_) return;
    if (NyxContext* context = NyxContext::getCurrent()) {
        context->setActiveTextureUnit(0);
        context->disableTexture(GL_TEXTURE_2D, 0);
        context->disable(GL_DEPTH_TEST);
    }
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    // Row length counts pixels, not bytes. It is client state, so the push and pop around it keep
    // the caller's value.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, image_->width());
    glRasterPos2i(x_, y_);
    glDrawPixels(image_->width(), image_->height(), GL_RGBA, GL_UNSIGNED_BYTE, image_->getData());
    glPopClientAttrib();
}
