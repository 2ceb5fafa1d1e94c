#pragma once
// Pickup, check-up and hospital points that the robot must reach.
#include "engine/engine.hpp"
#include "engine/physics.hpp"

namespace game {

class collision_manager : public eng::Behaviour {
public:
    eng::Ref<eng::Object> pick_patent_btn;
    eng::Ref<eng::Object> checkup_btn;
    bool checkup = false;
    bool pickup = false;
    bool hospital_point = false;
    // The main camera whose orbit control the check-up switched off; the level manager
    // turns it back on through `instance` after this point is gone.
    eng::Ref<eng::Object> camera_touch;

    static inline eng::Instance<collision_manager> instance;

    void when_enabled() override;
    void trigger_entry(eng::Collider& other) override;

private:
    eng::Seq change_robot_position();
};

void register_collision_manager();

}  // namespace game
