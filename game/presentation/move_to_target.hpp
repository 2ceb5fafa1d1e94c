#pragma once
// Walks a figure to a target, switches its animation on arrival, removes it after a lifetime.
#include <string>

#include "engine/engine.hpp"

namespace game {

class move_to_target : public eng::Behaviour {
public:
    eng::Ref<eng::Object> target;
    float speed = 0;
    std::string anim_stop;
    std::string new_anim;
    float distance = 0;
    bool change_anim = false;
    bool remove_this = false;
    float time_ = 0;

    void when_enabled() override;
    void every_frame() override;

private:
    eng::Seq removing();
};

void register_move_to_target();

}  // namespace game
