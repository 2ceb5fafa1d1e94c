#pragma once
namespace game {
// Registers every behaviour of the game. Idempotent.
void register_game();

// One per folder of game/.
void register_core();
void register_level();
void register_route();
void register_presentation();
void register_control();
void register_frontend();
void register_garage();
void register_story();
void register_ads();
}  // namespace game
