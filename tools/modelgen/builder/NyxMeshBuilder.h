#pragma once
// Builds a mesh node from primitives: boxes, tubes and cones, ellipsoids,
// bodies of revolution, tapered wing panels and thin shells. Triangles have
// their own corners and flat normals; the faces of closed primitives turn
// outwards. Each part is an index render node with a lit material of one
// colour (blended when its alpha is below 1).

#include <string>
#include <utility>
#include <vector>

#include "AmxVector.h"
#include "KbxRef.h"
#include "NyxColor.h"
#include "NyxIndexRender.h"
#include "NyxLODGroup.h"
#include "NyxVertexArrayGroup.h"

class NyxScene;

class NyxMeshBuilder {
public:
    using V = AmxVector3d;

    explicit NyxMeshBuilder(NyxScene* scene);

    // Later triangles go to a new part of that name and colour.
    void part(std::string const& name, NyxColor4f const& color);
    // A lit material of that colour, both faces, ambient at half of it.
    static KbxRef<NyxState> material(NyxColor4f const& color);
    // A model's near and far levels of detail, the far one drawn from a
    // pixel of far_pixel (m) at its distance on.
    static KbxRef<NyxLODGroup> levels(NyxScene* scene, std::string const& name, NyxNode* near, NyxNode* far,
                                      double far_pixel);

    // A triangle turned so that its front faces away from inside.
    void triangle(V const& a, V const& b, V const& c, V const& inside);
    // Both faces of a triangle: for surfaces seen from either side.
    void twoSided(V const& a, V const& b, V const& c);

    // An axis-aligned box between two corners.
    void box(V const& lo, V const& hi);
    // A frustum from a (radius ra) to b (radius rb), closed at its ends
    // unless told otherwise (an end hidden inside a neighbour).
    void tube(V const& a, V const& b, double ra, double rb, int segments, bool close_a = true, bool close_b = true);
    void ellipsoid(V const& center, V const& radii, int slices, int stacks);
    // A body around the x axis through (0, 0, z): pairs of (x, radius) in
    // ascending x; ends of radius 0 close it to a point, others are capped.
    void revolve(std::vector<std::pair<double, double>> const& profile, double z, int segments);
    // How finely a panel's section is drawn: a lens of five stations, or a
    // diamond of three (thickest at 30 % chord) for a distant view.
    enum class Section { lens, diamond };
    // A tapered panel from its root leading edge to its tip leading edge,
    // chords running aft (towards -x), with a section of the given
    // thickness ratio across span and chord (fins too).
    void wingPanel(V const& root_le, V const& tip_le, double root_chord, double tip_chord, double thickness,
                   Section shape = Section::lens);
    // A dome of rings from the apex (cone angle 0) down to open_angle
    // (radians) about the axis from apex towards center: both faces.
    void dome(V const& center, V const& apex, double open_angle, int slices, int stacks);

    int triangles() const { return triangles_; }
    // The mesh under that name; the builder starts a new one.
    KbxRef<NyxVertexArrayGroup> finish(std::string const& name);

private:
    void start();
    void add(V const& a, V const& b, V const& c);

    NyxScene* scene_;
    KbxRef<NyxVertexArrayGroup> mesh_;
    KbxRef<NyxIndexRender> part_;
    KbxRef<NyxIndexArray32> indices_;
    int triangles_ = 0;
};
