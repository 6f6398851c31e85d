#pragma once
// 4x4 homogeneous transform for column vectors (p' = M p), stored column by
// column in the layout glLoadMatrix takes. The flag word records what kind of
// parts the matrix holds so that inversion can take a closed form for rigid
// and similarity transforms and fall back to elimination only when needed.

#include <cmath>
#include <type_traits>

#include "AmxAssert.h"
#include "AmxPoint.h"
#include "AmxTuple.h"
#include "AmxVector.h"

template <class T>
class AmxTransform3 {
public:
    // Kinds of content, combined bitwise in flags_.
    static constexpr int IDENTITY = 0x00;
    static constexpr int ROTATION = 0x01;     // 3x3 part holds a rotation
    static constexpr int SCALE = 0x02;        // 3x3 part holds a uniform scale
    static constexpr int TRANSLATION = 0x04;  // translation column set
    static constexpr int OTHER = 0x08;        // 3x3 content the fast inverse cannot handle
    static constexpr int PROJECTIVE = 0x10;   // projective row set
    static constexpr int GENERAL = 0xFF;      // anything may be set
    static constexpr int ZERO = 0x200;        // all sixteen values zero
    static constexpr int SINGULAR = 0x600;    // an inversion failed

    // Element (row r, column c) is m_[c * 4 + r].
    T m_[16];
    int flags_;

    constexpr AmxTransform3() : m_{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, flags_(IDENTITY) {}

    // Column-major values; the content is unknown, so the flags say general.
    constexpr explicit AmxTransform3(T const (&values)[16]) : m_{}, flags_(GENERAL)
    {
        for (int i = 0; i < 16; ++i)
            m_[i] = values[i];
    }

    // Values converted, flags copied. Widening is implicit, narrowing explicit.
    template <class U>
        requires(!std::is_same_v<U, T>)
    constexpr explicit(sizeof(U) > sizeof(T)) AmxTransform3(AmxTransform3<U> const& o)
        : m_{}, flags_(o.flags_)
    {
        for (int i = 0; i < 16; ++i)
            m_[i] = static_cast<T>(o.m_[i]);
    }

    T* data() { return m_; }
    T const* data() const { return m_; }

    // ---- element access ------------------------------------------------

    // Writable access: the content is no longer known, so the flags become
    // general.
    T& operator()(int row, int col)
    {
        AMX_ASSERT(row >= 0 && row <= 3, AmxTransform3);
        AMX_ASSERT(col >= 0 && col <= 3, AmxTransform3);
        flags_ = GENERAL;
        return m_[col * 4 + row];
    }
    T const& operator()(int row, int col) const
    {
        AMX_ASSERT(row >= 0 && row <= 3, AmxTransform3);
        AMX_ASSERT(col >= 0 && col <= 3, AmxTransform3);
        return m_[col * 4 + row];
    }

    // Rows 0-2 of a column.
    void getCol(int col, AmxTuple3<T>& t) const
    {
        AMX_ASSERT(col >= 0 && col <= 3, AmxTransform3);
        t.x = m_[col * 4];
        t.y = m_[col * 4 + 1];
        t.z = m_[col * 4 + 2];
    }
    void setCol(int col, AmxTuple3<T> const& t)
    {
        AMX_ASSERT(col >= 0 && col <= 3, AmxTransform3);
        m_[col * 4] = t.x;
        m_[col * 4 + 1] = t.y;
        m_[col * 4 + 2] = t.z;
        flags_ = GENERAL;
    }
    // Columns 0-2 of a row.
    void getRow(int row, AmxTuple3<T>& t) const
    {
        AMX_ASSERT(row >= 0 && row <= 3, AmxTransform3);
        t.x = m_[row];
        t.y = m_[4 + row];
        t.z = m_[8 + row];
    }
    void setRow(int row, AmxTuple3<T> const& t)
    {
        AMX_ASSERT(row >= 0 && row <= 3, AmxTransform3);
        m_[row] = t.x;
        m_[4 + row] = t.y;
        m_[8 + row] = t.z;
        flags_ = GENERAL;
    }

    // ---- construction --------------------------------------------------

    void setIdentity()
    {
        loadIdentity();
        flags_ = IDENTITY;
    }

    // All values zero, e.g. before building a projection element by element.
    void setZero()
    {
        for (T& v : m_)
            v = T(0);
        flags_ = ZERO;
    }

    // Pure translation.
    void setTranslate(T x, T y, T z)
    {
        loadIdentity();
        m_[12] = x;
        m_[13] = y;
        m_[14] = z;
        flags_ = TRANSLATION;
    }
    void setTranslate(AmxVector3<T> const& v) { setTranslate(v.x, v.y, v.z); }

    // Pure uniform scale.
    void setScale(T s)
    {
        loadIdentity();
        m_[0] = m_[5] = m_[10] = s;
        flags_ = SCALE;
    }

    // Rotations by a radians, right-handed.
    void rotateX(T a) { setAxisRotation(a, 1, 2); }
    void rotateY(T a) { setAxisRotation(a, 2, 0); }
    void rotateZ(T a) { setAxisRotation(a, 0, 1); }

    // Rotation by a radians about the unit axis (x, y, z); the axis is taken
    // as given. Other flag bits are kept.
    void rotate(T a, T x, T y, T z)
    {
        T const c = std::cos(a), s = std::sin(a), k = T(1) - c;
        m_[0] = x * x + (T(1) - x * x) * c;
        m_[1] = x * y * k + z * s;
        m_[2] = x * z * k - y * s;
        m_[3] = 0;
        m_[4] = x * y * k - z * s;
        m_[5] = y * y + (T(1) - y * y) * c;
        m_[6] = y * z * k + x * s;
        m_[7] = 0;
        m_[8] = x * z * k + y * s;
        m_[9] = y * z * k - x * s;
        m_[10] = z * z + (T(1) - z * z) * c;
        m_[11] = 0;
        m_[12] = 0;
        m_[13] = 0;
        m_[14] = 0;
        m_[15] = 1;
        flags_ |= ROTATION;
    }

    // Viewing transform of a camera at eye looking at center: it looks along
    // its own -z axis with y up.
    void lookAt(AmxPoint3<T> const& eye, AmxPoint3<T> const& center, AmxVector3<T> const& up)
    {
        AmxVector3<T> z = eye - center;
        z.normalize();
        AmxVector3<T> x = up.cross(z);
        x.normalize();
        AmxVector3<T> y = z.cross(x);
        y.normalize();

        AmxTransform3 r;
        r.m_[0] = x.x;
        r.m_[4] = x.y;
        r.m_[8] = x.z;
        r.m_[1] = y.x;
        r.m_[5] = y.y;
        r.m_[9] = y.z;
        r.m_[2] = z.x;
        r.m_[6] = z.y;
        r.m_[10] = z.z;
        r.flags_ = ROTATION;
        AmxTransform3 t;
        t.setTranslate(AmxPoint3<T>::origin - eye);
        setMult(r, t);
        flags_ = ROTATION | TRANSLATION;
    }

    // ---- products and application --------------------------------------

    // this = a * b; either operand may be this transform.
    void setMult(AmxTransform3 const& a, AmxTransform3 const& b)
    {
        T const* const A = a.m_;
        T const* const B = b.m_;
        T r[16];
        r[0] = A[0] * B[0] + A[4] * B[1] + A[8] * B[2] + A[12] * B[3];
        r[1] = A[1] * B[0] + A[5] * B[1] + A[9] * B[2] + A[13] * B[3];
        r[2] = A[2] * B[0] + A[6] * B[1] + A[10] * B[2] + A[14] * B[3];
        r[3] = A[3] * B[0] + A[7] * B[1] + A[11] * B[2] + A[15] * B[3];
        r[4] = A[0] * B[4] + A[4] * B[5] + A[8] * B[6] + A[12] * B[7];
        r[5] = A[1] * B[4] + A[5] * B[5] + A[9] * B[6] + A[13] * B[7];
        r[6] = A[2] * B[4] + A[6] * B[5] + A[10] * B[6] + A[14] * B[7];
        r[7] = A[3] * B[4] + A[7] * B[5] + A[11] * B[6] + A[15] * B[7];
        r[8] = A[0] * B[8] + A[4] * B[9] + A[8] * B[10] + A[12] * B[11];
        r[9] = A[1] * B[8] + A[5] * B[9] + A[9] * B[10] + A[13] * B[11];
        r[10] = A[2] * B[8] + A[6] * B[9] + A[10] * B[10] + A[14] * B[11];
        r[11] = A[3] * B[8] + A[7] * B[9] + A[11] * B[10] + A[15] * B[11];
        r[12] = A[0] * B[12] + A[4] * B[13] + A[8] * B[14] + A[12] * B[15];
        r[13] = A[1] * B[12] + A[5] * B[13] + A[9] * B[14] + A[13] * B[15];
        r[14] = A[2] * B[12] + A[6] * B[13] + A[10] * B[14] + A[14] * B[15];
        r[15] = A[3] * B[12] + A[7] * B[13] + A[11] * B[14] + A[15] * B[15];
        int f = a.flags_ | b.flags_;
        // A translation times a projective row mixes t*p into the 3x3 part,
        // and a projective row times a translation changes the corner: the
        // result is no longer a scaled rotation, so keep it off the fast
        // inverse.
        if (((a.flags_ & TRANSLATION) && (b.flags_ & PROJECTIVE)) ||
            ((a.flags_ & PROJECTIVE) && (b.flags_ & TRANSLATION)))
            f |= OTHER;
        for (int i = 0; i < 16; ++i)
            m_[i] = r[i];
        flags_ = f;
        normalizeCorner();
    }

    AmxTransform3 operator*(AmxTransform3 const& b) const
    {
        AmxTransform3 r;
        r.setMult(*this, b);
        return r;
    }
    AmxTransform3& operator*=(AmxTransform3 const& b)
    {
        setMult(*this, b);
        return *this;
    }

    // p' = M p with the homogeneous division (w is not tested).
    AmxPoint3<T> transform(AmxPoint3<T> const& p) const
    {
        T const w = m_[3] * p.x + m_[7] * p.y + m_[11] * p.z + m_[15];
        return AmxPoint3<T>((m_[0] * p.x + m_[4] * p.y + m_[8] * p.z + m_[12]) / w,
                            (m_[1] * p.x + m_[5] * p.y + m_[9] * p.z + m_[13]) / w,
                            (m_[2] * p.x + m_[6] * p.y + m_[10] * p.z + m_[14]) / w);
    }
    // Directions see the 3x3 part only.
    AmxVector3<T> transform(AmxVector3<T> const& v) const
    {
        return AmxVector3<T>(m_[0] * v.x + m_[4] * v.y + m_[8] * v.z,
                             m_[1] * v.x + m_[5] * v.y + m_[9] * v.z,
                             m_[2] * v.x + m_[6] * v.y + m_[10] * v.z);
    }
    AmxPoint3<T> operator*(AmxPoint3<T> const& p) const { return transform(p); }
    AmxVector3<T> operator*(AmxVector3<T> const& v) const { return transform(v); }

    // Transposes the 3x3 part; flags unchanged.
    void transposeRot()
    {
        swap(1, 4);
        swap(2, 8);
        swap(6, 9);
    }

    // Transposes all values; a translation becomes a projective row and back.
    void transpose()
    {
        swap(1, 4);
        swap(2, 8);
        swap(3, 12);
        swap(6, 9);
        swap(7, 13);
        swap(11, 14);
        int const tp = flags_ & (TRANSLATION | PROJECTIVE);
        if (tp == TRANSLATION || tp == PROJECTIVE)
            flags_ ^= TRANSLATION | PROJECTIVE;
    }

    // ---- inversion -----------------------------------------------------

    // Closed-form inverse in place for rotations, uniform scales,
    // translations and projective rows. Returns 0 without touching the values
    // when the flags name other content (or the corner is not 1, which the
    // closed form assumes), and 0 with the transform marked singular when it
    // is singular; non-zero on success.
    int simplifiedInverse()
    {
        if ((flags_ & ~(ROTATION | SCALE | TRANSLATION | PROJECTIVE)) != 0)
            return 0;
        if (m_[15] != T(1))
            return 0;
        T* const m = m_;
        if (flags_ & SCALE) {
            T const d = m[0] * m[0] + m[1] * m[1] + m[2] * m[2];
            if (!(d >= T(1e-16))) {
                flags_ = SINGULAR;
                return 0;
            }
            m[0] /= d;
            m[1] /= d;
            m[2] /= d;
            m[4] /= d;
            m[5] /= d;
            m[6] /= d;
            m[8] /= d;
            m[9] /= d;
            m[10] /= d;
        }
        if (flags_ & ROTATION)
            transposeRot();
        int const tp = flags_ & (TRANSLATION | PROJECTIVE);
        if (tp == 0)
            return 1;

        // B is now the inverse 3x3 part.
        T s0 = 0, s1 = 0, s2 = 0;  // B t
        T t0 = 0, t1 = 0, t2 = 0;  // old translation
        T q0 = 0, q1 = 0, q2 = 0;  // p^T B
        if (tp & TRANSLATION) {
            t0 = m[12];
            t1 = m[13];
            t2 = m[14];
            s0 = m[0] * t0 + m[4] * t1 + m[8] * t2;
            s1 = m[1] * t0 + m[5] * t1 + m[9] * t2;
            s2 = m[2] * t0 + m[6] * t1 + m[10] * t2;
            m[12] = -s0;
            m[13] = -s1;
            m[14] = -s2;
        }
        if (tp & PROJECTIVE) {
            T const p0 = m[3], p1 = m[7], p2 = m[11];
            q0 = p0 * m[0] + p1 * m[1] + p2 * m[2];
            q1 = p0 * m[4] + p1 * m[5] + p2 * m[6];
            q2 = p0 * m[8] + p1 * m[9] + p2 * m[10];
            m[3] = -q0;
            m[7] = -q1;
            m[11] = -q2;
        }
        if (tp != (TRANSLATION | PROJECTIVE))
            return 1;

        T const S = m[15] - (t0 * q0 + t1 * q1 + t2 * q2);
        if (std::fabs(S) < T(1e-8)) {
            flags_ = SINGULAR;
            return 0;
        }
        // The inverse scaled by S: the same projective mapping.
        m[0] = S * m[0] + s0 * q0;
        m[1] = S * m[1] + s1 * q0;
        m[2] = S * m[2] + s2 * q0;
        m[4] = S * m[4] + s0 * q1;
        m[5] = S * m[5] + s1 * q1;
        m[6] = S * m[6] + s2 * q1;
        m[8] = S * m[8] + s0 * q2;
        m[9] = S * m[9] + s1 * q2;
        m[10] = S * m[10] + s2 * q2;
        return 1;
    }

    // Inverts in place, by the closed form where the flags allow, else by
    // elimination. A singular matrix is left marked SINGULAR.
    AmxTransform3& inverse()
    {
        if (simplifiedInverse() == 0)
            setGauss(*this);
        return *this;
    }

    // this = inverse of m by Gauss-Jordan elimination with partial pivoting.
    // Returns 1 on success; 0 when m is singular (this is marked SINGULAR) or
    // when this transform is already marked zero or singular.
    int setGauss(AmxTransform3 m)
    {
        if (flags_ & (ZERO | 0x400))
            return 0;
        setIdentity();
        T* const a = m.m_;
        T* const b = m_;
        for (int i = 0; i < 4; ++i) {
            int p = i;
            T best = std::fabs(a[i * 4 + i]);
            for (int r = i + 1; r < 4; ++r) {
                T const v = std::fabs(a[i * 4 + r]);
                if (v > best) {
                    best = v;
                    p = r;
                }
            }
            if (p != i) {
                swapRows(a, i, p);
                swapRows(b, i, p);
            }
            if (!(best >= T(1e-8))) {
                flags_ = SINGULAR;
                return 0;
            }
            T const piv = a[i * 4 + i];
            for (int r = i + 1; r < 4; ++r) {
                T const f = a[i * 4 + r] / piv;
                if (f == T(0))
                    continue;
                for (int c = 0; c < 4; ++c) {
                    a[c * 4 + r] -= f * a[c * 4 + i];
                    b[c * 4 + r] -= f * b[c * 4 + i];
                }
            }
        }
        for (int i = 0; i < 4; ++i) {
            T const d = a[i * 4 + i];
            for (int c = 0; c < 4; ++c) {
                a[c * 4 + i] /= d;
                b[c * 4 + i] /= d;
            }
        }
        for (int i = 3; i > 0; --i) {
            for (int r = 0; r < i; ++r) {
                T const f = a[i * 4 + r];
                if (f == T(0))
                    continue;
                for (int c = 0; c < 4; ++c) {
                    a[c * 4 + r] -= f * a[c * 4 + i];
                    b[c * 4 + r] -= f * b[c * 4 + i];
                }
            }
        }
        normalizeCorner();
        flags_ = m.flags_;
        return 1;
    }

private:
    void loadIdentity()
    {
        for (int i = 0; i < 16; ++i)
            m_[i] = (i % 5 == 0) ? T(1) : T(0);
    }

    // Pure rotation by a radians that turns axis i toward axis j, about the
    // third axis (values stored column by column).
    void setAxisRotation(T a, int i, int j)
    {
        T const c = std::cos(a), s = std::sin(a);
        loadIdentity();
        m_[5 * i] = c;
        m_[5 * j] = c;
        m_[4 * i + j] = s;
        m_[4 * j + i] = -s;
        flags_ = ROTATION;
    }

    void swap(int i, int j)
    {
        T const t = m_[i];
        m_[i] = m_[j];
        m_[j] = t;
    }

    static void swapRows(T* v, int r0, int r1)
    {
        for (int c = 0; c < 4; ++c) {
            T const t = v[c * 4 + r0];
            v[c * 4 + r0] = v[c * 4 + r1];
            v[c * 4 + r1] = t;
        }
    }

    // Brings the corner to 1 by dividing every value by its old value.
    void normalizeCorner()
    {
        T const d = m_[15];
        if (!(d == T(1))) {
            for (int i = 0; i < 16; ++i)
                m_[i] /= d;
        }
    }
};

using AmxTransform3f = AmxTransform3<float>;
using AmxTransform3d = AmxTransform3<double>;

static_assert(std::is_trivially_copyable_v<AmxTransform3d>);
