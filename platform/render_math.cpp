/*
 * These functions turn poses and camera settings into the matrices the renderers hand to OpenGL. A
 * vertex goes through world_matrix(), view_matrix() and perspective() in that order, so the
 * products are written right to left. The world and camera space keep +Z forward throughout, and
 * perspective() alone adapts that to OpenGL's depth range.
 */
#include "platform/render_math.hpp"

#include <cmath>

#include "engine/object.hpp"

namespace plat {

using eng::Quat;
using eng::Vec3;

// The right-hand factor acts first: (A * B) * v equals A * (B * v).
Mat4 Mat4::operator*(const Mat4& b) const {
    Mat4 r;
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row) {
            float s = 0;
            for (int k = 0; k < 4; ++k) s += at(row, k) * b.at(k, c);
            r.at(row, c) = s;
        }
    return r;
}

Vec4 Mat4::operator*(const Vec4& v) const {
    return {at(0, 0) * v.x + at(0, 1) * v.y + at(0, 2) * v.z + at(0, 3) * v.w,
            at(1, 0) * v.x + at(1, 1) * v.y + at(1, 2) * v.z + at(1, 3) * v.w,
            at(2, 0) * v.x + at(2, 1) * v.y + at(2, 2) * v.z + at(2, 3) * v.w,
            at(3, 0) * v.x + at(3, 1) * v.y + at(3, 2) * v.z + at(3, 3) * v.w};
}

Vec3 Mat4::point(const Vec3& p) const {
    Vec4 r = *this * Vec4{p.x, p.y, p.z, 1};
    // w is dropped without dividing by it, so this suits poses and not a perspective matrix.
    return {r.x, r.y, r.z};
}

Vec3 Mat4::direction(const Vec3& d) const {
    Vec4 r = *this * Vec4{d.x, d.y, d.z, 0};
    return {r.x, r.y, r.z};
}

namespace {

// Rows of the rotation matrix of q (the same rotation Quat * Vec3 applies).
void rotation3(const Quat& q, float r[3][3]) {
    // These formulas hold for a unit quaternion; both callers normalise first.
    float x = q.x, y = q.y, z = q.z, w = q.w;
    r[0][0] = 1 - 2 * (y * y + z * z);
    r[0][1] = 2 * (x * y - w * z);
    r[0][2] = 2 * (x * z + w * y);
    r[1][0] = 2 * (x * y + w * z);
    r[1][1] = 1 - 2 * (x * x + z * z);
    r[1][2] = 2 * (y * z - w * x);
    r[2][0] = 2 * (x * z - w * y);
    r[2][1] = 2 * (y * z + w * x);
    r[2][2] = 1 - 2 * (x * x + y * y);
}

}  // namespace

Mat4 trs(const Vec3& t, const Quat& rot, const Vec3& s) {
    float r[3][3];
    rotation3(rot.normalized(), r);
    Mat4 m;
    const float sc[3] = {s.x, s.y, s.z};
    // Scaling whole columns applies the scale before the rotation, along the object's own axes.
    for (int row = 0; row < 3; ++row)
        for (int c = 0; c < 3; ++c) m.at(row, c) = r[row][c] * sc[c];
    m.at(0, 3) = t.x;
    m.at(1, 3) = t.y;
    m.at(2, 3) = t.z;
    return m;
}

Mat4 view_matrix(const Vec3& eye, const Quat& rot) {
    float r[3][3];
    rotation3(rot.normalized(), r);
    // The camera's axes are the columns of r; the view matrix has them as rows.
    Mat4 v;
    for (int row = 0; row < 3; ++row) {
        for (int c = 0; c < 3; ++c) v.at(row, c) = r[c][row];
        // Minus the eye's position along each camera axis. An unturned camera at z = -10 gets +10
        // here, putting the world origin 10 in front.
        v.at(row, 3) = -(r[0][row] * eye.x + r[1][row] * eye.y + r[2][row] * eye.z);
    }
    return v;
}

Mat4 perspective(float fov_y_degrees, float aspect, float n, float f) {
    // The negated comparisons also catch NaN, which would pass a plain "less than" test.
    if (!(fov_y_degrees > 0.1f)) fov_y_degrees = 0.1f;
    if (fov_y_degrees > 179) fov_y_degrees = 179;
    if (!(aspect > 1e-4f)) aspect = 1;
    if (!(n > 1e-4f)) n = 1e-4f;
    if (!(f > n * 1.001f)) f = n * 1.001f + 0.01f;
    float t = 1.0f / std::tan(fov_y_degrees * eng::kDeg2Rad * 0.5f);
    Mat4 p;
    p.m[0] = t / aspect;
    p.at(1, 1) = t;
    // With n = 1 and f = 3 the two depth terms are 2 and -3: z = 1 gives -1 / 1 = -1, and z = 3
    // gives 3 / 3 = 1.
    p.at(2, 2) = (f + n) / (f - n);
    p.at(2, 3) = -2 * f * n / (f - n);
    p.at(3, 2) = 1;
    p.at(3, 3) = 0;
    return p;
}

Mat4 ortho_top_left(float w, float h) {
    Mat4 p;
    // For a width of 800, x = 0 lands on -1 and x = 800 on +1; y is flipped so 0 is the top.
    p.at(0, 0) = 2 / w;
    p.at(1, 1) = -2 / h;
    p.at(2, 2) = -1;
    p.at(0, 3) = -1;
    p.at(1, 3) = 1;
    return p;
}

void normal_matrix(const Mat4& a, float out[9]) {
    float m00 = a.at(0, 0), m01 = a.at(0, 1), m02 = a.at(0, 2);
    float m10 = a.at(1, 0), m11 = a.at(1, 1), m12 = a.at(1, 2);
    float m20 = a.at(2, 0), m21 = a.at(2, 1), m22 = a.at(2, 2);
    float c00 = m11 * m22 - m12 * m21, c01 = m12 * m20 - m10 * m22, c02 = m10 * m21 - m11 * m20;
    float c10 = m02 * m21 - m01 * m22, c11 = m00 * m22 - m02 * m20, c12 = m01 * m20 - m00 * m21;
    float c20 = m01 * m12 - m02 * m11, c21 = m02 * m10 - m00 * m12, c22 = m00 * m11 - m01 * m10;
    // A mirrored object has a negative determinant, and dividing by it keeps the normals on the
    // right side.
    float det = m00 * c00 + m01 * c01 + m02 * c02;
    // A flattened object (scale 0 on an axis) keeps usable normals: only the direction matters.
    float k = std::fabs(det) > 1e-12f ? 1.0f / det : 1.0f;
    // The inverse transpose is the cofactor matrix over the determinant; column-major out.
    const float cof[3][3] = {{c00, c01, c02}, {c10, c11, c12}, {c20, c21, c22}};
    for (int row = 0; row < 3; ++row)
        for (int c = 0; c < 3; ++c) out[c * 3 + row] = cof[row][c] * k;
}

Mat4 world_matrix(const eng::Object& o) {
    Mat4 local = trs(o.local_position(), o.local_rotation(), o.local_scale());
    // The whole chain is multiplied again on each call. Matrices also keep the shear that a turned
    // child gets under an unevenly scaled parent.
    return o.parent() ? world_matrix(*o.parent()) * local : local;
}

}  // namespace plat
