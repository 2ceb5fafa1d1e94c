#pragma once
// Every built-in component, by topic. New code includes the topic headers it needs; this one
// stays for code that wants them all.
#include "engine/animation.hpp"
#include "engine/audio.hpp"
#include "engine/camera.hpp"
#include "engine/director.hpp"
#include "engine/interface.hpp"
#include "engine/light.hpp"
#include "engine/mesh.hpp"

namespace eng {

// Registers every built-in class with the registry; safe to call more than once.
void register_builtins();

}  // namespace eng
