#pragma once
// Rotation quaternion: vector part (x, y, z) first, scalar part w last.
// (a sin(t/2), cos(t/2)) is the rotation by t about the unit axis a.

#include <cmath>

#include "AmxTransform3.h"
#include "AmxVector.h"

class AmxQuaternion {
public:
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    double w = 0.0;

    // All components 0; the identity rotation is AmxQuaternion(0, 0, 0, 1).
    constexpr AmxQuaternion() = default;
    constexpr AmxQuaternion(double x_, double y_, double z_, double w_) : x(x_), y(y_), z(z_), w(w_) {}

    // No component is NaN or infinite.
    bool isFinite() const { return std::isfinite(x) && std::isfinite(y) && std::isfinite(z) && std::isfinite(w); }

    // Rotation by angle radians about the unit axis.
    static AmxQuaternion fromAxisAngle(double angle, AmxVector3d const& axis)
    {
        double const s = std::sin(0.5 * angle);
        return AmxQuaternion(axis.x * s, axis.y * s, axis.z * s, std::cos(0.5 * angle));
    }

    constexpr void set(double x_, double y_, double z_, double w_)
    {
        x = x_;
        y = y_;
        z = z_;
        w = w_;
    }

    double length() const { return std::sqrt(x * x + y * y + z * z + w * w); }
    // Scales to unit length; a zero quaternion gives non-finite components.
    AmxQuaternion& normalize()
    {
        double const inv = 1.0 / length();
        x *= inv;
        y *= inv;
        z *= inv;
        w *= inv;
        return *this;
    }
    constexpr AmxQuaternion conjugate() const { return AmxQuaternion(-x, -y, -z, w); }

    // The rotation as a matrix for column vectors. The quaternion is taken as
    // unit length. The flags say general, so inverting it takes the general
    // path.
    AmxTransform3d getRotMatrix() const
    {
        AmxTransform3d r;
        double* const m = r.m_;
        m[0] = 1.0 - 2.0 * (y * y + z * z);
        m[4] = 2.0 * (x * y - z * w);
        m[8] = 2.0 * (x * z + y * w);
        m[1] = 2.0 * (x * y + z * w);
        m[5] = 1.0 - 2.0 * (x * x + z * z);
        m[9] = 2.0 * (y * z - x * w);
        m[2] = 2.0 * (x * z - y * w);
        m[6] = 2.0 * (y * z + x * w);
        m[10] = 1.0 - 2.0 * (x * x + y * y);
        r.flags_ = AmxTransform3d::GENERAL;
        return r;
    }

    constexpr AmxQuaternion& operator+=(AmxQuaternion const& q)
    {
        x += q.x;
        y += q.y;
        z += q.z;
        w += q.w;
        return *this;
    }
    constexpr AmxQuaternion& operator-=(AmxQuaternion const& q)
    {
        x -= q.x;
        y -= q.y;
        z -= q.z;
        w -= q.w;
        return *this;
    }
    constexpr AmxQuaternion& operator*=(double s)
    {
        x *= s;
        y *= s;
        z *= s;
        w *= s;
        return *this;
    }
    constexpr AmxQuaternion& operator/=(double s)
    {
        x /= s;
        y /= s;
        z /= s;
        w /= s;
        return *this;
    }

    friend constexpr bool operator==(AmxQuaternion const& a, AmxQuaternion const& b)
    {
        return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
    }
    friend constexpr AmxQuaternion operator+(AmxQuaternion a, AmxQuaternion const& b) { return a += b; }
    friend constexpr AmxQuaternion operator-(AmxQuaternion a, AmxQuaternion const& b) { return a -= b; }
    friend constexpr AmxQuaternion operator*(AmxQuaternion a, double s) { return a *= s; }
    friend constexpr AmxQuaternion operator*(double s, AmxQuaternion a) { return a *= s; }
    friend constexpr AmxQuaternion operator/(AmxQuaternion a, double s) { return a /= s; }
    // Hamilton product: a * b rotates by b first, then by a.
    friend constexpr AmxQuaternion operator*(AmxQuaternion const& a, AmxQuaternion const& b)
    {
        return AmxQuaternion(a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
                             a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
                             a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w,
                             a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z);
    }
};
