#pragma once
// Main menu panels: play, the mode choice (which picks the progress key), the sound and music
// toggles, the "coins" balance, links and quitting.
#include <string>

#include "engine/animation.hpp"
#include "engine/interface.hpp"

namespace game {

class MainMenu_Manager : public eng::Behaviour {
public:
    eng::Ref<eng::Object> mainmenu;
    eng::Ref<eng::Object> mode_selection;
    eng::Ref<eng::Object> Vehicle_Selection;
    eng::Ref<eng::Object> loading_for_panel;
    eng::Ref<eng::Text> coins;
    eng::Ref<eng::Object> mu_on;
    eng::Ref<eng::Object> mu_off;
    eng::Ref<eng::Object> s_on;
    eng::Ref<eng::Object> s_off;

    static inline int mode_number = 0;

    void every_frame() override;

    void play_btn();
    void ModeSelection(int mode);
    void setting_btn(int input_);
    void open_link(std::string link_);
    void app_close();
};

// The "total_coins" balance, Escape through settings and the quit panel, sound, links, quit.
class main_menu_manager : public eng::Behaviour {
public:
    eng::Ref<eng::Object> coins;
    eng::Ref<eng::Object> quit_panel;
    eng::Ref<eng::Object> setting;

    void every_frame() override;

    void sound_on();
    void sound_off();
    void open_link(std::string link);
    void app_quit();
};

// Plays the follow-up state after the play button's animation.
class main_after_anim : public eng::Behaviour {
public:
    void change_anim();
};

// Get-in and get-out animations of the menu vehicle, and its animation held by a button.
class animator_manager : public eng::Behaviour {
public:
    eng::Ref<eng::Animator> my_animtor;

    void when_created() override;

    void enter_();
    void exit_();
    void anim_off_enter();
    void anim_off_exit();
    void on_press();
    void off_press();
};

void register_MainMenu_Manager();

}  // namespace game
