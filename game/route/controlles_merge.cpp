/*
 * Swaps robot and car at a trigger point, the direction chosen by the tag of what enters. Each way
 * replays the black panel and makes the swap half a second later through a delayed call.
 */
#include "game/route/controlles_merge.hpp"

#include "game/level/Game_Manager_.hpp"
#include "game/presentation/wiring.hpp"

namespace game {

void controlles_merge::trigger_entry(eng::Collider& other) {
    const std::string& tag = other.object().tag;
    if (tag == "Player") {
        eng::log("robot");
        // Cleared now and again in `convert_to_car`, since the flag could be set anew during the
        // half second between.
        animator_on(*Game_Manager_::instance->Robot_).set_bool("IsSprinting", false);
        restart(*black_panel);
        // The call is made by name, so this string must match the one given to `op` in the
        // registration.
        invoke("convert_to_car", 0.5f);
    }
    if (tag == "car") {
        eng::log("car");
        object().set_active(false);
        restart(*black_panel);
        // A delayed call outlives the deactivation, so the swap still happens.
        invoke("convert_to_robobt", 0.5f);
    }
}

void controlles_merge::convert_to_car() {
    auto& gm = *Game_Manager_::instance;
    // The new parent goes on before the old one goes off, so the two are not both inactive in
    // between.
    gm.Car_parent->set_active(true);
    gm.Robot_parent->set_active(false);
    animator_on(*gm.Robot_).set_bool("IsSprinting", false);
}

void controlles_merge::convert_to_robobt() {
    auto& gm = *Game_Manager_::instance;
    gm.Robot_parent->set_active(true);
    gm.Car_parent->set_active(false);
}

void register_controlles_merge() {
    eng::register_class<controlles_merge>("controlles_merge")
        .field("black_panel", &controlles_merge::black_panel)
        .op("convert_to_car", &controlles_merge::convert_to_car)
        .op("convert_to_robobt", &controlles_merge::convert_to_robobt);
}

}  // namespace game
