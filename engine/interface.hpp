#pragma once
// Interface components: labels, images, buttons, pointer events, canvases and rectangles.
//
// Scene-file names (class: field names; operations in brackets); every component also has
// the engine's own `enabled` flag. Enumerations load by their lower-case names.
//
//   Text          text, font, font_size (14), color, alignment (upper_left)  [set_text(string)]
//   Image         sprite, color, fill_method (none), fill_amount (1, kept within 0..1)
//                 [set_fill_amount(float)]
//   Button        interactable (true), on_click  [click()]
//   PointerEvents on_pointer_down, on_pointer_up  [pointer_down(), pointer_up()]
//   RectTransform anchor_min (0.5,0.5), anchor_max (0.5,0.5), pivot (0.5,0.5), offset (0,0), size (100,100)
//   Canvas        sort_order (0), reference_size (1280,720)
#include <array>
#include <string>
#include <string_view>

#include "engine/engine.hpp"

namespace eng {

// UTF-8: number of characters, and the first `n` characters. A stray byte counts as one character.
size_t utf8_length(std::string_view s);
std::string utf8_prefix(std::string_view s, size_t n);

// ---- interface ----
enum class TextAlign {
    UpperLeft, UpperCenter, UpperRight, MiddleLeft, MiddleCenter, MiddleRight, LowerLeft, LowerCenter, LowerRight
};
template <>
struct EnumNames<TextAlign> {
    static constexpr std::array names{"upper_left",  "upper_center", "upper_right", "middle_left", "middle_center",
                                      "middle_right", "lower_left",   "lower_center", "lower_right"};
};

class Text : public Component {
public:
    std::string text;  // UTF-8
    std::string font;
    int font_size = 14;
    Color color{0.2f, 0.2f, 0.2f, 1};
    TextAlign alignment = TextAlign::UpperLeft;
    void set_text(const std::string& t) { text = t; }
};

enum class FillMethod { None, Horizontal, Vertical, Radial90, Radial180, Radial360 };
template <>
struct EnumNames<FillMethod> {
    static constexpr std::array names{"none", "horizontal", "vertical", "radial_90", "radial_180", "radial_360"};
};

class Image : public Component {
public:
    std::string sprite;
    Color color;
    FillMethod fill_method = FillMethod::None;  // None draws the whole sprite

    float fill_amount() const { return fill_amount_; }
    void set_fill_amount(float v);  // kept within 0..1; not-a-number counts as 0

private:
    float fill_amount_ = 1;
};

class Button : public Component {
public:
    bool interactable = true;
    Event on_click;
    // Fires on_click when interactable, enabled and on an active object.
    void click();
};

class PointerEvents : public Component {
public:
    Event on_pointer_down;
    Event on_pointer_up;
    // Fire when enabled and on an active object.
    void pointer_down();
    void pointer_up();
};

// Rectangles are in reference-canvas units, origin bottom left, y up.
struct Rect {
    float x = 0, y = 0, width = 0, height = 0;
    bool contains(Vec2 p) const { return p.x >= x && p.x <= x + width && p.y >= y && p.y <= y + height; }
    Vec2 center() const { return {x + width / 2, y + height / 2}; }
    friend bool operator==(const Rect&, const Rect&) = default;
};

class Canvas : public Component {
public:
    int sort_order = 0;              // higher draws on top
    Vec2 reference_size{1280, 720};  // screen-space overlay scaled from this size
};

// Place of a panel, button, label or image inside its parent's rectangle.
// anchor_min/max pick a region of the parent (0..1); with equal anchors, `size` is the size and
// `offset` moves the pivot from the anchor point; with spread anchors, `size` adds to the region.
class RectTransform : public Component {
public:
    Vec2 anchor_min{0.5f, 0.5f};
    Vec2 anchor_max{0.5f, 0.5f};
    Vec2 pivot{0.5f, 0.5f};
    Vec2 offset{0, 0};
    Vec2 size{100, 100};

    Rect rect_in(const Rect& parent) const;
    // Rectangle on the nearest Canvas above (or on) this object; objects without a
    // RectTransform pass their parent's rectangle through.
    Rect canvas_rect() const;
};

}  // namespace eng
