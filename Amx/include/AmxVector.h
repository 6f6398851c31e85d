#pragma once
// Directions and differences: three- and four-component vectors, and the
// plane coefficients handed to texture-coordinate generation.

#include <cmath>
#include <type_traits>

#include "AmxTuple.h"

template <class T>
struct AmxVector3 : AmxTuple3<T> {
    using AmxTuple3<T>::x;
    using AmxTuple3<T>::y;
    using AmxTuple3<T>::z;

    constexpr AmxVector3() = default;
    constexpr AmxVector3(T x_, T y_, T z_) : AmxTuple3<T>(x_, y_, z_) {}
    constexpr explicit AmxVector3(AmxTuple3<T> const& t) : AmxTuple3<T>(t) {}
    // Widening to double is exact and implicit; narrowing to float is explicit.
    template <class U>
        requires(!std::is_same_v<U, T>)
    constexpr explicit(sizeof(U) > sizeof(T)) AmxVector3(AmxVector3<U> const& v)
        : AmxTuple3<T>(static_cast<T>(v.x), static_cast<T>(v.y), static_cast<T>(v.z))
    {
    }

    T length2() const { return x * x + y * y + z * z; }
    T length() const { return static_cast<T>(std::sqrt(x * x + y * y + z * z)); }

    // Scales to unit length; a zero vector gives non-finite components.
    AmxVector3& normalize()
    {
        double const inv = 1.0 / static_cast<double>(length());
        x = static_cast<T>(x * inv);
        y = static_cast<T>(y * inv);
        z = static_cast<T>(z * inv);
        return *this;
    }

    constexpr T dot(AmxVector3 const& v) const { return x * v.x + y * v.y + z * v.z; }
    // Right-handed: X cross Y is Z.
    constexpr AmxVector3 cross(AmxVector3 const& v) const
    {
        return AmxVector3(y * v.z - z * v.y, z * v.x - x * v.z, x * v.y - y * v.x);
    }

    constexpr AmxVector3& operator+=(AmxVector3 const& v)
    {
        x += v.x;
        y += v.y;
        z += v.z;
        return *this;
    }
    constexpr AmxVector3& operator-=(AmxVector3 const& v)
    {
        x -= v.x;
        y -= v.y;
        z -= v.z;
        return *this;
    }
    constexpr AmxVector3& operator*=(T s)
    {
        x *= s;
        y *= s;
        z *= s;
        return *this;
    }
    constexpr AmxVector3& operator/=(T s)
    {
        x /= s;
        y /= s;
        z /= s;
        return *this;
    }

    friend constexpr AmxVector3 operator+(AmxVector3 const& a, AmxVector3 const& b)
    {
        return AmxVector3(a.x + b.x, a.y + b.y, a.z + b.z);
    }
    friend constexpr AmxVector3 operator-(AmxVector3 const& a, AmxVector3 const& b)
    {
        return AmxVector3(a.x - b.x, a.y - b.y, a.z - b.z);
    }
    friend constexpr AmxVector3 operator-(AmxVector3 const& a) { return AmxVector3(-a.x, -a.y, -a.z); }
    friend constexpr AmxVector3 operator*(AmxVector3 const& a, T s)
    {
        return AmxVector3(a.x * s, a.y * s, a.z * s);
    }
    friend constexpr AmxVector3 operator*(T s, AmxVector3 const& a)
    {
        return AmxVector3(a.x * s, a.y * s, a.z * s);
    }
    // Division by zero is not checked.
    friend constexpr AmxVector3 operator/(AmxVector3 const& a, T s)
    {
        return AmxVector3(a.x / s, a.y / s, a.z / s);
    }
    // Dot product.
    friend constexpr T operator*(AmxVector3 const& a, AmxVector3 const& b) { return a.dot(b); }
    // Cross product.
    friend constexpr AmxVector3 operator^(AmxVector3 const& a, AmxVector3 const& b) { return a.cross(b); }
};

using AmxVector3d = AmxVector3<double>;
using AmxVector3f = AmxVector3<float>;

template <class T>
class AmxVector4 : public AmxTuple4<T> {
public:
    constexpr AmxVector4() = default;
    constexpr AmxVector4(T x_, T y_, T z_, T w_) : AmxTuple4<T>(x_, y_, z_, w_) {}
    constexpr explicit AmxVector4(AmxTuple4<T> const& t) : AmxTuple4<T>(t) {}

    constexpr T dot(AmxVector4 const& v) const
    {
        return (*this)[0] * v[0] + (*this)[1] * v[1] + (*this)[2] * v[2] + (*this)[3] * v[3];
    }

    friend constexpr AmxVector4 operator+(AmxVector4 const& a, AmxVector4 const& b)
    {
        return AmxVector4(a[0] + b[0], a[1] + b[1], a[2] + b[2], a[3] + b[3]);
    }
    friend constexpr AmxVector4 operator-(AmxVector4 const& a, AmxVector4 const& b)
    {
        return AmxVector4(a[0] - b[0], a[1] - b[1], a[2] - b[2], a[3] - b[3]);
    }
    friend constexpr AmxVector4 operator*(AmxVector4 const& a, T s)
    {
        return AmxVector4(a[0] * s, a[1] * s, a[2] * s, a[3] * s);
    }
    friend constexpr AmxVector4 operator*(T s, AmxVector4 const& a) { return a * s; }
    friend constexpr AmxVector4 operator/(AmxVector4 const& a, T s)
    {
        return AmxVector4(a[0] / s, a[1] / s, a[2] / s, a[3] / s);
    }
};

using AmxVector4f = AmxVector4<float>;
using AmxVector4d = AmxVector4<double>;

// Plane a*x + b*y + c*z + d = 0, stored contiguously for glTexGenfv.
class AmxPlane3f : public AmxTuple4<float> {
public:
    using AmxTuple4<float>::AmxTuple4;

    constexpr float& a() { return x(); }
    constexpr float& b() { return y(); }
    constexpr float& c() { return z(); }
    constexpr float& d() { return w(); }
    constexpr float a() const { return x(); }
    constexpr float b() const { return y(); }
    constexpr float c() const { return z(); }
    constexpr float d() const { return w(); }
};

static_assert(sizeof(AmxVector3f) == 3 * sizeof(float));
static_assert(sizeof(AmxPlane3f) == 4 * sizeof(float));
static_assert(std::is_trivially_copyable_v<AmxVector3d>);
