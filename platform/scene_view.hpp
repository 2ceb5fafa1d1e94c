#pragma once
// What the renderer needs from a scene, worked out without touching the GPU: the camera, the
// sky and fog colours, the sun and up to four point lights.
#include <vector>

#include "engine/camera.hpp"
#include "engine/engine.hpp"
#include "platform/render_math.hpp"

namespace plat {

struct PointLight {
    eng::Vec3 position;
    float range = 10;
    eng::Vec3 color;  // colour times intensity
};

struct SceneView {
    const eng::Camera* camera = nullptr;
    eng::Vec3 eye;
    eng::Vec3 forward{0, 0, 1};
    Mat4 view, projection, view_projection;
    float near_clip = 0.3f, far_clip = 1000;

    eng::Vec3 sky_zenith, sky_horizon, ground_color;  // the fog takes the horizon's colour
    float fog_start = 80, fog_end = 600;
    float daylight = 1;  // 0 at night .. 1 at noon, from the sky's brightness

    eng::Vec3 sun_direction{0.3f, 0.8f, -0.5f};  // towards the sun
    eng::Vec3 sun_color{1, 1, 1};
    eng::Vec3 ambient_sky, ambient_ground;
    int point_count = 0;
    PointLight points[4];
};

// Enabled cameras on active objects in drawing order: the lowest depth first, ties in scene order
// (the later one draws over the earlier), into `out` (cleared first).
void cameras_in_depth_order(eng::Engine& e, std::vector<const eng::Camera*>& out);

// The camera that is seen: each camera clears the whole window with its sky, so the last one
// drawn (the highest depth, the later in scene order on a tie) covers every camera under it.
// Null when there is none.
const eng::Camera* pick_camera(eng::Engine& e);

// Sky colour the scene asks for: its sky material's colour, else a clear day.
eng::Color sky_color(const eng::Scene& s);

SceneView make_scene_view(eng::Engine& e, int width, int height);

// Materials name pictures the game does not ship; a drawn pattern stands in for each kind.
enum class SurfacePattern { None = 0, Windows = 1, Brick = 2, Paving = 3, Asphalt = 4, Grass = 5, Water = 6,
                            Concrete = 7, HospitalWall = 8, Arrows = 9 };
SurfacePattern surface_pattern(std::string_view texture);

}  // namespace plat
