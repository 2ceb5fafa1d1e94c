#include "app/window_app.hpp"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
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
#include "platform/gl_util.hpp"
#include "platform/graphics_quality.hpp"
#include "platform/inspector.hpp"
#include "platform/scene_renderer.hpp"
#include "platform/ui_layout.hpp"
#include "platform/ui_renderer.hpp"
#include "platform/window.hpp"

namespace app {

namespace {

constexpr const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr eng::Vec2 kTouchDesign{1280, 720};  // the canvas size the touch controls are laid out for
constexpr int kPointers = 11;                 // the mouse and ten fingers

// One pointer held on the screen: what it pressed.
struct Press {
    bool down = false;
    eng::Ref<eng::Object> handler;  // a Button or PointerEvents object
    bool touch_controls = false;    // handed to the on-screen joysticks and buttons instead
};

bool parse_int(std::string_view s, int& v) {
    // The length limit keeps the value far inside the range of int. The end test refuses trailing
    // characters, such as those in "720p".
    if (s.empty() || s.size() > 6) return false;
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    return r.ec == std::errc{} && r.ptr == s.data() + s.size();
}

// Picking the tier at start: each tier from the top gets a few frames to settle and a few to be
// timed; the first whose median leaves room under 60 frames a second stays.
constexpr int kSettleFrames = 5;
constexpr int kTimedFrames = 20;
constexpr double kPickBudgetMs = 14.0;
constexpr const char* kQualityKey = "quality";

class WindowLoop {
public:
    WindowLoop(eng::Engine& e, const WindowOptions& o) : e_(e), o_(o) {}
    int run();

private:
    bool choose_quality(std::string& error);
    void apply_quality(plat::Quality q);
    void pick_step(double ms);
    void print_bench();
    void handle(const plat::Event& ev);
    void pointer_down(const plat::Event& ev);
    void pointer_up(const plat::Event& ev);
    void follow_app_requests();

    eng::Engine& e_;
    const WindowOptions& o_;
    plat::Window window_;
    plat::SceneRenderer scene_;
    plat::UiRenderer ui_;
    plat::Inspector inspector_;
    double frame_ms_ = 0;  // the last frame, input to swap (without waiting for the GPU)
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
    bool picking_ = false;  // measuring the first frames to choose the tier
    int pick_frame_ = 0;
    std::vector<double> times_;  // ms, of the frames being measured
    bool benching_ = false;
    int width_ = 0, height_ = 0;
    plat::CanvasFitter fitter_;
    eng::Vec2 touch_canvas_ = kTouchDesign;  // the touch controls' canvas units on this window
};

bool WindowLoop::choose_quality(std::string& error) {
    plat::Quality q = plat::Quality::High;
    int saved = e_.prefs->has(kQualityKey) ? e_.prefs->get(kQualityKey) : -1;
    if (!o_.quality.empty()) {
        plat::parse_quality(o_.quality, q);  // checked on the command line
    } else if (saved >= 0 && saved <= 2) {
        q = static_cast<plat::Quality>(saved);
    } else if (o_.screenshot.empty()) {  // a picture shows the moment asked for, not a second later
        picking_ = true;
        times_.reserve(static_cast<size_t>(std::max<long>(o_.bench_frames, kTimedFrames)));
    }
    if (!scene_.init(error, q)) return false;
    plat::graphics_quality::current = static_cast<int>(q);
    return true;
}

void WindowLoop::apply_quality(plat::Quality q) {
    std::string error;
    if (!scene_.set_quality(q, error)) {
        e_.log.error("Cannot draw at " + std::string(plat::quality_name(q)) + " quality: " + error);
        return;
    }
    plat::graphics_quality::current = static_cast<int>(q);
}

void WindowLoop::pick_step(double ms) {
    ++pick_frame_;
    if (pick_frame_ <= kSettleFrames) return;
    times_.push_back(ms);
    if (static_cast<int>(times_.size()) < kTimedFrames) return;
    FrameTimes t = summarise_frame_times(times_);
    plat::Quality q = scene_.quality();
    times_.clear();
    pick_frame_ = 0;
    if (t.median <= kPickBudgetMs || q == plat::Quality::Low) {
        picking_ = false;
        e_.log.info(fmt::format("Picture quality: {} ({:.1f} ms a frame)", plat::quality_name(q), t.median));
        return;
    }
    apply_quality(static_cast<plat::Quality>(static_cast<int>(q) - 1));
}

void WindowLoop::print_bench() {
    FrameTimes t = summarise_frame_times(times_);
    const plat::SceneRenderer::Stats& s = scene_.stats();
    fmt::print("bench: {} frames at {}x{}, quality {}, {}: median {:.2f} ms, p95 {:.2f} ms, worst {:.2f} ms; "
               "{} of {} objects drawn ({} outside the view), {} draw calls\n",
               times_.size(), width_, height_, plat::quality_name(scene_.quality()),
               o_.gles ? "OpenGL ES 3.0" : "OpenGL 3.3", t.median, t.p95, t.worst, s.meshes, s.objects, s.culled,
               s.draw_calls);
    std::fflush(stdout);
}

void WindowLoop::pointer_down(const plat::Event& ev) {
    Press& p = presses_[ev.pointer];
    if (p.down) return;
    p = Press{};
    p.down = true;
    eng::Vec2 at = plat::window_to_canvas({ev.x, ev.y}, touch_canvas_);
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
    e_.input.pointer = plat::window_to_canvas({ev.x, ev.y}, touch_canvas_);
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
            if (p.down || ev.pointer == 0) e_.input.pointer = plat::window_to_canvas({ev.x, ev.y}, touch_canvas_);
            if (p.down && p.touch_controls) {
                eng::Vec2 at = plat::window_to_canvas({ev.x, ev.y}, touch_canvas_);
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
    // With an app object of another type there are no requests to follow and this does nothing.
    auto* app = dynamic_cast<eng::HeadlessApp*>(e_.app.get());
    if (!app) return;
    if (app->quit_requested) running_ = false;
    // The window is called only when the wish differs from the state last applied, not once per
    // frame.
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
    wc.gles = o_.gles;
    wc.vsync = o_.bench_frames <= 0;  // a measured frame does not wait for the screen
    std::string error, note;
    if (!window_.open(wc, error)) {
        fmt::print(stderr, "Cannot open the game window ({}); run it with --headless.\n", error);
        return 1;
    }
    plat::set_gles(o_.gles);
    inspector_.attach(window_);
    inspector_.show(o_.inspector);
    if (!choose_quality(error) || !ui_.init(kFont, e_.assets_dir + "/sprites", error, note)) {
        fmt::print(stderr, "Cannot draw in the game window: {}\n", error);
        return 1;
    }
    if (!note.empty()) e_.log.info(note);
    if (!audio_.open(error)) e_.log.info("Sound is off: no sound device found");
    window_.set_screen_saver(true);
    events_.reserve(64);
    plat::graphics_quality::requested = -1;

    double last = window_.seconds();
    int target_fps = -1;
    long frame = 0;
    int code = 0;
    while (running_) {
        double start = window_.seconds();
        events_.clear();
        pressed_now_.clear();
        raw_.tapped.clear();
        raw_.mouse_dx = raw_.mouse_dy = raw_.wheel = 0;
        window_.poll(events_);
        // Canvases take the window's shape before presses are placed on them.
        window_.drawable_size(width_, height_);
        fitter_.fit(e_, width_, height_);
        touch_canvas_ = plat::fitted_canvas_size(kTouchDesign, {static_cast<float>(width_), static_cast<float>(height_)});
        for (const plat::Event& ev : events_) handle(ev);
        if (!running_) break;
        if (int r = plat::graphics_quality::requested; r >= 0) {  // the settings panel's choice
            plat::graphics_quality::requested = -1;
            picking_ = false;
            apply_quality(static_cast<plat::Quality>(r));
        }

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

        if (o_.before_frame)
            if (int r = o_.before_frame(dt); r >= 0) {
                code = r;
                break;
            }
        e_.frame(dt);
        ++frame;
        follow_app_requests();
        audio_.update(e_);

        plat::UiPointerState ups;
        hovered_ = plat::ui_hit(e_, mouse_, scratch_).handler;
        for (auto& p : presses_)
            if (p.down && p.handler) ups.pressed = p.handler.get();
        ups.hovered = hovered_.get();
        window_.drawable_size(width_, height_);
        fitter_.fit(e_, width_, height_);  // canvases the frame switched on
        scene_.render(e_, width_, height_);
        ui_.render(e_, width_, height_, ups);
        inspector_.draw(e_, {frame_ms_, &scene_}, width_, height_);

        // The tier is picked before anything is measured or pictured.
        bool settled = !picking_;
        bool last_frame = settled && o_.frames > 0 && frame >= o_.frames;
        if (!o_.screenshot.empty() && settled && (last_frame || (o_.frames <= 0 && frame >= 60))) {
            if (!window_.save_png(o_.screenshot, error)) {
                fmt::print(stderr, "Screenshot failed: {}\n", error);
                code = 1;
            }
            break;
        }
        window_.swap();
        frame_ms_ = (window_.seconds() - start) * 1000.0;
        if (picking_ || benching_) {
            window_.finish();
            double ms = (window_.seconds() - start) * 1000.0;
            if (picking_) {
                pick_step(ms);
            } else {
                times_.push_back(ms);
                if (static_cast<long>(times_.size()) >= o_.bench_frames) {
                    print_bench();
                    break;
                }
            }
            continue;
        }
        if (o_.bench_frames > 0 && (o_.frames <= 0 || frame >= o_.frames)) {
            benching_ = true;
            times_.clear();
            continue;
        }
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
    inspector_.shutdown();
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
    // Splitting happens at the first x, so "800x600x2" fails here because "600x2" is not a number.
    // The outputs are written only after both parts pass, which leaves the caller's defaults
    // intact on failure.
    if (!parse_int(text.substr(0, x), w) || !parse_int(text.substr(x + 1), h)) return false;
    if (w < 160 || h < 120 || w > 16384 || h > 16384) return false;
    width = w;
    height = h;
    return true;
}

FrameTimes summarise_frame_times(std::vector<double>& ms) {
    FrameTimes t;
    if (ms.empty()) return t;
    std::sort(ms.begin(), ms.end());
    size_t n = ms.size();
    t.median = n % 2 ? ms[n / 2] : (ms[n / 2 - 1] + ms[n / 2]) / 2;
    t.p95 = ms[std::min(n - 1, static_cast<size_t>(std::ceil(0.95 * static_cast<double>(n))) - 1)];
    t.worst = ms.back();
    return t;
}

int run_window(eng::Engine& e, const WindowOptions& o) {
    // The loop keeps references to both arguments; they stay valid because this call returns only
    // when the loop has ended.
    WindowLoop loop(e, o);
    return loop.run();
}

}  // namespace app
