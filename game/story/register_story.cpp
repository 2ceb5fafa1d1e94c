#include "game/register.hpp"

namespace game {

void register_story() {
}

}  // namespace game
