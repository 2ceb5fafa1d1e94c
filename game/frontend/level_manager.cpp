#include "game/frontend/level_manager.hpp"

#include "engine/registry.hpp"

namespace game {

void register_level_manager() {
    eng::register_class<level_manager>("level_manager").static_field("current_level", &level_manager::current_level);
}

}  // namespace game
