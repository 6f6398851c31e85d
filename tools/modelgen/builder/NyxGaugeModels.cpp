#include "NyxGaugeModels.h"

#include <GL/gl.h>

#include <array>
#include <cmath>
#include <numbers>

#include "NyxImageIO.h"
#include "NyxIndexRender.h"
#include "NyxLinearControl.h"
#include "NyxMeshBuilder.h"
#include "NyxNormalArray.h"
#include "NyxTexCoordArray.h"
#include "NyxTexture2D.h"
#include "NyxVertexArray.h"

namespace {

using V = AmxVector3d;
constexpr double pi = std::numbers::pi;

NyxColor4f const case_grey{0.12f, 0.12f, 0.13f, 1};
NyxColor4f const needle_white{0.97f, 0.97f, 0.95f, 1};
NyxColor4f const needle_orange{1.0f, 0.45f, 0.05f, 1};
NyxColor4f const sky_blue{0.2f, 0.45f, 0.85f, 1};
NyxColor4f const ground_brown{0.45f, 0.28f, 0.12f, 1};
NyxColor4f const ball_black{0.02f, 0.02f, 0.02f, 1};
NyxColor4f const yaw_red{0.85f, 0.08f, 0.06f, 1};

// Gauges are self-lit: readable whatever the cockpit's light.
KbxRef<NyxState> unlit(NyxColor4f const& colour) {
    KbxRef<NyxState> state = new NyxState;
    state->disable(GL_LIGHTING);
    state->setNewColor(colour);
    return state;
}

// The builder's mesh with its parts unlit in their own colour.
KbxRef<NyxVertexArrayGroup> unlitMesh(NyxMeshBuilder& b, std::string const& name, NyxColor4f const& colour) {
    KbxRef<NyxVertexArrayGroup> mesh = b.finish(name);
    for (auto const& child : mesh->getChildren()) child->state_ = unlit(colour);
    return mesh;
}

KbxRef<NyxLinearControl> control(NyxScene* scene, std::string const& name, int motion, V const& axis, double min,
                                 double max) {
    KbxRef<NyxLinearControl> c = new NyxLinearControl(scene, motion);
    c->name_ = name;
    c->axis_[0] = float(axis.x), c->axis_[1] = float(axis.y), c->axis_[2] = float(axis.z);
    c->min_ = min, c->max_ = max;
    c->setNormValue(0);
    return c;
}

// Triangles of the face plane, as (y, z) corners.
using Flat = std::vector<std::array<double, 2>>;

Flat disc(double r, double r_in = 0) {
    Flat t;
    int const n = 64;
    for (int i = 0; i < n; ++i) {
        double const a0 = 2 * pi * i / n, a1 = 2 * pi * (i + 1) / n;
        std::array<double, 2> const o0{r * std::cos(a0), r * std::sin(a0)}, o1{r * std::cos(a1), r * std::sin(a1)};
        if (r_in <= 0) {
            t.insert(t.end(), {{0, 0}, o0, o1});
            continue;
        }
        std::array<double, 2> const i0{r_in * std::cos(a0), r_in * std::sin(a0)},
            i1{r_in * std::cos(a1), r_in * std::sin(a1)};
        t.insert(t.end(), {i0, o0, o1, i0, o1, i1});
    }
    return t;
}

// The square -0.5..0.5 less the window y0..y1 x z0..z1.
Flat frame(double y0, double y1, double z0, double z1) {
    auto rect = [](double a0, double a1, double b0, double b1) {
        return Flat{{a0, b0}, {a1, b0}, {a1, b1}, {a0, b0}, {a1, b1}, {a0, b1}};
    };
    Flat t;
    for (Flat const& r :
         {rect(-0.5, 0.5, -0.5, z0), rect(-0.5, 0.5, z1, 0.5), rect(-0.5, y0, z0, z1), rect(y1, 0.5, z0, z1)})
        t.insert(t.end(), r.begin(), r.end());
    return t;
}

// The triangles in the plane x, facing -x, textured with the picture laid
// over the unit face upright (its top at z = -0.5). The outline is the
// geometry's: the picture files keep no transparency.
KbxRef<NyxVertexArrayGroup> picture(NyxScene* scene, std::string const& name, std::string const& file, double x,
                                    Flat const& triangles) {
    KbxRef<NyxVertexArrayGroup> mesh = new NyxVertexArrayGroup(scene);
    mesh->name_ = name;
    auto* vertices = new NyxVertexArray3f;
    auto* normals = new NyxNormalArray3f;
    auto* texcoords = new NyxTexCoordArray2f;
    mesh->vertex_array_ = vertices;
    mesh->normal_array_ = normals;
    mesh->texcoord_arrays_.assign(1, KbxRef<NyxTexCoordArray>(texcoords));
    KbxRef<NyxIndexRender> part = new NyxIndexRender(scene);
    part->name_ = name + " triangles";
    auto* indices = new NyxIndexArray32(GL_TRIANGLES);
    for (size_t k = 0; k + 2 < triangles.size(); k += 3) {
        // Counter-clockwise seen from -x.
        std::array<double, 2> const& a = triangles[k];
        std::array<double, 2> b = triangles[k + 1], c = triangles[k + 2];
        if ((b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]) > 0) std::swap(b, c);
        std::array<double, 2> const corners[3] = {a, b, c};
        for (auto const& p : corners) {
            indices->addIndex(vertices->getSize());
            vertices->addPoint3d(AmxPoint3d(x, p[0], p[1]));
            normals->addVector3d(V(-1, 0, 0));
            texcoords->addPoint3d(AmxPoint3d(p[0] + 0.5, 0.5 - p[1], 0));
        }
    }
    part->addIndexArray(indices);
    KbxRef<NyxState> state = unlit({1, 1, 1, 1});
    KbxRef<NyxTexture2D> texture = new NyxTexture2D(nullptr, NyxImage::RGB_24);
    texture->setImageReader(NyxImageIO::create(file.c_str(), nullptr));
    // One mipmap level per pixel: blending two levels doubles the texture
    // reads of every dial pixel, which the software renderer pays in full.
    texture->setParameters(GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE, GL_LINEAR, GL_LINEAR_MIPMAP_NEAREST);
    state->setTexture(texture.get(), 0);
    state->enableTexture(GL_TEXTURE_2D, 0);
    part->state_ = state;
    mesh->addChild(part.get());
    return mesh;
}

// A round case behind the face: its wall, and a rim just in front of the
// face's edge. It has no back: the face hides it from every side the
// pilot sees, and in the dock, where the gauge is drawn large, a back
// disc would cost as many pixels as the face itself.
KbxRef<NyxVertexArrayGroup> roundCase(NyxScene* scene, double depth) {
    NyxMeshBuilder b(scene);
    b.part("case", case_grey);
    int const n = 32;
    double const rim = 0.47, front = -0.003;
    V const inside(depth / 2, 0, 0), behind(1, 0, 0);
    for (int i = 0; i < n; ++i) {
        double const a0 = 2 * pi * i / n, a1 = 2 * pi * (i + 1) / n;
        double const c0 = std::cos(a0), s0 = std::sin(a0), c1 = std::cos(a1), s1 = std::sin(a1);
        V const f0(0, 0.5 * c0, 0.5 * s0), f1(0, 0.5 * c1, 0.5 * s1);
        V const b0 = f0 + V(depth, 0, 0), b1 = f1 + V(depth, 0, 0);
        b.triangle(f0, f1, b1, inside);
        b.triangle(f0, b1, b0, inside);
        V const r0(front, rim * c0, rim * s0), r1(front, rim * c1, rim * s1);
        V const e0(front, 0.5 * c0, 0.5 * s0), e1(front, 0.5 * c1, 0.5 * s1);
        b.triangle(r0, e0, e1, behind);
        b.triangle(r0, e1, r1, behind);
    }
    return unlitMesh(b, "case", case_grey);
}

// A needle from behind the pivot to length, pointing up the face (-z) at
// rest, on a linear control turning about x through the face's centre.
KbxRef<NyxLinearControl> needle(NyxScene* scene, std::string const& name, double length, double width, double x,
                                NyxColor4f const& colour, double min = 0, double max = 2 * pi) {
    NyxMeshBuilder b(scene);
    b.part(name + " blade", colour);
    b.box(V(x - 0.006, -width / 2, -length), V(x, width / 2, 0.12 * length));
    b.box(V(x - 0.008, -0.03, -0.03), V(x, 0.03, 0.03));  // the hub
    KbxRef<NyxLinearControl> c = control(scene, name, NyxLinearControl::ROTATION, V(1, 0, 0), min, max);
    c->addChild(unlitMesh(b, name + " mesh", colour).get());
    return c;
}

KbxRef<NyxGroup> dialGauge(NyxScene* scene, std::string const& name, std::string const& face) {
    KbxRef<NyxGroup> root = new NyxGroup(scene);
    root->name_ = name;
    root->addChild(roundCase(scene, 0.2).get());
    root->addChild(picture(scene, name + " face", face, 0.0, disc(0.48)).get());
    return root;
}

}  // namespace

KbxRef<NyxGroup> NyxGaugeModels::airspeed(NyxScene* scene) {
    KbxRef<NyxGroup> root = dialGauge(scene, "airspeed", "airspeed_face.png");
    root->addChild(needle(scene, "needle", 0.42, 0.03, -0.01, needle_white).get());
    return root;
}

KbxRef<NyxGroup> NyxGaugeModels::altimeter(NyxScene* scene) {
    KbxRef<NyxGroup> root = dialGauge(scene, "altimeter", "altimeter_face.png");
    root->addChild(needle(scene, "ten thousand needle", 0.2, 0.02, -0.01, needle_orange).get());
    root->addChild(needle(scene, "thousand needle", 0.28, 0.05, -0.018, needle_white).get());
    root->addChild(needle(scene, "hundred needle", 0.43, 0.025, -0.026, needle_white).get());
    return root;
}

KbxRef<NyxGroup> NyxGaugeModels::attitude(NyxScene* scene) {
    KbxRef<NyxGroup> root = new NyxGroup(scene);
    root->name_ = "attitude";
    root->addChild(roundCase(scene, 0.2).get());
    // The card behind the bezel's window: sky above the horizon, ground
    // below, a white horizon bar.
    NyxMeshBuilder b(scene);
    int const n = 32;
    double const x = 0.05, r = 0.46;
    auto half = [&](std::string const& part, NyxColor4f const& colour, double from) {
        b.part(part, colour);
        for (int i = 0; i < n; ++i) {
            double const a0 = from + pi * i / n, a1 = from + pi * (i + 1) / n;
            b.twoSided(V(x, 0, 0), V(x, r * std::cos(a0), r * std::sin(a0)), V(x, r * std::cos(a1), r * std::sin(a1)));
        }
    };
    half("sky", sky_blue, pi);
    half("ground", ground_brown, 0);
    b.part("horizon", needle_white);
    b.box(V(x - 0.004, -r, -0.006), V(x - 0.001, r, 0.006));
    KbxRef<NyxVertexArrayGroup> card = b.finish("card");
    NyxColor4f const colours[3] = {sky_blue, ground_brown, needle_white};
    for (size_t i = 0; i < card->getChildren().size() && i < 3; ++i) card->getChildren()[i]->state_ = unlit(colours[i]);
    KbxRef<NyxLinearControl> pitch = control(scene, "pitch transform", NyxLinearControl::TRANSLATION, V(0, 0, 1), 0, 1);
    pitch->addChild(card.get());
    KbxRef<NyxLinearControl> roll = control(scene, "roll transform", NyxLinearControl::ROTATION, V(1, 0, 0), 0, 2 * pi);
    roll->addChild(pitch.get());
    root->addChild(roll.get());
    root->addChild(picture(scene, "attitude face", "attitude_face.png", 0.0, disc(0.48, 0.4)).get());
    // The fixed aircraft symbol in front of the window.
    NyxMeshBuilder s(scene);
    s.part("symbol", needle_orange);
    s.box(V(-0.02, -0.22, -0.012), V(-0.01, -0.07, 0.012));
    s.box(V(-0.02, 0.07, -0.012), V(-0.01, 0.22, 0.012));
    s.box(V(-0.02, -0.02, -0.02), V(-0.01, 0.02, 0.02));
    root->addChild(unlitMesh(s, "aircraft symbol", needle_orange).get());
    return root;
}

KbxRef<NyxGroup> NyxGaugeModels::compass(NyxScene* scene) {
    KbxRef<NyxGroup> root = new NyxGroup(scene);
    root->name_ = "compass";
    // The ring turns about z through the origin, and node matrices are not
    // scaled with the face: the drum stands on the origin and the window
    // lies in front of it, at x = -0.4.
    double const front = -0.4, d = 0.8;
    NyxMeshBuilder c(scene);
    c.part("case", case_grey);
    V const inside(front + d / 2, 0, 0);
    V const f[4] = {V(front, -0.5, -0.5), V(front, 0.5, -0.5), V(front, 0.5, 0.5), V(front, -0.5, 0.5)};
    for (int i = 0; i < 4; ++i) {
        V const a = f[i], e = f[(i + 1) % 4];
        c.triangle(a, e, e + V(d, 0, 0), inside);
        c.triangle(a, e + V(d, 0, 0), a + V(d, 0, 0), inside);
    }
    c.triangle(f[0] + V(d, 0, 0), f[1] + V(d, 0, 0), f[2] + V(d, 0, 0), inside);
    c.triangle(f[0] + V(d, 0, 0), f[2] + V(d, 0, 0), f[3] + V(d, 0, 0), inside);
    root->addChild(unlitMesh(c, "case", case_grey).get());

    // The drum: s = (180 - phi) / 360 round the z axis, so the picture's
    // left edge faces the window (-x) and the strip runs to the right.
    KbxRef<NyxVertexArrayGroup> drum = new NyxVertexArrayGroup(scene);
    drum->name_ = "compass card";
    auto* vertices = new NyxVertexArray3f;
    auto* normals = new NyxNormalArray3f;
    auto* texcoords = new NyxTexCoordArray2f;
    drum->vertex_array_ = vertices;
    drum->normal_array_ = normals;
    drum->texcoord_arrays_.assign(1, KbxRef<NyxTexCoordArray>(texcoords));
    double const r = 0.36, hz = 0.17;
    int const n = 72;
    for (int k = 0; k <= n; ++k) {
        double const phi = pi - 2 * pi * k / n;
        for (int top = 0; top < 2; ++top) {
            vertices->addPoint3d(AmxPoint3d(r * std::cos(phi), r * std::sin(phi), top ? -hz : hz));
            normals->addVector3d(V(std::cos(phi), std::sin(phi), 0));
            texcoords->addPoint3d(AmxPoint3d(double(k) / n, top, 0));
        }
    }
    KbxRef<NyxIndexRender> part = new NyxIndexRender(scene);
    part->name_ = "compass card strip";
    auto* indices = new NyxIndexArray32(GL_TRIANGLES);
    for (int k = 0; k < n; ++k) {
        int const a = 2 * k, e = 2 * k + 2;  // lower corners; +1 the upper ones
        for (int i : {a, a + 1, e + 1, a, e + 1, e}) indices->addIndex(i);
    }
    part->addIndexArray(indices);
    KbxRef<NyxState> state = unlit({1, 1, 1, 1});
    KbxRef<NyxTexture2D> texture = new NyxTexture2D(nullptr, NyxImage::RGBA_32);
    texture->setImageReader(NyxImageIO::create("compass_card.png", nullptr));
    texture->setParameters(GL_REPEAT, GL_CLAMP_TO_EDGE, GL_LINEAR, GL_LINEAR_MIPMAP_NEAREST);
    state->setTexture(texture.get(), 0);
    state->enableTexture(GL_TEXTURE_2D, 0);
    part->state_ = state;
    drum->addChild(part.get());
    KbxRef<NyxLinearControl> ring = control(scene, "compass_ring", NyxLinearControl::ROTATION, V(0, 0, 1), 0, 2 * pi);
    ring->addChild(drum.get());
    root->addChild(ring.get());
    root->addChild(picture(scene, "compass face", "compass_face.png", front, frame(-0.25, 0.25, -0.15, 0.15)).get());
    NyxMeshBuilder lubber(scene);
    lubber.part("lubber line", needle_orange);
    lubber.box(V(front - 0.004, -0.006, -0.2), V(front - 0.001, 0.006, 0.2));
    root->addChild(unlitMesh(lubber, "lubber line", needle_orange).get());
    return root;
}

KbxRef<NyxGroup> NyxGaugeModels::fuel(NyxScene* scene) {
    KbxRef<NyxGroup> root = dialGauge(scene, "fuel", "fuel_face.png");
    root->addChild(needle(scene, "needle_ctl", 0.4, 0.035, -0.01, needle_orange, -pi / 3, pi / 3).get());
    return root;
}

KbxRef<NyxGroup> NyxGaugeModels::gmeter(NyxScene* scene) {
    KbxRef<NyxGroup> root = dialGauge(scene, "g-meter", "gmeter_face.png");
    // At rest on 1 g, where the g-meter starts its extremes.
    double const one_g = -25 * pi / 180;
    root->addChild(needle(scene, "min_needle", 0.36, 0.02, -0.01, needle_orange, one_g, one_g + 2 * pi).get());
    root->addChild(needle(scene, "max_needle", 0.36, 0.02, -0.016, needle_orange, one_g, one_g + 2 * pi).get());
    root->addChild(needle(scene, "curr_needle", 0.42, 0.03, -0.022, needle_white, one_g, one_g + 2 * pi).get());
    return root;
}

KbxRef<NyxGroup> NyxGaugeModels::variometer(NyxScene* scene) {
    KbxRef<NyxGroup> root = dialGauge(scene, "variometer", "variometer_face.png");
    root->addChild(needle(scene, "needle", 0.42, 0.03, -0.01, needle_white).get());
    return root;
}

KbxRef<NyxGroup> NyxGaugeModels::turnSlip(NyxScene* scene) {
    KbxRef<NyxGroup> root = dialGauge(scene, "turn and slip", "turnslip_face.png");
    // Centred at 0.5: full deflection either way is a turn of 45 degrees on
    // the dial, a right turn clockwise.
    KbxRef<NyxLinearControl> turn = needle(scene, "needle control", 0.38, 0.035, -0.012, needle_white, -pi / 4, pi / 4);
    turn->setNormValue(0.5);
    root->addChild(turn.get());
    // The ball below the centre, swung about the origin so that it runs in
    // the dial's curved tube; at 1 (side force to the right) it lies left
    // of the middle, lagging the push as a real ball does.
    NyxMeshBuilder b(scene);
    b.part("ball", ball_black);
    b.box(V(-0.03, -0.045, 0.255), V(-0.005, 0.045, 0.345));
    KbxRef<NyxLinearControl> ball =
        control(scene, "ball control", NyxLinearControl::ROTATION, V(1, 0, 0), -pi / 9, pi / 9);
    ball->addChild(unlitMesh(b, "ball mesh", ball_black).get());
    ball->setNormValue(0.5);
    root->addChild(ball.get());
    return root;
}

KbxRef<NyxGroup> NyxGaugeModels::tachometer(NyxScene* scene) {
    KbxRef<NyxGroup> root = dialGauge(scene, "tachometer", "tachometer_face.png");
    root->addChild(needle(scene, "needle_xfm", 0.42, 0.03, -0.01, needle_white).get());
    return root;
}

KbxRef<NyxGroup> NyxGaugeModels::oilTemp(NyxScene* scene) {
    KbxRef<NyxGroup> root = dialGauge(scene, "oil temperature", "oiltemp_face.png");
    root->addChild(needle(scene, "needle_ctl", 0.4, 0.035, -0.01, needle_orange, -pi / 3, pi / 3).get());
    return root;
}

KbxRef<NyxGroup> NyxGaugeModels::yawString(NyxScene* scene) {
    KbxRef<NyxGroup> root = new NyxGroup(scene);
    root->name_ = "yaw string";
    // The tape that holds the thread's front end.
    NyxMeshBuilder t(scene);
    t.part("tape", needle_white);
    t.box(V(-0.02, -0.06, -0.012), V(0.06, 0.06, 0));
    root->addChild(unlitMesh(t, "tape", needle_white).get());
    // Each segment hangs from the one before, so a bend carries down the
    // thread; each turns about the up axis (-z) at its front end.
    NyxGroup* holder = root.get();
    int const n = yaw_segments;
    for (int k = 0; k < n; ++k) {
        double const x0 = -double(k) / n, x1 = -double(k + 1) / n;
        std::string const name = "yaw string " + std::to_string(k + 1);
        NyxMeshBuilder b(scene);
        b.part(name + " thread", yaw_red);
        b.box(V(x1, -0.03, -0.018), V(x0 + 0.01, 0.03, -0.006));
        KbxRef<NyxLinearControl> c = control(scene, name, NyxLinearControl::ROTATION, V(0, 0, -1), 0, 1);
        c->pivot_[0] = float(x0);
        c->addChild(unlitMesh(b, name + " mesh", yaw_red).get());
        holder->addChild(c.get());
        holder = c.get();
    }
    return root;
}

std::vector<NyxGaugeModels::File> const& NyxGaugeModels::files() {
    static std::vector<File> const list = {
        {"airspeed.nyx", airspeed}, {"altimeter.nyx", altimeter},   {"attitude.nyx", attitude},
        {"compass.nyx", compass},   {"fuel.nyx", fuel},             {"gmeter.nyx", gmeter},
        {"variometer.nyx", variometer}, {"turnslip.nyx", turnSlip},     {"tachometer.nyx", tachometer},
        {"oiltemp.nyx", oilTemp},       {"yawstring.nyx", yawString}};
    return list;
}
