#pragma once
// The component a piece of scene wiring must carry; its absence is a setup error of the scene.
#include <string>

#include "engine/registry.hpp"

namespace game {

template <class T>
T& need(const eng::Object& o) {
    if (T* t = o.get_component<T>()) return *t;
    const eng::ClassInfo* info = eng::ClassSlot<T>::info;
    eng::setup_error(o.path() + " has no " + (info ? info->name : std::string("required component")));
}

}  // namespace game
