#include "game/level/statment_typing.hpp"

#include <algorithm>
#include <cmath>

#include "engine/audio.hpp"
#include "engine/interface.hpp"
#include "engine/registry.hpp"
#include "game/core/need.hpp"

namespace game {

namespace {

// Shows the typed share of `line`, then advances the share by this frame's part of `seconds`.
void type_line(eng::Text& label, const std::string& line, float& share, float seconds) {
    size_t length = eng::utf8_length(line);
    auto shown = static_cast<size_t>(std::clamp(share, 0.0f, 1.0f) * static_cast<float>(length));
    label.text = eng::utf8_prefix(line, shown);
    // A typing time of zero or less (scene data) shows the line at once instead of dividing by it.
    float step = seconds > 0 ? eng::time().delta / seconds : 1.0f;
    share = std::min(1.0f, share + step);
}

}  // namespace

void statment_typing::when_enabled() {
    instance = this;
    start_sequence(show_robo_text(), "show_robo_text");
}

void statment_typing::every_frame() {
    if (!robot_text)
        type_line(*UIText[0], TextToType_police, textPercentage, TimeToType);
    else
        type_line(*UIText[1], TextToType_robot, textPercentage, 1.2f);
}

eng::Seq statment_typing::show_robo_text() {
    co_await eng::wait(4.1);
    textPercentage = 0;
    robot_text = true;
    eng::Object* speaker = UIText[1]->object().parent();
    if (!speaker) eng::setup_error(UIText[1]->object().path() + " has no parent with the robot's voice");
    need<eng::AudioSource>(*speaker).set_enabled(true);
    co_await eng::wait(1.5);
    ok_btn->set_active(true);
}

void register_statment_typing() {
    using S = statment_typing;
    eng::register_class<S>("statment_typing")
        .field("UIText", &S::UIText)
        .field("robot_text", &S::robot_text)
        .field("TextToType_police", &S::TextToType_police)
        .field("TextToType_robot", &S::TextToType_robot)
        .field("TimeToType", &S::TimeToType)
        .field("ok_btn", &S::ok_btn)
        .field("textPercentage", &S::textPercentage)
        .static_field("instance", &S::instance);
}

}  // namespace game
