#pragma once
// Lines and meshes: what the renderer draws.
//
// Scene-file names (class: field names; operations in brackets); every component also has
// the engine's own `enabled` flag. Enumerations load by their lower-case names.
//
//   LineRenderer  positions, width (0.1), color, material, use_world_space (true)
//   MeshFilter    mesh: "cube" | "sphere" | "capsule" | "cylinder" | "plane" | "quad"
//                       | {"vertices": [[x,y,z], ...], "indices": [i, ...]}  (default "cube")
//   MeshRenderer  material, materials, color
#include <array>
#include <memory>
#include <vector>

#include "engine/engine.hpp"

namespace eng {

// ---- lines and meshes ----
class LineRenderer : public Component {
public:
    std::vector<Vec3> positions;
    float width = 0.1f;
    Color color;
    Material* material = nullptr;  // shared with the scene until material_instance()
    bool use_world_space = true;

    int position_count() const { return static_cast<int>(positions.size()); }
    void set_position_count(int n);             // new points start at zero
    void set_position(int i, const Vec3& v);    // outside the list: setup error
    Vec3 get_position(int i) const;
    // This line's own copy of its material, made on first use, so edits touch this line only.
    Material* material_instance();

private:
    std::unique_ptr<Material> own_;
};

enum class Primitive { Cube, Sphere, Capsule, Cylinder, Plane, Quad, Custom };
template <>
struct EnumNames<Primitive> {
    static constexpr std::array names{"cube", "sphere", "capsule", "cylinder", "plane", "quad", "custom"};
};

struct Mesh {
    Primitive primitive = Primitive::Cube;
    std::vector<Vec3> vertices;  // Custom only
    std::vector<int> indices;    // triangles, Custom only
    Vec3 bounds_size() const;    // size of the axis-aligned box around the mesh
};
template <>
struct FieldCodec<Mesh> {
    static constexpr const char* type = "mesh";
    static void read(Mesh& v, const json& j, LoadContext& c);
    static std::string write(const Mesh& v);
};

class MeshFilter : public Component {
public:
    Mesh mesh;
};

class MeshRenderer : public Component {
public:
    Material* material = nullptr;     // the first slot
    std::vector<Material*> materials;  // every slot as the scene gave them; slot 0 follows `material`
    Color color;                       // tint

    std::vector<Material*> all_materials() const;
    Material* material_instance();  // own copy of the first slot's material, made on first use

private:
    std::unique_ptr<Material> own_;
};

}  // namespace eng
