/*
 * Shows the application's moving map on a cockpit device by borrowing the map for each redraw or
 * zoom. Both follow the same path: save the map's view, put in the PDA's own, work on it, keep the
 * result in view_ and restore the saved one. updateGfx also remembers the map of the current
 * frame, which the zoom buttons use between redraws.
 */
#include "glass/VskPDA.h"

#include <algorithm>
#include <cstring>

#include "base/VskDigitalScreen.h"
#include "VskFlightView.h"
#include "VskOptions.h"

namespace {

bool isButton(NyxNode const* node) {
    if (!node) return false;
    char const* names[] = {"button1", "button2", "button3", "button4", "button5"};
    for (char const* n : names)
        if (node->name_ == n) return true;
    return false;
}

}  // namespace

VskPDA::VskPDA(NyxScene* scene, VskOptions const& options) : VskInstrument(scene), options_(options) {
    name_ = "PDA";
    dock_size_ = 2.0;
}

VskPDA::~VskPDA() { screen_ = nullptr; }

bool VskPDA::initialize(char const* file, AmxPoint3f const& pos, double width, double height,
                        AmxPoint3f const& screen_pos, double screen_width, double screen_height) {
    if (!loadVisualModel(file, pos, width, height)) return false;
    if (!options_.use_pbuffer && !options_.use_fbo) return false;
    screen_ = new VskDigitalScreen(scene_, options_);
    screen_->setGeometry(screen_pos, float(screen_width), float(screen_height));
    screen_->setResolution(resolution, resolution);
    float const black[4] = {0, 0, 0, 1};
    std::memcpy(screen_->background_, black, sizeof black);
    addChild(screen_.get());
    if (dock_transform_.valid()) dock_transform_->addChild(screen_.get());
    return true;
}

void VskPDA::updateGfx(double dt, VskFlightView const& view) {
    refresh_time_ += dt;
    // Taken on every frame, before the refresh test, so that zoom works on the current map or,
    // when there is none, does nothing.
    map_ = view.mapDisplay();
    if (refresh_time_ < refresh_period || !screen_.valid() || !map_) return;
    // A screen that cannot start now tries again next frame.
    if (!screen_->beginUpdate()) return;
    drawMapScreen(*map_);
    screen_->endUpdate();
    refresh_time_ = 0.0;
}

void VskPDA::refresh(VskFlightView const& view) {
    refresh_time_ = std::max(refresh_time_, refresh_period);
    updateGfx(0.0, view);
}

void VskPDA::drawMapScreen(VskMapDisplay& map) {
    // The saved view must go back last, or the full-window map would take on the PDA's size and
    // centre. On the first call there is no own view yet, so the PDA starts from the map's.
    VskMapDisplay::View const saved = map.view();
    if (has_view_) map.setView(view_);
    map.resizeEvent(map_width, map_height);
    map.centerAircraft();
    // Drawn inside the flight's frame, which holds the terrain lock.
    map.redrawMap();
    view_ = map.view();
    has_view_ = true;
    map.setView(saved);
}

void VskPDA::zoom(bool in) {
    if (!map_) return;
    VskMapDisplay::View const saved = map_->view();
    if (has_view_) map_->setView(view_);
    if (in)
        map_->zoomIn();
    else
        map_->zoomOut();
    view_ = map_->view();
    has_view_ = true;
    map_->setView(saved);
}

void VskPDA::mouseRelease(int, int, int, NyxNode* node) {
    if (!node) return;
    if (node->name_ == "button3") {
        zoom(true);
        // Any value above refresh_period makes the next updateGfx redraw, so the new zoom shows
        // without the usual wait.
        refresh_time_ = 1.0;
    } else if (node->name_ == "button4") {
        zoom(false);
        refresh_time_ = 1.0;
    }
}

void VskPDA::doubleClick(int x, int y, int buttons, NyxNode* node) {
    // Two quick presses on a button arrive here as a double click and must not dock the PDA.
    if (isButton(node)) return;
    VskInstrument::doubleClick(x, y, buttons, node);
}
