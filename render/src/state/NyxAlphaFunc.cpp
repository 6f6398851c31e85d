/*
 * Sets GL's alpha test function and reference value. By default every fragment passes, and a
 * record holds the function, then the reference.
 */
#include "NyxAlphaFunc.h"

#include <GL/gl.h>

#include "NyxObjectIO.h"

NyxAlphaFunc::NyxAlphaFunc() : NyxAlphaFunc(GL_ALWAYS, 0) {}

NyxAlphaFunc::NyxAlphaFunc(std::uint32_t function, float reference) : function_(function), reference_(reference) {
    type_ = Type();
}

void NyxAlphaFunc::apply() { glAlphaFunc(function_, reference_); }

bool NyxAlphaFunc::load(NyxObjectIO& stream) { return stream.read(function_) && stream.read(reference_); }

bool NyxAlphaFunc::save(NyxObjectIO& stream) const { return stream.write(function_) && stream.write(reference_); }
