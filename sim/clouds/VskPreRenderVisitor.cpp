#include "VskPreRenderVisitor.h"

#include "NyxImpostor.h"
#include "VskCloud.h"

VskPreRenderVisitor::VskPreRenderVisitor(NyxCamera const* camera, int max_updates)
    : NyxRenderVisitor(camera), max_updates_(max_updates) {
    // Runs before the frame it prepares is counted: the frame's visibility
    // answers are not yet to be had, nor to be left.
    use_vis_cache_ = false;
}

void VskPreRenderVisitor::visitRenderNode(NyxRenderNode& node) {
    // A negative limit (a full renewal after the view jumped) has no end.
    if (max_updates_ >= 0 && updates_ >= max_updates_) return;
    int visibility;
    if (!enter(node, visibility)) return;
    if (auto* cloud = dynamic_cast<VskCloud*>(&node))
        if (cloud->checkImpostor(*camera_, matrix_)) ++updates_;
}

void VskPreRenderVisitor::visitImpostor(NyxImpostor& impostor) { visitGroup(impostor); }
