#pragma once
// Counts its object's activations, so that a flash (off and on again) shows as one more enable.
#include "engine/registry.hpp"

namespace test {

class Activations : public eng::Behaviour {
public:
    int enables = 0;
    int disables = 0;
    void when_enabled() override { ++enables; }
    void when_disabled() override { ++disables; }
};

inline void register_activations() {
    static bool done = (eng::register_class<Activations>("TestActivations"), true);
    (void)done;
}

}  // namespace test
