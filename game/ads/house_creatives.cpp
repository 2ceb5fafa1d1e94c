#include "game/ads/house_creatives.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "engine/engine.hpp"

namespace game {

using pkg::ads::Creative;

Creative house_creative(pkg::ads::Format format, int serial) {
    // Read-only looks at the save: an ad never changes the player's progress.
    int next = std::clamp(eng::prefs().get("for_level_unlock") + 2, 1, 10);
    int coins = std::max(eng::prefs().get("total_coins"), eng::prefs().get("coins"));
    const eng::Color blue{0.09f, 0.33f, 0.68f, 1}, red{0.72f, 0.16f, 0.16f, 1}, green{0.1f, 0.48f, 0.32f, 1};
    switch (serial % 3) {
        case 0:
            return {"Medibot Garage", "Fire truck, police car and rescue jeep are waiting for you", "Open the garage",
                    blue};
        case 1:
            return {fmt::format("Level# {} / 10", next), "A new patient needs you: the next rescue is ready",
                    "Play now", red};
        default:
            return {format == pkg::ads::Format::Banner ? "New vehicles in the garage" : "Your coins buy new rides",
                    fmt::format("You have {} coins: see what they buy in the garage", coins), "Go to the garage",
                    green};
    }
}

}  // namespace game
