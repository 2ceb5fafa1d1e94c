#pragma once
// Exact casts against boxes, spheres and capsules, as pure functions of the shape and the ray.
//
// A sphere of radius r swept along a ray first touches a shape where the ray of its centre
// enters the shape grown by r: a box grows into a box with rounded edges and corners, a
// sphere or a capsule into a fatter one; a ray is the case r = 0. Bullet's convex ray and
// sweep tests are off by centimetres against large boxes (their collision margins), which
// ground tests cannot live with, so these shapes are solved here, in the shape's own frame
// and in double, so that a cast far out on a big floor is as exact as one at its centre.
// Nothing here knows Bullet; engine/physics_queries.cpp feeds it the shapes Bullet holds.

namespace eng::detail {

enum class ShapeKind { Box, Sphere, Capsule, Mesh };

constexpr double kStartInside = 1e-4;  // a sphere overlapping a shape by more than this starts inside it

struct D3 {
    double v[3] = {0, 0, 0};
    double operator[](int i) const { return v[i]; }
    double& operator[](int i) { return v[i]; }
};
inline D3 operator+(const D3& a, const D3& b) { return {{a[0] + b[0], a[1] + b[1], a[2] + b[2]}}; }
inline D3 operator-(const D3& a, const D3& b) { return {{a[0] - b[0], a[1] - b[1], a[2] - b[2]}}; }
inline D3 operator*(const D3& a, double s) { return {{a[0] * s, a[1] * s, a[2] * s}}; }
inline double dot3(const D3& a, const D3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The nearest entry so far along the ray: its parameter and the outward normal there.
struct Entry {
    double t;  // starts at the cast's length: nothing beyond counts
    D3 n{};
    bool hit = false;
    void offer(double at, const D3& normal) {
        if (at > t) return;
        t = at;
        n = normal;
        hit = true;
    }
};

// The pieces below are each entered from outside them: a cast starts outside the whole shape.
// `o` is the ray's origin, `d` its direction of unit length, in the piece's frame.

// Ball of `radius` about c.
void enter_sphere(const D3& o, const D3& d, const D3& c, double radius, Entry& e);
// The side of a cylinder along axis k through c, from c[k] + lo to c[k] + hi. Its flat ends
// lie inside the balls or slabs that go with it, so they are never met first.
void enter_cylinder(const D3& o, const D3& d, int k, const D3& c, double lo, double hi, double radius, Entry& e);
// Box of half sizes h about the origin: the slab test.
void enter_box(const D3& o, const D3& d, const D3& h, Entry& e);
// Box of half sizes h grown by r: three slabs, twelve edge cylinders and eight corner balls.
void enter_rounded_box(const D3& o, const D3& d, const D3& h, double r, Entry& e);

// A box, sphere or capsule as Bullet has it (scale included), about its own origin.
struct Prim {
    ShapeKind kind = ShapeKind::Box;
    D3 half;            // box
    double radius = 0;  // sphere, capsule
    int axis = 1;       // capsule
    double reach = 0;   // capsule: from its middle to a cap's centre
};

enum class Met { No, Inside, Hit };

// The ray o + t d (d of unit length, t up to e.t) of a sphere of radius r against the shape:
// Inside when it starts within (it then hits nothing), else Hit with e holding the nearest
// touch (t and the shape's outward normal there). A sphere that starts just touching meets the
// shape at t = 0 if it moves in.
Met cast_prim(const Prim& p, const D3& o, const D3& d, double r, Entry& e);

}  // namespace eng::detail
