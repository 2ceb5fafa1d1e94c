/*
 * Two menu classes refresh a coin label every frame, each from its own balance, while their other
 * methods switch panels, set the volume, open links or quit. All sound control here ends in the
 * engine's single listener volume. The remaining two classes drive animators: one starts a named
 * state, the other raises flags that delayed calls lower again, and changes playback speed.
 */
#include "game/frontend/MainMenu_Manager.hpp"

#include <fmt/format.h>

#include "engine/animation.hpp"
#include "engine/registry.hpp"
#include "game/core/Data_Handler.hpp"
#include "game/core/labels.hpp"
#include "game/core/need.hpp"

namespace game {

namespace {

// Both toggles work the one listener volume; only their icons differ.
void toggle_volume(eng::Object& on, eng::Object& off) {
    float& volume = eng::engine().listener_volume;
    // Only exactly 1 counts as on, so from a volume of 0.5 the next press goes to full, not to
    // silence.
    bool was_on = volume == 1;
    volume = was_on ? 0.0f : 1.0f;
    on.set_active(!was_on);
    off.set_active(was_on);
}

}  // namespace

// Polled each frame, so a balance changed elsewhere shows up without any notification.
void MainMenu_Manager::every_frame() { show_number(*coins, Data_Handler::get_coins()); }

void MainMenu_Manager::play_btn() { mainmenu->set_active(false); }

void MainMenu_Manager::ModeSelection(int mode) {
    // Static, so it can be read without this menu object. It is set before the panels switch, so
    // code woken by them already finds the new mode.
    mode_number = mode;
    loading_for_panel->set_active(true);
    mode_selection->set_active(false);
    Vehicle_Selection->set_active(true);
}

void MainMenu_Manager::setting_btn(int input_) {
    // 1 works the mu_on and mu_off pair, 0 the s_on and s_off pair; other values do nothing.
    if (input_ == 1) toggle_volume(*mu_on, *mu_off);
    else if (input_ == 0) toggle_volume(*s_on, *s_off);
}

void MainMenu_Manager::open_link(std::string link_) { eng::app().open_url(link_); }

void MainMenu_Manager::app_close() { eng::app().quit(); }

void main_menu_manager::every_frame() {
    show_number(*coins, eng::prefs().get("total_coins"));
    if (!eng::input().key_down("Escape")) return;
    // The order lets Escape undo one layer at a time: with settings open, the first press closes
    // them, the second shows the quit panel and the third quits.
    if (setting->active_self()) setting->set_active(false);
    else if (quit_panel->active_self()) eng::app().quit();
    else quit_panel->set_active(true);
}

// Sets a fixed state instead of toggling, so repeated calls change nothing more.
void main_menu_manager::sound_on() { eng::engine().listener_volume = 1; }

void main_menu_manager::sound_off() { eng::engine().listener_volume = 0; }

void main_menu_manager::open_link(std::string link) { eng::app().open_url(link); }

void main_menu_manager::app_quit() { eng::app().quit(); }

void main_after_anim::change_anim() { need<eng::Animator>(object()).play("after anim play btn anim"); }

// Fetched once here for the enter and exit flags, replacing any value the field held.
void animator_manager::when_created() { my_animtor = get_component<eng::Animator>(); }

void animator_manager::enter_() {
    eng::log(object().name);
    my_animtor->set_bool("enter_car", true);
    // The flag stays up for 2.5 seconds, then anim_off_enter lowers it so the next enter_ can
    // raise it afresh. The call goes by name, so this string must follow any renaming of the
    // method.
    invoke("anim_off_enter", 2.5f);
}

void animator_manager::exit_() {
    my_animtor->set_bool("exit", true);
    invoke("anim_off_exit", 2.5f);
}

void animator_manager::anim_off_enter() { my_animtor->set_bool("enter_car", false); }

void animator_manager::anim_off_exit() { my_animtor->set_bool("exit", false); }

void animator_manager::on_press() {
    eng::log("abc");
    eng::Animator& anim = need<eng::Animator>(object());
    anim.speed = 1.5f;
    eng::log(fmt::format("{}", anim.speed));
}

void animator_manager::off_press() { need<eng::Animator>(object()).speed = 0; }

void register_MainMenu_Manager() {
    using M = MainMenu_Manager;
    eng::register_class<M>("MainMenu_Manager")
        .field("mainmenu", &M::mainmenu)
        .field("mode_selection", &M::mode_selection)
        .field("Vehicle_Selection", &M::Vehicle_Selection)
        .field("loading_for_panel", &M::loading_for_panel)
        .field("coins", &M::coins)
        .field("mu_on", &M::mu_on)
        .field("mu_off", &M::mu_off)
        .field("s_on", &M::s_on)
        .field("s_off", &M::s_off)
        .op("play_btn", &M::play_btn)
        .op("ModeSelection", &M::ModeSelection)
        .op("setting_btn", &M::setting_btn)
        .op("open_link", &M::open_link)
        .op("app_close", &M::app_close)
        .static_field("mode_number", &M::mode_number);
    using m = main_menu_manager;
    // This name differs from the class registered above mainly in case and underscores; keep both
    // strings exact.
    eng::register_class<m>("main_menu_manager")
        .field("coins", &m::coins)
        .field("quit_panel", &m::quit_panel)
        .field("setting", &m::setting)
        .op("sound_on", &m::sound_on)
        .op("sound_off", &m::sound_off)
        .op("open_link", &m::open_link)
        .op("app_quit", &m::app_quit);
    eng::register_class<main_after_anim>("main_after_anim").op("change_anim", &main_after_anim::change_anim);
    using A = animator_manager;
    eng::register_class<A>("animator_manager")
        .field("my_animtor", &A::my_animtor)
        .op("enter_", &A::enter_)
        .op("exit_", &A::exit_)
        .op("anim_off_enter", &A::anim_off_enter)
        .op("anim_off_exit", &A::anim_off_exit)
        .op("on_press", &A::on_press)
        .op("off_press", &A::off_press);
}

}  // namespace game
