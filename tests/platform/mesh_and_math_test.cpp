// Primitive meshes and the left-handed camera maths the renderer draws with.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/mesh_builder.hpp"
#include "platform/render_math.hpp"
#include "support/engine_fixture.hpp"

namespace {

using eng::Primitive;
using eng::Quat;
using eng::Vec3;
using plat::Mat4;
using plat::Vec4;

// Component k of vertex i: 0..2 position, 3..5 normal, 6..7 texture coordinates.
float at(const plat::MeshData& d, size_t i, int k) { return d.vertices[i * plat::MeshData::kStride + static_cast<size_t>(k)]; }

struct Box {
    Vec3 lo{1e9f, 1e9f, 1e9f}, hi{-1e9f, -1e9f, -1e9f};
    Vec3 size() const { return hi - lo; }
};

Box bounds(const plat::MeshData& d) {
    Box b;
    for (size_t i = 0; i < d.vertex_count(); ++i) {
        Vec3 p{at(d, i, 0), at(d, i, 1), at(d, i, 2)};
        b.lo = {std::min(b.lo.x, p.x), std::min(b.lo.y, p.y), std::min(b.lo.z, p.z)};
        b.hi = {std::max(b.hi.x, p.x), std::max(b.hi.y, p.y), std::max(b.hi.z, p.z)};
    }
    return b;
}

void expect_near(const Vec3& a, const Vec3& b, float tol, const char* what) {
    EXPECT_NEAR(a.x, b.x, tol) << what;
    EXPECT_NEAR(a.y, b.y, tol) << what;
    EXPECT_NEAR(a.z, b.z, tol) << what;
}

TEST(PrimitiveMesh, EveryPrimitiveFillsTheBoxTheEngineReportsAndIsWellFormed) {
    for (Primitive p : {Primitive::Cube, Primitive::Sphere, Primitive::Capsule, Primitive::Cylinder, Primitive::Plane,
                        Primitive::Quad}) {
        const char* name = eng::EnumNames<Primitive>::names[static_cast<size_t>(p)];
        plat::MeshData d = plat::build_primitive(p);
        ASSERT_GT(d.indices.size(), 0u) << name;
        EXPECT_EQ(d.indices.size() % 3, 0u) << name;
        for (uint32_t i : d.indices) ASSERT_LT(i, d.vertex_count()) << name;
        for (size_t i = 0; i < d.vertex_count(); ++i) {
            Vec3 n{at(d, i, 3), at(d, i, 4), at(d, i, 5)};
            ASSERT_NEAR(n.length(), 1, 1e-4f) << name;
            for (int k : {6, 7}) {
                ASSERT_GE(at(d, i, k), -1e-5f) << name << ": texture coordinates stay within the picture";
                ASSERT_LE(at(d, i, k), 1 + 1e-5f) << name;
            }
        }
        // Seen from outside, every triangle winds the way the renderer keeps (counter-clockwise
        // on screen): with the left-handed view that is (b - a) x (c - a) pointing inwards.
        for (size_t t = 0; t < d.indices.size(); t += 3) {
            auto pos = [&](size_t k) {
                uint32_t i = d.indices[t + k];
                return Vec3{at(d, i, 0), at(d, i, 1), at(d, i, 2)};
            };
            uint32_t i0 = d.indices[t];
            Vec3 n{at(d, i0, 3), at(d, i0, 4), at(d, i0, 5)};
            Vec3 w = eng::cross(pos(1) - pos(0), pos(2) - pos(0));
            if (w.sqr_length() < 1e-12f) continue;  // the poles' slivers
            ASSERT_LT(eng::dot(w, n), 0) << name << ": triangle " << t / 3 << " faces inwards";
        }
        Box b = bounds(d);
        expect_near(b.size(), eng::Mesh{p, {}, {}}.bounds_size(), 1e-4f, name);
        expect_near((b.lo + b.hi) * 0.5f, {0, 0, 0}, 1e-4f, name);  // centred on the object
    }
    plat::MeshData quad = plat::build_primitive(Primitive::Quad);
    EXPECT_FLOAT_EQ(at(quad, 0, 5), -1) << "a quad faces a camera that looks along +Z";
    plat::MeshData plane = plat::build_primitive(Primitive::Plane);
    EXPECT_FLOAT_EQ(at(plane, 0, 4), 1) << "a plane faces up";
}

TEST(PrimitiveMesh, InlineMeshGetsFaceNormalsAndDropsBrokenTriangles) {
    eng::Mesh m;
    m.primitive = Primitive::Custom;
    m.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {0, 2, 0}};
    m.indices = {0, 1, 2,   // flat on the ground
                 0, 9, 1,   // 9 is not a vertex
                 0, -1, 1,  // nor is -1
                 0, 1, 3,   // upright, facing -Z or +Z
                 2, 3};     // an unfinished triangle
    plat::MeshData d = plat::build_mesh(m);
    ASSERT_EQ(d.indices.size(), 6u);
    ASSERT_EQ(d.vertex_count(), 6u);
    for (int corner = 0; corner < 3; ++corner)
        EXPECT_NEAR(std::fabs(at(d, static_cast<size_t>(corner), 4)), 1, 1e-5f) << "ground normal is vertical";
    for (int corner = 3; corner < 6; ++corner)
        EXPECT_NEAR(std::fabs(at(d, static_cast<size_t>(corner), 5)), 1, 1e-5f) << "wall normal is along Z";

    eng::Mesh empty{Primitive::Custom, {}, {0, 1, 2}};
    EXPECT_TRUE(plat::build_mesh(empty).indices.empty()) << "indices without vertices draw nothing";

    eng::Mesh moved = m;
    EXPECT_EQ(plat::mesh_fingerprint(m), plat::mesh_fingerprint(moved));
    moved.vertices[3].y = 2.5f;
    EXPECT_NE(plat::mesh_fingerprint(m), plat::mesh_fingerprint(moved)) << "an edited mesh is uploaded again";
}

// Clip space to normalised device coordinates.
Vec3 ndc(const Mat4& vp, Vec3 p) {
    Vec4 c = vp * Vec4{p.x, p.y, p.z, 1};
    return {c.x / c.w, c.y / c.w, c.z / c.w};
}

TEST(CameraMaths, LeftHandedViewKeepsRightOnTheRightAndUpUp) {
    Mat4 proj = plat::perspective(60, 16.0f / 9.0f, 0.3f, 1000);
    Mat4 vp = proj * plat::view_matrix({0, 0, 0}, Quat::identity());
    expect_near(ndc(vp, {0, 0, 10}), {0, 0, ndc(vp, {0, 0, 10}).z}, 1e-5f, "ahead is the centre");
    EXPECT_GT(ndc(vp, {1, 0, 10}).x, 0) << "+X is to the right";
    EXPECT_GT(ndc(vp, {0, 1, 10}).y, 0) << "+Y is up";
    EXPECT_NEAR(ndc(vp, {0, 0, 0.3f}).z, -1, 1e-4f) << "near plane";
    EXPECT_NEAR(ndc(vp, {0, 0, 1000}).z, 1, 1e-3f) << "far plane";
    EXPECT_LT(ndc(vp, {0, 0, 5}).z, ndc(vp, {0, 0, 50}).z) << "depth grows away from the camera";
    Vec4 behind = vp * Vec4{0, 0, -5, 1};
    EXPECT_LT(behind.w, 0) << "behind the camera is clipped";
    // The top edge of a 60 degree view at distance d is d * tan(30).
    EXPECT_NEAR(ndc(vp, {0, 10 * std::tan(30 * eng::kDeg2Rad), 10}).y, 1, 1e-4f);

    // Turned +90 about Y (which takes +Z to +X), the camera looks along +X and its right is -Z.
    Mat4 turned = proj * plat::view_matrix({5, 2, 0}, Quat::euler(0, 90, 0));
    expect_near(ndc(turned, {15, 2, 0}), {0, 0, ndc(turned, {15, 2, 0}).z}, 1e-5f, "looks along +X");
    EXPECT_GT(ndc(turned, {15, 2, -3}).x, 0) << "its right is -Z";
}

TEST(CameraMaths, WorldMatrixMatchesTheEngineTransforms) {
    eng::Engine e;
    e.log.echo = false;
    auto& parent = e.create_object("parent");
    parent.set_local_position({3, 1, -2});
    parent.set_local_euler_angles({10, 40, 5});
    parent.set_local_scale({2, 1, 0.5f});
    auto& child = parent.add_child("child");
    child.set_local_position({1, 2, 3});
    child.set_local_euler_angles({0, -30, 20});
    Mat4 w = plat::world_matrix(child);
    for (Vec3 p : {Vec3{0, 0, 0}, Vec3{1, 0, 0}, Vec3{0.5f, -2, 4}})
        expect_near(w.point(p), child.transform_point(p), 1e-4f, "point");

    // Normals of a squashed object stay at right angles to its surface.
    Mat4 squash = plat::trs({0, 0, 0}, Quat::euler(0, 0, 45), {4, 1, 1});
    float nm[9];
    plat::normal_matrix(squash, nm);
    Vec3 surface = squash.direction({1, -1, 0});  // a direction along the face whose normal is (1, 1, 0)
    Vec3 n{nm[0] + nm[3], nm[1] + nm[4], nm[2] + nm[5]};  // column-major times (1, 1, 0)
    EXPECT_NEAR(eng::dot(surface.normalized(), n.normalized()), 0, 1e-5f);
}

}  // namespace
