#pragma once
// Triangle meshes for the built-in primitives and for inline scene meshes, ready for the GPU.
#include <cstdint>
#include <vector>

#include "engine/builtins.hpp"

namespace plat {

struct MeshData {
    std::vector<float> vertices;    // x y z nx ny nz per vertex
    std::vector<uint32_t> indices;  // triangles
    size_t vertex_count() const { return vertices.size() / 6; }
};

// Sizes follow eng::Mesh::bounds_size: cube and sphere 1 across, capsule and cylinder 1 across
// and 2 tall along Y, plane 10 x 10 facing +Y, quad 1 x 1 facing -Z (towards a camera looking +Z).
MeshData build_primitive(eng::Primitive p);
// Inline meshes carry no normals: each triangle gets its own corners with the face normal.
// Indices outside the vertex list drop their triangle, and a trailing partial triangle is ignored.
MeshData build_mesh(const eng::Mesh& m);

// Cheap content fingerprint of an inline mesh, to notice when the game edits it.
uint64_t mesh_fingerprint(const eng::Mesh& m);

}  // namespace plat
