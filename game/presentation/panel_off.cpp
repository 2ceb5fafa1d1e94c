#include "game/presentation/panel_off.hpp"

namespace game {

void panel_off::when_enabled() { start_sequence(off_(), "off_"); }

// Real time: the flash must clear also behind a slowed or stopped game.
eng::Seq panel_off::off_() {
    co_await eng::wait_real(2);
    object().set_active(false);
}

void register_panel_off() { eng::register_class<panel_off>("panel_off"); }

}  // namespace game
