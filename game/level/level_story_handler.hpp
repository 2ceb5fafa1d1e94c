#pragma once
// The opening of a story level (cut scene, then the police call) and the level's own data
// that the level manager and the pickup points read.
#include "engine/camera.hpp"

namespace game {

class level_story_handler : public eng::Behaviour {
public:
    bool start_with_car = false;
    eng::Ref<eng::Object> level_cut_scene;
    eng::Ref<eng::Object> police_call_cut_scene;
    eng::Ref<eng::Object> police_car;
    eng::Ref<eng::Object> men_;
    eng::Ref<eng::Object> patient_pos;
    eng::List<eng::Ref<eng::Camera>> cams;
    eng::Ref<eng::Object> arrow_to_incident;
    eng::Ref<eng::Object> arrow_to_hospital;
    float cut_scene_time = 0;
    bool stop_this_animator = false;

    static inline eng::Instance<level_story_handler> intstance;

    void when_enabled() override;

private:
    eng::Seq call_police();
};

void register_level_story_handler();

}  // namespace game
