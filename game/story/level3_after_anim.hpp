#pragma once
// Receiver of the bomb level's animation events.
#include <string>

#include "engine/engine.hpp"

namespace game {

class level3_after_anim : public eng::Behaviour {
public:
    eng::Ref<eng::Object> robot_;
    eng::Ref<eng::Object> particles;

    void after_anim();
    void door_open_house();
    void load_level(std::string level_name);
};

void register_level3_after_anim();

}  // namespace game
