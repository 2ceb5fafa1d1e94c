/*
 * Registers the built-in and physics classes once; repeated calls return early.
 */
#include "engine/engine.hpp"

namespace eng {

void register_engine_classes() {
    static bool done = false;
    if (done) return;
    done = true;
    register_builtins();
    register_physics();
}

}  // namespace eng
