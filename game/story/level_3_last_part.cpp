/*
 * Runs the treatment when an object tagged Player enters: the handler hides the panel, puts the
 * robot at its pose and starts a timed sequence for the animation and the dialogue. active_anim
 * stands apart from that flow and sets the pickpatient flag when called as an op.
 */
#include "game/story/level_3_last_part.hpp"

#include "engine/animation.hpp"
#include "engine/physics.hpp"
#include "engine/registry.hpp"
#include "game/core/need.hpp"
#include "game/route/marker_sound.hpp"
#include "game/story/staging.hpp"

namespace game {

void level_3_last_part::trigger_entry(eng::Collider& other) {
    if (other.object().tag != "Player") return;
    play_marker_sound();
    need<eng::Animator>(object()).set_enabled(true);
    // On and straight off: a flash in progress is cut short and the panel ends hidden.
    black_panel->set_active(true);
    black_panel->set_active(false);
    replace_at(*robot, *robo_pos);
    start_sequence(start_medication(), "start_medication");
}

// The chekup2 flag is true for the first 0.5 seconds, and the dialogue comes at 7.5.
eng::Seq level_3_last_part::start_medication() {
    for (auto& o : things_to_off) o->set_active(false);
    camera_->set_active(true);
    // This animator comes from the Player tag, while active_anim uses the robot field.
    eng::Ref<eng::Animator> anim = &player_animator();
    anim->set_bool("chekup2", true);
    co_await eng::wait(0.5);
    anim->set_bool("chekup2", false);
    co_await eng::wait(7);
    statmnt->set_active(true);  // the treatment shot stays on behind the dialogue
}

void level_3_last_part::active_anim() { need<eng::Animator>(*robot).set_bool("pickpatient", true); }

void register_level_3_last_part() {
    using F = level_3_last_part;
    eng::register_class<F>("level_3_last_part")
        .field("statmnt", &F::statmnt)
        .field("camera_", &F::camera_)
        .field("robo_pos", &F::robo_pos)
        .field("robot", &F::robot)
        .field("black_panel", &F::black_panel)
        .field("things_to_off", &F::things_to_off)
        .op("active_anim", &F::active_anim);
}

}  // namespace game
