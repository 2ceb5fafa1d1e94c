#pragma once
// After the police scene: a panel, then the dialogue, on the clip's events.
#include "engine/engine.hpp"

namespace game {

class after_police : public eng::Behaviour {
public:
    eng::Ref<eng::Object> statment;
    eng::Ref<eng::Object> cv;

    void cv_on();
    void after_anim();
};

void register_after_police();

}  // namespace game
