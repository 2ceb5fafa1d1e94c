#pragma once
// The crowd runs off; the cut scene then gives way to the police.
#include "engine/engine.hpp"

namespace game {

class level4_manager : public eng::Behaviour {
public:
    eng::Ref<eng::Object> character;
    eng::Ref<eng::Object> police;
    eng::Ref<eng::Object> cutscene;
    eng::Ref<eng::Object> camera_;
    eng::List<eng::Ref<eng::Object>> things_to_off;

    void active_anim();

private:
    eng::Seq run_civilians();
};

void register_level4_manager();

}  // namespace game
