/*
 * Enables the animation controller of `object_just_on_animator` when its registered operation is
 * called. An object without a controller is reported as a setup error.
 */
#include "game/presentation/cut_Scene_Adjustments.hpp"

#include "game/presentation/wiring.hpp"

namespace game {

void cut_Scene_Adjustments::jogging_cut_scne() { animator_on(*object_just_on_animator).set_enabled(true); }

void register_cut_Scene_Adjustments() {
    eng::register_class<cut_Scene_Adjustments>("cut_Scene_Adjustments")
        .field("object_just_on_animator", &cut_Scene_Adjustments::object_just_on_animator)
        .op("jogging_cut_scne", &cut_Scene_Adjustments::jogging_cut_scne);
}

}  // namespace game
