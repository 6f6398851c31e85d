#pragma once
// The view of one drawing pass: viewport, projection (perspective frustum or
// orthographic box), view matrix, and the side planes of the frustum that
// culling tests eye-space bounding spheres against. The matrices are the
// ones glFrustum, glOrtho and gluLookAt build, so apply() just loads them.
//
//   KbxRef<NyxCamera> cam = new NyxCamera;
//   cam->viewport_ = {0, 0, 800, 600};
//   cam->setPerspective(45, 800.0 / 600.0, 1, 10000);
//   cam->setLookAt(eye, centre, up);
//   cam->apply();

#include <array>

#include "AmxPoint.h"
#include "AmxTransform3.h"
#include "AmxVector.h"
#include "KbxObject.h"

class NyxCamera : public KbxObject {
public:
    enum ProjectionType { NO_PROJECTION = 0, ORTHO = 1, PERSPECTIVE = 2 };
    // frustumTest results.
    enum { OUTSIDE = 0, INSIDE = 1, INTERSECTING = 2 };

    NyxCamera() = default;

    // Perspective frustum as glFrustum; derives the side planes.
    void setFrustum(double left, double right, double bottom, double top, double near, double far);
    // Orthographic box as glOrtho; the side planes stay as they were.
    void setOrtho(double left, double right, double bottom, double top, double near, double far);
    void setOrtho2D(double left, double right, double bottom, double top);
    // New clip distances; a frustum keeps its opening angles, a box its
    // rectangle. Without a projection yet only the distances are stored, for
    // a later setFOV or setPerspective.
    void setNearFar(double near, double far);
    // Symmetric frustum of the full horizontal and vertical angles (degrees).
    void setFOV(double horizontal, double vertical);
    void setFOV(double horizontal, double vertical, double near, double far);
    // Symmetric frustum of the full vertical angle (degrees) and width/height.
    void setPerspective(double fovy, double aspect);
    void setPerspective(double fovy, double aspect, double near, double far);
    // The tightest square frustum around a sphere distance ahead of the eye.
    void fitSphere(double distance, double radius);

    // View matrix as gluLookAt. The stored up axis is the orthogonalised
    // hint. Without a direction (eye at the centre) the previous axes are
    // kept; an up hint along the direction is replaced by the world axis
    // most across it.
    void setLookAt(AmxPoint3f const& eye, AmxPoint3f const& centre, AmxVector3f const& up);
    void setLookAt(float ex, float ey, float ez, float cx, float cy, float cz, float ux, float uy, float uz);

    // Inverse of the projection matrix; identity without a projection.
    AmxTransform3f getInvProjectionMatrix() const;

    // Classifies an eye-space sphere (the camera looks along -z): OUTSIDE,
    // INSIDE or INTERSECTING the view volume.
    int frustumTest(float x, float y, float z, float radius) const;

    // Loads viewport, projection and view matrix into GL; leaves the
    // model-view matrix mode selected.
    virtual void apply();

    float getLeft() const { return left_; }
    float getRight() const { return right_; }
    float getTop() const { return top_; }
    float getBottom() const { return bottom_; }
    float getNear() const { return near_; }
    float getFar() const { return far_; }
    int getProjectionType() const { return proj_type_; }
    AmxTransform3f const& getProjectionMatrix() const { return proj_matrix_; }
    AmxPoint3f const& getEye() const { return eye_; }
    AmxVector3f const& getSide() const { return side_; }
    AmxVector3f const& getUp() const { return up_; }
    AmxVector3f const& getBack() const { return back_; }
    // Inward unit normals of the left, right, top and bottom planes through
    // the eye; valid while the projection is a frustum.
    std::array<AmxVector3f, 4> const& getPlanes() const { return planes_; }

    // Written by the users of the camera; no camera operation changes the
    // first two, setLookAt rewrites the view matrix (world to eye).
    float lod_scale_ = 1.0f;
    std::array<int, 4> viewport_ = {0, 0, 0, 0};  // x, y, width, height
    AmxTransform3f view_matrix_;

private:
    void setBounds(double left, double right, double bottom, double top, double near, double far);

    float left_ = 0, right_ = 0, top_ = 0, bottom_ = 0, near_ = 0, far_ = 0;
    AmxTransform3f proj_matrix_;
    AmxPoint3f eye_;
    AmxVector3f side_, up_, back_;
    int proj_type_ = NO_PROJECTION;
    std::array<AmxVector3f, 4> planes_;
};
