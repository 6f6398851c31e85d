/*
 * Supplies do-nothing window event handlers, so that a screen overrides just those it needs; an
 * override of resizeEvent must store the size itself or call this one.
 */
#include "VskScreen.h"

VskScreen::~VskScreen() = default;

void VskScreen::keyPressEvent(int, int, int) {}
void VskScreen::keyReleaseEvent(int, int, int) {}
void VskScreen::mouseClickEvent(int, int, int) {}
void VskScreen::doubleClickEvent(int, int, int) {}
void VskScreen::mouseReleaseEvent(int, int, int) {}
void VskScreen::mouseWheelEvent(int, int, int, int) {}
void VskScreen::mouseMoveEvent(int, int) {}
void VskScreen::mouseDragEvent(int, int) {}
void VskScreen::idleEvent() {}

void VskScreen::resizeEvent(int width, int height) {
    width_ = width;
    height_ = height;
}
