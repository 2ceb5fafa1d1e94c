#pragma once
// Hides an object on activation and shows it again after a delay of game time.
#include "engine/engine.hpp"

namespace game {

class delay_to_acive : public eng::Behaviour {
public:
    float time = 0;
    eng::Ref<eng::Object> butoon_;

    void when_enabled() override;

private:
    eng::Seq ative_obj();
};

void register_delay_to_acive();

}  // namespace game
