/*
 * Drives a loading screen from the moment its object is enabled. when_enabled empties the bar and
 * starts one of three sequences, while every_frame moves the bar for the modes that have no real
 * progress to show. LoadScene keeps its load in async_, where when_disabled can find it and cancel
 * it if it is unfinished.
 */
#include "game/frontend/loading_with_scene.hpp"

#include <cmath>

#include "engine/registry.hpp"
#include "game/core/labels.hpp"
#include "game/core/need.hpp"

namespace game {

eng::Image& loading_with_scene::bar() const { return need<eng::Image>(*slider_); }

void loading_with_scene::when_enabled() {
    bar().set_fill_amount(0);
    // load_scene wins when pause_load is set as well. The pause branch is the one that leaves the
    // time scale as it was.
    if (load_scene) {
        eng::time().scale = 1;
        start_sequence(LoadScene(), "LoadScene");
    } else if (pause_load) {
        start_sequence(remove_loading_pause(), "remove_loading_pause");
    } else {
        eng::time().scale = 1;
        start_sequence(remove_loading(), "remove_loading");
    }
}

eng::Seq loading_with_scene::LoadScene() {
    co_await eng::wait(5);
    async_ = eng::engine().load_scene_async(scene_number);
    // Held back before the loop first looks at the load; the loop lets the scene in once progress
    // reaches 0.9.
    async_->allow_activation = false;
    // A load the engine refused (unknown index, broken file) leaves this screen where it is.
    while (!async_->done && !async_->failed) {
        if (sync_load) {
            // The label is cut, not rounded: a fill of 0.456 shows 45%.
            bar().set_fill_amount(async_->progress);
            if (fillcounter)
                show_number(*fillcounter, static_cast<long long>(std::trunc(bar().fill_amount() * 100)), {}, "%");
        }
        if (async_->progress >= 0.9f) async_->allow_activation = true;
        co_await eng::next_frame();
    }
}

// Hidden while its load waits at the gate: the gate would never open, so the built scene goes.
void loading_with_scene::when_disabled() {
    if (async_ && !async_->done) async_->cancel();
    async_.reset();
}

eng::Seq loading_with_scene::hide_after_five_seconds() {
    // Real time, so the overlay also goes when a pause has slowed the time scale.
    co_await eng::wait_real(5);
    object().set_active(false);
}

eng::Seq loading_with_scene::remove_loading() { return hide_after_five_seconds(); }

eng::Seq loading_with_scene::remove_loading_pause() { return hide_after_five_seconds(); }

void loading_with_scene::every_frame() {
    eng::Image& img = bar();
    float real_dt = eng::time().unscaled_delta;
    // Over the overlay's 5 s this step adds about 0.7. Without sync_load the next line adds its
    // own share until the fill reaches 0.98.
    if (!load_scene) img.set_fill_amount(img.fill_amount() + 0.14f * real_dt);
    if (!sync_load && img.fill_amount() < 0.98f) img.set_fill_amount(img.fill_amount() + dummy_bar_factor * real_dt);
}

void load_test_scene::load_scene(std::string name_) { eng::engine().load_scene(name_); }

void register_loading_with_scene() {
    using L = loading_with_scene;
    eng::register_class<L>("loading_with_scene")
        .field("scene_number", &L::scene_number)
        .field("fillcounter", &L::fillcounter)
        .field("slider_", &L::slider_)
        .field("load_scene", &L::load_scene)
        .field("pause_load", &L::pause_load)
        .field("sync_load", &L::sync_load)
        .field("dummy_bar_factor", &L::dummy_bar_factor);
    eng::register_class<load_test_scene>("load_test_scene").op("load_scene", &load_test_scene::load_scene);
}

}  // namespace game
