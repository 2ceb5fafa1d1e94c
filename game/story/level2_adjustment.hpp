#pragma once
// Level-2 set-up: the ambulance and the robot at their poses, the route's last marker on.
#include <string>

#include "engine/engine.hpp"

namespace game {

class level2_adjustment : public eng::Behaviour {
public:
    eng::Ref<eng::Object> ambu_pos;
    eng::Ref<eng::Object> robo_pos;
    eng::Ref<eng::Object> robot;
    eng::Ref<eng::Object> ambulance;
    eng::Ref<eng::Object> last_particle;

    void when_enabled() override;
    void load_level(std::string level_name);
};

void register_level2_adjustment();

}  // namespace game
