/*
 * Moves the player along a chain of trigger markers. A marker in mid-chain swaps itself for next,
 * while the last one turns on statmnt and switches off things_to_off. With call_cortn set, it also
 * stages the bomb shot and stays active, because the later defuse_bomb call starts its timed
 * sequence on this behaviour.
 */
#include "game/story/level_3_simple_partilce.hpp"

#include "engine/animation.hpp"
#include "engine/audio.hpp"
#include "engine/physics.hpp"
#include "engine/registry.hpp"
#include "game/core/need.hpp"
#include "game/route/marker_sound.hpp"
#include "game/story/staging.hpp"

namespace game {

void level_3_simple_partilce::trigger_entry(eng::Collider& other) {
    const std::string& tag = other.object().tag;
    if (tag != "Player" && tag != "Vehicle") return;
    play_marker_sound();
    if (!islast) {
        object().set_active(false);
        next->set_active(true);
        return;
    }
    statmnt->set_active(true);
    for (auto& o : things_to_off) o->set_active(false);
    // An ordinary last marker has nothing more to run, so it can switch itself off.
    if (!call_cortn) {
        object().set_active(false);
        return;
    }
    // The bomb shot: the marker stays and waits for the scenes to call defuse_bomb.
    need<eng::Animator>(object()).set_enabled(true);
    restart(*black_panel);
    replace_at(*robot, *rob_pos);
    camera_->set_active(true);
}

void level_3_simple_partilce::defuse_bomb() {
    need<eng::Animator>(*robot).set_bool("BombDefuse", true);
    start_sequence(defuse(), "defuse");
}

eng::Seq level_3_simple_partilce::defuse() {
    co_await eng::wait(0.3);
    // BombDefuse is up for 0.3 s only. Counted from the start, the bomb goes quiet at 2.8 s and
    // win_panel appears at 7.8 s.
    need<eng::Animator>(*robot).set_bool("BombDefuse", false);
    co_await eng::wait(2.5);
    need<eng::AudioSource>(*bomb).set_enabled(false);
    bomb->child(0).set_active(false);
    co_await eng::wait(5);
    win_panel->set_active(true);
}

void register_level_3_simple_partilce() {
    using F = level_3_simple_partilce;
    eng::register_class<F>("level_3_simple_partilce")
        .field("next", &F::next)
        .field("statmnt", &F::statmnt)
        .field("things_to_off", &F::things_to_off)
        .field("islast", &F::islast)
        .field("call_cortn", &F::call_cortn)
        .field("robot", &F::robot)
        .field("rob_pos", &F::rob_pos)
        .field("black_panel", &F::black_panel)
        .field("bomb", &F::bomb)
        .field("camera_", &F::camera_)
        .field("win_panel", &F::win_panel)
        .op("defuse_bomb", &F::defuse_bomb);
}

}  // namespace game
