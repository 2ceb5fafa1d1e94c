/*
 * Turns the scene's canvases into geometry for drawing and hit-testing. ui_canvases gathers the
 * top-level canvases in drawing order, and the fitter and the hit test both start from that list.
 * The fitter overwrites each canvas's reference_size for the current window, so it has to run
 * before the hit test for presses to use the new size. fill_polygon stands apart as pure geometry,
 * with no access to the scene.
 */
#include "platform/ui_layout.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace plat {

void ui_canvases(eng::Engine& e, std::vector<eng::Canvas*>& out) {
    out.clear();
    e.for_each_object(
        [&](eng::Object& o) {
            if (o.destroyed()) return true;
            auto* c = o.get_component<eng::Canvas>();
            if (!c || !c->enabled()) return true;
            // The canvas above is not asked whether it is enabled, so disabling an outer canvas
            // drops the ones nested in it from the list as well.
            for (const eng::Object* p = o.parent(); p; p = p->parent())
                if (p->get_component<eng::Canvas>()) return true;  // drawn with the canvas above it
            out.push_back(c);
            return true;
        },
        false);
    // Insertion sort: stable, and no scratch memory.
    for (size_t i = 1; i < out.size(); ++i)
        for (size_t j = i; j > 0 && out[j - 1]->sort_order > out[j]->sort_order; --j) std::swap(out[j - 1], out[j]);
}

eng::Vec2 fitted_canvas_size(eng::Vec2 design, eng::Vec2 window_px) {
    // The negated comparisons also catch NaN; past this line both divisors are positive.
    if (!(design.x > 0) || !(design.y > 0) || !(window_px.x > 0) || !(window_px.y > 0)) return design;
    // The tighter axis sets the scale. A 1280x720 design in a 1920x1440 window gets min(1.5, 2) =
    // 1.5, and so a canvas of 1280x960.
    float scale = std::min(window_px.x / design.x, window_px.y / design.y);
    return {window_px.x / scale, window_px.y / scale};
}

void CanvasFitter::fit(eng::Engine& e, int width, int height) {
    ui_canvases(e, scratch_);
    eng::Vec2 px{static_cast<float>(width), static_cast<float>(height)};
    for (eng::Canvas* c : scratch_) {
        auto [it, fresh] = seen_.try_emplace(c);
        Entry& en = it->second;
        // A new canvas, one in a freed one's place, or one the game resized: its size is the design.
        if (fresh || en.life.lock() != c->life() || !(c->reference_size == en.applied)) {
            en.life = c->life();
            en.design = c->reference_size;
        }
        // Always fitted from the stored design. Refitting the last result would lose the shape:
        // 1280x960 from a tall window would not return to 1280x720 in a 1920x1080 one. A
        // reference_size that differs from applied on the next call was set elsewhere and becomes
        // the new design.
        en.applied = c->reference_size = fitted_canvas_size(en.design, px);
    }
    if (seen_.size() > 4 * scratch_.size() + 16)  // forget canvases long gone
        for (auto it = seen_.begin(); it != seen_.end();)
            it = it->second.life.expired() ? seen_.erase(it) : std::next(it);
}

eng::Vec2 window_to_canvas(eng::Vec2 w, eng::Vec2 reference) {
    return {w.x * reference.x, (1.0f - w.y) * reference.y};
}

UiHit ui_hit(eng::Engine& e, eng::Vec2 window01, std::vector<eng::Canvas*>& scratch) {
    ui_canvases(e, scratch);
    UiHit hit;
    for (eng::Canvas* c : scratch) {
        eng::Vec2 p = window_to_canvas(window01, c->reference_size);
        ui_walk(*c, [&](eng::Object& o, const eng::Rect& r) {
            // A miss ends only this object's turn. The walk still visits its children, so a child
            // reaching outside its parent can be hit.
            if (!r.contains(p)) return;
            auto enabled = [](const eng::Component* k) { return k && k->enabled(); };
            if (enabled(o.get_component<eng::Image>()) || enabled(o.get_component<eng::Button>()) ||
                enabled(o.get_component<eng::PointerEvents>()))
                hit.graphic = &o;  // later in drawing order is on top
        });
    }
    // The climb starts at the graphic itself and stops after the first object with a canvas, so a
    // press in a nested canvas does not reach a button outside it. Interactable is not looked at,
    // so a greyed button still becomes the handler.
    for (eng::Object* o = hit.graphic; o; o = o->parent()) {
        auto* b = o->get_component<eng::Button>();
        auto* pe = o->get_component<eng::PointerEvents>();
        if ((b && b->enabled()) || (pe && pe->enabled())) {
            hit.handler = o;
            break;
        }
        if (o->get_component<eng::Canvas>()) break;
    }
    return hit;
}

int fill_polygon(eng::FillMethod method, float amount, const eng::Rect& r, eng::Vec2 out[12]) {
    float x0 = r.x, y0 = r.y, x1 = r.x + r.width, y1 = r.y + r.height;
    amount = std::clamp(amount, 0.0f, 1.0f);
    switch (method) {
        case eng::FillMethod::None:
            out[0] = {x0, y0}, out[1] = {x1, y0}, out[2] = {x1, y1}, out[3] = {x0, y1};
            return 4;
        case eng::FillMethod::Horizontal: {
            float xe = x0 + r.width * amount;
            out[0] = {x0, y0}, out[1] = {xe, y0}, out[2] = {xe, y1}, out[3] = {x0, y1};
            return 4;
        }
        case eng::FillMethod::Vertical: {
            float ye = y0 + r.height * amount;
            out[0] = {x0, y0}, out[1] = {x1, y0}, out[2] = {x1, ye}, out[3] = {x0, ye};
            return 4;
        }
        default: break;
    }
    eng::Vec2 c;
    float start, sweep;  // degrees, counter-clockwise from +x; the fill runs clockwise
    if (method == eng::FillMethod::Radial90) c = {x0, y0}, start = 90, sweep = 90;
    else if (method == eng::FillMethod::Radial180) c = {(x0 + x1) / 2, y0}, start = 180, sweep = 180;
    else c = {(x0 + x1) / 2, (y0 + y1) / 2}, start = 270, sweep = 360;
    float end = start - sweep * amount;
    // Follows a ray from the pivot to the nearest side it heads for. Tiny components are ignored:
    // for Radial180 at 180 degrees the sine is not exactly zero in floats, and dividing by it
    // would put the point back on the pivot.
    auto boundary = [&](float deg) {
        float a = deg * eng::kDeg2Rad;
        float dx = std::cos(a), dy = std::sin(a);
        float t = FLT_MAX;
        if (dx > 1e-6f) t = std::min(t, (x1 - c.x) / dx);
        if (dx < -1e-6f) t = std::min(t, (x0 - c.x) / dx);
        if (dy > 1e-6f) t = std::min(t, (y1 - c.y) / dy);
        if (dy < -1e-6f) t = std::min(t, (y0 - c.y) / dy);
        if (t == FLT_MAX) t = 0;
        return eng::Vec2{std::clamp(c.x + dx * t, x0, x1), std::clamp(c.y + dy * t, y0, y1)};
    };
    int n = 0;
    out[n++] = c;
    out[n++] = boundary(start);
    // Corners passed on the way keep the edges straight: those strictly inside the sweep, in
    // clockwise order.
    const eng::Vec2 corners[4] = {{x1, y1}, {x0, y1}, {x0, y0}, {x1, y0}};
    float swept = sweep * amount;
    float dist[4];
    int order[4], m = 0;
    for (int i = 0; i < 4; ++i) {
        eng::Vec2 d{corners[i].x - c.x, corners[i].y - c.y};
        if (std::fabs(d.x) < 1e-6f && std::fabs(d.y) < 1e-6f) continue;  // the pivot itself
        float deg = std::atan2(d.y, d.x) * eng::kRad2Deg;
        // Degrees clockwise from the start. Adding 720 keeps the dividend positive, because fmod
        // keeps its sign.
        float cw = std::fmod(start - deg + 720.0f, 360.0f);
        // A corner at either end of the sweep is already a boundary point. On a square, Radial90
        // at 0.5 sweeps 45 degrees and ends at the top right corner, giving three points.
        if (cw > 1e-3f && cw < swept - 1e-3f) {
            dist[m] = cw;
            order[m++] = i;
        }
    }
    for (int i = 1; i < m; ++i)
        for (int j = i; j > 0 && dist[j - 1] > dist[j]; --j) {
            std::swap(dist[j - 1], dist[j]);
            std::swap(order[j - 1], order[j]);
        }
    for (int i = 0; i < m; ++i) out[n++] = corners[order[i]];
    out[n++] = boundary(end);
    return n;
}

}  // namespace plat
