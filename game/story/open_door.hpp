#pragma once
// Hand-over at the parked ambulance: the robot loads the driver through the dummy's rear doors.
#include "engine/engine.hpp"

namespace eng {
class Animator;
}

namespace game {

class open_door : public eng::Behaviour {
public:
    eng::Ref<eng::Object> ambulnce;
    eng::Ref<eng::Object> dummy_ambu;
    eng::Ref<eng::Object> statment;
    eng::Ref<eng::Object> black_panel;
    eng::Ref<eng::Object> driver_hnd;
    eng::Ref<eng::Object> driver_in_ambu;
    eng::Ref<eng::Object> statmnt2;
    eng::Ref<eng::Object> controlls_robo;
    eng::Ref<eng::Object> robo_pos;
    eng::Ref<eng::Object> robot;
    eng::Ref<eng::Object> to_ambu_particle;
    eng::Ref<eng::Object> KORV_cam_;
    eng::Ref<eng::Object> cam_pos;

    void first_frame() override;
    void trigger_entry(eng::Collider& other) override;
    void open_door_();
    void close_door();

    // The dummy's animated parts, by their fixed places in its hierarchy.
    eng::Animator& stretcher() const;
    eng::Animator& first_door() const;
    eng::Animator& second_door() const;

private:
    eng::Seq con_door_open();
    eng::Seq close_dor();
};

void register_open_door();

}  // namespace game
