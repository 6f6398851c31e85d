#pragma once
// The walk over a node tree: a node's accept calls the operation of its own
// kind, and the operation decides whether and how to descend. Every
// operation does nothing here, so a visitor overrides only what it handles;
// a kind it does not handle is skipped together with its subtree.

class NyxNode;
class NyxGroup;
class NyxRenderNode;
class NyxTextLabel;
class NyxIndexRender;
class NyxTransform;
class NyxLinearControl;
class NyxQuaternionAnim;
class NyxTranslateAnim;
class NyxLODGroup;
class NyxBillboard;
class NyxVertexArrayGroup;
class NyxImpostor;
class NyxLightSource;
class NyxDistSortedGroup;

class NyxNodeVisitor {
public:
    virtual ~NyxNodeVisitor() = default;

    virtual void visitNode(NyxNode&) {}
    virtual void visitGroup(NyxGroup&) {}
    virtual void visitRenderNode(NyxRenderNode&) {}
    virtual void visitTextLabel(NyxTextLabel&) {}
    virtual void visitIndexRender(NyxIndexRender&) {}
    virtual void visitTransform(NyxTransform&) {}
    // Animation nodes come here, not to visitTransform: a visitor that treats
    // them as transforms forwards these three itself.
    virtual void visitLinearControl(NyxLinearControl&) {}
    virtual void visitQuaternionAnim(NyxQuaternionAnim&) {}
    virtual void visitTranslateAnim(NyxTranslateAnim&) {}
    virtual void visitLODGroup(NyxLODGroup&) {}
    virtual void visitBillboard(NyxBillboard&) {}
    virtual void visitVertexArrayGroup(NyxVertexArrayGroup&) {}
    virtual void visitImpostor(NyxImpostor&) {}
    virtual void visitLightSource(NyxLightSource&) {}
    virtual void visitDistSortedGroup(NyxDistSortedGroup&) {}
};
