#pragma once
// Results panel of the single track: advances its keys and credits "total_coins".
#include "engine/engine.hpp"

namespace game {

class level_plus : public eng::Behaviour {
public:
    eng::Ref<eng::Object> total_coins;
    eng::Ref<eng::Object> get_coins;
    eng::Ref<eng::Object> reward_total;

    void when_enabled() override;
};

void register_level_plus();

}  // namespace game
