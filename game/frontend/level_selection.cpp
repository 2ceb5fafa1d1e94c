/*
 * Opens the level buttons that stored progress allows and keeps the chosen level both in a static
 * and in the preferences. Enabling the object does the unlocking; each frame then refreshes the
 * coin label and watches Escape.
 */
#include "game/frontend/level_selection.hpp"

#include <string>

#include "engine/registry.hpp"
#include "game/core/labels.hpp"
#include "game/core/need.hpp"

namespace game {

void level_selection::when_enabled() {
    int unlocked = eng::prefs().get("for_level_unlock");
    eng::log("level_unlocked" + std::to_string(unlocked));
    // Past the eighth level every button opens: as written, a player who got that far would find
    // every level locked.
    if (unlocked > 7) unlocked = levels->child_count() - 1;
    // The bound is inclusive: a stored 2 opens buttons 0, 1 and 2. One index walks both parents,
    // so lock i must belong to button i.
    for (int i = 0; i <= unlocked && i < levels->child_count(); ++i) {
        level_locks->child(i).set_active(false);
        need<eng::Button>(levels->child(i)).interactable = true;
    }
}

void level_selection::every_frame() {
    show_number(*coins, eng::prefs().get("total_coins"));
    if (eng::input().key_down("Escape")) back_loading->set_active(true);
}

void level_selection::load_level(int index_) {
    level_number = index_;
    // Not the key that when_enabled reads, so choosing a level opens nothing.
    eng::prefs().set("level_unlocked", index_);
}

void register_level_selection() {
    using L = level_selection;
    eng::register_class<L>("level_selection")
        .field("coins", &L::coins)
        .field("level_locks", &L::level_locks)
        .field("levels", &L::levels)
        .field("back_loading", &L::back_loading)
        .op("load_level", &L::load_level)
        .static_field("level_number", &L::level_number);
}

}  // namespace game
