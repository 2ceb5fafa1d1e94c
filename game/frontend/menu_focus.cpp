/*
 * Moves a highlight between buttons by arrow key and clicks the highlighted one. Each arrow press
 * runs move, which gathers the front panel's buttons afresh, picks a target and hands it to focus.
 * The focused button outlives the frame, so it is tested again before a click and dropped once it
 * can't be pressed.
 */
#include "game/frontend/menu_focus.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/registry.hpp"

namespace game {

namespace {

bool pressable(const eng::Button& b) {
    return b.interactable && b.enabled() && b.object().active_in_hierarchy() && !b.object().destroyed();
}

// A button without a RectTransform counts as lying at the origin.
eng::Vec2 centre(const eng::Button& b) {
    if (auto* rt = b.get_component<eng::RectTransform>()) return rt->canvas_rect().center();
    return {0, 0};
}

struct Arrow {
    const char* key;
    eng::Vec2 dir;
};
// Canvas y grows upwards. The order also ranks the keys, as every_frame acts on the first one
// found down.
constexpr Arrow kArrows[] = {{"up", {0, 1}}, {"down", {0, -1}}, {"left", {-1, 0}}, {"right", {1, 0}}};

}  // namespace

void menu_focus::gather() {
    candidates_.clear();
    const auto& panels = object().children();
    // Goes from the last child back and stops at the first panel that leaves a candidate.
    // Filtering inside the loop lets a panel with only disabled buttons be passed over.
    for (size_t i = panels.size(); i-- > 0 && candidates_.empty();) {
        eng::Object& panel = *panels[i];
        if (!panel.active_in_hierarchy()) continue;
        panel.get_components_in_children(candidates_);
        std::erase_if(candidates_, [](eng::Button* b) { return !pressable(*b); });
    }
}

void menu_focus::focus(eng::Button* b) {
    focused_ = b;
    if (!frame) return;
    if (!b) {
        frame->set_active(false);
        return;
    }
    frame->set_parent(&b->object(), false);
    frame->set_active(true);
}

void menu_focus::move(eng::Vec2 dir) {
    gather();
    eng::Button* current = focused_.get();
    bool still_here = current && std::find(candidates_.begin(), candidates_.end(), current) != candidates_.end();
    // With no usable focus, the first arrow press only lands on the first candidate and its
    // direction is ignored.
    if (!still_here) {
        focus(candidates_.empty() ? nullptr : candidates_.front());
        return;
    }
    // The nearest button in the arrow's direction, a sideways step counting double.
    eng::Vec2 from = centre(*current);
    eng::Button* best = nullptr;
    float best_cost = std::numeric_limits<float>::max();
    for (eng::Button* b : candidates_) {
        if (b == current) continue;
        eng::Vec2 to = centre(*b);
        eng::Vec2 d{to.x - from.x, to.y - from.y};
        float along = d.x * dir.x + d.y * dir.y;
        // Drops buttons behind or level with the current one. Going right from (0,0), a button at
        // (100,0) costs 100 and one at (60,30) costs 60 + 2 * 30 = 120, so the farther one wins.
        if (along <= 1) continue;
        float side = std::fabs(d.x * dir.y - d.y * dir.x);
        float cost = along + 2 * side;
        if (cost < best_cost) best_cost = cost, best = b;
    }
    if (best) focus(best);
}

void menu_focus::every_frame() {
    eng::Input& in = eng::input();
    for (const Arrow& a : kArrows)
        if (in.key_down(a.key)) {
            move(a.dir);
            return;
        }
    if (in.key_down("return") || in.key_down("space")) {
        eng::Button* b = focused_.get();
        if (b && pressable(*b)) b->click();
        return;
    }
    // The highlight goes with its button when a panel closes.
    if (focused_ && !pressable(*focused_)) focus(nullptr);
}

void register_menu_focus() {
    eng::register_class<menu_focus>("menu_focus").field("frame", &menu_focus::frame);
}

}  // namespace game
