/*
 * Turns a progress report into one drawn, shown and flushed loading frame.
 */
#include "hud/VskProgressCallback.h"

#include <GL/gl.h>

#include "hud/VskHUD.h"

void VskProgressCallback::update(float progress) {
    hud_.drawLoadingScreen(1.0f, progress, nullptr);
    if (show_) show_();
    glFlush();
}
