#pragma once
// A worker falls from a ladder after a sound cue; the truck goes afterwards.
#include "engine/engine.hpp"

namespace game {

class Fall_from_ladder : public eng::Behaviour {
public:
    eng::Ref<eng::Object> worker;
    eng::Ref<eng::Object> truck_;
    float time_to_fall = 0;
    eng::Ref<eng::Object> sound_play;
    float sound_delay = 0;

    void when_enabled() override;

private:
    eng::Seq fall();
};

void register_Fall_from_ladder();

}  // namespace game
