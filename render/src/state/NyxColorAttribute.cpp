/*
 * Sets GL's current colour from a stored one, which its record holds as four floats.
 */
#include "NyxColorAttribute.h"

#include <GL/gl.h>

#include "NyxColorIO.h"

void NyxColorAttribute::apply() {
    float c[4];
    toArray(color_, c);
    glColor4fv(c);
}

bool NyxColorAttribute::load(NyxObjectIO& stream) { return readColor(stream, color_); }

bool NyxColorAttribute::save(NyxObjectIO& stream) const { return writeColor(stream, color_); }
