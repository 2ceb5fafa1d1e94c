#pragma once
// Small scene pieces shared by the route and presentation tests.
#include <string>

#include "engine/audio.hpp"
#include "engine/physics.hpp"
#include "engine/registry.hpp"
#include "game/control/FlyBehaviour.hpp"
#include "support/activations.hpp"
#include "support/engine_fixture.hpp"

namespace route_test {

using Activations = test::Activations;

class Scene : public test::EngineTest {
protected:
    Scene() { test::register_activations(); }

    // An object with a counter of its activations (an active one starts at 1).
    eng::Object& counted(const std::string& name, bool active = true, eng::Object* parent = nullptr) {
        auto& o = e.create_object(name, parent);
        o.set_active(active);
        o.add_component<Activations>();
        return o;
    }
    static int enables(eng::Object& o) { return o.get_component<Activations>()->enables; }

    // The marker sound the route behaviours look up by name.
    eng::AudioSource& marker_sound() {
        auto& o = e.create_object("particle sound");
        o.set_active(false);
        auto& a = o.add_component<eng::AudioSource>();
        a.play_on_enable = false;
        o.set_active(true);
        return a;
    }

    // A solid collider on a new object with this tag.
    eng::Collider& body(const std::string& name, const std::string& tag, eng::Object* parent = nullptr) {
        auto& o = e.create_object(name, parent);
        o.tag = tag;
        return o.add_component<eng::BoxCollider>();
    }

    static eng::Collider& volume_on(eng::Object& o) {
        auto& c = o.add_component<eng::BoxCollider>();
        c.is_trigger = true;
        return c;
    }

    void enter(eng::Collider& volume, eng::Collider& other) { e.deliver_trigger(volume, other); }

    // The robot's flight component, as the scene would carry it; disabled so that it only holds its flag.
    game::FlyBehaviour& add_fly(eng::Object& robot, bool flying) {
        auto& c = robot.add_component<game::FlyBehaviour>();
        c.set_enabled(false);
        c.fly = flying;
        return c;
    }
    static bool fly_of(const game::FlyBehaviour& c) { return c.fly; }

};

}  // namespace route_test
