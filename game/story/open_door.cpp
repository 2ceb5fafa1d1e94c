/*
 * Plays the ambulance hand-over in three stages. The player's arrival takes the robot's controls
 * away, open_door_ runs the loading sequence, and close_door runs the closing one, which gives the
 * controls back at its end. The sequences share the dummy's animators and use black_panel to cover
 * the moments when objects are swapped.
 */
#include "game/story/open_door.hpp"

#include "engine/animation.hpp"
#include "engine/physics.hpp"
#include "engine/registry.hpp"
#include "game/core/need.hpp"
#include "game/presentation/wiring.hpp"
#include "game/story/staging.hpp"

namespace game {

// Child order matters here: moving a child within the dummy makes these accessors pick another
// object. The two doors are siblings and differ in the last index.
eng::Animator& open_door::stretcher() const { return need<eng::Animator>(dummy_ambu->child(0).child(1)); }
eng::Animator& open_door::first_door() const {
    return need<eng::Animator>(dummy_ambu->child(1).child(0).child(1));
}
eng::Animator& open_door::second_door() const {
    return need<eng::Animator>(dummy_ambu->child(1).child(0).child(2));
}

void open_door::first_frame() { place_at(*KORV_cam_, *cam_pos); }

void open_door::trigger_entry(eng::Collider& other) {
    if (other.object().tag != "Player") return;
    need<eng::Animator>(object()).set_enabled(true);
    controlls_robo->set_active(false);
    statment->set_active(true);
}

void open_door::open_door_() {
    restart(*black_panel);
    start_sequence(con_door_open(), "con_door_open");
}

eng::Seq open_door::con_door_open() {
    co_await eng::wait(0.3);
    replace_at(*robot, *robo_pos);
    need<eng::Animator>(*robot).set_bool("pickpatient", true);
    controlls_robo->set_active(false);  // already off since the arrival
    co_await eng::wait(0.5);
    stretcher().set_enabled(true);
    first_door().set_enabled(true);
    second_door().set_enabled(true);
    co_await eng::wait(5);
    // Counted from the start, the robot jumps at 0.3 s, the doors move at 0.8 s, this second flash
    // comes at 5.8 s and the drivers are swapped at 6.1 s.
    restart(*black_panel);
    co_await eng::wait(0.3);
    // Behind the flash: the carried driver is now the one inside.
    driver_hnd->set_active(false);
    need<eng::Animator>(*robot).set_bool("pickpatient", false);
    driver_in_ambu->set_active(true);
    co_await eng::wait(0.5);
    statmnt2->set_active(true);
}

void open_door::close_door() {
    // The reverse states play on the animators that con_door_open enabled, so the opening has to
    // come first.
    stretcher().play("resevrs Stracher");
    start_sequence(close_dor(), "close_dor");
}

eng::Seq open_door::close_dor() {
    co_await eng::wait(1.9);
    first_door().play("d1reverse");
    second_door().play("d2reverse");
    co_await eng::wait(1);
    to_ambu_particle->set_active(true);
    // The real ambulance takes the dummy's pose 2.9 s in, and is hidden 0.5 s after the flash that
    // starts at 3.4 s.
    place_at(*ambulnce, *dummy_ambu);
    co_await eng::wait(0.5);
    restart(*black_panel);
    co_await eng::wait(0.5);
    ambulnce->set_active(false);  // keeps the dummy's pose for its next activation
    controlls_robo->set_active(true);
}

void register_open_door() {
    using F = open_door;
    eng::register_class<F>("open_door")
        .field("ambulnce", &F::ambulnce)
        .field("dummy_ambu", &F::dummy_ambu)
        .field("statment", &F::statment)
        .field("black_panel", &F::black_panel)
        .field("driver_hnd", &F::driver_hnd)
        .field("driver_in_ambu", &F::driver_in_ambu)
        .field("statmnt2", &F::statmnt2)
        .field("controlls_robo", &F::controlls_robo)
        .field("robo_pos", &F::robo_pos)
        .field("robot", &F::robot)
        .field("to_ambu_particle", &F::to_ambu_particle)
        .field("KORV_cam_", &F::KORV_cam_)
        .field("cam_pos", &F::cam_pos)
        .op("open_door_", &F::open_door_)
        .op("close_door", &F::close_door);
}

}  // namespace game
