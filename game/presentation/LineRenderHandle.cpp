#include "game/presentation/LineRenderHandle.hpp"

namespace game {

// Only the end that `to_target` selects at this moment is looked up; the other reference keeps
// whatever the scene gave it.
void LineRenderHandle::first_frame() {
    if (to_target) target_ = eng::engine().find_with_tag("pickpoint");
    else hospital = eng::engine().find_with_tag("hospital");
    lineR = get_component<eng::LineRenderer>();
    line_material = lineR->material_instance();
}

void LineRenderHandle::every_frame() {
    bool drawn = false;
    if (target_ && to_target) draw_to(*target_), drawn = true;
    if (!to_target && hospital) draw_to(*hospital), drawn = true;
    // With its target gone (a point removes itself) the line would stay frozen where it last
    // pointed; it hides instead until it has something to point at.
    if (lineR->enabled() != drawn) lineR->set_enabled(drawn);
}

void LineRenderHandle::draw_to(eng::Object& end) {
    eng::Vec3 from = object().position();
    eng::Vec3 to = end.position();
    lineR->set_position(0, from);
    lineR->set_position(1, to);
    // Also sets the tiling: 12 units give 4 repeats.
    distance = eng::distance(from, to);
    // One texture repeat every 3 units, whatever the length.
    line_material->tiling.x = distance / 3.0f;
}

void register_LineRenderHandle() {
    eng::register_class<LineRenderHandle>("LineRenderHandle")
        .field("lineR", &LineRenderHandle::lineR)
        .field("line_material", &LineRenderHandle::line_material)
        .field("to_target", &LineRenderHandle::to_target)
        .field("target_", &LineRenderHandle::target_)
        .field("hospital", &LineRenderHandle::hospital)
        .field("distance", &LineRenderHandle::distance)
        .field("counter", &LineRenderHandle::counter)
        .field("min_distance_target", &LineRenderHandle::min_distance_target);
}

}  // namespace game
