/*
 * Makes an empty attribute object for a type code read from a file. NyxState::load calls it and
 * then has the object read its own fields.
 */
#include "NyxStateAttribute.h"

#include "NyxAlphaFunc.h"
#include "NyxBlendFunc.h"
#include "NyxColorAttribute.h"
#include "NyxDepthMask.h"
#include "NyxMaterialAttribute.h"
#include "NyxProgram.h"
#include "NyxShininess.h"

KbxRef<NyxStateAttribute> NyxStateAttribute::create(std::uint32_t code) {
    // A new attribute type needs a case here, or its records are ignored on loading. Type() must
    // stay a constant expression to serve as a label, and two equal codes will not compile.
    switch (code) {
    case NyxColorAttribute::Type():
        return new NyxColorAttribute;
    case NyxAmbient::Type():
        return new NyxAmbient;
    case NyxDiffuse::Type():
        return new NyxDiffuse;
    case NyxSpecular::Type():
        return new NyxSpecular;
    case NyxEmission::Type():
        return new NyxEmission;
    case NyxShininess::Type():
        return new NyxShininess;
    case NyxBlendFunc::Type():
        return new NyxBlendFunc;
    case NyxAlphaFunc::Type():
        return new NyxAlphaFunc;
    case NyxDepthMask::Type():
        return new NyxDepthMask;
    case NyxProgram::Type():
        return new NyxProgram;
    default:
        return nullptr;
    }
}
