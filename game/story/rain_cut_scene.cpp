#include "game/story/rain_cut_scene.hpp"

#include "engine/animation.hpp"
#include "engine/registry.hpp"
#include "game/core/need.hpp"

namespace game {

void rain_cut_scene::after_anim() { start_sequence(show_(), "show_"); }

eng::Seq rain_cut_scene::show_() {
    co_await eng::wait(0.1);
    auto& anim = need<eng::Animator>(*man);
    // Setting a name the controller lacks would add it silently; the fall needs the real one.
    if (!anim.has_parameter("Fall")) eng::setup_error(man->path() + " has no animation parameter \"Fall\"");
    anim.set_bool("Fall", true);
    co_await eng::wait(2);
    statment->set_active(true);
}

void register_rain_cut_scene() {
    using F = rain_cut_scene;
    eng::register_class<F>("rain_cut_scene")
        .field("man", &F::man)
        .field("statment", &F::statment)
        .op("after_anim", &F::after_anim);
}

}  // namespace game
