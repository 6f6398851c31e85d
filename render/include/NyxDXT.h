#pragma once
// S3TC block compression: DXT1 (opaque or one-bit alpha), DXT3 (explicit
// 4-bit alpha) and DXT5 (interpolated alpha), every mip level of an image.
// NyxImage::convert reaches these; they can also be called directly.

#include "NyxImage.h"

namespace Nyx {

// Sides must be powers of two; false (output untouched) otherwise, or when
// the target is not a DXT format or the source has no pixel accessors.
bool compressDXTC(NyxImage const& source, NyxImage& output, NyxImage::Format target);

// Decodes every level into any non-DXT format; false when the source is not
// DXT or the target cannot be written.
bool decompressDXTC(NyxImage const& source, NyxImage& output, NyxImage::Format target);
bool decompressDXT1(NyxImage const& source, NyxImage& output, NyxImage::Format target);
bool decompressDXT3(NyxImage const& source, NyxImage& output, NyxImage::Format target);
bool decompressDXT5(NyxImage const& source, NyxImage& output, NyxImage::Format target);

}  // namespace Nyx
