#pragma once
// Small node classes for the scene-graph tests.

#include <string>

#include "NyxGroup.h"
#include "NyxNode.h"

namespace scenetest {

// A leaf whose sphere is whatever the test gives it.
class Leaf : public NyxNode {
public:
    explicit Leaf(NyxScene* scene, std::string const& name = "(Node)", NyxGroup* parent = nullptr)
        : NyxNode(scene, parent) {
        name_ = name;
    }
    void setSphere(float x, float y, float z, float r) {
        x_ = x, y_ = y, z_ = z, r_ = r;
        invalidateBSphere();
    }
    void recalcBSphere() override {
        bs_center_ = AmxPoint3f(x_, y_, z_);
        bs_radius_ = r_;
        bsphere_dirty_ = false;
        ++recalcs_;
    }
    // Stands in for node classes of other code branches.
    void setType(std::uint32_t code) { type_ = code; }
    int recalcs_ = 0;

private:
    float x_ = 0, y_ = 0, z_ = 0, r_ = 0;
};

// A named group, for building trees in one line.
inline KbxRef<NyxGroup> group(NyxScene* scene, std::string const& name) {
    KbxRef<NyxGroup> g = new NyxGroup(scene);
    g->name_ = name;
    return g;
}

}  // namespace scenetest
