#pragma once
// Common base of the robot's movement behaviours: an identity per class and the three
// operations the movement manager calls on the behaviour in control.
#include <string_view>

#include "engine/engine.hpp"

namespace game {

class BasicBehaviour;

class GenericBehaviour : public eng::Behaviour {
public:
    ~GenericBehaviour() override = 0;  // only its movement behaviours go on objects

    int speedFloat = 0;
    eng::Ref<BasicBehaviour> behaviourManager;
    int behaviourCode = 0;
    bool canSprint = true;

    void when_created() override;

    virtual void LocalFixedUpdate() {}
    virtual void LocalLateUpdate() {}
    virtual void OnOverride() {}

    int GetBehaviourCode() const { return behaviourCode; }
    bool AllowSprint() const { return canSprint; }
};

// Positive and never 0: 0 stands for "none" in the manager's current behaviour and lock.
int behaviour_code_of(std::string_view class_name);

void register_GenericBehaviour();

}  // namespace game
