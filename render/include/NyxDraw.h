#pragma once
// Simple shapes in immediate mode, for the backgrounds, frames, dials and
// markers of the 2-D widgets, the HUD and the instruments, and a few solids.
// Each draws in the current coordinate system with the current colour,
// texture and blending and changes no GL state besides its primitives. A GL
// context must be current.
//
// 2-D shapes lie in the plane z = 0; angles are radians from +x towards +y,
// the point at angle a of centre (x, y) and radii rx, ry being
// (x + rx cos a, y + ry sin a). The boxes are centred on (x, y); their side
// mask has 1 top (+y), 2 right (+x), 4 bottom (-y), 8 left (-x).
// The solids are centred on the origin (cylinders and cones stand on it
// along +z); placement is the model-view matrix's job.

#include <cstddef>

struct NyxColor4f;

namespace Nyx {

// Filled ellipse: a fan of the centre and n rim points, the last repeating
// the first (n - 1 segments).
void drawDisc(float x, float y, float rx, float ry, int n);
// Filled sector in 1-degree steps from heading - halfwidth to at most
// heading + halfwidth (degrees): the point of heading a lies at angle
// 270 - a degrees, so heading 0 points to -y and headings grow clockwise
// with y up.
void drawSector(float x, float y, float rx, float ry, float heading, float halfwidth);
// Band of the given width inside radius r, in n segments.
void drawRing(float x, float y, float r, float width, int n);
// Band of the given width inside the ellipse of radii rx, ry, in n segments.
void drawEllipse(float x, float y, float rx, float ry, float width, int n);
void drawOutlineEllipse(float x, float y, float rx, float ry, int n);
void drawOutlineRing(float x, float y, float r, int n);

// A w x h core with borders of width r on the sides of the mask, their
// shared corners rounded (a corner next to an unset side stays square).
void drawRoundedBox(float x, float y, float w, float h, float r, int sides);
// The full rounded outline around the core; the mask is not used.
void drawRoundedOutlineBox(float x, float y, float w, float h, float r, int sides);
// drawRoundedBox with a speech-bubble tail below the bottom border, 30 to 40
// units right of the core's left edge and reaching 25 units below the core,
// whatever the size (no tail without the bottom side).
void drawRoundedChatBox(float x, float y, float w, float h, float r, int sides);
void drawRoundedOutlineChatBox(float x, float y, float w, float h, float r, int sides);
// Smooth strokes drawn as filled strips whose edges fade to transparent
// over one pixel (units are taken as pixels), in the colour given, alpha
// included; the current colour is left at it. A stroke of width w keeps
// the colour's alpha for w - 1 across and fades over one more pixel each
// side, so it covers as much as a w-wide line. They replace smoothed GL
// lines where fills come between: with line smoothing on, each switch
// between lines and fills costs the software renderer a shader change.
// The points of a polyline; closed joins the last to the first. Points
// repeating the one before are skipped.
void strokePath(float const* xy, size_t points, bool closed, float width, NyxColor4f const& colour);
void strokeSegment(float x0, float y0, float x1, float y1, float width, NyxColor4f const& colour);
// A circle of radius r in n segments.
void strokeRing(float x, float y, float r, float width, NyxColor4f const& colour, int n);
// The outline of drawRoundedOutlineBox as one closed stroke.
void strokeRoundedOutlineBox(float x, float y, float w, float h, float r, float width, NyxColor4f const& colour);
// Diagonal cross of bar thickness t filling the w x h box.
void drawCross1(float x, float y, float w, float h, float t);
// The square -half..half in x and y, texture coordinates 0..1 across it
// (the picture of an impostor).
void drawTexturedSquare(float half);
// The part of that square between texture coordinates (s0, t0) and
// (s1, t1), with those coordinates.
void drawTexturedSquarePart(float half, float s0, float t0, float s1, float t1);

void drawWireBox(double sx, double sy, double sz);
// Faces wound counterclockwise seen from outside, with their normals.
void drawSolidBox(double sx, double sy, double sz);
// No caps.
void drawSolidCylinder(double radius, double height, int slices, int stacks);
void drawWireCylinder(double radius, double height, int slices, int stacks);
void drawSolidCone(double radius, double height, int slices, int stacks);
void drawWireCone(double radius, double height, int slices, int stacks);
void drawSolidSphere(double radius, int slices, int stacks);
void drawWireSphere(double radius, int slices, int stacks);

}  // namespace Nyx
