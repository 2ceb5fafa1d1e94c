/*
 * Prepares a gameplay scene from two static choices, car_selection::counter and
 * level_selection::level_number, then serves its pause panel and its buttons. The choices are
 * applied once, in when_created; the pause methods afterwards work through the engine's global
 * time scale and the panel's active state. Registration exposes these methods as named operations.
 */
#include "game/level/game_play_manager.hpp"

#include "engine/animation.hpp"
#include "engine/mesh.hpp"
#include "engine/registry.hpp"
#include "game/core/need.hpp"
#include "game/frontend/level_selection.hpp"
#include "game/garage/car_selection.hpp"

namespace game {

void game_play_manager::when_created() {
    int c = car_selection::counter;
    eng::log(std::to_string(c));
    // One index picks both the robot and the paint, so robo_B and ambu_m must run in the same
    // order and both have an entry at that index.
    robo_B[c]->set_active(true);
    eng::Object& body = ambulance->child(0);
    // The four painted parts of the vehicle model, in this order.
    eng::Object* parts[] = {&body.child(0), &body.child(1), &body.child(3).child(0), &body.child(3).child(1)};
    for (eng::Object* part : parts) need<eng::MeshRenderer>(*part).material = ambu_m[c];
    if (levels) {
        // Every level goes off before the chosen one goes on, so no other level stays active
        // whatever state the scene was saved in.
        for (int i = 0; i < levels->child_count(); ++i) levels->child(i).set_active(false);
        levels->child(level_selection::level_number).set_active(true);
    }
    // level_number counts from 0, the label from 1: 0 reads as level 1. Widening before the
    // addition keeps the largest int from overflowing.
    levelNo->text = " level# " + std::to_string(static_cast<long long>(level_selection::level_number) + 1);
}

void game_play_manager::every_frame() {
    if (!eng::input().key_down("Escape")) return;
    eng::log("escap press");
    pause_panel->set_active(!pause_panel->active_self());
}

void game_play_manager::pause() {
    pause_panel->set_active(true);
    // The scale is global and outlives this call; it stays 0 until something sets it again, as
    // resume and restart do.
    eng::time().scale = 0;
}

void game_play_manager::resume() {
    eng::time().scale = 1;
    pause_panel->set_active(false);
}

void game_play_manager::restart() {
    eng::time().scale = 1;
    pause_panel->set_active(false);
}

void game_manager::when_enabled() { level1 = this; }

void game_manager::pick_anim() {
    // Looked up at each call, so the player needs no reference wired in the scene, but it must
    // carry the tag and an Animator.
    eng::Object* player = eng::engine().find_with_tag("Player");
    if (!player) eng::setup_error("no active object tagged Player");
    need<eng::Animator>(*player).set_bool("pickpatient", true);
}

void game_manager::restart_() { eng::engine().load_scene(0); }

void game_manager::load_level(std::string level_name) { eng::engine().load_scene(level_name); }

void register_game_play_manager() {
    using G = game_play_manager;
    eng::register_class<G>("game_play_manager")
        .field("levels", &G::levels)
        .field("pause_panel", &G::pause_panel)
        .field("ambulance", &G::ambulance)
        .field("robo_B", &G::robo_B)
        .field("ambu_m", &G::ambu_m)
        .field("levelNo", &G::levelNo)
        .op("pause", &G::pause)
        .op("resume", &G::resume)
        .op("restart", &G::restart);
    using M = game_manager;
    eng::register_class<M>("game_manager")
        .op("pick_anim", &M::pick_anim)
        .op("restart_", &M::restart_)
        .op("load_level", &M::load_level)
        .static_field("level1", &M::level1);
}

}  // namespace game
