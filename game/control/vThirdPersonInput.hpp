#pragma once
// Feeds the walking character's motor from the touch controls every frame, with a fast-run
// toggle for the on-screen run button: straight ahead at sprint, stick ignored, and the
// gameplay camera's view widened while it lasts.
#include <string>

#include "engine/camera.hpp"
#include "packages/character.hpp"

namespace game {

class vThirdPersonInput : public eng::Behaviour {
public:
    std::string horizontalInput = "Horizontal";
    std::string verticallInput = "Vertical";
    std::string jumpInput = "space";
    std::string strafeInput = "tab";
    std::string sprintInput = "left shift";
    std::string rotateCameraXInput = "Mouse X";
    std::string rotateCameraYInput = "Mouse Y";
    eng::Ref<pkg::CharacterMotor> cc;
    eng::Ref<pkg::FollowCamera> tpCamera;
    eng::Ref<eng::Camera> cameraMain;
    bool awee = false;

    void first_frame() override;
    void physics_step() override;
    void every_frame() override;

    void fast_run_on();
    void fast_run_off();

private:
    void init_controller();
    void init_camera();
    void input_pass();
    void ease_field_of_view();
    // The run button may be pressed (or the switch-off hook run) before the first frame.
    pkg::CharacterMotor& motor();
};

void register_vThirdPersonInput();

}  // namespace game
