#include "game/control/BasicBehaviour.hpp"

#include "engine/registry.hpp"

namespace game {

void register_BasicBehaviour() {
    eng::register_class<BasicBehaviour>("BasicBehaviour").field("sprint", &BasicBehaviour::sprint);
}

}  // namespace game
