/*
 * Reacts to an object tagged "Vehicle" by playing the marker sound and switching this marker off.
 * Then either the next marker comes on or, at the last one, the dialogue replaces `korv_canvs`.
 */
#include "game/route/after_taking_in_ambu.hpp"

#include "game/route/marker_sound.hpp"

namespace game {

void after_taking_in_ambu::trigger_entry(eng::Collider& other) {
    if (other.object().tag != "Vehicle") return;
    play_marker_sound();
    object().set_active(false);
    // `next` is used only before the last marker, `statmnt` and `korv_canvs` only at it.
    if (!islast) {
        next->set_active(true);
    } else {
        statmnt->set_active(true);
        korv_canvs->set_active(false);
        // The vehicle leaves the scene while the dialogue runs.
        active_tagged("Vehicle").set_active(false);
    }
}

void register_after_taking_in_ambu() {
    eng::register_class<after_taking_in_ambu>("after_taking_in_ambu")
        .field("next", &after_taking_in_ambu::next)
        .field("statmnt", &after_taking_in_ambu::statmnt)
        .field("korv_canvs", &after_taking_in_ambu::korv_canvs)
        .field("islast", &after_taking_in_ambu::islast);
}

}  // namespace game
