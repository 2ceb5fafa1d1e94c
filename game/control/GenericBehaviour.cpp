/*
 * Gives each movement behaviour what it needs to work with the manager: a code derived from its
 * class name, a reference to the manager on the same object and the hash of the shared speed
 * parameter. All of it is set on creation, before first_frame, where the derived classes subscribe
 * and register with that code.
 */
#include "game/control/GenericBehaviour.hpp"

#include <cstdint>

#include "engine/registry.hpp"
#include "game/control/BasicBehaviour.hpp"

namespace game {

// A pure virtual destructor still needs a body, because the derived destructors call it.
GenericBehaviour::~GenericBehaviour() = default;

int behaviour_code_of(std::string_view class_name) {
    uint32_t h = 2166136261u;  // FNV-1a: the same for every instance and every run
    for (char c : class_name) {
        // The sign of char differs between platforms; the cast keeps the code the same.
        h ^= static_cast<uint8_t>(c);
        h *= 16777619u;
    }
    // Dropping the top bit keeps the code from turning negative; a hash of 0x80000000 becomes 0
    // and is then moved to 1.
    int code = static_cast<int>(h & 0x7fffffffu);
    return code == 0 ? 1 : code;
}

void GenericBehaviour::when_created() {
    speedFloat = eng::Animator::string_to_hash("Speed");
    behaviourManager = get_component<BasicBehaviour>();
    behaviourCode = behaviour_code_of(class_name());
    canSprint = true;
}

void register_GenericBehaviour() {
    eng::register_class<GenericBehaviour>("GenericBehaviour")
        .field("speedFloat", &GenericBehaviour::speedFloat)
        .field("behaviourManager", &GenericBehaviour::behaviourManager)
        .field("behaviourCode", &GenericBehaviour::behaviourCode)
        .field("canSprint", &GenericBehaviour::canSprint)
        .op("LocalFixedUpdate", &GenericBehaviour::LocalFixedUpdate)
        .op("LocalLateUpdate", &GenericBehaviour::LocalLateUpdate)
        .op("OnOverride", &GenericBehaviour::OnOverride);
}

}  // namespace game
