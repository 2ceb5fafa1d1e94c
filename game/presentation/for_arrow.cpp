#include "game/presentation/for_arrow.hpp"

#include <algorithm>

namespace game {

void for_arrow::first_frame() {
    arrow->set_position(a_pos->position());
    arrow->set_rotation(a_pos->rotation());
}

void for_arrow::every_frame() {
    // Eases in: each frame closes part of the remaining way, 2 per second, so it slows
    // down near b_pos and settles there without overshooting.
    float t = std::min(1.0f, 2.0f * eng::time().delta);
    arrow->set_position(eng::lerp(arrow->position(), b_pos->position(), t));
}

void register_for_arrow() {
    eng::register_class<for_arrow>("for_arrow")
        .field("a_pos", &for_arrow::a_pos)
        .field("b_pos", &for_arrow::b_pos)
        .field("arrow", &for_arrow::arrow);
}

}  // namespace game
