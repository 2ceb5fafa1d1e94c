// The exact cast geometry on its own, without Bullet: shapes about the origin, casts given by
// hand, answers worked out on paper.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/physics_cast_geometry.hpp"

namespace {

using eng::detail::D3;
using eng::detail::Entry;
using eng::detail::Met;
using eng::detail::Prim;
using eng::detail::ShapeKind;

// The arguments are half extents, so box(1, 1, 1) is 2 across and its faces lie at -1 and 1.
Prim box(double x, double y, double z) {
    Prim p;
    p.kind = ShapeKind::Box;
    p.half = D3{{x, y, z}};
    return p;
}
Prim ball(double r) {
    Prim p;
    p.kind = ShapeKind::Sphere;
    p.radius = r;
    return p;
}
// reach runs from the centre to the centre of each cap, along axis (0 x, 1 y, 2 z), so the caps
// lie beyond it. capsule(0.5, 1, 2) spans z from -1.5 to 1.5, which is why a ray along it from z =
// -5 hits at 3.5.
Prim capsule(double r, double reach, int axis) {
    Prim p;
    p.kind = ShapeKind::Capsule;
    p.radius = r;
    p.reach = reach;
    p.axis = axis;
    return p;
}
// At length 1 a direction makes t a plain distance. A zero vector must not be passed, as it would
// divide by zero.
D3 unit(double x, double y, double z) {
    double l = std::sqrt(x * x + y * y + z * z);
    return D3{{x / l, y / l, z / l}};
}

// t and normal count only when met is Hit; the rows for No and Inside leave them at their
// defaults.
struct GeometryCase {
    const char* what;
    Prim shape;
    D3 from, dir;
    double radius;  // of the cast sphere, 0 for a ray
    double length;  // of the cast
    Met met;
    double t = 0;
    D3 normal{};
};

TEST(PhysicsCastGeometry, CastsMeetFacesEdgesCornersAndCapsExactly) {
    const double r2 = std::sqrt(2.0), r3 = std::sqrt(3.0);
    const D3 down{{0, -1, 0}};
    // The edge row shows the arithmetic: the sphere's centre falls at x = 1.2, 0.2 beside the edge
    // at (1, 1). Contact comes where the centre is 0.25 from the edge, so sqrt(0.25² - 0.2²) =
    // 0.15 above it, at y = 1.15. From y = 3 that is t = 1.85, with normal (0.2, 0.15) / 0.25 =
    // (0.8, 0.6). At x = 1.3 the gap of 0.3 exceeds the radius and the sphere passes.
    const GeometryCase cases[] = {
        {"ray onto a face", box(1, 1, 1), {{0.3, 5, -0.2}}, down, 0, 10, Met::Hit, 4, {{0, 1, 0}}},
        {"ray too short", box(1, 1, 1), {{0.3, 5, -0.2}}, down, 0, 3.9, Met::No},
        {"ray beside the box", box(1, 1, 1), {{1.01, 5, 0}}, down, 0, 10, Met::No},
        {"ray pointing away", box(1, 1, 1), {{0, 5, 0}}, {{0, 1, 0}}, 0, 10, Met::No},
        {"ray from inside", box(1, 1, 1), {{0, 0, 0}}, down, 0, 10, Met::Inside},
        {"sphere onto a face", box(1, 1, 1), {{0.3, 3, 0}}, down, 0.25, 10, Met::Hit, 1.75, {{0, 1, 0}}},
        {"sphere onto an edge", box(1, 1, 1), {{1.2, 3, 0}}, down, 0.25, 10, Met::Hit, 1.85, {{0.8, 0.6, 0}}},
        {"sphere onto a corner head on", box(1, 1, 1), {{3, 3, 3}}, unit(-1, -1, -1), 0.25, 10, Met::Hit,
         2 * r3 - 0.25, {{1 / r3, 1 / r3, 1 / r3}}},
        {"sphere past an edge", box(1, 1, 1), {{1.3, 3, 0}}, down, 0.25, 10, Met::No},
        {"sphere just touching, moving in", box(1, 1, 1), {{0, 1.25, 0}}, down, 0.25, 10, Met::Hit, 0, {{0, 1, 0}}},
        {"sphere just touching, moving off", box(1, 1, 1), {{0, 1.25, 0}}, {{0, 1, 0}}, 0.25, 10, Met::No},
        {"sphere overlapping", box(1, 1, 1), {{0, 1.2, 0}}, down, 0.25, 10, Met::Inside},
        {"ray onto a ball", ball(1), {{0.6, 5, 0}}, down, 0, 10, Met::Hit, 4.2, {{0.6, 0.8, 0}}},
        {"sphere onto a ball", ball(0.5), {{0, 0, -5}}, {{0, 0, 1}}, 0.5, 10, Met::Hit, 4, {{0, 0, -1}}},
        {"ray onto a capsule side", capsule(0.5, 1, 2), {{0, 3, 0.3}}, down, 0, 10, Met::Hit, 2.5, {{0, 1, 0}}},
        {"ray onto a capsule cap", capsule(0.5, 1, 2), {{0, 3, 1.3}}, down, 0, 10, Met::Hit, 2.6, {{0, 0.8, 0.6}}},
        {"ray along a capsule", capsule(0.5, 1, 2), {{0, 0, -5}}, {{0, 0, 1}}, 0, 10, Met::Hit, 3.5, {{0, 0, -1}}},
        {"ray past a capsule's end", capsule(0.5, 1, 2), {{0, 3, 1.55}}, down, 0, 10, Met::No},
        {"sphere onto an edge head on", box(1, 1, 1), {{3, 3, 0.5}}, unit(-1, -1, 0), 0.25, 10, Met::Hit, 2 * r2 - 0.25,
         {{1 / r2, 1 / r2, 0}}},
    };
    for (const GeometryCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The entry starts out holding the cast's length, which is the limit for any hit.
        Entry e{c.length};
        Met m = eng::detail::cast_prim(c.shape, c.from, c.dir, c.radius, e);
        ASSERT_EQ(m, c.met);
        if (m != Met::Hit) continue;
        EXPECT_NEAR(e.t, c.t, 1e-9);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(e.n[i], c.normal[i], 1e-9) << "normal " << i;
    }
}

// Far from the origin a float would lose millimetres; in double a cast on a 1 km floor is as
// exact as at its centre.
TEST(PhysicsCastGeometry, BigShapesStayExactFarFromTheirCentre) {
    // The floor's top is at y = 0.5, so the sphere's centre stops at 0.8, and 1.13 - 0.8 = 0.33.
    Entry e{10};
    ASSERT_EQ(eng::detail::cast_prim(box(500, 0.5, 500), {{487.3, 1.13, -461.9}}, {{0, -1, 0}}, 0.3, e), Met::Hit);
    EXPECT_NEAR(e.t, 0.33, 1e-12);
}

// An entry keeps the nearest offer within the cast's length.
TEST(PhysicsCastGeometry, EntryKeepsTheNearestOfferWithinReach) {
    Entry e{5};
    e.offer(6, D3{{1, 0, 0}});
    EXPECT_FALSE(e.hit);
    e.offer(3, D3{{0, 1, 0}});
    e.offer(4, D3{{0, 0, 1}});
    EXPECT_TRUE(e.hit);
    // 6 lay beyond the limit of 5, 3 was taken, and 4 came too late to replace it. The normal must
    // belong to that same offer.
    EXPECT_EQ(e.t, 3);
    EXPECT_EQ(e.n[1], 1);
}

}  // namespace
