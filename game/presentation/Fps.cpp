#include "game/presentation/Fps.hpp"

#include <cmath>
#include <fmt/format.h>

namespace game {

void Fps::every_frame() {
    eng::app().set_target_frame_rate(60);
    deltaTime += (eng::time().unscaled_delta - deltaTime) * 0.1f;
}

void Fps::interface_pass() {
    // Before any real frame time there is no rate to show (and 1/0 is no number).
    double fps = deltaTime > 0 ? std::round(1.0 / deltaTime) : 0.0;
    fpsText->set_text(fmt::format("{:.1f} ms ({:.0f} fps)", deltaTime * 1000.0, fps));
}

void register_Fps() {
    eng::register_class<Fps>("Fps").field("deltaTime", &Fps::deltaTime).field("fpsText", &Fps::fpsText);
}

}  // namespace game
