#pragma once
// Draws the running scene with OpenGL 3.3: sky, lit meshes with a sun shadow, fog, lines.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/engine.hpp"
#include "engine/mesh.hpp"
#include "platform/render_math.hpp"
#include "platform/scene_view.hpp"

namespace plat {

class SceneRenderer {
public:
    SceneRenderer();
    ~SceneRenderer();
    SceneRenderer(const SceneRenderer&) = delete;
    SceneRenderer& operator=(const SceneRenderer&) = delete;

    // Needs a current OpenGL 3.3 context. False and a message when the shaders do not build.
    bool init(std::string& error);
    void shutdown();
    // Draws into the bound framebuffer of width x height pixels.
    void render(eng::Engine& e, int width, int height);

    struct Stats {
        int meshes = 0;
        int lines = 0;
        bool camera = false;
    };
    const Stats& stats() const { return stats_; }

private:
    struct Gpu;
    struct Item {
        const eng::Mesh* mesh;
        const eng::MeshFilter* filter;
        Mat4 model;
        float color[4];
        float emission;
        int pattern;
        float seed;
        float tiling[4];  // tiling xy, offset zw
    };
    void collect(eng::Engine& e);
    void draw_shadow_map(const SceneView& v, Mat4& light_vp);
    void draw_items(const SceneView& v, const Mat4& light_vp, bool transparent);
    void draw_lines(eng::Engine& e, const SceneView& v);
    const struct GpuMesh* mesh_for(const Item& it);

    std::unique_ptr<Gpu> gpu_;
    std::vector<Item> items_;
    std::vector<const eng::LineRenderer*> lines_;
    std::vector<float> line_vertices_;
    Stats stats_;
    float time_ = 0;  // seconds, for moving water and guide arrows
};

}  // namespace plat
