#include "game/presentation/ReverseNormals.hpp"

#include <utility>

#include "engine/mesh.hpp"
#include "engine/physics.hpp"

namespace game {

void ReverseNormals::first_frame() {
    auto* filter = object().get_component<eng::MeshFilter>();
    if (!filter) return;
    eng::Mesh& mesh = filter->mesh;
    // Normals follow the winding of the triangles, so reversing each triangle turns them too.
    // A built-in primitive's triangles are the renderer's, not the mesh's: it cannot be turned.
    if (mesh.primitive != eng::Primitive::Custom)
        eng::setup_error("ReverseNormals needs a mesh with its own triangles, not a built-in primitive");
    for (size_t i = 0; i + 2 < mesh.indices.size(); i += 3) std::swap(mesh.indices[i], mesh.indices[i + 1]);
    if (auto* collider = object().get_component<eng::MeshCollider>()) {
        collider->primitive = std::string();
        collider->vertices = mesh.vertices;
        collider->indices = mesh.indices;
    }
}

void register_ReverseNormals() { eng::register_class<ReverseNormals>("ReverseNormals"); }

}  // namespace game
