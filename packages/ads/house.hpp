#pragma once
// What the ads and consent layers share: the queue that brings their events onto the main
// thread, their start-of-frame work, and the interface pieces their surfaces are built from.
//
// Every callback of either layer reaches the game through post(): it runs on the main thread
// at the start of the next frame, whichever thread raised it.
#include <functional>
#include <string>
#include <string_view>

#include "engine/interface.hpp"
#include "engine/engine.hpp"

namespace pkg::house {

// Any thread: runs `fn` on the main thread at the start of the next frame, in posting order.
void post(std::function<void()> fn);
bool on_main_thread();
// Main thread: posts `fn` once `real_seconds` of real time have passed (the layers' latencies).
void after(double real_seconds, std::function<void()> fn);

// A layer's start-of-frame work and its reset when a new engine starts. Each frame: every
// `tick` (timers come due and post their events; a modal surface reads its keys), then the queue
// runs, then, while any `modal` says so, the game's input of this frame is dropped.
struct Client {
    void (*tick)(eng::Engine&) = nullptr;
    bool (*modal)() = nullptr;
    void (*reset)() = nullptr;
};
// Hooks the layers into the running engine; a new engine drops what belonged to the last one.
void attach(eng::Engine& e);
void add_client(const Client& c);

// ---- interface pieces (canvas units of the 1280x720 reference canvas) ----
// A kept root object with a canvas drawn above the game's own.
eng::Object& overlay_root(std::string_view name, int sort_order);
eng::RectTransform& place(eng::Object& o, eng::Vec2 anchor_min, eng::Vec2 anchor_max, eng::Vec2 offset,
                          eng::Vec2 size);
eng::Object& panel(eng::Object& parent, std::string name, eng::Color color);
eng::Text& label(eng::Object& parent, std::string name, std::string text, int font_size, eng::Color color,
                 eng::TextAlign align);
// A button whose click runs `on_click` (on the main thread, as clicks are).
eng::Object& button(eng::Object& parent, std::string name, std::string caption, std::function<void()> on_click);

// The component behind house buttons: a click calls `action`.
class HouseAction : public eng::Component {
public:
    std::function<void()> action;
    void press() {
        if (action) action();
    }
};

void register_house();

}  // namespace pkg::house
