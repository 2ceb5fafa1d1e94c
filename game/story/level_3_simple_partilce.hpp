#pragma once
// Marker of the bomb level: chains like the general markers and ends in the bomb shot.
#include "engine/engine.hpp"

namespace game {

class level_3_simple_partilce : public eng::Behaviour {
public:
    eng::Ref<eng::Object> next;
    eng::Ref<eng::Object> statmnt;
    eng::List<eng::Ref<eng::Object>> things_to_off;
    bool islast = false;
    bool call_cortn = false;
    eng::Ref<eng::Object> robot;
    eng::Ref<eng::Object> rob_pos;
    eng::Ref<eng::Object> black_panel;
    eng::Ref<eng::Object> bomb;
    eng::Ref<eng::Object> camera_;
    eng::Ref<eng::Object> win_panel;

    void trigger_entry(eng::Collider& other) override;
    void defuse_bomb();

private:
    eng::Seq defuse();
};

void register_level_3_simple_partilce();

}  // namespace game
