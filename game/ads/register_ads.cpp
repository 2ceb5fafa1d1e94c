#include "game/register.hpp"

namespace game {

void register_ads() {
}

}  // namespace game
