/*
 * Declares the behaviour that holds the gameplay scene's panels, sounds and per-level object
 * lists, together with the handlers that act on them. Other classes reach it through the static
 * instance rather than a reference of their own: TimeController calls level_fail that way when its
 * countdown first drops below zero. The private members are open to the registration function,
 * which is a friend.
 */
#pragma once
// The level manager of the gameplay scene: owns one level from its start to its end.
#include <string>

#include "engine/camera.hpp"
#include "engine/interface.hpp"

namespace game {

class Game_Manager_ : public eng::Behaviour {
public:
    bool Rotate_ = false;
    eng::Ref<eng::Object> clap_sound;
    eng::Ref<eng::Object> End_Scene;
    eng::Ref<eng::Object> patient_parent;
    eng::List<eng::Ref<eng::Object>> patient_;
    eng::Material* day = nullptr;
    eng::Material* night = nullptr;
    eng::Ref<eng::Object> black_panel;
    eng::Ref<eng::Object> home_loading;
    eng::Ref<eng::Object> restart_loading;
    eng::Ref<eng::Object> next_loading;
    eng::Ref<eng::Object> Robot_;
    eng::List<eng::Ref<eng::Object>> Robot_mesh;
    eng::Ref<eng::Object> Car_;
    eng::Ref<eng::Object> Robot_parent;
    eng::Ref<eng::Object> Car_parent;
    eng::Ref<eng::Object> robot_canvas;
    eng::Ref<eng::Object> line_render_to_target;
    bool stand_up = false;
    eng::Ref<eng::Object> flying_robot;
    eng::Ref<eng::Object> flying_parent;
    eng::List<eng::Ref<eng::Object>> levels_;
    eng::List<eng::Ref<eng::Object>> robot_positions;
    eng::List<eng::Ref<eng::Object>> car_positions;
    eng::Ref<eng::Object> complete_panel;
    eng::Ref<eng::Object> fail_panel;
    eng::Ref<eng::Object> pause_panel;
    eng::Ref<eng::Object> hospital_panel;
    eng::Ref<eng::Text> level_number;
    eng::Ref<eng::Object> bg_sound;
    eng::Ref<eng::Object> mu_on;
    eng::Ref<eng::Object> mu_off;
    eng::Ref<eng::Object> s_on;
    eng::Ref<eng::Object> s_off;

private:
    std::string anim_name;

public:
    eng::Ref<eng::Camera> main_cam;

    // One value shared by the whole class. TimeController::every_frame uses it with no null test,
    // so it has to be set before the clock can run out.
    static inline eng::Instance<Game_Manager_> instance;

    void when_enabled() override;

    void ok_btn();
    void call_pick();
    void play_robot_animation(std::string name_);
    void flying_btn();
    void level_pause();
    void resume_btn();
    void restart_btn();
    void home_btn();
    void next_btn();
    void level_fail();
    void level_complete();
    void setting_btn(int input_);
    void change_sky_box();
    void Open_link(std::string link_);
    void testing();

    // Hands out a reference to the private string, not a copy: a caller that keeps it sees later
    // changes and must not hold it longer than this object lives.
    const std::string& last_anim_name() const { return anim_name; }

private:
    friend void register_Game_Manager_();
    eng::Seq check_off();
    bool past_last_level();
};

void register_Game_Manager_();

}  // namespace game
