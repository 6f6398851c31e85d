#pragma once
// Positions: 2-D map/polygon points and 3-D points. The difference of two
// points is the vector from the second to the first.

#include <cmath>
#include <limits>
#include <type_traits>

#include "AmxTuple.h"
#include "AmxVector.h"

template <class T>
struct AmxPoint2 {
    T x = T(0);
    T y = T(0);

    static AmxPoint2 const origin;

    constexpr AmxPoint2() = default;
    constexpr AmxPoint2(T const& x_, T const& y_) : x(x_), y(y_) {}
    template <class U>
        requires(!std::is_same_v<U, T>)
    constexpr explicit(sizeof(U) > sizeof(T)) AmxPoint2(AmxPoint2<U> const& p)
        : x(static_cast<T>(p.x)), y(static_cast<T>(p.y))
    {
    }

    constexpr void set(T x_, T y_)
    {
        x = x_;
        y = y_;
    }

    constexpr T& operator[](int i) { return i == 0 ? x : y; }
    constexpr T const& operator[](int i) const { return i == 0 ? x : y; }

    // Neither coordinate is NaN or infinite.
    bool isFinite() const { return std::isfinite(x) && std::isfinite(y); }

    constexpr AmxPoint2& operator+=(AmxPoint2 const& p)
    {
        x += p.x;
        y += p.y;
        return *this;
    }
    constexpr AmxPoint2& operator-=(AmxPoint2 const& p)
    {
        x -= p.x;
        y -= p.y;
        return *this;
    }
    constexpr AmxPoint2& operator*=(T s)
    {
        x *= s;
        y *= s;
        return *this;
    }
    constexpr AmxPoint2& operator/=(T s)
    {
        x /= s;
        y /= s;
        return *this;
    }

    friend constexpr bool operator==(AmxPoint2 const& a, AmxPoint2 const& b)
    {
        return a.x == b.x && a.y == b.y;
    }
    friend constexpr AmxPoint2 operator+(AmxPoint2 const& a, AmxPoint2 const& b)
    {
        return AmxPoint2(a.x + b.x, a.y + b.y);
    }
    friend constexpr AmxPoint2 operator-(AmxPoint2 const& a, AmxPoint2 const& b)
    {
        return AmxPoint2(a.x - b.x, a.y - b.y);
    }
    friend constexpr AmxPoint2 operator-(AmxPoint2 const& a) { return AmxPoint2(-a.x, -a.y); }
    friend constexpr AmxPoint2 operator*(AmxPoint2 const& a, T s) { return AmxPoint2(a.x * s, a.y * s); }
    friend constexpr AmxPoint2 operator*(T s, AmxPoint2 const& a) { return AmxPoint2(a.x * s, a.y * s); }
    friend constexpr AmxPoint2 operator/(AmxPoint2 const& a, T s) { return AmxPoint2(a.x / s, a.y / s); }
};

template <class T>
inline constexpr AmxPoint2<T> AmxPoint2<T>::origin{};

using AmxPoint2d = AmxPoint2<double>;
using AmxPoint2f = AmxPoint2<float>;

namespace AmxDetail {
// Component of the "not set yet" point: the largest double, which as a
// float is +infinity.
template <class T>
constexpr T undefComponent()
{
    if constexpr (std::is_same_v<T, float>)
        return std::numeric_limits<float>::infinity();
    else
        return static_cast<T>(std::numeric_limits<double>::max());
}
}  // namespace AmxDetail

template <class T>
struct AmxPoint3 : AmxTuple3<T> {
    using AmxTuple3<T>::x;
    using AmxTuple3<T>::y;
    using AmxTuple3<T>::z;

    // (0, 0, 0).
    static AmxPoint3 const origin;
    // Marks a position that is not set yet; test by comparing with it.
    static AmxPoint3 const undef;

    constexpr AmxPoint3() = default;
    constexpr AmxPoint3(T x_, T y_, T z_) : AmxTuple3<T>(x_, y_, z_) {}
    constexpr explicit AmxPoint3(AmxTuple3<T> const& t) : AmxTuple3<T>(t) {}
    // Widening to double is exact and implicit; narrowing to float is explicit.
    template <class U>
        requires(!std::is_same_v<U, T>)
    constexpr explicit(sizeof(U) > sizeof(T)) AmxPoint3(AmxPoint3<U> const& p)
        : AmxTuple3<T>(static_cast<T>(p.x), static_cast<T>(p.y), static_cast<T>(p.z))
    {
    }

    constexpr AmxPoint3& operator+=(AmxVector3<T> const& v)
    {
        x += v.x;
        y += v.y;
        z += v.z;
        return *this;
    }
    constexpr AmxPoint3& operator-=(AmxVector3<T> const& v)
    {
        x -= v.x;
        y -= v.y;
        z -= v.z;
        return *this;
    }
    constexpr AmxPoint3& operator+=(AmxPoint3 const& p)
    {
        x += p.x;
        y += p.y;
        z += p.z;
        return *this;
    }
    constexpr AmxPoint3& operator*=(T s)
    {
        x *= s;
        y *= s;
        z *= s;
        return *this;
    }
    constexpr AmxPoint3& operator/=(T s)
    {
        x /= s;
        y /= s;
        z /= s;
        return *this;
    }

    // Vector from b to a.
    friend constexpr AmxVector3<T> operator-(AmxPoint3 const& a, AmxPoint3 const& b)
    {
        return AmxVector3<T>(a.x - b.x, a.y - b.y, a.z - b.z);
    }
    friend constexpr AmxPoint3 operator+(AmxPoint3 const& p, AmxVector3<T> const& v)
    {
        return AmxPoint3(p.x + v.x, p.y + v.y, p.z + v.z);
    }
    friend constexpr AmxPoint3 operator+(AmxVector3<T> const& v, AmxPoint3 const& p)
    {
        return AmxPoint3(p.x + v.x, p.y + v.y, p.z + v.z);
    }
    friend constexpr AmxPoint3 operator-(AmxPoint3 const& p, AmxVector3<T> const& v)
    {
        return AmxPoint3(p.x - v.x, p.y - v.y, p.z - v.z);
    }
    // Sums and scalings of points, for averages and weighted means.
    friend constexpr AmxPoint3 operator+(AmxPoint3 const& a, AmxPoint3 const& b)
    {
        return AmxPoint3(a.x + b.x, a.y + b.y, a.z + b.z);
    }
    friend constexpr AmxPoint3 operator-(AmxPoint3 const& a) { return AmxPoint3(-a.x, -a.y, -a.z); }
    friend constexpr AmxPoint3 operator*(AmxPoint3 const& a, T s) { return AmxPoint3(a.x * s, a.y * s, a.z * s); }
    friend constexpr AmxPoint3 operator*(T s, AmxPoint3 const& a) { return AmxPoint3(a.x * s, a.y * s, a.z * s); }
    friend constexpr AmxPoint3 operator/(AmxPoint3 const& a, T s) { return AmxPoint3(a.x / s, a.y / s, a.z / s); }
};

template <class T>
inline constexpr AmxPoint3<T> AmxPoint3<T>::origin{};
template <class T>
inline constexpr AmxPoint3<T> AmxPoint3<T>::undef{AmxDetail::undefComponent<T>(),
                                                  AmxDetail::undefComponent<T>(),
                                                  AmxDetail::undefComponent<T>()};

using AmxPoint3d = AmxPoint3<double>;
using AmxPoint3f = AmxPoint3<float>;

static_assert(sizeof(AmxPoint3f) == 3 * sizeof(float));
static_assert(sizeof(AmxPoint2f) == 2 * sizeof(float));
static_assert(std::is_trivially_copyable_v<AmxPoint3d>);
