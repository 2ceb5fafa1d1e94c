/*
 * Supplies the vector, quaternion and colour values used for positions, directions and rotations,
 * with the short operations inline and the longer ones defined in math.cpp. Angles enter and leave
 * in degrees and become radians only inside the functions. A quaternion must have unit length to
 * act as a pure rotation, and products do not restore it. Equality compares components exactly,
 * with no tolerance.
 */
#pragma once
// Small vector maths for a left-handed world: +X right, +Y up, +Z forward.
// Euler angles are degrees and apply Z first, then X, then Y.
#include <algorithm>
#include <cmath>

namespace eng {

constexpr float kPi = 3.14159265358979323846f;
constexpr float kDeg2Rad = kPi / 180.0f;
constexpr float kRad2Deg = 180.0f / kPi;

struct Vec2 {
    float x = 0, y = 0;
    friend bool operator==(const Vec2&, const Vec2&) = default;
};

struct Vec3 {
    float x = 0, y = 0, z = 0;

    constexpr Vec3() = default;
    constexpr Vec3(float ax, float ay, float az) : x(ax), y(ay), z(az) {}

    constexpr Vec3 operator+(const Vec3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    constexpr Vec3 operator-(const Vec3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    constexpr Vec3 operator-() const { return {-x, -y, -z}; }
    constexpr Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
    constexpr Vec3 operator/(float s) const { return {x / s, y / s, z / s}; }
    Vec3& operator+=(const Vec3& o) { x += o.x; y += o.y; z += o.z; return *this; }
    Vec3& operator-=(const Vec3& o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
    Vec3& operator*=(float s) { x *= s; y *= s; z *= s; return *this; }
    friend constexpr Vec3 operator*(float s, const Vec3& v) { return v * s; }
    friend bool operator==(const Vec3&, const Vec3&) = default;

    float length() const { return std::sqrt(x * x + y * y + z * z); }
    constexpr float sqr_length() const { return x * x + y * y + z * z; }
    // A vector of length 1e-6 or less becomes zero instead of being divided by a tiny number, so
    // callers that need a direction must check for a zero result.
    Vec3 normalized() const {
        float l = length();
        return l > 1e-6f ? *this / l : Vec3{};
    }

    static constexpr Vec3 zero() { return {0, 0, 0}; }
    static constexpr Vec3 one() { return {1, 1, 1}; }
    static constexpr Vec3 up() { return {0, 1, 0}; }
    static constexpr Vec3 forward() { return {0, 0, 1}; }
    static constexpr Vec3 right() { return {1, 0, 0}; }
};

constexpr float dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
constexpr Vec3 cross(const Vec3& a, const Vec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float distance(const Vec3& a, const Vec3& b) { return (a - b).length(); }
// t is not clamped here, so values outside 0 to 1 extrapolate past the ends.
constexpr Vec3 lerp(const Vec3& a, const Vec3& b, float t) { return a + (b - a) * t; }
constexpr Vec3 scale(const Vec3& a, const Vec3& b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
// n need not be unit length, because the division by its squared length cancels it. With v = (1,
// 2, 3) and n = (0, 2, 0), dot and d are both 4, leaving (1, 0, 3). A near-zero n defines no
// plane, so v is returned unchanged.
inline Vec3 project_on_plane(const Vec3& v, const Vec3& n) {
    float d = n.sqr_length();
    return d < 1e-12f ? v : v - n * (dot(v, n) / d);
}

struct Quat {
    float x = 0, y = 0, z = 0, w = 1;

    static constexpr Quat identity() { return {0, 0, 0, 1}; }

    // Hamilton product: (a * b) rotates by b first, then by a.
    constexpr Quat operator*(const Quat& b) const {
        // The result is not renormalised, so long chains of products drift from unit length unless
        // the caller normalises.
        return {w * b.x + x * b.w + y * b.z - z * b.y,
                w * b.y - x * b.z + y * b.w + z * b.x,
                w * b.z + x * b.y - y * b.x + z * b.w,
                w * b.w - x * b.x - y * b.y - z * b.z};
    }
    // Gives the same result as q * v * conjugate(q) with fewer multiplications, for unit q only.
    // For 90 degrees about Y and v = +Z, t * w is +X and cross(u, t) is -Z, which cancels v and
    // leaves +X.
    Vec3 operator*(const Vec3& v) const {
        Vec3 u{x, y, z};
        Vec3 t = cross(u, v) * 2.0f;
        return v + t * w + cross(u, t);
    }
    // Equals the inverse only while the quaternion has unit length.
    constexpr Quat conjugate() const { return {-x, -y, -z, w}; }
    Quat normalized() const {
        float l = std::sqrt(x * x + y * y + z * z + w * w);
        return l > 1e-9f ? Quat{x / l, y / l, z / l, w / l} : identity();
    }
    friend bool operator==(const Quat&, const Quat&) = default;

    // Rotation by `degrees` about `axis`; positive turns clockwise when looking along the axis
    // (left-handed), so +90 about Y takes +Z to +X.
    static Quat angle_axis(float degrees, const Vec3& axis) {
        Vec3 a = axis.normalized();
        // A quaternion stores half the angle, since it is applied to a vector from both sides.
        float h = degrees * kDeg2Rad * 0.5f;
        float s = std::sin(h);
        return {a.x * s, a.y * s, a.z * s, std::cos(h)};
    }
    static Quat euler(const Vec3& deg) {
        return angle_axis(deg.y, Vec3::up()) * angle_axis(deg.x, Vec3::right()) *
               angle_axis(deg.z, Vec3::forward());
    }
    static Quat euler(float x, float y, float z) { return euler(Vec3{x, y, z}); }

    // Euler angles in degrees, each in [0, 360).
    Vec3 to_euler() const {
        // Inverse of R = Ry * Rx * Rz.
        float sx = 2.0f * (w * x - y * z);
        // Rounding can push the sine just past 1, where asin would return NaN.
        sx = std::clamp(sx, -1.0f, 1.0f);
        float ex, ey, ez;
        // With X near +90 or -90 degrees, the Y and Z turns share one axis and cannot be told
        // apart. Z is set to 0 and Y takes the combined turn: euler(90, 30, 10) reads back as
        // about (90, 20, 0), the same rotation in other numbers.
        if (std::fabs(sx) > 0.99999f) {
            ex = std::copysign(kPi / 2, sx);
            ey = std::atan2(-2.0f * (x * z - w * y), 1.0f - 2.0f * (y * y + z * z));
            ez = 0;
        } else {
            ex = std::asin(sx);
            ey = std::atan2(2.0f * (x * z + w * y), 1.0f - 2.0f * (x * x + y * y));
            ez = std::atan2(2.0f * (x * y + w * z), 1.0f - 2.0f * (x * x + z * z));
        }
        auto wrap = [](float r) {
            // fmod keeps the sign, so -90 becomes 270 after adding 360. A tiny negative such as
            // -0.0001 would land at 359.9999 or round to 360 itself, so values that close to a
            // full turn are reported as 0.
            float d = std::fmod(r * kRad2Deg, 360.0f);
            if (d < 0) d += 360.0f;
            if (d >= 359.9995f) d = 0;
            return d;
        };
        return {wrap(ex), wrap(ey), wrap(ez)};
    }

    // Rotation that looks along `forward` with `up` as near to up as possible.
    static Quat look_rotation(const Vec3& forward, const Vec3& up = Vec3::up());
    static Quat from_to(const Vec3& from, const Vec3& to);
    static Quat slerp(const Quat& a, const Quat& b, float t);
};

constexpr float quat_dot(const Quat& a, const Quat& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
float angle_between(const Quat& a, const Quat& b);  // degrees
Quat rotate_towards(const Quat& from, const Quat& to, float max_degrees);
float angle_between(const Vec3& a, const Vec3& b);  // degrees, unsigned

inline float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }
inline float lerpf(float a, float b, float t) { return a + (b - a) * t; }
float move_towards(float current, float target, float max_delta);
Vec3 move_towards(const Vec3& current, const Vec3& target, float max_delta);
// Critically damped spring towards target; velocity is carried by the caller.
float smooth_damp(float current, float target, float& velocity, float smooth_time, float dt);

struct Color {
    float r = 1, g = 1, b = 1, a = 1;
    friend bool operator==(const Color&, const Color&) = default;
};

}  // namespace eng
