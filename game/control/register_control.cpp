#include "game/control/BasicBehaviour.hpp"
#include "game/control/ThirdPersonOrbitCamBasic.hpp"
#include "game/register.hpp"

namespace game {

void register_control() {
    register_BasicBehaviour();
    register_ThirdPersonOrbitCamBasic();
}

}  // namespace game
