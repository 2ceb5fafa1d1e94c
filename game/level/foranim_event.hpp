#pragma once
// The police car of the call scene: its stop shows the officer, the robot and the call button.
#include "engine/engine.hpp"

namespace game {

class foranim_event : public eng::Behaviour {
public:
    eng::List<eng::Ref<eng::Object>> tire;
    bool call = false;
    eng::Ref<eng::Object> police;
    eng::Ref<eng::Object> robot;
    eng::Ref<eng::Object> statment;
    eng::Ref<eng::Object> sound_;
    eng::Ref<eng::Object> CV;
    eng::Ref<eng::Object> camera_;
    eng::Ref<eng::Object> call_btn;

    void when_enabled() override;
    void stop_tire();
    void Call_Pick();

private:
    eng::Seq show_police_call();
    eng::Seq show_robo();
};

void register_foranim_event();

}  // namespace game
