#pragma once
// Draws the running scene with OpenGL 3.3 or OpenGL ES 3.0: lit meshes with a cached sun shadow,
// fog, lines, and the sky last, only where nothing else is.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/engine.hpp"
#include "engine/mesh.hpp"
#include "platform/render_math.hpp"
#include "platform/scene_view.hpp"

namespace plat {

enum class Quality { Low = 0, Medium = 1, High = 2 };

// What a tier costs: multisampling, the sun shadow's map and lookups, and where fog is worked out.
struct QualitySettings {
    int samples;        // multisampling (0: none)
    int shadow_size;    // texels a side
    int shadow_taps;    // lookups per pixel: 1, 4 or 9
    bool pixel_fog;     // fog per pixel, else per vertex
    float scale;        // scene pixels per window pixel, across and down, below 1 only without
                        // multisampling (the interface stays sharp)
};
QualitySettings quality_settings(Quality q);
const char* quality_name(Quality q);  // "low", "medium", "high"
bool parse_quality(std::string_view name, Quality& out);

class SceneRenderer {
public:
    SceneRenderer();
    ~SceneRenderer();
    SceneRenderer(const SceneRenderer&) = delete;
    SceneRenderer& operator=(const SceneRenderer&) = delete;

    // Needs a current context (see gl_util.hpp for the ES choice). False and a message when the
    // shaders do not build.
    bool init(std::string& error, Quality q = Quality::High);
    void shutdown();
    // Takes effect from the next frame; builds the tier's program and shadow map once.
    bool set_quality(Quality q, std::string& error);
    Quality quality() const { return quality_; }
    // Draws into framebuffer 0 of width x height pixels (through a multisampled one on tiers that
    // ask for it).
    void render(eng::Engine& e, int width, int height);

    struct Stats {
        int objects = 0;  // meshes that could be drawn this frame
        int meshes = 0;   // drawn, after frustum culling
        int culled = 0;
        int lines = 0;
        int draw_calls = 0;
        bool shadow_redrawn = false;
        bool camera = false;
    };
    const Stats& stats() const { return stats_; }

private:
    struct Gpu;
    struct Item {
        const struct GpuMesh* gpu;
        Mat4 model;
        eng::Vec3 centre;  // bounding sphere in the world
        float radius;
        float depth;       // along the view, for ordering
        float color[4];
        float emission;
        int pattern;
        float seed;
        float tiling[4];  // tiling xy, offset zw
        bool two_sided;
    };
    void collect(eng::Engine& e, const SceneView& v);
    bool update_shadow_map(const SceneView& v);
    void draw_items(const SceneView& v, const std::vector<uint32_t>& order);
    void draw_sky(const SceneView& v, int width, int height);
    void draw_lines(const SceneView& v);
    const struct GpuMesh* mesh_for(const eng::MeshFilter& f);
    bool make_targets(int width, int height, std::string& error);
    struct MeshProgram;
    const MeshProgram* mesh_program(Quality q, int pattern, std::string& error);

    std::unique_ptr<Gpu> gpu_;
    std::vector<Item> items_;
    std::vector<uint32_t> opaque_, transparent_;
    std::vector<const eng::LineRenderer*> lines_;
    std::vector<float> line_vertices_;
    Stats stats_;
    Quality quality_ = Quality::High;
    float time_ = 0;  // seconds, for moving water and guide arrows
};

}  // namespace plat
