#include "game/control/ThirdPersonOrbitCamBasic.hpp"

#include "engine/registry.hpp"

namespace game {

void register_ThirdPersonOrbitCamBasic() { eng::register_class<ThirdPersonOrbitCamBasic>("ThirdPersonOrbitCamBasic"); }

}  // namespace game
