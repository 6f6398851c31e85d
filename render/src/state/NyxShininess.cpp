/*
 * Hands the shininess exponent to GL, using the face bits of NyxMaterialAttribute, and stores it.
 */
#include "NyxShininess.h"

#include <GL/gl.h>

#include "NyxMaterialAttribute.h"
#include "NyxObjectIO.h"

void NyxShininess::apply() {
    if (faces_ & NyxMaterialAttribute::both_faces) {
        glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, front_);
        return;
    }
    if (faces_ & NyxMaterialAttribute::front_face) glMaterialf(GL_FRONT, GL_SHININESS, front_);
    if (faces_ & NyxMaterialAttribute::back_face) glMaterialf(GL_BACK, GL_SHININESS, back_);
}

bool NyxShininess::load(NyxObjectIO& stream) {
    std::uint32_t faces;
    if (!stream.read(faces)) return false;
    faces_ = static_cast<std::uint16_t>(faces);
    // Both values are in the record whatever faces_ says, so both must be read to keep the stream
    // in step.
    return stream.read(front_) && stream.read(back_);
}

bool NyxShininess::save(NyxObjectIO& stream) const {
    return stream.write(std::uint32_t(faces_)) && stream.write(front_) && stream.write(back_);
}
