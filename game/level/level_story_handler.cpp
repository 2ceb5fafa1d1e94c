/*
 * Runs the opening of a level as a timed hand-over: enabling records the current cameras, shows
 * the cut scene and starts a sequence that later switches those cameras off and shows the police
 * call. The two halves share the cams list, which must be filled before the sequence reads it.
 */
#include "game/level/level_story_handler.hpp"

#include "engine/animation.hpp"
#include "engine/camera.hpp"
#include "engine/registry.hpp"
#include "game/core/need.hpp"
#include "game/frontend/level_manager.hpp"

namespace game {

void level_story_handler::when_enabled() {
    // The static reference follows the handler enabled last.
    intstance = this;
    // Taken before the cut scene shows, so the cut scene's own cameras stay on afterwards.
    cams.items.clear();
    // Replaces whatever the scene data put in cams.
    for (eng::Camera* cam : eng::engine().all_cameras()) cams.push_back(eng::Ref<eng::Camera>(cam));
    level_cut_scene->set_active(true);
    start_sequence(call_police(), "call_police");
}

eng::Seq level_story_handler::call_police() {
    // Waits in game time, so a time scale of 0 holds the opening here.
    co_await eng::wait(cut_scene_time);
    if (stop_this_animator)
        if (auto* anim = level_cut_scene->get_component<eng::Animator>()) anim->set_enabled(false);
    // Switches off the whole object, so other components on it and its children go inactive with
    // the camera.
    for (auto& cam : cams) cam->object().set_active(false);
    if (level_manager::current_level == 0) need<eng::Animator>(level_cut_scene->child(2)).set_enabled(false);
    police_call_cut_scene->set_active(true);
}

void register_level_story_handler() {
    using L = level_story_handler;
    eng::register_class<L>("level_story_handler")
        .field("start_with_car", &L::start_with_car)
        .field("level_cut_scene", &L::level_cut_scene)
        .field("police_call_cut_scene", &L::police_call_cut_scene)
        .field("police_car", &L::police_car)
        .field("men_", &L::men_)
        .field("patient_pos", &L::patient_pos)
        .field("cams", &L::cams)
        .field("arrow_to_incident", &L::arrow_to_incident)
        .field("arrow_to_hospital", &L::arrow_to_hospital)
        .field("cut_scene_time", &L::cut_scene_time)
        .field("stop_this_animator", &L::stop_this_animator)
        .static_field("intstance", &L::intstance);
}

}  // namespace game
