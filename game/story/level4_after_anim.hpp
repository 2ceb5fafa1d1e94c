#pragma once
// End of a crowd-level animation: brings up the dialogue.
#include "engine/engine.hpp"

namespace game {

class level4_after_anim : public eng::Behaviour {
public:
    eng::Ref<eng::Object> statment;

    void after_anim();
};

void register_level4_after_anim();

}  // namespace game
