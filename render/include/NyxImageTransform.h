#pragma once
// Something an image can be put through: in place, or from one image into
// another (NyxImage::transform).

class NyxImage;

class NyxImageTransform {
public:
    virtual ~NyxImageTransform();

    // Transforms into a temporary image and, on success, lets the image take
    // it over; on failure the image is untouched.
    virtual bool transform(NyxImage& image);
    // The base transforms nothing: false.
    virtual bool transform(NyxImage const& in, NyxImage& out);
};
