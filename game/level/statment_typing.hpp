/*
 * Types two lines through one shared progress value: every_frame draws the current line, while the
 * sequence started on enabling switches to the second.
 */
#pragma once
// A two-line dialogue typed letter by letter, then its OK button.
#include <string>

#include "engine/interface.hpp"

namespace game {

class statment_typing : public eng::Behaviour {
public:
    // Entry 0 shows the police line, entry 1 the robot's.
    eng::List<eng::Ref<eng::Text>> UIText;
    bool robot_text = false;
    std::string TextToType_police;
    std::string TextToType_robot;
    // Seconds for the police line; the robot's takes a fixed 1.2.
    float TimeToType = 3;
    eng::Ref<eng::Object> ok_btn;

    static inline eng::Instance<statment_typing> instance;

    void when_enabled() override;
    void every_frame() override;

    float text_percentage() const { return textPercentage; }

private:
    friend void register_statment_typing();
    // A share from 0 to 1, reset when the robot's line starts.
    float textPercentage = 0;
    eng::Seq show_robo_text();
};

void register_statment_typing();

}  // namespace game
