/*
 * Builds and blends rotations, measures angles and steps values towards a target. Functions that
 * start from directions normalise them first, while those that take quaternions expect unit
 * length. rotate_towards measures the gap with angle_between and hands slerp the fraction of it to
 * cover. Nothing is stored between calls: smooth_damp keeps its speed in the caller's variable.
 */
#include "engine/math.hpp"

namespace eng {

Quat Quat::look_rotation(const Vec3& forward, const Vec3& up) {
    Vec3 f = forward.normalized();
    if (f.sqr_length() < 1e-12f) return identity();
    Vec3 r = cross(up, f);
    if (r.sqr_length() < 1e-12f) {
        // Looking straight along `up`: pick any right vector.
        r = cross(Vec3::forward(), f);
        if (r.sqr_length() < 1e-12f) r = Vec3::right();
    }
    r = r.normalized();
    Vec3 u = cross(f, r);
    // Columns of the rotation matrix are r, u, f.
    float m00 = r.x, m01 = u.x, m02 = f.x;
    float m10 = r.y, m11 = u.y, m12 = f.y;
    float m20 = r.z, m21 = u.z, m22 = f.z;
    float trace = m00 + m11 + m22;
    Quat q;
    // Each branch divides by four times a component that cannot be near zero. Looking along -Z
    // gives a diagonal of -1, 1, -1, so the trace is -1, the m11 branch runs with s = 4, and y
    // becomes 1: a half turn about Y.
    if (trace > 0) {
        float s = std::sqrt(trace + 1.0f) * 2;
        q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
    } else if (m00 > m11 && m00 > m22) {
        float s = std::sqrt(1.0f + m00 - m11 - m22) * 2;
        q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
    } else if (m11 > m22) {
        float s = std::sqrt(1.0f + m11 - m00 - m22) * 2;
        q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
    } else {
        float s = std::sqrt(1.0f + m22 - m00 - m11) * 2;
        q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
    }
    return q.normalized();
}

Quat Quat::from_to(const Vec3& from, const Vec3& to) {
    Vec3 a = from.normalized(), b = to.normalized();
    float d = dot(a, b);
    if (d > 0.999999f) return identity();
    // Opposite directions have a cross product near zero, so an axis perpendicular to a is chosen
    // instead.
    if (d < -0.999999f) {
        Vec3 axis = cross(Vec3::right(), a);
        if (axis.sqr_length() < 1e-6f) axis = cross(Vec3::up(), a);
        return angle_axis(180.0f, axis);
    }
    Vec3 c = cross(a, b);
    // Adding 1 to the cosine halves the angle once normalised: +Z to +X gives (0, 1, 0, 1), which
    // is 90 degrees about Y.
    return Quat{c.x, c.y, c.z, 1.0f + d}.normalized();
}

Quat Quat::slerp(const Quat& a, const Quat& bq, float t) {
    t = clamp01(t);
    Quat b = bq;
    float d = quat_dot(a, b);
    // q and -q are the same rotation; flipping one makes the blend take the shorter arc.
    if (d < 0) {
        b = {-b.x, -b.y, -b.z, -b.w};
        d = -d;
    }
    // Below roughly 3.6 degrees of rotation sin(th) is too small to divide by reliably, so a
    // normalised linear blend stands in.
    if (d > 0.9995f) {
        return Quat{lerpf(a.x, b.x, t), lerpf(a.y, b.y, t), lerpf(a.z, b.z, t), lerpf(a.w, b.w, t)}.normalized();
    }
    float th = std::acos(d);
    float s = std::sin(th);
    float wa = std::sin((1 - t) * th) / s, wb = std::sin(t * th) / s;
    return Quat{a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb};
}

float angle_between(const Quat& a, const Quat& b) {
    float d = std::fabs(quat_dot(a, b));
    return 2.0f * std::acos(std::min(d, 1.0f)) * kRad2Deg;
}

Quat rotate_towards(const Quat& from, const Quat& to, float max_degrees) {
    float ang = angle_between(from, to);
    if (ang < 1e-4f) return to;
    // A 90 degree gap with a limit of 30 gives t = 1/3.
    return Quat::slerp(from, to, std::min(1.0f, max_degrees / ang));
}

float angle_between(const Vec3& a, const Vec3& b) {
    float den = std::sqrt(a.sqr_length() * b.sqr_length());
    if (den < 1e-12f) return 0;
    return std::acos(std::clamp(dot(a, b) / den, -1.0f, 1.0f)) * kRad2Deg;
}

float move_towards(float current, float target, float max_delta) {
    if (std::fabs(target - current) <= max_delta) return target;
    return current + std::copysign(max_delta, target - current);
}

Vec3 move_towards(const Vec3& current, const Vec3& target, float max_delta) {
    Vec3 d = target - current;
    float l = d.length();
    if (l <= max_delta || l < 1e-9f) return target;
    return current + d / l * max_delta;
}

float smooth_damp(float current, float target, float& velocity, float smooth_time, float dt) {
    if (dt <= 0) return current;  // paused: nothing moves, and no division by zero below
    smooth_time = std::max(0.0001f, smooth_time);
    float omega = 2.0f / smooth_time;
    float x = omega * dt;
    // Approximates exp(-x) and stays between 0 and 1 for positive x, so a long dt cannot make the
    // spring blow up.
    float e = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    float change = current - target;
    float temp = (velocity + omega * change) * dt;
    velocity = (velocity - omega * temp) * e;
    float out = target + (change + temp) * e;
    // True when the step passed the target: snap to it and drop the velocity to zero, so the value
    // does not oscillate.
    if ((target - current > 0) == (out > target)) {
        out = target;
        velocity = (out - target) / dt;
    }
    return out;
}

}  // namespace eng
