/*
 * Keeps the six faces of a cube map as image readers and sends them to GL when the map is used.
 * setFaceReader() only marks a reload; the next apply() or prepare() drops the old GL texture, and
 * readAndUpload() builds a new one under a single name. Face 0 decides whether there is anything
 * to load.
 */
#include "NyxCubeMap.h"

#include <GL/gl.h>

#include <cstdio>

#include "NyxTextureUnit.h"

NyxCubeMap::NyxCubeMap(NyxTextureManager* manager, NyxImage::Format format) : NyxTexture(manager), format_(format) {
    type_ = Type();
    target_ = GL_TEXTURE_CUBE_MAP;
}

void NyxCubeMap::setFaceReader(int face, NyxImageIO* reader) {
    if (face < 0 || face >= 6) return;
    faces_[face] = reader;
    reload_pending_ = true;
}

void NyxCubeMap::readAndUpload() {
    noteGLThread();
    glGenTextures(1, &gl_name_);
    glBindTexture(GL_TEXTURE_CUBE_MAP, gl_name_);
    applyTexParameters(target_);
    // Every face adds its bytes to the map's.
    countBytes(0, true);
    // Missing or unreadable faces are skipped. GL numbers the face targets in a row, so index 2 is
    // POSITIVE_Y.
    for (int i = 0; i < 6; ++i) {
        if (!faces_[i]) continue;
        std::fprintf(stderr, "load texture: %s\n", faces_[i]->fileName().c_str());
        NyxImage image;
        if (image.load(*faces_[i])) applyTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + i, image, format_);
    }
}

void NyxCubeMap::apply(NyxTextureUnit& unit) {
    if (reload_pending_) {
        dropFromCard();
        reload_pending_ = false;
    }
    if (gl_name_ != 0) {
        if (unit.texture_.get() != this) glBindTexture(GL_TEXTURE_CUBE_MAP, gl_name_);
        if (params_changed_) applyTexParameters(target_);
    } else {
        if (faces_[0] && !compilingList()) readAndUpload();
        glBindTexture(GL_TEXTURE_CUBE_MAP, gl_name_);
    }
    unit.texture_ = this;
    updateCachePtr();
}

bool NyxCubeMap::prepare() {
    if (reload_pending_) {
        dropFromCard();
        reload_pending_ = false;
    }
    if (gl_name_ != 0 || !faces_[0] || compilingList()) return gl_name_ != 0;
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_CUBE_MAP, &bound);
    readAndUpload();
    // No unit is passed in whose record could be updated, so the binding found before the upload
    // goes back.
    glBindTexture(GL_TEXTURE_CUBE_MAP, GLuint(bound));
    return true;
}
