/*
 * Generates vertex and index arrays for built-in shapes and custom triangle lists. build_mesh
 * takes both kinds and passes the built-in ones to build_primitive, whose shape functions append
 * to a Builder; its vertex call returns the index that the triangles then refer to.
 * mesh_fingerprint condenses the same input to one number, by which a changed mesh can be noticed.
 */
#include "platform/mesh_builder.hpp"

#include <cmath>
#include <cstring>

#include "engine/hash.hpp"

namespace plat {

using eng::Vec3;

namespace {

struct Builder {
    MeshData d;
    // Appends eight floats (position, normal, u, v) and returns the new vertex's index. The normal
    // need not arrive at unit length.
    uint32_t vertex(Vec3 p, Vec3 n, float u, float v) {
        n = n.normalized();
        float f[MeshData::kStride] = {p.x, p.y, p.z, n.x, n.y, n.z, u, v};
        d.vertices.insert(d.vertices.end(), f, f + MeshData::kStride);
        return static_cast<uint32_t>(d.vertex_count() - 1);
    }
    void tri(uint32_t a, uint32_t b, uint32_t c) { d.indices.insert(d.indices.end(), {a, b, c}); }
    // The corners go round the edge, and the split runs along the diagonal from a to c.
    void quad(uint32_t a, uint32_t b, uint32_t c, uint32_t e) {
        tri(a, b, c);
        tri(a, c, e);
    }
    // A flat rectangle: centre, two half-extent edges (texture u and v), normal.
    void face(Vec3 c, Vec3 u, Vec3 v, Vec3 n) {
        uint32_t a = vertex(c - u - v, n, 0, 0), b = vertex(c + u - v, n, 1, 0), e = vertex(c + u + v, n, 1, 1),
                 f = vertex(c - u + v, n, 0, 1);
        quad(a, b, e, f);
    }
};

// In each face u cross v points against the normal, which fixes the winding: for +X, (0, 0, h) x
// (0, h, 0) is (-h*h, 0, 0). A changed face has to keep this, or it winds the other way from the
// rest.
void box(Builder& b) {
    const float h = 0.5f;
    b.face({h, 0, 0}, {0, 0, h}, {0, h, 0}, {1, 0, 0});
    b.face({-h, 0, 0}, {0, 0, -h}, {0, h, 0}, {-1, 0, 0});
    b.face({0, h, 0}, {h, 0, 0}, {0, 0, h}, {0, 1, 0});
    b.face({0, -h, 0}, {h, 0, 0}, {0, 0, -h}, {0, -1, 0});
    b.face({0, 0, h}, {-h, 0, 0}, {0, h, 0}, {0, 0, 1});
    b.face({0, 0, -h}, {h, 0, 0}, {0, h, 0}, {0, 0, -1});
}

// A sphere of radius r split at the equator, the halves moved by +-stretch along Y (a capsule
// when stretch > 0).
void rounded(Builder& b, float r, float stretch, int slices, int stacks) {
    uint32_t first = static_cast<uint32_t>(b.d.vertex_count());
    // A capsule emits its equator twice: 16 stacks give 17 rows for a sphere and 18 for a capsule.
    int rows = stacks + 1 + (stretch > 0 ? 1 : 0);
    int row = 0;
    for (int i = 0; i <= stacks; ++i) {
        float phi = eng::kPi * static_cast<float>(i) / static_cast<float>(stacks);  // 0 at the top
        float y = std::cos(phi), ring = std::sin(phi);
        auto emit = [&](float shift) {
            // The last column repeats the first one's position with u = 1 instead of 0, so the
            // texture does not run backwards across the seam.
            for (int j = 0; j <= slices; ++j) {
                float th = 2 * eng::kPi * static_cast<float>(j) / static_cast<float>(slices);
                Vec3 n{ring * std::sin(th), y, ring * std::cos(th)};
                Vec3 p = n * r + Vec3{0, shift, 0};
                // v runs from 0 at the bottom to 1 at the top of the whole shape. With r and
                // stretch both 0.5, the upper equator row at y = 0.5 gets (0.5 + 1) / 2 = 0.75.
                float height = r + (stretch > 0 ? stretch : 0);
                b.vertex(p, n, static_cast<float>(j) / static_cast<float>(slices), (p.y + height) / (2 * height));
            }
            ++row;
        };
        // The quads between the two equator rows form the straight wall. stacks has to be even for
        // a row to fall exactly on the equator.
        if (stretch > 0 && i == stacks / 2) {
            emit(stretch);
            emit(-stretch);
        } else {
            emit(i < stacks / 2 ? stretch : -stretch);
        }
    }
    uint32_t per = static_cast<uint32_t>(slices + 1);
    for (int i = 0; i + 1 < rows; ++i)
        for (int j = 0; j < slices; ++j) {
            uint32_t a = first + static_cast<uint32_t>(i) * per + static_cast<uint32_t>(j);
            uint32_t c = a + per;
            b.quad(a, a + 1, c + 1, c);
        }
}

// Radius 0.5 and half height 1. The caps get vertices of their own, since side and cap normals
// differ at the rim.
void cylinder(Builder& b, int slices) {
    const float r = 0.5f, h = 1.0f;
    uint32_t first = static_cast<uint32_t>(b.d.vertex_count());
    for (int j = 0; j <= slices; ++j) {
        float th = 2 * eng::kPi * static_cast<float>(j) / static_cast<float>(slices);
        Vec3 n{std::sin(th), 0, std::cos(th)};
        float u = static_cast<float>(j) / static_cast<float>(slices);
        b.vertex(n * r + Vec3{0, h, 0}, n, u, 1);
        b.vertex(n * r - Vec3{0, h, 0}, n, u, 0);
    }
    for (int j = 0; j < slices; ++j) {
        uint32_t a = first + static_cast<uint32_t>(2 * j);
        // Vertices alternate top and bottom, so a + 2 and a + 3 are the next column's pair.
        b.quad(a, a + 2, a + 3, a + 1);
    }
    for (int cap = 0; cap < 2; ++cap) {
        float y = cap == 0 ? h : -h;
        Vec3 n{0, cap == 0 ? 1.0f : -1.0f, 0};
        uint32_t centre = b.vertex({0, y, 0}, n, 0.5f, 0.5f);
        for (int j = 0; j <= slices; ++j) {
            float th = 2 * eng::kPi * static_cast<float>(j) / static_cast<float>(slices);
            float x = r * std::sin(th), z = r * std::cos(th);
            b.vertex({x, y, z}, n, x + 0.5f, z + 0.5f);
        }
        for (int j = 0; j < slices; ++j) {
            uint32_t p = centre + 1 + static_cast<uint32_t>(j);
            // Seen from outside, the ring runs opposite ways on the two caps, so the order is
            // swapped to keep the winding.
            if (cap == 0) b.tri(centre, p + 1, p);
            else b.tri(centre, p, p + 1);
        }
    }
}

}  // namespace

MeshData build_primitive(eng::Primitive p) {
    Builder b;
    switch (p) {
        case eng::Primitive::Cube: box(b); break;
        case eng::Primitive::Sphere: rounded(b, 0.5f, 0, 24, 16); break;
        case eng::Primitive::Capsule: rounded(b, 0.5f, 0.5f, 24, 16); break;
        case eng::Primitive::Cylinder: cylinder(b, 24); break;
        case eng::Primitive::Plane: {
            // A grid rather than two triangles, so point lights and fog shade it smoothly.
            const int n = 10;
            uint32_t first = static_cast<uint32_t>(b.d.vertex_count());
            for (int i = 0; i <= n; ++i)
                for (int j = 0; j <= n; ++j)
                    b.vertex({-5.0f + static_cast<float>(j), 0, -5.0f + static_cast<float>(i)}, {0, 1, 0},
                             static_cast<float>(j) / n, static_cast<float>(i) / n);
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j) {
                    uint32_t a = first + static_cast<uint32_t>(i * (n + 1) + j);
                    // A row holds 11 vertices, so the first cell uses 0, 1, 12 and 11.
                    b.quad(a, a + 1, a + static_cast<uint32_t>(n + 2), a + static_cast<uint32_t>(n + 1));
                }
            break;
        }
        case eng::Primitive::Quad: b.face({0, 0, 0}, {0.5f, 0, 0}, {0, 0.5f, 0}, {0, 0, -1}); break;
        case eng::Primitive::Custom: break;
    }
    // A member is not moved implicitly on return; without std::move the arrays would be copied.
    return std::move(b.d);
}

MeshData build_mesh(const eng::Mesh& m) {
    if (m.primitive != eng::Primitive::Custom) return build_primitive(m.primitive);
    Builder b;
    const size_t nv = m.vertices.size();
    // One or two left-over indices are ignored: 7 indices give two triangles. A triangle with any
    // index out of range is dropped whole.
    for (size_t i = 0; i + 2 < m.indices.size(); i += 3) {
        int ia = m.indices[i], ib = m.indices[i + 1], ic = m.indices[i + 2];
        auto ok = [nv](int k) { return k >= 0 && static_cast<size_t>(k) < nv; };
        if (!ok(ia) || !ok(ib) || !ok(ic)) continue;
        Vec3 a = m.vertices[static_cast<size_t>(ia)], c1 = m.vertices[static_cast<size_t>(ib)],
             c2 = m.vertices[static_cast<size_t>(ic)];
        Vec3 n = eng::cross(c1 - a, c2 - a);
        // A triangle with next to no area has no usable direction, so its normal is set to up.
        if (n.sqr_length() < 1e-20f) n = {0, 1, 0};
        // Project along the axis the face turns to most.
        float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
        auto uv = [&](const Vec3& p, float& u, float& v) {
            // u and v are plain mesh coordinates, not scaled to 0..1. For n = (0, 3, 1) Y wins and
            // they are x and z; ties prefer Y, then X.
            if (ay >= ax && ay >= az) u = p.x, v = p.z;
            else if (ax >= az) u = p.z, v = p.y;
            else u = p.x, v = p.y;
        };
        float u0, v0, u1, v1, u2, v2;
        uv(a, u0, v0);
        uv(c1, u1, v1);
        uv(c2, u2, v2);
        // Each triangle gets three vertices of its own, so neighbours share no normals and edges
        // stay hard.
        uint32_t va = b.vertex(a, n, u0, v0), vb = b.vertex(c1, n, u1, v1), vc = b.vertex(c2, n, u2, v2);
        b.tri(va, vb, vc);
    }
    return std::move(b.d);
}

uint64_t mesh_fingerprint(const eng::Mesh& m) {
    // FNV-1a over the raw numbers.
    uint64_t h = eng::Fnv1a<uint64_t>::basis;
    auto mix = [&h](const void* p, size_t n) { h = eng::fnv1a_64(p, n, h); };
    int prim = static_cast<int>(m.primitive);
    mix(&prim, sizeof prim);
    size_t nv = m.vertices.size(), ni = m.indices.size();
    // The counts go in ahead of the data, so the same bytes divided differently between vertices
    // and indices do not make the same input.
    mix(&nv, sizeof nv);
    mix(&ni, sizeof ni);
    // Bytes are hashed, not values, so 0.0 and -0.0 count as different.
    if (nv) mix(m.vertices.data(), nv * sizeof(Vec3));
    if (ni) mix(m.indices.data(), ni * sizeof(int));
    return h;
}

}  // namespace plat
