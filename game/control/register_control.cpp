/*
 * Registers the control classes with the engine by calling each one's own registration function in
 * turn. A new behaviour that inherits fields from GenericBehaviour has to be added below that
 * class's call, never above it.
 */
#include "game/control/AimBehaviourBasic.hpp"
#include "game/control/BasicBehaviour.hpp"
#include "game/control/FlyBehaviour.hpp"
#include "game/control/GenericBehaviour.hpp"
#include "game/control/MoveBehaviour.hpp"
#include "game/control/ThirdPersonOrbitCamBasic.hpp"
#include "game/control/robot_root_motion.hpp"
#include "game/control/vThirdPersonInput.hpp"
#include "game/register.hpp"

namespace game {

void register_control() {
    register_ThirdPersonOrbitCamBasic();
    register_BasicBehaviour();
    register_GenericBehaviour();  // before the behaviours that inherit its fields
    register_MoveBehaviour();
    register_FlyBehaviour();
    register_robot_root_motion();
    register_vThirdPersonInput();
    register_AimBehaviourBasic();
}

}  // namespace game
