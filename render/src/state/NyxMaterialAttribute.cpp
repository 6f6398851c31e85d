/*
 * Keeps a colour for each material face, with faces_ recording which of them were set. The
 * ambient, diffuse, specular and emission classes differ here just in the GL parameter they pass
 * to applyMaterial, and share the record of face bits, front colour and back colour.
 */
#include "NyxMaterialAttribute.h"

#include <GL/gl.h>

#include "NyxColorIO.h"

void NyxMaterialAttribute::setColor(std::uint32_t face, NyxColor4f const& color) {
    switch (face) {
    case GL_FRONT:
        front_ = color;
        // The bit is added, not assigned, so a back colour set earlier stays in force.
        faces_ |= front_face;
        break;
    case GL_BACK:
        back_ = color;
        faces_ |= back_face;
        break;
    case GL_FRONT_AND_BACK:
        front_ = back_ = color;
        faces_ = both_faces;
        break;
    default:
        break;
    }
}

void NyxMaterialAttribute::applyMaterial(std::uint32_t parameter) const {
    float front[4], back[4];
    toArray(front_, front);
    toArray(back_, back);
    if (faces_ & both_faces) {
        glMaterialfv(GL_FRONT_AND_BACK, parameter, front);
        return;
    }
    if (faces_ & front_face) glMaterialfv(GL_FRONT, parameter, front);
    if (faces_ & back_face) glMaterialfv(GL_BACK, parameter, back);
}

bool NyxMaterialAttribute::load(NyxObjectIO& stream) {
    std::uint32_t faces;
    if (!stream.read(faces)) return false;
    // The record holds 32 bits but faces_ has 16, so the upper half is dropped.
    faces_ = static_cast<std::uint16_t>(faces);
    return readColor(stream, front_) && readColor(stream, back_);
}

bool NyxMaterialAttribute::save(NyxObjectIO& stream) const {
    return stream.write(std::uint32_t(faces_)) && writeColor(stream, front_) && writeColor(stream, back_);
}

void NyxAmbient::apply() { applyMaterial(GL_AMBIENT); }
void NyxDiffuse::apply() { applyMaterial(GL_DIFFUSE); }
void NyxSpecular::apply() { applyMaterial(GL_SPECULAR); }
void NyxEmission::apply() { applyMaterial(GL_EMISSION); }
