/*
 * Builds the projection and view matrices of a camera, tests spheres against its view volume and
 * loads the matrices into GL. The perspective setters end in setFrustum(), which stores bounds,
 * matrix and side planes together; setOrtho() stores bounds and matrix. setLookAt() changes only
 * the view. Bounds and planes are in eye space, with the eye at the origin looking along -z.
 */
#include "NyxCamera.h"

#include <cmath>
#include <iostream>

#include <GL/gl.h>

#include "Amx.h"

void NyxCamera::setBounds(double l, double r, double b, double t, double n, double f) {
    left_ = static_cast<float>(l);
    right_ = static_cast<float>(r);
    bottom_ = static_cast<float>(b);
    top_ = static_cast<float>(t);
    near_ = static_cast<float>(n);
    far_ = static_cast<float>(f);
}

// The near plane maps to depth -1 and the far plane to 1. With n = 1 and f = 3, m[10] is -2 and
// m[14] is -3: z = -1 gives -1 / 1, z = -3 gives 3 / 3. Opposite bounds must differ, and n must be
// above 0 for the planes to face inward.
void NyxCamera::setFrustum(double l, double r, double b, double t, double n, double f) {
    setBounds(l, r, b, t, n, f);

    float* m = proj_matrix_.m_;
    for (int i = 0; i < 16; ++i) m[i] = 0;
    m[0] = static_cast<float>(2 * n / (r - l));
    m[5] = static_cast<float>(2 * n / (t - b));
    m[8] = static_cast<float>((r + l) / (r - l));
    m[9] = static_cast<float>((t + b) / (t - b));
    m[10] = static_cast<float>(-(f + n) / (f - n));
    m[11] = -1;
    m[14] = static_cast<float>(-2 * f * n / (f - n));
    proj_matrix_.flags_ = AmxTransform3f::GENERAL;
    proj_type_ = PERSPECTIVE;

    // Corners of the near rectangle as directions from the eye; with this
    // winding a point p is inside a plane when p . normal > 0.
    AmxVector3f tl(left_, top_, -near_), tr(right_, top_, -near_);
    AmxVector3f bl(left_, bottom_, -near_), br(right_, bottom_, -near_);
    tl.normalize();
    tr.normalize();
    bl.normalize();
    br.normalize();
    planes_[0] = bl.cross(tl);
    planes_[1] = tr.cross(br);
    planes_[2] = tl.cross(tr);
    planes_[3] = br.cross(bl);
    for (AmxVector3f& p : planes_) p.normalize();
}

// Depth is linear here and w stays 1: with n = 1 and f = 3, m[10] = -1 and m[14] = -2 take z = -3
// to 1. planes_ keeps its old values, as frustumTest() reads it only for perspective.
void NyxCamera::setOrtho(double l, double r, double b, double t, double n, double f) {
    setBounds(l, r, b, t, n, f);

    proj_matrix_.setIdentity();
    float* m = proj_matrix_.m_;
    m[0] = static_cast<float>(2 / (r - l));
    m[5] = static_cast<float>(2 / (t - b));
    m[10] = static_cast<float>(-2 / (f - n));
    m[12] = static_cast<float>(-(r + l) / (r - l));
    m[13] = static_cast<float>(-(t + b) / (t - b));
    m[14] = static_cast<float>(-(f + n) / (f - n));
    proj_matrix_.flags_ = AmxTransform3f::GENERAL;
    proj_type_ = ORTHO;
}

void NyxCamera::setOrtho2D(double l, double r, double b, double t) { setOrtho(l, r, b, t, -1, 1); }

void NyxCamera::setNearFar(double n, double f) {
    if (proj_type_ == PERSPECTIVE) {
        // Scaling the window with the near distance keeps the viewing angles: moving near from 1
        // to 2 doubles all four bounds.
        double const s = n / near_;
        setFrustum(left_ * s, right_ * s, bottom_ * s, top_ * s, n, f);
    } else if (proj_type_ == ORTHO) {
        setOrtho(left_, right_, bottom_, top_, n, f);
    } else {
        // With no projection set, the distances wait for a later setFOV() or setPerspective()
        // called without its own.
        near_ = static_cast<float>(n);
        far_ = static_cast<float>(f);
    }
}

namespace {

// Tangent of half a full angle in degrees, in single precision as the
// bounds are stored.
float halfTan(double degrees) { return static_cast<float>(std::tan(degrees * Amx::deg_to_rad / 2)); }

}  // namespace

void NyxCamera::setFOV(double h, double v) { setFOV(h, v, near_, far_); }

// Takes full angles in degrees; 90 degrees at n = 2 puts the bounds at -2 and 2.
void NyxCamera::setFOV(double h, double v, double n, double f) {
    float const nf = static_cast<float>(n);
    float const x = halfTan(h) * nf;
    float const y = halfTan(v) * nf;
    setFrustum(-x, x, -y, y, n, f);
}

void NyxCamera::setPerspective(double fovy, double aspect) { setPerspective(fovy, aspect, near_, far_); }

void NyxCamera::setPerspective(double fovy, double aspect, double n, double f) {
    float const y = halfTan(fovy) * static_cast<float>(n);
    float const x = static_cast<float>(y * aspect);
    setFrustum(-x, x, -y, y, n, f);
}

void NyxCamera::fitSphere(double d, double radius) {
    if (d - radius <= 0 || d + radius <= 0)
        std::cerr << "NyxFrustum::fitSphere() error: eye is inside sphere!" << std::endl;
    // The view edge is tangent to the sphere, so the sine of half the angle is radius / d. With d
    // = 5 and radius 3 its tangent is 0.75, and at near distance 2 half is 1.5.
    double const half = std::tan(std::asin(radius / d)) * (d - radius);
    setFrustum(-half, half, -half, half, d - radius, d + radius);
}

void NyxCamera::setLookAt(AmxPoint3f const& eye, AmxPoint3f const& centre, AmxVector3f const& up) {
    eye_ = eye;
    AmxVector3f back = eye - centre;
    // When eye and centre coincide, the last axes stay and only the position changes.
    if (back.length2() > 0) {
        back.normalize();
        AmxVector3f side = up.cross(back);
        // A hint along the view direction gives no side axis: take the
        // world axis most across the direction instead.
        if (!(side.length2() > 1e-12f * up.length2())) {
            // Looking straight down, back is (0, 1, 0) and the hint becomes z, which ends as the
            // up axis. A zero up vector comes here too.
            float const ax = std::fabs(back.x), ay = std::fabs(back.y), az = std::fabs(back.z);
            AmxVector3f const hint = ay <= ax && ay <= az ? AmxVector3f(0, 1, 0)
                                     : az <= ax           ? AmxVector3f(0, 0, 1)
                                                          : AmxVector3f(1, 0, 0);
            side = hint.cross(back);
        }
        side.normalize();
        AmxVector3f upv = back.cross(side);
        upv.normalize();
        side_ = side;
        up_ = upv;
        back_ = back;
    } else if (back_.length2() == 0) {
        // Eye at the centre before any view: the axes of eye space.
        side_ = AmxVector3f(1, 0, 0);
        up_ = AmxVector3f(0, 1, 0);
        back_ = AmxVector3f(0, 0, 1);
    }

    float* m = view_matrix_.m_;
    AmxVector3f const e(eye.x, eye.y, eye.z);
    AmxVector3f const* rows[3] = {&side_, &up_, &back_};
    for (int r = 0; r < 3; ++r) {
        m[r] = rows[r]->x;
        m[4 + r] = rows[r]->y;
        m[8 + r] = rows[r]->z;
        // Carries the eye to the origin: from (0, 0, 5) towards the world origin, m[14] is -5.
        m[12 + r] = -rows[r]->dot(e);
    }
    m[3] = m[7] = m[11] = 0;
    m[15] = 1;
    view_matrix_.flags_ = AmxTransform3f::ROTATION | AmxTransform3f::TRANSLATION;
}

void NyxCamera::setLookAt(float ex, float ey, float ez, float cx, float cy, float cz, float ux, float uy, float uz) {
    setLookAt(AmxPoint3f(ex, ey, ez), AmxPoint3f(cx, cy, cz), AmxVector3f(ux, uy, uz));
}

// Inverts in closed form from the stored bounds. For perspective, n = 1 and f = 3 make m[11] -1/3
// and m[15] 2/3, so depth 1 returns z = -1 with w = 1/3, that is -3. The orthographic case sets
// only scales and offsets and counts on a new transform being the identity.
AmxTransform3f NyxCamera::getInvProjectionMatrix() const {
    AmxTransform3f inv;
    double const l = left_, r = right_, b = bottom_, t = top_, n = near_, f = far_;
    float* m = inv.m_;
    if (proj_type_ == PERSPECTIVE) {
        for (int i = 0; i < 16; ++i) m[i] = 0;
        m[0] = static_cast<float>((r - l) / (2 * n));
        m[5] = static_cast<float>((t - b) / (2 * n));
        m[12] = static_cast<float>((r + l) / (2 * n));
        m[13] = static_cast<float>((t + b) / (2 * n));
        m[14] = -1;
        m[11] = static_cast<float>(-(f - n) / (2 * f * n));
        m[15] = static_cast<float>((f + n) / (2 * f * n));
        inv.flags_ = AmxTransform3f::GENERAL;
    } else if (proj_type_ == ORTHO) {
        m[0] = static_cast<float>((r - l) / 2);
        m[5] = static_cast<float>((t - b) / 2);
        m[10] = static_cast<float>(-(f - n) / 2);
        m[12] = static_cast<float>((r + l) / 2);
        m[13] = static_cast<float>((t + b) / 2);
        m[14] = static_cast<float>(-(f + n) / 2);
        inv.flags_ = AmxTransform3f::GENERAL;
    }
    return inv;
}

// Takes a sphere in eye space. INTERSECTING may also come back for a sphere just outside a corner,
// since each side is tested by itself.
int NyxCamera::frustumTest(float x, float y, float z, float radius) const {
    if (near_ > radius - z || -z - radius > far_) return OUTSIDE;
    bool const depth_inside = -z - radius > near_ && radius - z < far_;

    if (proj_type_ != PERSPECTIVE) {
        if (left_ > x + radius || x - radius > right_ || bottom_ > y + radius || y - radius > top_) return OUTSIDE;
        bool const inside = x - radius > left_ && x + radius < right_ && y - radius > bottom_ && y + radius < top_;
        return inside && depth_inside ? INSIDE : INTERSECTING;
    }

    bool straddles = false;
    for (AmxVector3f const& n : planes_) {
        // The planes pass through the eye and have unit normals, so d is a signed distance. In a
        // 90 degree view, centre (-3, 0, -1) lies about -1.41 from the left plane: outside at
        // radius 1, straddling at radius 2.
        float const d = x * n.x + y * n.y + z * n.z;
        if (d <= -radius) return OUTSIDE;
        if (d < radius) straddles = true;
    }
    return !straddles && depth_inside ? INSIDE : INTERSECTING;
}

// Leaves GL_MODELVIEW as the current matrix mode, so later matrix calls build on the view.
void NyxCamera::apply() {
    glViewport(viewport_[0], viewport_[1], viewport_[2], viewport_[3]);
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(proj_matrix_.m_);
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(view_matrix_.m_);
}
