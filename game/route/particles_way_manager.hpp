/*
 * Declares the marker's scene wiring and its response, an entry handler that can start a timed
 * sequence.
 */
#pragma once
// Checkpoint marker whose arrival plays a configurable robot animation.
#include <string>

#include "engine/engine.hpp"
#include "engine/physics.hpp"

namespace game {

class particles_way_manager : public eng::Behaviour {
public:
    // Must be wired unless islast is set; the last marker does not read it.
    eng::Ref<eng::Object> next_partcl;
    eng::Ref<eng::Object> statment;
    eng::Ref<eng::Object> camera_;
    eng::Ref<eng::Object> robo_pos;
    eng::Ref<eng::Object> black_panel;
    std::string dialogue;
    eng::List<eng::Ref<eng::Object>> controls;
    bool islast = false;
    bool control_off_bool = false;
    // Name of the animator bool that is held true for about half a second.
    std::string anim_name;
    eng::Ref<eng::Object> robot;

    void trigger_entry(eng::Collider& other) override;

private:
    eng::Seq continue_to();
};

void register_particles_way_manager();

}  // namespace game
