#pragma once
// A man falls in the rain; the dialogue follows.
#include "engine/engine.hpp"

namespace game {

class rain_cut_scene : public eng::Behaviour {
public:
    eng::Ref<eng::Object> man;
    eng::Ref<eng::Object> statment;

    void after_anim();

private:
    eng::Seq show_();
};

void register_rain_cut_scene();

}  // namespace game
