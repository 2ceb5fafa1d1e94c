#include "app/window_app.hpp"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "engine/engine.hpp"
#include "engine/interface.hpp"
#include "packages/ads/ads.hpp"
#include "packages/input_devices.hpp"
#include "packages/touch_controls.hpp"
#include "platform/audio_device.hpp"
#include "platform/scene_renderer.hpp"
#include "platform/ui_layout.hpp"
#include "platform/ui_renderer.hpp"
#include "platform/window.hpp"

namespace app {

namespace {

constexpr const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr eng::Vec2 kTouchCanvas{1280, 720};  // the touch controls' canvas units
constexpr int kPointers = 11;                 // the mouse and ten fingers

// One pointer held on the screen: what it pressed.
struct Press {
    bool down = false;
    eng::Ref<eng::Object> handler;  // a Button or PointerEvents object
    bool touch_controls = false;    // handed to the on-screen joysticks and buttons instead
};

bool parse_int(std::string_view s, int& v) {
    if (s.empty() || s.size() > 6) return false;
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    return r.ec == std::errc{} && r.ptr == s.data() + s.size();
}

class WindowLoop {
public:
    WindowLoop(eng::Engine& e, const WindowOptions& o) : e_(e), o_(o) {}
    int run();

private:
    void handle(const plat::Event& ev);
    void pointer_down(const plat::Event& ev);
    void pointer_up(const plat::Event& ev);
    void follow_app_requests();

    eng::Engine& e_;
    const WindowOptions& o_;
    plat::Window window_;
    plat::SceneRenderer scene_;
    plat::UiRenderer ui_;
    plat::AudioDevice audio_;
    pkg::KeyboardMouseMapper keys_;
    pkg::GamepadMapper pad_;
    pkg::KeyboardMouseState raw_;
    std::set<std::string> pressed_now_;  // keys that went down in this frame's events
    std::vector<plat::Event> events_;
    std::vector<eng::Canvas*> scratch_;
    Press presses_[kPointers];
    eng::Vec2 mouse_{0.5f, 0.5f};  // 0..1 of the window
    eng::Ref<eng::Object> hovered_;
    bool running_ = true;
    bool mouse_captured_ = false;
    bool screen_sleep_ = true;
};

void WindowLoop::pointer_down(const plat::Event& ev) {
    Press& p = presses_[ev.pointer];
    if (p.down) return;
    p = Press{};
    p.down = true;
    eng::Vec2 at = plat::window_to_canvas({ev.x, ev.y}, kTouchCanvas);
    e_.input.pointer = at;
    // Interface buttons on top take the press; anything else goes to the touch controls.
    plat::UiHit hit = plat::ui_hit(e_, {ev.x, ev.y}, scratch_);
    if (hit.handler) {
        p.handler = hit.handler;
        if (auto* pe = hit.handler->get_component<eng::PointerEvents>()) pe->pointer_down();
        return;
    }
    p.touch_controls = pkg::touch_down(at.x, at.y, ev.pointer);
}

void WindowLoop::pointer_up(const plat::Event& ev) {
    Press& p = presses_[ev.pointer];
    if (!p.down) return;
    e_.input.pointer = plat::window_to_canvas({ev.x, ev.y}, kTouchCanvas);
    if (eng::Object* h = p.handler.get()) {
        if (auto* pe = h->get_component<eng::PointerEvents>()) pe->pointer_up();
        // A click is a press and release on the same button.
        if (auto* b = h->get_component<eng::Button>(); b && p.handler) {
            plat::UiHit hit = plat::ui_hit(e_, {ev.x, ev.y}, scratch_);
            if (hit.handler == h) b->click();
        }
    }
    if (p.touch_controls) pkg::touch_up(ev.pointer);
    p = Press{};
}

void WindowLoop::handle(const plat::Event& ev) {
    using K = plat::EventKind;
    switch (ev.kind) {
        case K::Quit: running_ = false; break;
        case K::KeyDown:
            raw_.held.insert(ev.key);
            pressed_now_.insert(ev.key);
            break;
        case K::KeyUp:
            raw_.held.erase(ev.key);
            // Down and up within one frame: the game still sees the press.
            if (pressed_now_.count(ev.key)) raw_.tapped.insert(ev.key);
            break;
        case K::PointerDown:
            if (ev.pointer == 0) mouse_ = {ev.x, ev.y};
            pointer_down(ev);
            break;
        case K::PointerMove: {
            if (ev.pointer == 0) mouse_ = {ev.x, ev.y};
            Press& p = presses_[ev.pointer];
            if (p.down || ev.pointer == 0) e_.input.pointer = plat::window_to_canvas({ev.x, ev.y}, kTouchCanvas);
            if (p.down && p.touch_controls) {
                eng::Vec2 at = plat::window_to_canvas({ev.x, ev.y}, kTouchCanvas);
                pkg::touch_move(at.x, at.y, ev.pointer);
            }
            break;
        }
        case K::PointerUp: pointer_up(ev); break;
        case K::MouseMotion:
            // The mouse looks around only while the right button is held or the game holds the
            // cursor; otherwise it is a pointer for the on-screen controls.
            if (mouse_captured_ || raw_.held.count("mouse 1")) {
                raw_.mouse_dx += ev.dx;
                raw_.mouse_dy += ev.dy;
            }
            break;
        case K::Wheel: raw_.wheel += ev.dy; break;
        // Listeners hear only changes, so a minimise that also loses focus counts once.
        case K::Background: pkg::ads::set_app_state(pkg::ads::AppState::Background); break;
        case K::Foreground: pkg::ads::set_app_state(pkg::ads::AppState::Foreground); break;
    }
}

void WindowLoop::follow_app_requests() {
    auto* app = dynamic_cast<eng::HeadlessApp*>(e_.app.get());
    if (!app) return;
    if (app->quit_requested) running_ = false;
    if (app->cursor_locked != mouse_captured_) {
        mouse_captured_ = app->cursor_locked;
        window_.set_mouse_captured(mouse_captured_);
    }
    if (app->screen_sleep != screen_sleep_) {
        screen_sleep_ = app->screen_sleep;
        window_.set_screen_saver(screen_sleep_);
    }
}

int WindowLoop::run() {
    plat::WindowConfig wc;
    wc.width = o_.width;
    wc.height = o_.height;
    wc.fullscreen = o_.fullscreen;
    std::string error, note;
    if (!window_.open(wc, error)) {
        fmt::print(stderr, "Cannot open the game window ({}); run it with --headless.\n", error);
        return 1;
    }
    if (!scene_.init(error) || !ui_.init(kFont, e_.assets_dir + "/sprites", error, note)) {
        fmt::print(stderr, "Cannot draw in the game window: {}\n", error);
        return 1;
    }
    if (!note.empty()) e_.log.info(note);
    if (!audio_.open(error)) e_.log.info("Sound is off: no sound device found");
    window_.set_screen_saver(true);
    events_.reserve(64);

    double last = window_.seconds();
    int target_fps = -1;
    long frame = 0;
    int code = 0;
    while (running_) {
        events_.clear();
        pressed_now_.clear();
        raw_.tapped.clear();
        raw_.mouse_dx = raw_.mouse_dy = raw_.wheel = 0;
        window_.poll(events_);
        for (const plat::Event& ev : events_) handle(ev);
        if (!running_) break;

        double now = window_.seconds();
        float dt = o_.fixed_dt > 0 ? o_.fixed_dt : static_cast<float>(std::clamp(now - last, 0.0, 0.1));
        if (frame == 0 && o_.fixed_dt <= 0) dt = 1.0f / 60.0f;
        last = now;

        keys_.update(raw_, dt, e_.input);
        plat::PadState ps = window_.pad();
        pkg::GamepadState gs;
        gs.connected = ps.connected;
        gs.left_x = ps.axes[0], gs.left_y = ps.axes[1], gs.right_x = ps.axes[2], gs.right_y = ps.axes[3];
        gs.left_trigger = ps.axes[4], gs.right_trigger = ps.axes[5];
        for (size_t i = 0; i < gs.buttons.size() && i < ps.buttons.size(); ++i) gs.buttons[i] = ps.buttons[i];
        pad_.update(gs, dt, e_.input);

        e_.frame(dt);
        ++frame;
        follow_app_requests();
        audio_.update(e_);

        plat::UiPointerState ups;
        hovered_ = plat::ui_hit(e_, mouse_, scratch_).handler;
        for (auto& p : presses_)
            if (p.down && p.handler) ups.pressed = p.handler.get();
        ups.hovered = hovered_.get();
        int w = 0, h = 0;
        window_.drawable_size(w, h);
        scene_.render(e_, w, h);
        ui_.render(e_, w, h, ups);

        bool last_frame = o_.frames > 0 && frame >= o_.frames;
        if (!o_.screenshot.empty() && (last_frame || (o_.frames <= 0 && frame >= 60))) {
            if (!window_.save_png(o_.screenshot, error)) {
                fmt::print(stderr, "Screenshot failed: {}\n", error);
                code = 1;
            }
            break;
        }
        window_.swap();
        if (last_frame || !running_) break;

        // The game may ask for fewer frames than the screen shows; without vsync (or a request)
        // the loop still rests at 120 frames a second instead of spinning.
        if (auto* app = dynamic_cast<eng::HeadlessApp*>(e_.app.get())) target_fps = app->target_frame_rate;
        if (o_.fixed_dt <= 0) {
            double spare = 1.0 / (target_fps > 0 ? std::min(target_fps, 1000) : 120) - (window_.seconds() - now);
            if (spare > 0.001) std::this_thread::sleep_for(std::chrono::duration<double>(spare));
        }
    }
    audio_.close();
    ui_.shutdown();
    scene_.shutdown();
    window_.close();
    return code;
}

}  // namespace

bool parse_window_size(std::string_view text, int& width, int& height) {
    size_t x = text.find_first_of("xX");
    if (x == std::string_view::npos) return false;
    int w = 0, h = 0;
    if (!parse_int(text.substr(0, x), w) || !parse_int(text.substr(x + 1), h)) return false;
    if (w < 160 || h < 120 || w > 16384 || h > 16384) return false;
    width = w;
    height = h;
    return true;
}

int run_window(eng::Engine& e, const WindowOptions& o) {
    WindowLoop loop(e, o);
    return loop.run();
}

}  // namespace app
