/*
 * Advances a chain of markers when the robot or the vehicle enters, and stages the scene at the
 * last one. For the robot, an animator on the last marker combined with adjustment leads to the
 * timed continue_to sequence, while a marker without an animator shows the statement at once.
 * take_hospital is a separate entry point, registered as an op.
 */
#include "game/route/simple_particle_script.hpp"

#include "engine/animation.hpp"
#include "game/route/marker_sound.hpp"

namespace game {

void simple_particle_script::trigger_entry(eng::Collider& other) {
    const std::string& tag = other.object().tag;
    if (tag == "Player") {
        play_marker_sound();
        eng::log("robot collison");
        if (!islast) {
            next_partcl->set_active(true);
            object().set_active(false);
        } else {
            restart(*black_panel);
            if (auto* anim = get_component<eng::Animator>()) {
                anim->set_enabled(true);
                // With an animator but no adjustment, enabling that animator is all that follows
                // the flash.
                if (adjustment) {
                    // Deactivated around the move so its body comes back at rest at the pose.
                    robo->set_active(false);
                    // Only the position is copied from robo_pos; its rotation is not applied.
                    robo->set_position(robo_pos->position());
                    robo->set_active(true);
                    start_sequence(continue_to(), "continue_to");
                }
            } else {
                // controls may be unset, but when it is set touch_pad must be set too.
                if (controls) {
                    controls->set_active(false);
                    touch_pad->set_active(false);
                }
                statment->set_active(true);
                if (camera_) camera_->set_active(true);
            }
        }
    }
    if (tag == "Vehicle") {
        play_marker_sound();
        eng::log("robot collison");
        if (!islast) {
            next_partcl->set_active(true);
            object().set_active(false);
        } else {
            // For the vehicle the animator is optional and no sequence starts, so the statement is
            // not shown from here.
            if (auto* anim = get_component<eng::Animator>()) anim->set_enabled(true);
            restart(*black_panel);
            if (controls) {
                controls->set_active(false);
                touch_pad->set_active(false);
            }
        }
    }
}

eng::Seq simple_particle_script::continue_to() {
    controls->set_active(false);
    co_await eng::wait(0.2);
    // Held across the next wait, so both flag changes go to the same animator.
    eng::Ref<eng::Animator> anim = &player_animator();
    anim->set_bool("chekup2", true);
    camera_->set_active(true);
    co_await eng::wait(0.5);
    eng::log("off");
    anim->set_bool("chekup2", false);
    co_await eng::wait(7);
    camera_->set_active(false);
    statment->set_active(true);
}

void simple_particle_script::take_hospital() {
    restart(*black_panel);
    player_animator().set_bool("pickpatient", true);
    driver->set_active(true);
}

void register_simple_particle_script() {
    eng::register_class<simple_particle_script>("simple_particle_script")
        .field("next_partcl", &simple_particle_script::next_partcl)
        .field("statment", &simple_particle_script::statment)
        .field("black_panel", &simple_particle_script::black_panel)
        .field("controls", &simple_particle_script::controls)
        .field("camera_", &simple_particle_script::camera_)
        .field("driver", &simple_particle_script::driver)
        .field("robo_pos", &simple_particle_script::robo_pos)
        .field("robo", &simple_particle_script::robo)
        .field("touch_pad", &simple_particle_script::touch_pad)
        .field("islast", &simple_particle_script::islast)
        .field("adjustment", &simple_particle_script::adjustment)
        .field("moto", &simple_particle_script::moto)
        .op("take_hospital", &simple_particle_script::take_hospital);
}

}  // namespace game
