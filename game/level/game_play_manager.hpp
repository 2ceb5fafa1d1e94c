#pragma once
// Set-up of a single-track gameplay scene (the robot car and paint chosen in the robot car
// garage, the level chosen on the single-track screen) and its own pause panel.
#include <string>

#include "engine/interface.hpp"

namespace game {

class game_play_manager : public eng::Behaviour {
public:
    eng::Ref<eng::Object> levels;
    eng::Ref<eng::Object> pause_panel;
    eng::Ref<eng::Object> ambulance;
    eng::List<eng::Ref<eng::Object>> robo_B;
    eng::List<eng::Material*> ambu_m;
    eng::Ref<eng::Text> levelNo;

    void when_created() override;
    void every_frame() override;

    void pause();
    void resume();
    void restart();
};

// Button operations of the single-track scene: the pickup animation and scene loads.
class game_manager : public eng::Behaviour {
public:
    static inline eng::Instance<game_manager> level1;

    void when_enabled() override;

    void pick_anim();
    void restart_();
    void load_level(std::string level_name);
};

void register_game_play_manager();

}  // namespace game
