#pragma once
// Guide line from its own object to the pickup point or the hospital.
#include "engine/mesh.hpp"

namespace game {

class LineRenderHandle : public eng::Behaviour {
public:
    eng::Material* line_material = nullptr;
    bool to_target = false;  // true: to `target_`, false: to `hospital`
    eng::Ref<eng::Object> target_;
    eng::Ref<eng::Object> hospital;
    float distance = 0;
    int counter = 0;
    float min_distance_target = 0;

    void first_frame() override;
    void every_frame() override;

private:
    friend void register_LineRenderHandle();
    eng::Ref<eng::LineRenderer> lineR;
    void draw_to(eng::Object& end);
};

void register_LineRenderHandle();

}  // namespace game
