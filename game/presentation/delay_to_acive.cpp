/*
 * Each enabling hides butoon_ and starts a sequence that shows it again.
 */
#include "game/presentation/delay_to_acive.hpp"

namespace game {

void delay_to_acive::when_enabled() {
    butoon_->set_active(false);
    start_sequence(ative_obj(), "ative_obj");
}

eng::Seq delay_to_acive::ative_obj() {
    // Counts game time, so the object stays hidden while the time scale is 0.
    co_await eng::wait(time);
    butoon_->set_active(true);
}

void register_delay_to_acive() {
    eng::register_class<delay_to_acive>("delay_to_acive")
        .field("time", &delay_to_acive::time)
        .field("butoon_", &delay_to_acive::butoon_);
}

}  // namespace game
