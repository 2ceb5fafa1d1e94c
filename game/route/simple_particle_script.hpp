#pragma once
// General checkpoint marker: passes the chain on, or stages the arrival at the incident.
#include "engine/engine.hpp"
#include "engine/physics.hpp"
#include "packages/character.hpp"

namespace game {

class simple_particle_script : public eng::Behaviour {
public:
    eng::Ref<eng::Object> next_partcl;
    eng::Ref<eng::Object> statment;
    eng::Ref<eng::Object> black_panel;
    eng::Ref<eng::Object> controls;
    eng::Ref<eng::Object> camera_;
    eng::Ref<eng::Object> driver;
    eng::Ref<eng::Object> robo_pos;
    eng::Ref<eng::Object> robo;
    eng::Ref<eng::Object> touch_pad;
    bool islast = false;
    bool adjustment = false;
    eng::Ref<pkg::CharacterMotor> moto;  // wired in the scenes; the marker does not drive it

    void trigger_entry(eng::Collider& other) override;
    void take_hospital();

private:
    eng::Seq continue_to();
};

void register_simple_particle_script();

}  // namespace game
