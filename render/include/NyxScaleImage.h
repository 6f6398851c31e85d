#pragma once
// Resampling of level 0 to a target size: nearest pixel, box average, or a
// separable filter (rows first, then columns) with one of six kernels.
//
//   NyxScaleImage scale(512, 512, Nyx::LANCZOS3);
//   image.transform(scale);          // in place
//
// The result has one level. Filtered values are summed in floating point
// through both passes, rounded once at the end and clamped to the format's
// range (0..255 for 8-bit channels; float formats are not clamped). Weights
// are used as the kernels give them, not normalised. The block formats are
// refused.

#include "NyxImage.h"
#include "NyxImageTransform.h"

namespace Nyx {

enum ResampMethod { NEAREST = 0, BOX, HERMITE, TRIANGLE, BELL, B_SPLINE, LANCZOS3, MITCHELL };

using FilterKernel = double (*)(double x);

// The kernels (x in pixels; all are even).
double filter(double x);  // Hermite
double triangle_filter(double x);
double bell_filter(double x);
double b_spline_filter(double x);
double sinc(double x);
double lanczos3_filter(double x);
double mitchell_filter(double x);

}  // namespace Nyx

class NyxScaleImage : public NyxImageTransform {
public:
    NyxScaleImage();
    // An invalid method is reported and BOX taken instead.
    NyxScaleImage(int width, int height, Nyx::ResampMethod method);

    // Stores the method with its kernel and support; a value outside 0..7 is
    // reported and the transform keeps what it had.
    void setMethod(int method);
    Nyx::ResampMethod method() const { return method_; }
    double support() const { return support_; }
    Nyx::FilterKernel kernel() const { return kernel_; }
    void setSize(int width, int height) {
        width_ = width;
        height_ = height;
    }

    using NyxImageTransform::transform;
    // False for the block formats, formats without pixels and empty targets.
    bool transform(NyxImage const& in, NyxImage& out) override;

    // The procedures transform() chooses among; out must hold the header
    // and buffer of the result.
    static void nearestScale(NyxImage const& in, NyxImage& out);
    static void boxScale(NyxImage const& in, NyxImage& out);
    static void scale(NyxImage const& in, NyxImage& out, Nyx::FilterKernel kernel, double support);

private:
    int width_ = 0;
    int height_ = 0;
    double support_ = 0.0;
    Nyx::ResampMethod method_ = Nyx::BOX;
    Nyx::FilterKernel kernel_ = nullptr;
};
