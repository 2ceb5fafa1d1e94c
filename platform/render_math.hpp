#pragma once
// Matrices for drawing the left-handed world (+X right, +Y up, +Z forward) with OpenGL.
// Column-major, as OpenGL takes them: m[column * 4 + row].
#include "engine/math.hpp"

namespace eng {
class Object;
}

namespace plat {

struct Vec4 {
    float x = 0, y = 0, z = 0, w = 0;
};

struct Mat4 {
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    static Mat4 identity() { return {}; }
    float& at(int row, int col) { return m[col * 4 + row]; }
    float at(int row, int col) const { return m[col * 4 + row]; }
    Mat4 operator*(const Mat4& b) const;
    Vec4 operator*(const Vec4& v) const;
    eng::Vec3 point(const eng::Vec3& p) const;      // w = 1
    eng::Vec3 direction(const eng::Vec3& d) const;  // w = 0
};

// Translation * rotation * scale.
Mat4 trs(const eng::Vec3& t, const eng::Quat& r, const eng::Vec3& s);
// World to camera space for a camera at `eye` turned by `rot`; the camera looks along its +Z,
// so points in front get a positive camera-space z.
Mat4 view_matrix(const eng::Vec3& eye, const eng::Quat& rot);
// Camera space (z forward) to OpenGL clip space; near maps to depth -1 and far to +1.
Mat4 perspective(float fov_y_degrees, float aspect, float near_clip, float far_clip);
// Pixels with the origin at the top left to clip space.
Mat4 ortho_top_left(float width, float height);
// Inverse transpose of the upper 3x3, column-major, for turning normals.
void normal_matrix(const Mat4& model, float out[9]);

// World transform of an object, built from its local poses up the parent chain.
Mat4 world_matrix(const eng::Object& o);

}  // namespace plat
