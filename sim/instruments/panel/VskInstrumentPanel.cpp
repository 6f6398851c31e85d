#include "panel/VskInstrumentPanel.h"

#include <GL/gl.h>

#include <algorithm>

#include "KbxLogger.h"
#include "NyxBlendFunc.h"
#include "VskAircraft.h"
#include "base/VskInstrument.h"

VskInstrumentPanel::VskInstrumentPanel(NyxScene* scene) : NyxTransform(scene), dock_group_(new NyxGroup(scene)) {
    name_ = "Instrument panel";
    dock_group_->name_ = "Dock Group";
    dock_state_ = new NyxState;
    dock_state_->enable(GL_BLEND);
    dock_state_->enable(GL_LIGHTING);
    dock_state_->enable(GL_NORMALIZE);
    dock_state_->addAttribute(new NyxBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA));
    dock_light_ = new NyxLight;
    float const light[4] = {1, 0, 1, 0};
    std::copy(light, light + 4, dock_light_->position_);
    // The instruments in the cockpit blend over what is behind them.
    state_ = new NyxState;
    state_->enable(GL_BLEND);
    state_->enable(GL_DEPTH_TEST);
    state_->addAttribute(new NyxBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA));
}

VskInstrumentPanel::~VskInstrumentPanel() = default;

void VskInstrumentPanel::eomIter(double dt, VskAircraft const& aircraft) {
    // A copy: a hook may change the children.
    auto const children = children_;
    for (auto const& child : children)
        if (auto* instrument = dynamic_cast<VskInstrument*>(child.get())) instrument->eomIter(dt, aircraft);
}

void VskInstrumentPanel::updateGfx(double dt, VskFlightView const& view) {
    auto const children = children_;
    for (auto const& child : children)
        if (auto* instrument = dynamic_cast<VskInstrument*>(child.get())) instrument->updateGfx(dt, view);
}

void VskInstrumentPanel::refresh(VskFlightView const& view) {
    auto const children = children_;
    for (auto const& child : children)
        if (auto* instrument = dynamic_cast<VskInstrument*>(child.get())) instrument->refresh(view);
}

void VskInstrumentPanel::addDock(VskInstrument* instrument) {
    if (!instrument) return;
    // The corners hold four: a fifth would have no place of its own.
    if (dock_mode_ == 3 && instrument->dock_transform_) {
        int shown = 0;
        for (auto const& docked : dock_list_)
            if (docked->dock_transform_) ++shown;
        if (shown >= 4) {
            instrument->docked_ = false;
            if (notice_) notice_("Dock full: undock an instrument first");
            return;
        }
    }
    dock_list_.emplace_back(instrument);
    rebuildDock();
}

void VskInstrumentPanel::delDock(VskInstrument* instrument) {
    dock_list_.remove_if([instrument](KbxRef<VskInstrument> const& r) { return r.get() == instrument; });
    rebuildDock();
}

void VskInstrumentPanel::setWindowSize(int width, int height) {
    if (width <= 0 || height <= 0) return;
    dock_extent_.width = dock_width_;
    dock_extent_.height = dock_width_ * height / width;
}

void VskInstrumentPanel::rebuildDock() {
    while (!dock_group_->getChildren().empty()) {
        NyxNode* first = dock_group_->getChildren().front().get();
        if (!dock_group_->deleteChild(first)) break;
    }
    if (dock_mode_ < 1 || dock_mode_ > 3) return;
    // Laid out before the first frame: the area of the window as it is.
    if (dock_extent_.width <= 0 && window_size_) {
        int w = 0, h = 0;
        window_size_(w, h);
        setWindowSize(w, h);
    }
    double const W = dock_extent_.width, H = dock_extent_.height;
    int slot = 0;
    for (auto const& instrument : dock_list_) {
        NyxTransform* dock = instrument->dock_transform_.get();
        if (!dock) continue;
        if (dock_mode_ == 3 && slot >= 4) break;
        dock_group_->addChild(dock);
        if (instrument->bsphere_dirty_) instrument->recalcBSphere();
        double const r = instrument->bs_radius_;
        double const D = instrument->dock_size_;
        double a = 0, b = 0;
        switch (dock_mode_) {
            case 1:
                a = slot + 0.5;
                b = -0.5;
                break;
            case 2:
                a = slot + 0.5;
                b = 0.5 - H;
                break;
            default:
                a = (slot == 1 || slot == 3) ? W - D / 2 : D / 2;
                b = slot < 2 ? -D / 2 : D / 2 - H;
                break;
        }
        // A model without extent is shown as it is rather than blown up.
        float const s = r > 0 ? static_cast<float>(D / (2 * r)) : 1.0f;
        AmxTransform3f t, scale;
        t.setTranslate(0.0f, static_cast<float>(a), static_cast<float>(b));
        scale.setScale(s);
        dock->setTransMatrix(t * scale);
        ++slot;
    }
    Kbx::log.logPrintf(Kbx::LOG_DEBUG, "Instrument dock: %d shown", slot);
}

VskPanelLink::~VskPanelLink() = default;

void VskPanelLink::eomIter(double dt, VskAircraft const& aircraft) {
    if (panel_) panel_->eomIter(dt, aircraft);
}

VskInstrumentPanel* VskPanelLink::panelOf(VskAircraft const* aircraft) {
    auto* link = aircraft ? dynamic_cast<VskPanelLink*>(aircraft->panel_) : nullptr;
    return link ? link->panel_.get() : nullptr;
}
