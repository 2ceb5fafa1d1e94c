/*
 * Builds the text and colour of a house ad from the saved progress, rotating through three
 * messages by serial number and using shorter lines for banners.
 */
#include "game/ads/house_creatives.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "engine/engine.hpp"

namespace game {

using pkg::ads::Creative;

Creative house_creative(pkg::ads::Format format, int serial) {
    // Read-only looks at the save: an ad never changes the player's progress.
    eng::Prefs& p = eng::prefs();
    int furthest = std::max({p.get("for_level_unlock"), p.get("levels_unlocked1"), p.get("levels_unlocked2"),
                             p.get("levels_unlocked3")});
    // The furthest value over the four keys, plus one, held within 1 to 10: a furthest of 0
    // advertises level 1, 4 gives 5, and 10 stays at 10.
    int next = std::clamp(furthest + 1, 1, 10);
    // The larger of the two saved amounts is advertised: 120 and 80 give 120.
    int coins = std::max(p.get("total_coins"), p.get("coins"));
    bool banner = format == pkg::ads::Format::Banner;  // one short line fits a banner
    const eng::Color blue{0.09f, 0.33f, 0.68f, 1}, red{0.72f, 0.16f, 0.16f, 1}, green{0.1f, 0.48f, 0.32f, 1};
    // Serials 0, 3, 6 advertise the garage, 1, 4, 7 the next level, and 2, 5, 8 the coins.
    switch (serial % 3) {
        case 0:
            return {"Medibot Garage",
                    banner ? "Fire truck, police car, rescue jeep" : "Fire truck, police car and rescue jeep are waiting",
                    "Open the garage", blue};
        case 1:
            return {fmt::format("Level# {} / 10", next),
                    banner ? "A new patient needs you" : "A new patient needs you: the next rescue is ready",
                    "Play now", red};
        default:
            return {banner ? "New rides in the garage" : "Your coins buy new rides",
                    banner ? fmt::format("Spend your {} coins", coins)
                           : fmt::format("You have {} coins: see what they buy in the garage", coins),
                    "Go to the garage", green};
    }
}

}  // namespace game
