/*
 * Checks the camera's projection and view matrices, its side planes and its sphere classification,
 * first against hand-worked numbers and then against what OpenGL and GLU compute. The plain tests
 * need no GL context; those on NyxCameraGLTest read matrices and pixels back from one. Matrices
 * are compared as 16 floats in OpenGL's column-major order, so elements 12 to 14 hold the
 * translation. The sphere cases leave the view matrix as it was constructed, so their coordinates
 * are eye coordinates, with the view along negative z.
 */
#include "NyxCamera.h"

#include <cmath>
#include <initializer_list>
#include <limits>
#include <string>

#include <GL/gl.h>
#include <GL/glu.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "GLTestSupport.h"
#include "KbxRef.h"
#include "TestSupport.h"

namespace {

// Radians per degree, as std::tan takes radians.
constexpr double deg = 3.14159265358979323846 / 180;

// Element-wise, to 1e-6 relative to the larger of 1 and the expected value.
::testing::AssertionResult matricesEqual(float const* got, float const* want) {
    for (int i = 0; i < 16; ++i) {
        double const tol = 1e-6 * std::max(1.0, std::fabs(double(want[i])));
        // Written as a negated <= so that NaN fails: each comparison with NaN is false, and a
        // plain > would let it through.
        if (!(std::fabs(double(got[i]) - want[i]) <= tol))
            return ::testing::AssertionFailure() << "m" << i << " is " << got[i] << ", expected " << want[i];
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult isIdentity(AmxTransform3f const& m) {
    AmxTransform3f const id;
    return matricesEqual(m.m_, id.m_);
}

void expectVector(AmxVector3f const& v, double x, double y, double z, char const* what) {
    EXPECT_NEAR(v.x, x, 1e-6) << what;
    EXPECT_NEAR(v.y, y, 1e-6) << what;
    EXPECT_NEAR(v.z, z, 1e-6) << what;
}

// The side planes pass through the eye, the origin here, so they need no distance term. For a unit
// normal the result is the signed distance, positive inside the frustum.
float dot(AmxVector3f const& n, float x, float y, float z) { return x * n.x + y * n.y + z * n.z; }

struct SphereCase {
    float x, y, z, r;
    int want;
};

void expectClasses(NyxCamera const& cam, std::initializer_list<SphereCase> cases) {
    for (SphereCase const& c : cases)
        EXPECT_EQ(cam.frustumTest(c.x, c.y, c.z, c.r), c.want) << c.x << " " << c.y << " " << c.z << " r " << c.r;
}

}  // namespace

// The starting state that other tests build on: both matrices are identity, and flags_ is 0 until
// a projection is set.
TEST(NyxCameraTest, NewCameraHasNoProjection) {
    NyxCamera cam;
    EXPECT_EQ(cam.getProjectionType(), NyxCamera::NO_PROJECTION);
    EXPECT_EQ(cam.lod_scale_, 1.0f);
    EXPECT_EQ(cam.viewport_, (std::array<int, 4>{0, 0, 0, 0}));
    EXPECT_EQ(cam.getProjectionMatrix().flags_, 0);
    EXPECT_TRUE(isIdentity(cam.getProjectionMatrix()));
    EXPECT_TRUE(isIdentity(cam.view_matrix_));
}

TEST(NyxCameraTest, FrustumMatrixAndSidePlanes) {
    NyxCamera cam;
    cam.setFrustum(-1, 1, -1, 1, 1, 100);
    AmxTransform3f const& p = cam.getProjectionMatrix();
    // With near 1 and far 100, element 10 is -(100 + 1) / (100 - 1) and element 14 is -2 * 100 * 1
    // / (100 - 1). The -1 at element 11 makes w equal to -z, which gives the perspective division.
    float const want[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -101.0f / 99, -1, 0, 0, -200.0f / 99, 0};
    EXPECT_TRUE(matricesEqual(p.m_, want));
    EXPECT_EQ(p.flags_, 255);
    EXPECT_EQ(cam.getProjectionType(), NyxCamera::PERSPECTIVE);
    // Edges at distance 1 with near at 1 put the side planes at 45 degrees, so both nonzero parts
    // of a unit normal are sqrt(0.5).
    double const h = std::sqrt(0.5);
    // Held by reference on purpose: the checks after the second setFrustum read the new planes
    // through it.
    auto const& planes = cam.getPlanes();
    expectVector(planes[0], h, 0, -h, "left");
    expectVector(planes[1], -h, 0, -h, "right");
    expectVector(planes[2], 0, -h, -h, "top");
    expectVector(planes[3], 0, h, -h, "bottom");

    // Off centre: the planes still pass through the rectangle's edges.
    cam.setFrustum(-1, 3, -2, 0.5, 2, 50);
    // The off-centre terms are (right + left) / (right - left) = 2 / 4 and (top + bottom) / (top -
    // bottom) = -1.5 / 2.5.
    EXPECT_FLOAT_EQ(cam.getProjectionMatrix().m_[8], 0.5f);
    EXPECT_FLOAT_EQ(cam.getProjectionMatrix().m_[9], -0.6f);
    // Each point lies on an edge line of the near rectangle, at z = -2. The coordinate along the
    // edge is arbitrary, because the plane runs parallel to that axis.
    EXPECT_NEAR(dot(planes[0], -1, 7, -2), 0, 1e-6);
    EXPECT_NEAR(dot(planes[1], 3, -5, -2), 0, 1e-6);
    EXPECT_NEAR(dot(planes[2], 9, 0.5f, -2), 0, 1e-6);
    EXPECT_NEAR(dot(planes[3], 4, -2, -2), 0, 1e-6);
    EXPECT_GT(dot(planes[0], 1, -0.75f, -2), 0);  // the rectangle's centre is inside all four
    EXPECT_GT(dot(planes[1], 1, -0.75f, -2), 0);
    EXPECT_GT(dot(planes[2], 1, -0.75f, -2), 0);
    EXPECT_GT(dot(planes[3], 1, -0.75f, -2), 0);
}

TEST(NyxCameraTest, OrthoLeavesTheSidePlanes) {
    NyxCamera cam;
    cam.setFrustum(-1, 1, -1, 1, 1, 100);
    // A copy this time, since the planes from before setOrtho2D are what the last line compares
    // with.
    auto const planes = cam.getPlanes();
    cam.setOrtho2D(0, 800, 0, 600);
    EXPECT_EQ(cam.getProjectionType(), NyxCamera::ORTHO);
    EXPECT_EQ(cam.getNear(), -1.0f);
    EXPECT_EQ(cam.getFar(), 1.0f);
    AmxTransform3f const& p = cam.getProjectionMatrix();
    // Near -1 and far 1 give -2 / 2 = -1 for depth and no depth shift. The -1, -1 in the last
    // column move the corner (0, 0) to the lower left of clip space.
    float const want[16] = {2.0f / 800, 0, 0, 0, 0, 2.0f / 600, 0, 0, 0, 0, -1, 0, -1, -1, 0, 1};
    EXPECT_TRUE(matricesEqual(p.m_, want));
    EXPECT_EQ(p.flags_, 255);
    for (int i = 0; i < 4; ++i) expectVector(cam.getPlanes()[i], planes[i].x, planes[i].y, planes[i].z, "plane");
}

TEST(NyxCameraTest, NearFarKeepsAnglesOrRectangle) {
    NyxCamera cam;
    cam.setFrustum(-2, 1, -0.5, 1.5, 1, 100);
    // In perspective the angles are kept: near goes from 1 to 2, so each edge of the rectangle
    // doubles, for example left from -2 to -4.
    cam.setNearFar(2, 500);
    EXPECT_FLOAT_EQ(cam.getLeft(), -4);
    EXPECT_FLOAT_EQ(cam.getRight(), 2);
    EXPECT_FLOAT_EQ(cam.getBottom(), -1);
    EXPECT_FLOAT_EQ(cam.getTop(), 3);
    EXPECT_FLOAT_EQ(cam.getNear(), 2);
    EXPECT_FLOAT_EQ(cam.getFar(), 500);
    EXPECT_EQ(cam.getProjectionType(), NyxCamera::PERSPECTIVE);

    cam.setOrtho(-2, 1, -0.5, 1.5, 1, 100);
    // An orthographic box keeps its rectangle instead; only the depth scale changes, to -2 / (50 -
    // 5).
    cam.setNearFar(5, 50);
    EXPECT_EQ(cam.getProjectionType(), NyxCamera::ORTHO);
    EXPECT_FLOAT_EQ(cam.getLeft(), -2);
    EXPECT_FLOAT_EQ(cam.getTop(), 1.5f);
    EXPECT_FLOAT_EQ(cam.getProjectionMatrix().m_[10], -2.0f / 45);

    // Before any projection the distances wait for the angles.
    NyxCamera fresh;
    fresh.setNearFar(0.5, 20);
    EXPECT_EQ(fresh.getProjectionType(), NyxCamera::NO_PROJECTION);
    // Uses the stored near of 0.5: top is 0.5 * tan(45 degrees) = 0.5, and right is twice that
    // through the aspect ratio of 2.
    fresh.setPerspective(90, 2);
    EXPECT_FLOAT_EQ(fresh.getNear(), 0.5f);
    EXPECT_FLOAT_EQ(fresh.getFar(), 20);
    EXPECT_FLOAT_EQ(fresh.getTop(), 0.5f);
    EXPECT_FLOAT_EQ(fresh.getRight(), 1.0f);
}

TEST(NyxCameraTest, AnglesGiveSymmetricFrusta) {
    NyxCamera cam;
    // The angles are full ones, horizontal first: right is 2 * tan(45 degrees) = 2 and top is 2 *
    // tan(30 degrees), about 1.155.
    cam.setFOV(90, 60, 2, 1000);
    EXPECT_FLOAT_EQ(cam.getRight(), 2);
    EXPECT_FLOAT_EQ(cam.getLeft(), -2);
    EXPECT_FLOAT_EQ(cam.getTop(), float(2 * std::tan(30 * deg)));
    EXPECT_FLOAT_EQ(cam.getBottom(), -cam.getTop());
    cam.setFOV(60, 90);  // current near and far
    EXPECT_FLOAT_EQ(cam.getNear(), 2);
    EXPECT_FLOAT_EQ(cam.getFar(), 1000);
    EXPECT_FLOAT_EQ(cam.getTop(), 2);
    // Here the angle is the vertical one and the second argument is width over height, so top is
    // tan(22.5 degrees) and right is 1.5 times that.
    cam.setPerspective(45, 1.5, 1, 10);
    float const y = float(std::tan(22.5 * deg));
    EXPECT_FLOAT_EQ(cam.getTop(), y);
    EXPECT_FLOAT_EQ(cam.getRight(), 1.5f * y);
    // Without distances the near of 1 and far of 10 from the call before stay in force.
    cam.setPerspective(90, 0.5);
    EXPECT_FLOAT_EQ(cam.getTop(), 1);
    EXPECT_FLOAT_EQ(cam.getRight(), 0.5f);
    EXPECT_FLOAT_EQ(cam.getFar(), 10);
}

TEST(NyxCameraTest, FitSphereTouchesTheSphereOnAllSides) {
    NyxCamera cam;
    {
        // The inner scope ends this capture before the next one starts.
        vttest::StderrCapture err;
        cam.fitSphere(10, 2);
        EXPECT_EQ(err.text(), "");
    }
    // Near and far touch the sphere at 10 - 2 and 10 + 2.
    EXPECT_FLOAT_EQ(cam.getNear(), 8);
    EXPECT_FLOAT_EQ(cam.getFar(), 12);
    EXPECT_FLOAT_EQ(cam.getTop(), cam.getRight());
    // A plane touches the sphere when its distance from the centre equals the radius, here 2 for
    // all four sides.
    for (AmxVector3f const& n : cam.getPlanes()) EXPECT_NEAR(dot(n, 0, 0, -10), 2, 1e-5);
    // The two radii lie just either side of the fitted 2, so a frustum slightly too wide or too
    // narrow would fail one of them.
    EXPECT_EQ(cam.frustumTest(0, 0, -10, 1.99f), NyxCamera::INSIDE);
    EXPECT_EQ(cam.frustumTest(0, 0, -10, 2.01f), NyxCamera::INTERSECTING);

    vttest::StderrCapture err;
    // A distance equal to the radius already counts as inside. The message is printed, yet a
    // perspective projection is still set, with near 10 - 10 and far 10 + 10.
    cam.fitSphere(10, 10);
    EXPECT_EQ(err.text(), "NyxFrustum::fitSphere() error: eye is inside sphere!\n");
    EXPECT_EQ(cam.getProjectionType(), NyxCamera::PERSPECTIVE);
    EXPECT_EQ(cam.getNear(), 0.0f);
    EXPECT_EQ(cam.getFar(), 20.0f);
}

TEST(NyxCameraTest, InverseProjectionUndoesTheProjection) {
    NyxCamera cam;
    cam.setFrustum(-1, 3, -2, 0.5, 2, 50);
    // No element of the identity exceeds 1, so matricesEqual holds the product to an absolute
    // 1e-6, however large the factors' own elements are.
    EXPECT_TRUE(isIdentity(cam.getInvProjectionMatrix() * cam.getProjectionMatrix()));
    EXPECT_EQ(cam.getInvProjectionMatrix().flags_, 255);
    // A negative near is valid for an orthographic box, which may reach behind the eye.
    cam.setOrtho(-1, 3, -2, 0.5, -5, 50);
    EXPECT_TRUE(isIdentity(cam.getInvProjectionMatrix() * cam.getProjectionMatrix()));
    EXPECT_TRUE(isIdentity(cam.getProjectionMatrix() * cam.getInvProjectionMatrix()));
    EXPECT_TRUE(isIdentity(NyxCamera().getInvProjectionMatrix()));
}

TEST(NyxCameraTest, PerspectiveSphereClasses) {
    NyxCamera cam;
    cam.setFrustum(-1, 1, -1, 1, 1, 100);
    // At z = -50 the sides lie at plus and minus 50. A centre at x = -60 is 10 * sqrt(0.5), about
    // 7.1, outside the left plane, so a radius of 5 does not reach it. At the near plane a centre
    // at -0.5 reaches -0.9 with radius 0.4 and -1.1 with 0.6. A sphere that encloses the whole
    // frustum counts as intersecting.
    expectClasses(cam, {
                           {0, 0, -50, 1, NyxCamera::INSIDE},
                           {0, 0, -0.5f, 0.4f, NyxCamera::OUTSIDE},  // all in front of the near plane
                           {0, 0, -0.5f, 0.6f, NyxCamera::INTERSECTING},
                           {0, 0, -200, 50, NyxCamera::OUTSIDE},  // all beyond the far plane
                           {0, 0, -100, 1, NyxCamera::INTERSECTING},
                           {-60, 0, -50, 5, NyxCamera::OUTSIDE},  // left
                           {60, 0, -50, 5, NyxCamera::OUTSIDE},   // right
                           {0, 60, -50, 5, NyxCamera::OUTSIDE},   // top
                           {0, -60, -50, 5, NyxCamera::OUTSIDE},  // bottom
                           {0, -50, -50, 5, NyxCamera::INTERSECTING},
                           {0, 0, 10, 5, NyxCamera::OUTSIDE},  // behind the eye
                           {0, 0, -50, 500, NyxCamera::INTERSECTING},
                       });

    // Touching a side plane: from outside is outside, from inside is not straddling.
    AmxVector3f const left = cam.getPlanes()[0];
    // The distance is 30 * sqrt(0.5), about 21.2, worked out in float so that the radius can equal
    // it exactly. Summing in another order in dot could shift the last bit and miss the boundary.
    float const out = -dot(left, -80, 0, -50);
    ASSERT_GT(out, 0);
    EXPECT_EQ(cam.frustumTest(-80, 0, -50, out), NyxCamera::OUTSIDE);
    // nextafter gives the next larger float, the smallest radius that crosses the plane.
    EXPECT_EQ(cam.frustumTest(-80, 0, -50, std::nextafter(out, 1e9f)), NyxCamera::INTERSECTING);
    float const in = dot(left, -30, 0, -50);
    EXPECT_EQ(cam.frustumTest(-30, 0, -50, in), NyxCamera::INSIDE);
    EXPECT_EQ(cam.frustumTest(-30, 0, -50, std::nextafter(in, 1e9f)), NyxCamera::INTERSECTING);
}

TEST(NyxCameraTest, OrthoSphereClasses) {
    NyxCamera cam;
    cam.setOrtho(-10, 10, -5, 5, 1, 100);
    // Unlike the perspective side planes, a face that is just touched gives INTERSECTING from
    // either side. For the left face at -10, the centre -13 reaches -11 and is outside, -12 and -8
    // both touch -10, and -7.5 stops at -9.5 and is inside. The near face at -1 and the far face
    // at -100 follow the same rule.
    expectClasses(cam, {
                           {0, 0, -50, 2, NyxCamera::INSIDE},
                           {-13, 0, -50, 2, NyxCamera::OUTSIDE},
                           {-12, 0, -50, 2, NyxCamera::INTERSECTING},  // touches the left face from outside
                           {-8, 0, -50, 2, NyxCamera::INTERSECTING},   // touches it from inside
                           {-7.5f, 0, -50, 2, NyxCamera::INSIDE},
                           {12, 0, -50, 2, NyxCamera::INTERSECTING},
                           {0, 7.5f, -50, 2, NyxCamera::OUTSIDE},
                           {0, -7, -50, 2, NyxCamera::INTERSECTING},
                           {0, 3, -50, 2, NyxCamera::INTERSECTING},
                           {0, 0, -0.5f, 0.4f, NyxCamera::OUTSIDE},
                           {0, 0, -3, 2, NyxCamera::INTERSECTING},  // touches the near face from inside
                           {0, 0, -99, 1, NyxCamera::INTERSECTING},
                           {0, 0, -102, 2, NyxCamera::INTERSECTING},  // touches the far face from outside
                           {0, 0, -103, 2, NyxCamera::OUTSIDE},
                       });
}

TEST(NyxCameraTest, LookAtStoresOrthonormalAxes) {
    NyxCamera cam;
    cam.setLookAt(AmxPoint3f(0, 0, 10), AmxPoint3f(0, 0, 0), AmxVector3f(0, 1, 0));
    // Looking down negative z from (0, 0, 10) needs no rotation, so the view is only a shift by
    // the negated eye.
    float const shift[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -10, 1};
    EXPECT_TRUE(matricesEqual(cam.view_matrix_.m_, shift));
    EXPECT_EQ(cam.view_matrix_.flags_, 5);

    // A hint tilted towards the view direction still gives the true up.
    cam.setLookAt(0, 0, 10, 0, 0, 0, 0, 1, 1);
    EXPECT_TRUE(matricesEqual(cam.view_matrix_.m_, shift));
    expectVector(cam.getUp(), 0, 1, 0, "up");
    expectVector(cam.getSide(), 1, 0, 0, "side");
    expectVector(cam.getBack(), 0, 0, 1, "back");
    EXPECT_EQ(cam.getEye().z, 10);

    cam.setLookAt(AmxPoint3f(3, -2, 5), AmxPoint3f(-1, 4, 2), AmxVector3f(0.3f, 0.2f, 1));
    // A correct view puts the centre straight ahead, on the negative z axis at its distance from
    // the eye: the difference (-4, 6, -3) has length sqrt(16 + 36 + 9) = sqrt(61).
    AmxPoint3f const centre_in_eye = cam.view_matrix_ * AmxPoint3f(-1, 4, 2);
    EXPECT_NEAR(centre_in_eye.x, 0, 1e-5);
    EXPECT_NEAR(centre_in_eye.y, 0, 1e-5);
    EXPECT_NEAR(centre_in_eye.z, -std::sqrt(61.0), 1e-5);
    EXPECT_NEAR(cam.getSide().dot(cam.getUp()), 0, 1e-6);
    EXPECT_NEAR(cam.getUp().length(), 1, 1e-6);
}

TEST(NyxCameraTest, LookAtWithoutDefinedAxesStaysFinite) {
    NyxCamera cam;
    // Eye at the centre before any view: the eye-space axes.
    cam.setLookAt(1, 2, 3, 1, 2, 3, 0, 1, 0);
    float const shift[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -1, -2, -3, 1};
    EXPECT_TRUE(matricesEqual(cam.view_matrix_.m_, shift));

    // Up hint along the direction of view: still looking at the centre.
    cam.setLookAt(0, 10, 0, 0, 0, 0, 0, 1, 0);
    // Hint and view direction are parallel, so their cross product is zero, and dividing by its
    // length would give NaN. The side direction is arbitrary in this case, so the test checks only
    // that the view is finite, hits the centre and has perpendicular axes.
    for (float v : cam.view_matrix_.m_) EXPECT_TRUE(std::isfinite(v));
    AmxPoint3f const c = cam.view_matrix_ * AmxPoint3f(0, 0, 0);
    EXPECT_NEAR(c.x, 0, 1e-6);
    EXPECT_NEAR(c.y, 0, 1e-6);
    EXPECT_NEAR(c.z, -10, 1e-6);
    EXPECT_NEAR(cam.getSide().dot(cam.getBack()), 0, 1e-6);

    // Then the eye at the centre again keeps that orientation.
    AmxVector3f const side = cam.getSide();
    cam.setLookAt(0, 5, 0, 0, 5, 0, 0, 0, 1);
    expectVector(cam.getSide(), side.x, side.y, side.z, "side kept");
    EXPECT_NEAR((cam.view_matrix_ * AmxPoint3f(0, 5, 0)).z, 0, 1e-6);
}

// Mesa builds the reference matrices.
class NyxCameraGLTest : public vttest::GLContextTest {
protected:
    // glGetFloatv returns the elements column by column, the order of m_, so the result goes to
    // matricesEqual as it is.
    static std::array<float, 16> matrix(GLenum which) {
        std::array<float, 16> m{};
        glGetFloatv(which, m.data());
        return m;
    }
};

TEST_F(NyxCameraGLTest, MatricesEqualMesas) {
    struct Box {
        double l, r, b, t, n, f;
    };
    // The last box has a negative near and its bottom above its top, as a window with y pointing
    // down would; it is used for the orthographic comparison only.
    Box const boxes[] = {
        {-1, 1, -1, 1, 1, 100}, {-0.3, 0.7, -0.2, 0.45, 0.5, 20000}, {-4, -1, 2, 3, 3, 4}, {0, 800, 600, 0, -1, 1}};
    NyxCamera cam;
    glMatrixMode(GL_PROJECTION);
    for (Box const& b : boxes) {
        SCOPED_TRACE(::testing::Message() << b.l << " " << b.r << " " << b.b << " " << b.t << " " << b.n << " " << b.f);
        // glFrustum accepts only positive distances and would otherwise leave an error for the
        // check at the end.
        if (b.n > 0) {
            glLoadIdentity();
            glFrustum(b.l, b.r, b.b, b.t, b.n, b.f);
            cam.setFrustum(b.l, b.r, b.b, b.t, b.n, b.f);
            EXPECT_TRUE(matricesEqual(cam.getProjectionMatrix().m_, matrix(GL_PROJECTION_MATRIX).data()));
        }
        // glOrtho, like the other GL and GLU matrix calls here, multiplies onto the current
        // matrix, so identity must be loaded before each one.
        glLoadIdentity();
        glOrtho(b.l, b.r, b.b, b.t, b.n, b.f);
        cam.setOrtho(b.l, b.r, b.b, b.t, b.n, b.f);
        EXPECT_TRUE(matricesEqual(cam.getProjectionMatrix().m_, matrix(GL_PROJECTION_MATRIX).data()));
    }
    glLoadIdentity();
    gluOrtho2D(-3, 5, 1, 7);
    cam.setOrtho2D(-3, 5, 1, 7);
    EXPECT_TRUE(matricesEqual(cam.getProjectionMatrix().m_, matrix(GL_PROJECTION_MATRIX).data()));
    glLoadIdentity();
    gluPerspective(50, 1.25, 0.5, 900);
    cam.setPerspective(50, 1.25, 0.5, 900);
    EXPECT_TRUE(matricesEqual(cam.getProjectionMatrix().m_, matrix(GL_PROJECTION_MATRIX).data()));

    struct View {
        float e[3], c[3], u[3];
    };
    // Beside the simple case these cover a slanted view with a hint that is not perpendicular, and
    // an eye far from the origin, where the translation is large and the tolerance grows with it.
    View const views[] = {
        {{0, 0, 10}, {0, 0, 0}, {0, 1, 0}},
        {{3, -2, 5}, {-1, 4, 2}, {0.3f, 0.2f, 1}},
        {{1000, 2000, 300}, {1010, 2000, 290}, {0, 0, 1}},
        {{-5, 7, 0.5f}, {2, 2, 2}, {0, 1, 1}},
    };
    glMatrixMode(GL_MODELVIEW);
    for (View const& v : views) {
        glLoadIdentity();
        gluLookAt(v.e[0], v.e[1], v.e[2], v.c[0], v.c[1], v.c[2], v.u[0], v.u[1], v.u[2]);
        cam.setLookAt(v.e[0], v.e[1], v.e[2], v.c[0], v.c[1], v.c[2], v.u[0], v.u[1], v.u[2]);
        EXPECT_TRUE(matricesEqual(cam.view_matrix_.m_, matrix(GL_MODELVIEW_MATRIX).data()))
            << "eye " << v.e[0] << " " << v.e[1] << " " << v.e[2];
    }
    EXPECT_EQ(glErrors(), 0u);
}

TEST_F(NyxCameraGLTest, ApplyLoadsViewportAndMatricesAndPicksThroughThem) {
    KbxRef<NyxCamera> cam = new NyxCamera;
    cam->viewport_ = {10, 20, 200, 150};
    cam->setPerspective(60, 200.0 / 150, 1, 500);
    cam->setLookAt(AmxPoint3f(5, 6, 7), AmxPoint3f(0, 0, 0), AmxVector3f(0, 0, 1));
    // Selecting another matrix mode first shows that apply chooses its modes itself and ends in
    // GL_MODELVIEW.
    glMatrixMode(GL_TEXTURE);
    cam->apply();

    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
    std::array<GLint, 4> vp{};
    glGetIntegerv(GL_VIEWPORT, vp.data());
    EXPECT_EQ(vp, (std::array<GLint, 4>{10, 20, 200, 150}));
    EXPECT_TRUE(matricesEqual(matrix(GL_PROJECTION_MATRIX).data(), cam->getProjectionMatrix().m_));
    EXPECT_TRUE(matricesEqual(matrix(GL_MODELVIEW_MATRIX).data(), cam->view_matrix_.m_));

    // The pick region over the camera's projection, as picking builds it,
    // against Mesa's own frustum under the same pick matrix.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // The pick matrix has to come before the projection, since each call multiplies on the right
    // and the pick region must act on the projected result.
    gluPickMatrix(70, 90, 5, 5, cam->viewport_.data());
    glMultMatrixf(cam->getProjectionMatrix().m_);
    auto const picked = matrix(GL_PROJECTION_MATRIX);
    glLoadIdentity();
    gluPickMatrix(70, 90, 5, 5, vp.data());
    gluPerspective(60, 200.0 / 150, 1, 500);
    EXPECT_TRUE(matricesEqual(picked.data(), matrix(GL_PROJECTION_MATRIX).data()));

    // Drawn through the camera, a point at the centre of view lands in the
    // middle of its viewport.
    cam->apply();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glPointSize(3);
    glColor3f(1, 1, 1);
    glBegin(GL_POINTS);
    glVertex3f(0, 0, 0);
    glEnd();
    // The middle is 10 + 200 / 2 = 110 across and 20 + 150 / 2 = 95 up, so the viewport's offset
    // counts too. The pixel 50 to the left is well clear of a 3-pixel point.
    EXPECT_EQ(readPixel(110, 95)[0], 255);
    EXPECT_EQ(readPixel(60, 95)[0], 0);
    EXPECT_EQ(glErrors(), 0u);
}
