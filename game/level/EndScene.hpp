#pragma once
// The hospital closing scene: doctors fetch the patient, the robot dances, the level completes.
#include "engine/camera.hpp"

namespace game {

class EndScene : public eng::Behaviour {
public:
    eng::Ref<eng::Object> dr1;
    eng::Ref<eng::Object> dr2;
    eng::Ref<eng::Object> particles_;
    eng::Ref<eng::Object> parent_;
    eng::List<eng::Ref<eng::Object>> patient;
    eng::Ref<eng::Object> robo_pos;
    eng::List<eng::Ref<eng::Camera>> all_cams;
    eng::Ref<eng::Object> my_cam;
    eng::Ref<eng::Object> pause_btn;

    static inline eng::Instance<EndScene> instance;
    static inline int counter = 0;

    void when_enabled() override;
    void start_walking();
    void stop_walking();

private:
    eng::Seq go_back();
};

void register_EndScene();

}  // namespace game
