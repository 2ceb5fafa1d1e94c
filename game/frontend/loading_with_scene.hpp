#pragma once
// A loading screen: shown by activating its object. Loads a scene in the background behind a
// bar, or shows a timed overlay that hides itself after 5 s of real time.
#include <memory>

#include "engine/interface.hpp"

namespace game {

class loading_with_scene : public eng::Behaviour {
public:
    int scene_number = 0;
    eng::Ref<eng::Text> fillcounter;
    eng::Ref<eng::Object> slider_;
    bool load_scene = false;
    bool pause_load = false;
    bool sync_load = false;
    float dummy_bar_factor = 0;

    void when_enabled() override;
    void when_disabled() override;
    void every_frame() override;

private:
    eng::Seq LoadScene();
    eng::Seq remove_loading();
    eng::Seq remove_loading_pause();
    eng::Seq hide_after_five_seconds();
    eng::Image& bar() const;

    std::shared_ptr<eng::AsyncLoad> async_;
};

// Loads a scene by name at once, from a button.
class load_test_scene : public eng::Behaviour {
public:
    void load_scene(std::string name_);
};

void register_loading_with_scene();

}  // namespace game
