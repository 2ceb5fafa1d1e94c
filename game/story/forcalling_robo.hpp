#pragma once
// Robot-call scene: the police car drives by, then the helicopters swap and the victim shows.
#include "engine/engine.hpp"

namespace game {

class forcalling_robo : public eng::Behaviour {
public:
    eng::Ref<eng::Object> black_panel;
    eng::Ref<eng::Object> off_heli;
    eng::Ref<eng::Object> dummy_heli;
    eng::Ref<eng::Object> victem;
    eng::Ref<eng::Object> police_car;
    eng::Ref<eng::Object> Robot;  // wired in the scenes; the scene does not move it
    eng::Ref<eng::Object> statment;
    eng::Ref<eng::Object> CV;

    void after_anim();

private:
    eng::Seq make_call();
};

void register_forcalling_robo();

}  // namespace game
