#pragma once
// Results panel of the mode-based track: credits 200 "coins" on a won level.
#include "engine/interface.hpp"

namespace game {

class text_handler : public eng::Behaviour {
public:
    eng::Ref<eng::Text> total_earn;
    eng::Ref<eng::Text> total_coins;
    eng::Ref<eng::Text> total_time;
    eng::Ref<eng::Text> total_reward;
    bool win = false;

    void when_enabled() override;
};

void register_text_handler();

}  // namespace game
