#pragma once
// Interface layout on the window: the active canvases in drawing order, every object's rectangle
// on its canvas, and which button or pointer handler a point on the screen reaches.
//
// Canvas rectangles are reference units (origin bottom left, y up), exactly as
// RectTransform::canvas_rect gives them; a canvas is stretched over the whole window.
#include <vector>

#include "engine/engine.hpp"
#include "engine/interface.hpp"

namespace plat {

// Active, enabled canvases with no canvas above them, by sort_order (the lowest first, ties in
// scene order), into `out` (cleared first).
void ui_canvases(eng::Engine& e, std::vector<eng::Canvas*>& out);

// Visits the canvas's object and every active object below it in drawing order (parents before
// children, children in order) with its rectangle. A nested canvas starts again from its own
// reference size, like RectTransform::canvas_rect. `visit(Object&, const Rect&)`.
template <class F>
void ui_walk(eng::Canvas& canvas, F&& visit);

// Size a canvas laid out for `design` units takes on a window of `window_px` pixels: the design
// scaled to fit, then grown along the window's longer side, so nothing stretches, everything laid
// out for the design shape stays on the screen, and edge anchors follow the window's edges.
eng::Vec2 fitted_canvas_size(eng::Vec2 design, eng::Vec2 window_px);

// Keeps every top canvas sized for the window: its reference size becomes the fitted size of the
// size the scene gave it, so layout, drawing and presses all see the same rectangles.
class CanvasFitter {
public:
    void fit(eng::Engine& e, int width, int height);

private:
    struct Entry {
        std::weak_ptr<eng::Life> life;
        eng::Vec2 design, applied;
    };
    std::unordered_map<const eng::Canvas*, Entry> seen_;
    std::vector<eng::Canvas*> scratch_;
};

// Window point (0..1 across, 0..1 down from the top) to a canvas's reference units.
eng::Vec2 window_to_canvas(eng::Vec2 window01, eng::Vec2 reference);

struct UiHit {
    eng::Object* graphic = nullptr;  // the topmost Image, Button or PointerEvents under the point
    eng::Object* handler = nullptr;  // it or its nearest parent with a Button or PointerEvents
};
// What a press at `window01` lands on, topmost first (reverse drawing order).
UiHit ui_hit(eng::Engine& e, eng::Vec2 window01, std::vector<eng::Canvas*>& scratch);

// The part of an image's rectangle its fill shows, as a fan around out[0], in canvas units;
// returns the number of points (at most 8). Horizontal fills from the left, vertical from the
// bottom; radial fills turn clockwise: 90 about the bottom-left corner starting upwards, 180 about
// the bottom middle starting leftwards, 360 about the centre starting downwards.
int fill_polygon(eng::FillMethod method, float amount, const eng::Rect& r, eng::Vec2 out[12]);

// ---- template ----
namespace detail {
template <class F>
void ui_walk_object(eng::Object& o, const eng::Rect& parent, F& visit) {
    if (!o.active_in_hierarchy() || o.destroyed()) return;
    eng::Rect r = parent;
    // A canvas object covers its whole reference area; its own RectTransform does not place it.
    if (auto* c = o.get_component<eng::Canvas>())
        r = {0, 0, c->reference_size.x, c->reference_size.y};
    else if (auto* rt = o.get_component<eng::RectTransform>())
        r = rt->rect_in(r);
    visit(o, r);
    for (size_t i = 0; i < o.children().size(); ++i) ui_walk_object(*o.children()[i], r, visit);
}
}  // namespace detail

template <class F>
void ui_walk(eng::Canvas& canvas, F&& visit) {
    detail::ui_walk_object(canvas.object(), eng::Rect{}, visit);
}

}  // namespace plat
