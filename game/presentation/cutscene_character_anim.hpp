#pragma once
// Starts and stops a cut-scene character's animation.
#include <string>

#include "engine/engine.hpp"

namespace game {

class cutscene_character_anim : public eng::Behaviour {
public:
    eng::Ref<eng::Object> worker;
    std::string aim_name;

    void anim_play();
    void stop_walk();
};

void register_cutscene_character_anim();

}  // namespace game
