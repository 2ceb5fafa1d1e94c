/*
 * Registers the core class Data_Handler with the engine.
 */
#include "game/core/Data_Handler.hpp"
#include "game/register.hpp"

namespace game {

void register_core() { register_Data_Handler(); }

}  // namespace game
