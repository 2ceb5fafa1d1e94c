#pragma once
// Switches on a cut-scene object's animation (a jog) from a button or animation event.
#include "engine/engine.hpp"

namespace game {

class cut_Scene_Adjustments : public eng::Behaviour {
public:
    eng::Ref<eng::Object> object_just_on_animator;

    void jogging_cut_scne();
};

void register_cut_Scene_Adjustments();

}  // namespace game
