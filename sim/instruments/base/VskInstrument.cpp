/*
 * Gives an instrument its scaled model, its place in the panel and its way into the dock.
 * loadVisualModel hangs the loaded nodes under the instrument and scales their vertices in place;
 * the dock transform refers to the same nodes, so one scaling serves both. A picked node leads
 * back to its instrument through findParent, and doubleClick passes docking on to the panel.
 */
#include "base/VskInstrument.h"

#include <string>
#include <vector>

#include "KbxLogger.h"
#include "NyxLinearControl.h"
#include "NyxNativeIO.h"
#include "NyxVertexArrayGroup.h"
#include "VskDataDir.h"
#include "panel/VskInstrumentPanel.h"

VskInstrument::VskInstrument(NyxScene* scene) : NyxTransform(scene), dock_transform_(new NyxTransform(scene)) {
    name_ = "Instrument Transform";
    dock_transform_->name_ = "Dock model transform";
}

VskInstrument::~VskInstrument() = default;

bool VskInstrument::loadVisualModel(char const* file, AmxPoint3f const& pos, double width, double height) {
    position_ = pos;
    std::string const textures = Vsk::data_dir + "/instruments";
    NyxNativeIO io;
    KbxRef<NyxNode> model = io.load(scene_, file, textures.c_str(), nullptr);
    if (!model) {
        Kbx::log.logPrintf(Kbx::LOG_ERROR, "VskInstrument: Couldn't load visual model %s", file);
        return false;
    }
    addChild(model.get());
    // The model has to be a child already, since scaleGeometry searches below this node. Depth
    // takes the mean: a face 80 by 60 gets a depth scale of 70.
    scaleGeometry((width + height) / 2, width, height);
    AmxTransform3f m;
    m.setTranslate(pos.x, pos.y, pos.z);
    setTransMatrix(m);
    invalidateBSphere();
    if (dockable_) dock_transform_->addChild(model.get());
    return true;
}

void VskInstrument::scaleGeometry(double s, double a, double b) {
    std::vector<KbxRef<NyxNode>> found;
    findType(NyxVertexArrayGroup::Type(), found);
    for (auto const& node : found) {
        auto* group = static_cast<NyxVertexArrayGroup*>(node.get());
        NyxVertexArray* vertices = group->vertex_array_.get();
        if (!vertices) continue;
        int const n = vertices->getSize();
        for (int i = 0; i < n; ++i) {
            AmxPoint3d const p = vertices->getPoint3d(i);
            vertices->setPoint3d(i, AmxPoint3d(s * p.x, a * p.y, b * p.z));
        }
        group->invalidateBSphere();
    }
    found.clear();
    // The linear-control bit alone: controls of either file format.
    findType(0x40000 | NyxTransform::Type(), found);
    for (auto const& node : found) {
        auto* control = dynamic_cast<NyxLinearControl*>(node.get());
        if (!control) continue;
        for (float& c : control->pivot_) c = static_cast<float>(s * c);
        // The matrix turns about the pivot: rebuilt about the moved one.
        // A control never set has no matrix to rebuild (its value is the
        // sentinel far below any angle).
        double const v = control->getCurrentValue();
        if (v > -999998.0) {
            // Set by way of v + 1, so that the second call brings a changed value; the control
            // ends at v again.
            control->setAbsValue(v + 1.0);
            control->setAbsValue(v);
        }
        control->invalidateBSphere();
    }
}

VskInstrument* VskInstrument::findParent(NyxNode* node) {
    if (!node) return nullptr;
    if (auto* instrument = dynamic_cast<VskInstrument*>(node)) return instrument;
    // A node can have several parents, such as the instrument and its dock transform. A branch
    // that ends without an instrument gives null, and the search goes on with the next.
    for (NyxGroup* parent : node->getParents())
        if (VskInstrument* found = findParent(parent)) return found;
    return nullptr;
}

void VskInstrument::doubleClick(int, int, int, NyxNode*) {
    if (!dockable_) return;
    bool const was_docked = docked_;
    // Flipped before the panel is told, so that a dock layout run from addDock or delDock sees the
    // new state.
    docked_ = !docked_;
    for (NyxGroup* parent : getParents()) {
        if (auto* panel = dynamic_cast<VskInstrumentPanel*>(parent)) {
            if (was_docked)
                panel->delDock(this);
            else
                panel->addDock(this);
            return;
        }
    }
}
