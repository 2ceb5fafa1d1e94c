#pragma once
// Ad and consent callbacks bound to a behaviour: they run only while it lives, and a wiring
// fault inside one is reported like any other moment of it.
#include <utility>

#include "engine/engine.hpp"

namespace game {

template <class B, class F>
auto ad_event(B& owner, F f) {
    return [self = eng::Ref<B>(&owner), f = std::move(f)](auto&&... args) {
        B* b = self.get();
        if (!b) return;
        eng::engine().guarded(*b, "ad event", [&] { f(*b, std::forward<decltype(args)>(args)...); });
    };
}

}  // namespace game
