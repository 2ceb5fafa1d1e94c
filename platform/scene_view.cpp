/*
 * Turns the live scene into the plain numbers a frame is drawn from: the camera that is seen, the
 * sky and fog colours, the sun, the ambient light and the nearby lamps. The brightness of the sky
 * drives the rest, since the daylight value derived from it sets the horizon, the ambient level
 * and the strength of the sun. Everything is read afresh from the engine on each call and nothing
 * is kept between calls. A separate lookup chooses a drawn pattern from the words in a texture
 * name.
 */
#include "platform/scene_view.hpp"

#include <algorithm>
#include <cmath>

#include "engine/light.hpp"
#include "platform/asset_words.hpp"

namespace plat {

using eng::Vec3;

namespace {

// Both camera functions below go through this walk, so they agree on which cameras count. The
// pointers handed to f still belong to the objects' components and are good only while those live.
template <class F>
void for_each_camera(eng::Engine& e, F&& f) {
    e.for_each_object(
        [&](eng::Object& o) {
            if (o.destroyed()) return true;
            for (auto& c : o.components()) {
                auto* cam = dynamic_cast<const eng::Camera*>(c.get());
                if (cam && !cam->destroyed() && cam->enabled()) f(cam);
            }
            return true;
        },
        false);
}

}  // namespace

void cameras_in_depth_order(eng::Engine& e, std::vector<const eng::Camera*>& out) {
    out.clear();
    for_each_camera(e, [&](const eng::Camera* c) { out.push_back(c); });
    std::stable_sort(out.begin(), out.end(), [](auto* a, auto* b) { return a->depth < b->depth; });
}

const eng::Camera* pick_camera(eng::Engine& e) {
    const eng::Camera* top = nullptr;
    for_each_camera(e, [&](const eng::Camera* c) {
        // With >= a later camera of equal depth wins, which matches the last entry of the stable
        // sort above: depths 0, 1, 1 pick the third. Change one and the other must follow.
        if (!top || c->depth >= top->depth) top = c;
    });
    return top;
}

eng::Color sky_color(const eng::Scene& s) {
    if (s.sky) return s.sky->color;
    return {0.52f, 0.70f, 0.92f, 1};
}

namespace {

Vec3 rgb(const eng::Color& c) { return {c.r, c.g, c.b}; }
Vec3 mix(const Vec3& a, const Vec3& b, float t) { return a + (b - a) * t; }
float luminance(const Vec3& c) { return 0.2126f * c.x + 0.7152f * c.y + 0.0722f * c.z; }

}  // namespace

SceneView make_scene_view(eng::Engine& e, int width, int height) {
    SceneView v;
    v.camera = pick_camera(e);

    Vec3 sky = rgb(sky_color(e.scene()));
    // Luminance 0.08 or less is full night and 0.53 or more full day; 0.305 gives 0.5. The default
    // sky has about 0.68, so a scene without a sky material is in full daylight.
    v.daylight = std::clamp((luminance(sky) - 0.08f) / 0.45f, 0.0f, 1.0f);
    v.sky_zenith = sky;
    // The horizon is paler than the zenith by day and a little lighter by night.
    v.sky_horizon = mix(sky, Vec3{0.92f, 0.94f, 0.97f}, 0.15f + 0.30f * v.daylight);
    v.ground_color = mix(v.sky_horizon, Vec3{0.35f, 0.33f, 0.30f}, 0.5f);

    if (v.camera) {
        const eng::Object& o = v.camera->object();
        Mat4 w = world_matrix(o);
        v.eye = w.point({0, 0, 0});
        eng::Quat r = o.rotation();
        v.forward = r * Vec3::forward();
        // The floors keep the near plane above zero and the far plane beyond it, whatever the
        // camera holds, so the projection never divides by an empty depth range.
        v.near_clip = std::max(v.camera->near_clip, 0.01f);
        v.far_clip = std::max(v.camera->far_clip, v.near_clip + 0.1f);
        v.view = view_matrix(v.eye, r);
        float aspect = height > 0 ? static_cast<float>(width) / static_cast<float>(height) : 1.0f;
        v.projection = perspective(v.camera->field_of_view, aspect, v.near_clip, v.far_clip);
        v.view_projection = v.projection * v.view;
    }
    v.fog_end = std::min(v.far_clip, 700.0f);
    // Fog starts at 120 unless the view is short: a far clip of 200 gives 80 to 200, one of 1000
    // gives 120 to 700. The 0.4 factor keeps the start below the end.
    v.fog_start = std::min(120.0f, v.fog_end * 0.4f);

    // Lights: the first directional light is the sun; point and spot lights light nearby.
    const eng::Light* sun = nullptr;
    e.for_each_object(
        [&](eng::Object& o) {
            if (o.destroyed()) return true;
            auto* l = o.get_component<eng::Light>();
            if (!l || !l->enabled()) return true;
            Vec3 c = rgb(l->color) * std::max(l->intensity, 0.0f);
            if (l->type == eng::LightType::Directional) {
                if (!sun) sun = l;
            } else if (v.point_count < 4) {
                // The bound of 4 is the size of the points array; further lamps are dropped in
                // walk order, not by distance.
                PointLight& p = v.points[v.point_count++];
                p.position = o.position();
                p.range = std::max(l->range, 0.01f);
                p.color = c;
            }
            return true;
        },
        false);
    // Night keeps a dim, bluish moonlight so the town stays playable.
    float night = 0.3f + 0.7f * v.daylight;
    Vec3 moon = mix(Vec3{0.55f, 0.65f, 1.0f}, Vec3{1, 1, 1}, v.daylight);
    if (sun) {
        Vec3 f = sun->object().rotation() * Vec3::forward();
        // A light shines along its forward axis, so the direction towards the sun is the opposite.
        v.sun_direction = (-f).normalized();
        v.sun_color = scale(rgb(sun->color), moon) * std::max(sun->intensity, 0.0f) * night;
    } else {
        v.sun_direction = Vec3{-0.35f, 0.8f, -0.45f}.normalized();
        v.sun_color = scale(Vec3{1.0f, 0.97f, 0.9f}, moon) * night;
    }
    // A unit vector has squared length 1, so a value under 0.5 means normalising failed; straight
    // up is used instead.
    if (v.sun_direction.sqr_length() < 0.5f) v.sun_direction = {0, 1, 0};
    v.ambient_sky = mix(sky, Vec3{1, 1, 1}, 0.35f) * (0.26f + 0.16f * v.daylight);
    v.ambient_ground = v.ground_color * (0.16f + 0.12f * v.daylight);
    return v;
}

// The first match wins, so the order of the tests matters: a name with both "brick" and "wall" is
// Brick, because the general word "wall" is tested near the end.
SurfacePattern surface_pattern(std::string_view t) {
    using P = SurfacePattern;
    if (t.empty()) return P::None;
    if (has_word(t, "hospital")) return P::HospitalWall;
    if (has_word(t, "window") || has_word(t, "facade")) return P::Windows;
    if (has_word(t, "brick")) return P::Brick;
    if (has_word(t, "pavement") || has_word(t, "paving") || has_word(t, "tile") || has_word(t, "sidewalk"))
        return P::Paving;
    if (has_word(t, "asphalt") || has_word(t, "road") || has_word(t, "tarmac")) return P::Asphalt;
    if (has_word(t, "grass") || has_word(t, "lawn") || has_word(t, "turf")) return P::Grass;
    if (has_word(t, "water") || has_word(t, "pond") || has_word(t, "sea")) return P::Water;
    if (has_word(t, "arrow") || has_word(t, "guide")) return P::Arrows;
    if (has_word(t, "concrete") || has_word(t, "stone") || has_word(t, "wall") || has_word(t, "rock"))
        return P::Concrete;
    return P::None;
}

}  // namespace plat
