#pragma once
namespace app {
// Every component class of the engine, the packages and the game.
void register_all();
}  // namespace app
