/*
 * Sets GL's blend factors for source and destination. By default the source replaces what is
 * there, and a record holds the source factor first.
 */
#include "NyxBlendFunc.h"

#include <GL/gl.h>

#include "NyxObjectIO.h"

// One shared instance for ordinary transparency: at alpha 0.25 a pixel takes a quarter of the
// source.
KbxRef<NyxBlendFunc> NyxBlendFunc::alpha_blend_ = new NyxBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

NyxBlendFunc::NyxBlendFunc() : NyxBlendFunc(GL_ONE, GL_ZERO) {}

NyxBlendFunc::NyxBlendFunc(std::uint32_t source, std::uint32_t destination)
    : source_(source), destination_(destination) {
    type_ = Type();
}

void NyxBlendFunc::apply() { glBlendFunc(source_, destination_); }

bool NyxBlendFunc::load(NyxObjectIO& stream) { return stream.read(source_) && stream.read(destination_); }

bool NyxBlendFunc::save(NyxObjectIO& stream) const { return stream.write(source_) && stream.write(destination_); }
