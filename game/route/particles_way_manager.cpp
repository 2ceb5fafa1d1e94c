/*
 * Handles arrival at a route marker by the robot or the vehicle, told apart by tag. A marker that
 * is not last activates the next one and switches itself off, so the chain advances one marker at
 * a time. The last marker stages a scene instead: it sets an animator flag, can move the robot and
 * switch a camera on, and starts continue_to, which clears the flag and finally shows the
 * statement object.
 */
#include "game/route/particles_way_manager.hpp"

#include "engine/animation.hpp"
#include "game/route/marker_sound.hpp"

namespace game {

void particles_way_manager::trigger_entry(eng::Collider& other) {
    const std::string& tag = other.object().tag;
    play_marker_sound();
    if (tag == "Player") {
        eng::log("robot collison");
        if (!islast) {
            next_partcl->set_active(true);
            object().set_active(false);
        } else {
            // An animator on the marker is optional, and robo_pos and camera_ may be left unset
            // too.
            if (auto* anim = get_component<eng::Animator>()) anim->set_enabled(true);
            if (robo_pos) {
                robot->set_active(false);
                robot->set_position(robo_pos->position());
                robot->set_rotation(robo_pos->rotation());
                // Back on before player_animator runs, because that lookup finds only an active
                // object tagged Player.
                robot->set_active(true);
            }
            player_animator().set_bool(anim_name, true);
            if (camera_) camera_->set_active(true);
            if (control_off_bool)
                for (auto& c : controls) c->set_active(false);
            start_sequence(continue_to(), "continue_to");
        }
    }
    if (tag == "Vehicle") {
        play_marker_sound();
        eng::log("Vehicle collison");
        if (!islast) {
            next_partcl->set_active(true);
            object().set_active(false);
        } else {
            if (auto* anim = get_component<eng::Animator>()) anim->set_enabled(true);
            player_animator().set_bool(anim_name, true);
            if (robo_pos) {
                // This branch moves the active object tagged Player, not the robot field, and does
                // not switch it off around the move.
                eng::Object& player = active_tagged("Player");
                player.set_position(robo_pos->position());
                player.set_rotation(robo_pos->rotation());
            }
            if (camera_) camera_->set_active(true);
            if (control_off_bool)
                for (auto& c : controls) c->set_active(false);
            start_sequence(continue_to(), "continue_to");
        }
    }
}

// The flag goes off at 0.5 seconds, and the statement comes on at 8.5. The animator is looked up
// anew after the first wait, so an active Player must still exist then.
eng::Seq particles_way_manager::continue_to() {
    co_await eng::wait(0.5);
    player_animator().set_bool(anim_name, false);
    co_await eng::wait(8);
    // A marker without a scene camera still has to bring up the dialogue.
    if (camera_) camera_->set_active(false);
    statment->set_active(true);
}

void register_particles_way_manager() {
    eng::register_class<particles_way_manager>("particles_way_manager")
        .field("next_partcl", &particles_way_manager::next_partcl)
        .field("statment", &particles_way_manager::statment)
        .field("camera_", &particles_way_manager::camera_)
        .field("robo_pos", &particles_way_manager::robo_pos)
        .field("black_panel", &particles_way_manager::black_panel)
        .field("dialogue", &particles_way_manager::dialogue)
        .field("controls", &particles_way_manager::controls)
        .field("islast", &particles_way_manager::islast)
        .field("control_off_bool", &particles_way_manager::control_off_bool)
        .field("anim_name", &particles_way_manager::anim_name)
        .field("robot", &particles_way_manager::robot);
}

}  // namespace game
