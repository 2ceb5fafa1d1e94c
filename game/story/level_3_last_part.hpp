#pragma once
// Treatment point of the bomb level: the robot at the patient, the check-up, then the dialogue.
#include "engine/engine.hpp"

namespace game {

class level_3_last_part : public eng::Behaviour {
public:
    eng::Ref<eng::Object> statmnt;
    eng::Ref<eng::Object> camera_;
    eng::Ref<eng::Object> robo_pos;
    eng::Ref<eng::Object> robot;
    eng::Ref<eng::Object> black_panel;
    eng::List<eng::Ref<eng::Object>> things_to_off;

    void trigger_entry(eng::Collider& other) override;
    void active_anim();

private:
    eng::Seq start_medication();
};

void register_level_3_last_part();

}  // namespace game
