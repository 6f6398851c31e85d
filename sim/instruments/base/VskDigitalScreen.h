#pragma once
// The display of a glass instrument: a rectangle in the instrument's face
// showing an image the instrument draws itself, only when its content
// changes. Between beginUpdate and endUpdate the instrument draws in pixels
// of the image (origin lower left, y up, lighting and texturing off, the
// image cleared to background_); every frame the node draws the rectangle
// with the last image as its texture.
//
// The image lives in a frame-buffer texture when the options' use_fbo is
// on, else in a pixel buffer copied into a texture when use_pbuffer is on;
// the options are read at every call. With neither there is no image.

#include "AmxPoint.h"
#include "KbxRef.h"
#include "NyxPBuffer.h"
#include "NyxRenderNode.h"
#include "NyxTexture.h"

class VskOptions;

class VskDigitalScreen : public NyxRenderNode {
public:
    // options must outlive the screen.
    VskDigitalScreen(NyxScene* scene, VskOptions const& options);
    ~VskDigitalScreen() override;

    // The rectangle in the parent's frame: centre, extent along y and z.
    void setGeometry(AmxPoint3f const& center, float width, float height);
    // Before the first update: the target is made once with this size.
    bool setResolution(int x, int y);
    // Makes the offscreen target and the node's state; the first
    // beginUpdate calls it, and later ones again until it has succeeded.
    void initialize();
    // The image becomes the drawing target; false when there is none (then
    // draw nothing and do not call endUpdate).
    bool beginUpdate();
    // The drawing reaches the texture; GL is back as it was before
    // beginUpdate. False when the screen has no target.
    bool endUpdate();

    void recalcBSphere() override;
    void redraw(NyxCamera const& camera, AmxTransform3f const& modelview) override;

    KbxRef<NyxPBuffer> pbuffer_;
    // A frame-buffer texture, or the pixel buffer's copy.
    KbxRef<NyxTexture> texture_;
    float background_[4] = {0, 0, 0, 0};
    AmxPoint3f center_{0, 0, 0};
    float width_ = 0;
    float height_ = 0;
    int res_x_ = 0;
    int res_y_ = 0;
    bool initialized_ = false;

private:
    void saveGLState();
    void restoreGLState();

    VskOptions const& options_;
    // The GL state is saved across an update.
    bool saved_ = false;
};
