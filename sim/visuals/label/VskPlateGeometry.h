#pragma once
// The label plate's boxes as one list of coloured triangles, so the whole
// plate goes to GL in a single draw. The corners and edges are the ones
// Nyx::drawRoundedBox draws, vertex for vertex.

#include <vector>

namespace Vsk {

class PlateGeometry {
public:
    void clear() {
        xy_.clear();
        rgba_.clear();
    }
    void setColor(float r, float g, float b, float a) { colour_ = {r, g, b, a}; }
    // Centre (x, y), size w x h, extended and rounded by r on the sides
    // whose bits are set: 1 top, 2 right, 4 bottom, 8 left.
    void roundedBox(float x, float y, float w, float h, float r, int sides);
    // The quad a b c d as two triangles.
    void quad(float ax, float ay, float bx, float by, float cx, float cy, float dx, float dy);

    // Two floats a vertex, and four floats of colour a vertex.
    std::vector<float> const& positions() const { return xy_; }
    std::vector<float> const& colours() const { return rgba_; }
    int vertexCount() const { return static_cast<int>(xy_.size() / 2); }
    // All triangles in one untextured draw (vertex and colour arrays; the
    // caller's client array state is kept).
    void draw() const;

private:
    void vertex(float x, float y);

    std::vector<float> xy_;
    std::vector<float> rgba_;
    struct {
        float r, g, b, a;
    } colour_{1, 1, 1, 1};
};

}  // namespace Vsk
