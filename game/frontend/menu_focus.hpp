#pragma once
// Keyboard and gamepad use of a menu canvas: the arrow keys (the pad's cross) move a highlight
// between the pressable buttons of the front panel, Enter or space (the pad's A) presses the
// highlighted one. The front panel is the last shown child of the canvas that has a pressable
// button, so a dialogue over a panel takes the keys.
#include <vector>

#include "engine/interface.hpp"

namespace game {

class menu_focus : public eng::Behaviour {
public:
    eng::Ref<eng::Object> frame;  // the highlight, moved onto the focused button

    void every_frame() override;

    eng::Button* focused() const { return focused_.get(); }

private:
    void gather();
    void move(eng::Vec2 dir);
    void focus(eng::Button* b);

    eng::Ref<eng::Button> focused_;
    std::vector<eng::Button*> candidates_;
};

void register_menu_focus();

}  // namespace game
