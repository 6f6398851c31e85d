/*
 * Sets a render node's kind and default name, and routes visitors to visitRenderNode.
 */
#include "NyxRenderNode.h"

#include "NyxNodeVisitor.h"

NyxRenderNode::NyxRenderNode(NyxScene* scene) : NyxNode(scene) {
    type_ = Type();
    name_ = "(RenderNode)";
}

void NyxRenderNode::accept(NyxNodeVisitor& visitor) { visitor.visitRenderNode(*this); }
