/*
 * Turns the model from the mouse movement of each frame while the button is held, keeping the
 * previous movement, negated, to compare with.
 */
#include "game/presentation/Spinner.hpp"

#include <cmath>

namespace game {

void Spinner::every_frame() {
    eng::Input& in = eng::input();
    if (in.mouse_down(0)) {
        // The frame of the press only clears the step and turns nothing.
        f_difX = 0;
        return;
    }
    if (in.mouse(0)) {
        float m = in.axis("Mouse X");
        // Because f_lastX is negated, two frames' movements add up: after a movement of 2, f_lastX
        // is -2, and another 2 gives a step of 4 degrees.
        f_difX = std::fabs(f_lastX - m);
        if (f_lastX < m) {
            i_direction = -1;
            object().rotate({0, -f_difX, 0});
        }
        if (f_lastX > m) {
            i_direction = 1;
            object().rotate({0, f_difX, 0});
        }
        f_lastX = -m;
        return;
    }
    // Released: the step settles back towards 0.5; the model stays where the drag left it.
    if (f_difX > 0.5f) f_difX -= 0.05f;
    if (f_difX < 0.5f) f_difX += 0.05f;
}

void register_Spinner() {
    eng::register_class<Spinner>("Spinner")
        .field("f_lastX", &Spinner::f_lastX)
        .field("f_difX", &Spinner::f_difX)
        .field("f_steps", &Spinner::f_steps)
        .field("i_direction", &Spinner::i_direction);
}

}  // namespace game
