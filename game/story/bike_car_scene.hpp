#pragma once
// Bike and car accident: the dialogue comes a fixed time after the scene starts.
#include "engine/engine.hpp"

namespace game {

class bike_car_scene : public eng::Behaviour {
public:
    eng::Ref<eng::Object> statment;

    void first_frame() override;
    void stopanim();

private:
    eng::Seq show_();
};

void register_bike_car_scene();

}  // namespace game
