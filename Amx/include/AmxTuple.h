#pragma once
// Plain component tuples, the storage base of points and vectors.

#include <cmath>
#include <type_traits>

template <class T>
struct AmxTuple3 {
    T x = T(0);
    T y = T(0);
    T z = T(0);

    constexpr AmxTuple3() = default;
    constexpr AmxTuple3(T x_, T y_, T z_) : x(x_), y(y_), z(z_) {}

    constexpr void set(T x_, T y_, T z_)
    {
        x = x_;
        y = y_;
        z = z_;
    }

    // Component by index 0..2; any other index reads z.
    constexpr T& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
    constexpr T const& operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }

    // No component is NaN or infinite.
    bool isFinite() const { return std::isfinite(x) && std::isfinite(y) && std::isfinite(z); }

    friend constexpr bool operator==(AmxTuple3 const& a, AmxTuple3 const& b)
    {
        return a.x == b.x && a.y == b.y && a.z == b.z;
    }
};

// Four components behind accessors; used for homogeneous values.
template <class T>
class AmxTuple4 {
public:
    constexpr AmxTuple4() = default;
    constexpr AmxTuple4(T x_, T y_, T z_, T w_) : v_{x_, y_, z_, w_} {}

    constexpr T& x() { return v_[0]; }
    constexpr T& y() { return v_[1]; }
    constexpr T& z() { return v_[2]; }
    constexpr T& w() { return v_[3]; }
    constexpr T const& x() const { return v_[0]; }
    constexpr T const& y() const { return v_[1]; }
    constexpr T const& z() const { return v_[2]; }
    constexpr T const& w() const { return v_[3]; }

    constexpr void set(T x_, T y_, T z_, T w_)
    {
        v_[0] = x_;
        v_[1] = y_;
        v_[2] = z_;
        v_[3] = w_;
    }

    // Index 0..3, not checked.
    constexpr T& operator[](int i) { return v_[i]; }
    constexpr T const& operator[](int i) const { return v_[i]; }
    // The four values contiguously, for APIs that take a pointer.
    constexpr T* data() { return v_; }
    constexpr T const* data() const { return v_; }

    // No component is NaN or infinite.
    bool isFinite() const
    {
        return std::isfinite(v_[0]) && std::isfinite(v_[1]) && std::isfinite(v_[2]) && std::isfinite(v_[3]);
    }

    friend constexpr bool operator==(AmxTuple4 const& a, AmxTuple4 const& b)
    {
        return a.v_[0] == b.v_[0] && a.v_[1] == b.v_[1] && a.v_[2] == b.v_[2] &&
               a.v_[3] == b.v_[3];
    }

private:
    T v_[4] = {T(0), T(0), T(0), T(0)};
};

static_assert(std::is_standard_layout_v<AmxTuple3<float>>);
static_assert(sizeof(AmxTuple3<float>) == 3 * sizeof(float));
static_assert(sizeof(AmxTuple4<float>) == 4 * sizeof(float));
