#pragma once
// Triangle meshes for the built-in primitives and for inline scene meshes, ready for the GPU.
#include <cstdint>
#include <vector>

#include "engine/mesh.hpp"

namespace plat {

struct MeshData {
    static constexpr size_t kStride = 8;  // floats per vertex: x y z, nx ny nz, u v
    std::vector<float> vertices;
    std::vector<uint32_t> indices;  // triangles
    size_t vertex_count() const { return vertices.size() / kStride; }
};

// Primitives are one-sided: their triangles wind counter-clockwise on screen when seen from the
// outside (OpenGL's default front face, with the left-handed view in render_math.hpp), so the
// renderer culls their back faces and a camera inside a building sees out.
// Sizes follow eng::Mesh::bounds_size: cube and sphere 1 across, capsule and cylinder 1 across
// and 2 tall along Y, plane 10 x 10 facing +Y, quad 1 x 1 facing -Z (towards a camera looking +Z).
MeshData build_primitive(eng::Primitive p);
// Texture coordinates run 0..1 over each cube face, the plane and the quad, around and up the
// round shapes. Inline meshes carry no normals: each triangle gets its own corners with the face
// normal, and coordinates projected along the axis the face turns to most.
// Indices outside the vertex list drop their triangle, and a trailing partial triangle is ignored.
MeshData build_mesh(const eng::Mesh& m);

// Cheap content fingerprint of an inline mesh, to notice when the game edits it.
uint64_t mesh_fingerprint(const eng::Mesh& m);

}  // namespace plat
