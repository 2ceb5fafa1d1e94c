#pragma once
// Small lookups shared by the route and presentation behaviours.
#include <string>

#include "engine/animation.hpp"
#include "engine/engine.hpp"

namespace game {

// The animation controller the scene must have put on `o`.
inline eng::Animator& animator_on(eng::Object& o) { return eng::need<eng::Animator>(o); }

// The active object tagged `tag`, which the scene must provide.
inline eng::Object& active_tagged(std::string_view tag) {
    auto* o = eng::engine().find_with_tag(tag);
    if (!o) eng::setup_error("no active object tagged \"" + std::string(tag) + "\"");
    return *o;
}

// Replays a panel's own when-enabled behaviour (the black flash).
inline void restart(eng::Object& panel) {
    panel.set_active(false);
    panel.set_active(true);
}

}  // namespace game
