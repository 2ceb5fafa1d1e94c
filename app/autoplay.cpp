#include "app/autoplay.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fmt/format.h>

#include "engine/interface.hpp"
#include "engine/physics.hpp"
#include "game/core/Data_Handler.hpp"
#include "game/frontend/level_manager.hpp"
#include "game/level/Game_Manager_.hpp"
#include "game/level/TimeController.hpp"
#include "game/level/statment_typing.hpp"
#include "game/route/after_taking_in_ambu.hpp"
#include "game/route/collision_manager.hpp"
#include "game/route/controlles_merge.hpp"
#include "game/route/particles_way_manager.hpp"
#include "game/route/simple_particle_script.hpp"
#include "game/story/level_3_last_part.hpp"
#include "game/story/level_3_simple_partilce.hpp"
#include "game/story/open_door.hpp"
#include "packages/touch_controls.hpp"
#include "app/scenario_rows.hpp"

namespace app {

namespace {

using eng::Vec3;

constexpr float kStuckSeconds = 10;
// The buttons a player presses to carry a level on, by the names they carry in every level.
constexpr const char* kButtons[] = {"call_btn", "ok_btn", "checkup_btn", "pickup_btn", "go_in_btn"};

Vec3 flat(Vec3 v) { return {v.x, 0, v.z}; }

float signed_angle(Vec3 from, Vec3 to) {
    from = flat(from);
    to = flat(to);
    // Left-handed, Y up: a positive angle turns right.
    float s = from.z * to.x - from.x * to.z;
    return std::atan2(s, eng::dot(from, to)) * eng::kRad2Deg;
}

// The markers the robot walks to: the route's, and those of a story scene that takes over the incident.
bool is_walk_marker(eng::Object& o) {
    return o.get_component<game::simple_particle_script>() || o.get_component<game::particles_way_manager>() ||
           o.get_component<game::level_3_simple_partilce>() || o.get_component<game::level_3_last_part>() ||
           o.get_component<game::open_door>();
}

bool is_marker(eng::Object& o) {
    return is_walk_marker(o) || o.get_component<game::after_taking_in_ambu>();
}

// Whether something `margin` metres round `p` reaches into the volume: it has set it off.
bool reaches(eng::Object& volume, const Vec3& p, float margin) {
    auto* c = volume.get_component<eng::Collider>();
    if (!c) return false;
    eng::Bounds b = c->bounds();
    return std::abs(p.x - b.center.x) < b.extents.x + margin && std::abs(p.z - b.center.z) < b.extents.z + margin;
}

// Whether a click at the drawn centre of `o` reaches it, through the mouse's hit test (a covering
// panel takes it), as the scenarios' `tap` aims.
bool clickable(eng::Engine& e, eng::Object& o) {
    TapAim a = aim_tap(e, o);
    return a.drawn && a.taker == &o;
}

}  // namespace

Autoplay::Autoplay(eng::Engine& e, std::FILE* out) : e_(e), out_(out) {}

void Autoplay::say(const std::string& line) {
    if (!out_) return;
    fmt::print(out_, "[{:7.1f} s] {}\n", e_.time.time, line);
    std::fflush(out_);
}

std::string Autoplay::clock() const {
    if (!game::TimeController::instance) return "--:--";
    double t = std::max(0.0, static_cast<double>(game::TimeController::instance->timeToCompleteLevel));
    int s = static_cast<int>(t);
    return fmt::format("{:02}:{:02}", s / 60, s % 60);
}

bool Autoplay::press_buttons() {
    if (press_wait_ > 0) return false;
    eng::Object* found = nullptr;
    e_.for_each_object(
        [&](eng::Object& o) {
            for (const char* name : kButtons)
                if (o.name == name) {
                    auto* b = o.get_component<eng::Button>();
                    if (b && b->interactable && b->enabled() && !pressed_.count(&o)) {
                        found = &o;
                        return false;
                    }
                }
            return true;
        },
        false);
    if (!found || !clickable(e_, *found)) return false;  // covered, or not drawn yet
    // What the dialogue said, before its OK goes.
    if (found->name == std::string("ok_btn") && found->parent())
        if (auto* typing = found->parent()->get_component<game::statment_typing>())
            for (auto& line : typing->UIText)
                if (line) say("dialogue: " + line->text);
    say(fmt::format("press {} (time left {})", found->name, clock()));
    pressed_.insert(found);
    release();
    found->get_component<eng::Button>()->click();
    press_wait_ = 0.4f;
    return true;
}

Autoplay::Target Autoplay::choose(Mode m, const Vec3& from) {
    Target best;
    float best_d = 1e30f;
    auto& gm = *game::Game_Manager_::instance;
    eng::Object& level = *gm.levels_[game::level_manager::current_level];
    // Walking: the marker of the incident first, then the patient point, then the way back in.
    int best_rank = 99;
    std::vector<eng::Object*> stack{&level};
    while (!stack.empty()) {
        eng::Object* o = stack.back();
        stack.pop_back();
        if (!o->active_in_hierarchy()) continue;
        for (auto& c : o->children()) stack.push_back(c.get());
        if (visited_.count(o)) continue;
        int rank = 99;
        if (m == Mode::Car) {
            if (is_marker(*o) || o->get_component<game::controlles_merge>()) rank = 0;
        } else {
            if (is_walk_marker(*o)) rank = 0;
            else if (o->get_component<game::collision_manager>()) rank = 1;
            else if (o->get_component<game::controlles_merge>()) rank = 2;
        }
        if (rank == 99) continue;
        float d = eng::distance(flat(o->position()), flat(from));
        if (rank < best_rank || (rank == best_rank && d < best_d)) {
            best_rank = rank;
            best_d = d;
            best = {o, o->position()};
        }
    }
    return best;
}

void Autoplay::note_progress(const Target& t, const Vec3& from, float dt) {
    float d = eng::distance(flat(t.at), flat(from));
    if (t.object != target_) {
        target_ = t.object;
        best_ = d;
        since_better_ = 0;
        say(fmt::format("heading for {} ({:.0f} m, time left {})", t.object->name, d, clock()));
        return;
    }
    if (d < best_ - 0.5f) {
        best_ = d;
        since_better_ = 0;
    } else {
        since_better_ += dt;
    }
}

void Autoplay::release() {
    auto& in = eng::input();
    in.set_axis("Horizontal", 0);
    in.set_axis("Vertical", 0);
    if (joystick_held_ && joystick_)
        if (auto* j = joystick_->get_component<pkg::TouchJoystick>()) j->pointer_up(0);
    joystick_held_ = false;
}

void Autoplay::drive(const Target& t, float dt) {
    auto& gm = *game::Game_Manager_::instance;
    eng::Object& car = *gm.Car_;
    Vec3 to = flat(t.at - car.position());
    float dist = to.length();
    float err = signed_angle(car.forward(), to);
    float speed = 0;
    if (auto* rb = car.get_component<eng::Rigidbody>()) speed = eng::dot(rb->velocity(), car.forward());
    auto& in = eng::input();
    if (std::getenv("MEDIBOT_AUTOPLAY_TRACE"))
        say(fmt::format("car at {:.1f} {:.1f} speed {:.1f} err {:.0f} dist {:.1f} turning {}", car.position().x,
                        car.position().z, speed, err, dist, turning_));
    if (reverse_for_ > 0) {
        reverse_for_ -= dt;
        in.set_axis("Vertical", -1);
        in.set_axis("Horizontal", reverse_steer_);
        return;
    }
    // The way lies behind: back up turning the tail away from it, so the nose comes round (a
    // three-point turn), then go on forwards.
    // Also when the target lies inside the turning circle: circling would never reach it.
    if (!turning_ && ((std::abs(err) > 110 && dist > 8) || (std::abs(err) > 70 && dist < 14))) {
        turning_ = true;
        turn_sign_ = err > 0 ? 1.0f : -1.0f;  // kept: straight behind, the sign of the error flickers
    }
    if (turning_ && std::abs(err) < 40) turning_ = false;
    if (turning_) {
        if (speed > 1) {
            in.set_axis("Vertical", -1);  // brake first
            in.set_axis("Horizontal", 0);
        } else {
            in.set_axis("Vertical", -0.6f);
            in.set_axis("Horizontal", -turn_sign_);
        }
        turn_for_ += dt;
        // Backed into something: drive forwards on full lock for a moment.
        if (turn_for_ > 2.5f && std::abs(speed) < 0.2f) {
            turning_ = false;
            reverse_for_ = 0;
            forward_for_ = 1.5f;
        }
        return;
    }
    turn_for_ = 0;
    float steer = std::clamp(err / 25.0f, -1.0f, 1.0f);
    if (forward_for_ > 0) {
        forward_for_ -= dt;
        in.set_axis("Vertical", 0.6f);
        in.set_axis("Horizontal", err > 0 ? 1.0f : -1.0f);
        return;
    }
    // Slow for turns and for the point it must stop in; a switch point is driven into gently.
    float want = std::min(22.0f, 3.0f + 0.45f * dist);
    if (std::abs(err) > 35) want = std::min(want, 6.0f);
    if (t.object->get_component<game::controlles_merge>()) want = std::min(want, 2.0f + 0.25f * dist);
    float throttle = std::clamp((want - speed) / 4.0f, -1.0f, 1.0f);
    if (throttle < 0 && speed < 1) throttle = 0;  // braking at rest would reverse
    in.set_axis("Vertical", throttle);
    in.set_axis("Horizontal", steer);
    // Against a wall: back out, turning the other way.
    if (throttle > 0.3f && std::abs(speed) < 0.3f) slow_for_ += dt;
    else slow_for_ = 0;
    if (slow_for_ > 1.5f) {
        slow_for_ = 0;
        reverse_for_ = 1.6f;
        reverse_steer_ = -steer;
        say("backing out");
    }
}

void Autoplay::walk(const Target& t) {
    auto& gm = *game::Game_Manager_::instance;
    eng::Object* joy = nullptr;
    e_.for_each_object(
        [&](eng::Object& o) {
            if (auto* j = o.get_component<pkg::TouchJoystick>(); j && j->enabled()) {
                joy = &o;
                return false;
            }
            return true;
        },
        false);
    if (!joy) return;
    auto& j = *joy->get_component<pkg::TouchJoystick>();
    TapAim aim = aim_tap(e_, *joy);
    if (!aim.drawn) return;
    eng::Vec2 c = aim.canvas;
    if (!joystick_held_ || joystick_ != joy) {
        joystick_ = joy;
        joystick_held_ = j.pointer_down(c.x, c.y, 0);
        if (!joystick_held_) return;
    }
    // The stick moves the robot in the camera's frame.
    eng::Object& cam = gm.main_cam->object();
    Vec3 fwd = flat(cam.forward()), right = flat(cam.rotation() * Vec3::right());
    float fl = fwd.length(), rl = right.length();
    if (fl < 1e-3f || rl < 1e-3f) return;
    fwd = fwd / fl;
    right = right / rl;
    Vec3 to = flat(t.at - gm.Robot_->position());
    float d = to.length();
    if (d < 1e-3f) return;
    to = to / d;
    float k = std::min(1.0f, 0.4f + d / 3.0f);
    j.pointer_move(c.x + eng::dot(to, right) * j.radius * k, c.y + eng::dot(to, fwd) * j.radius * k, 0);
}

Autoplay::Result Autoplay::step(float dt) {
    auto* gmp = game::Game_Manager_::instance.get();
    if (!gmp) return Result::Playing;
    auto& gm = *gmp;
    press_wait_ = std::max(0.0f, press_wait_ - dt);
    if (gm.complete_panel->active_in_hierarchy()) {
        release();
        say(fmt::format("level complete, time left {}", clock()));
        return Result::Won;
    }
    if (gm.fail_panel->active_in_hierarchy()) {
        release();
        reason_ = game::TimeController::isTimeOver ? "the time ran out" : "a fail panel came up (a hazard)";
        return Result::Lost;
    }
    // Buttons first: a player answers what the screen asks.
    for (auto it = pressed_.begin(); it != pressed_.end();)
        it = (*it)->active_in_hierarchy() ? std::next(it) : pressed_.erase(it);
    if (press_buttons()) return Result::Playing;

    Mode m = Mode::None;
    eng::Object* driving = e_.find_path("/Car_parent/Driving Canvas");
    if (gm.Car_parent->active_self() && gm.Car_->active_in_hierarchy() && driving && driving->active_in_hierarchy())
        m = Mode::Car;
    else if (gm.Robot_parent->active_self() && gm.robot_canvas->active_in_hierarchy())
        m = Mode::Robot;
    if (m != mode_) {
        release();
        if (m == Mode::Car) say(fmt::format("in the ambulance (time left {})", clock()));
        if (m == Mode::Robot) say(fmt::format("out as the robot (time left {})", clock()));
        mode_ = m;
        target_ = nullptr;
    }
    if (m == Mode::None) return Result::Playing;  // a cut scene or a dialogue has the controls

    eng::Object& me = m == Mode::Car ? *gm.Car_ : *gm.Robot_;
    Vec3 at = me.position();
    if (at.y < -5) {
        reason_ = "fell off the world";
        return Result::Lost;
    }
    Target t = choose(m, at);
    if (!t.object) {
        release();
        return Result::Playing;
    }
    if (reaches(*t.object, at, m == Mode::Car ? 1.0f : 0.45f)) {
        visited_.insert(t.object);
        say(fmt::format("reached {} (time left {})", t.object->name, clock()));
        release();
        return Result::Playing;
    }
    note_progress(t, at, dt);
    // A car turning round gets no closer for a while.
    if (since_better_ > kStuckSeconds * (m == Mode::Car ? 2 : 1)) {
        reason_ = fmt::format("stuck for {:.0f} s on the way to {}", kStuckSeconds, t.object->path());
        release();
        return Result::Lost;
    }
    if (m == Mode::Car) drive(t, dt);
    else walk(t);
    return Result::Playing;
}

namespace {
// The buttons from the first start to the first level, in the order a player meets them.
constexpr const char* kMenuRoad[] = {"/Canvas/menu_panel/play_btn", "/Canvas/mode_panel/mode_0",
                                     "/Canvas/vehicle_panel/select_btn", "/Canvas/paint_panel/select_btn",
                                     "/Canvas/level_panel/grid/level 1"};
constexpr int kLevelCount = 10;
}  // namespace

bool Road::press(const char* path) {
    eng::Object* o = e_.find_path(path);
    if (!o || !o->active_in_hierarchy()) return false;
    auto* b = o->get_component<eng::Button>();
    if (!b || !b->interactable || !clickable(e_, *o)) return false;
    if (out_) fmt::print(out_, "[{:7.1f} s] press {}\n", e_.time.time, path);
    b->click();
    wait_ = 0.5f;
    return true;
}

int Road::step(float dt) {
    wait_ = std::max(0.0f, wait_ - dt);
    if (wait_ > 0) return -1;
    // A full-screen ad takes every press until its close button shows.
    if (press("/House Ad/Card/Close")) return -1;
    auto* gm = game::Game_Manager_::instance.get();
    bool in_level = gm && e_.scene().name == "gameplay";
    if (won_ >= kLevelCount) {
        // After the last level the next button leads back to the menu.
        if (e_.scene().index == 1) {
            if (out_) fmt::print(out_, "all {} levels won; back in the main menu\n", kLevelCount);
            return 0;
        }
        if (in_level) press("/Canvas/complete_panel/next_btn");
        return -1;
    }
    if (!in_level) {
        // The privacy screen shows only on the first start.
        press("/Canvas/privacy_panel/accept_btn");
        press("/Consent Form/Card/Consent");  // and so does the consent form, once
        if (menu_step_ < std::size(kMenuRoad) && press(kMenuRoad[menu_step_])) ++menu_step_;
        return -1;
    }
    if (gm != manager_) {  // a new level has started
        manager_ = gm;
        level_ = std::make_unique<Autoplay>(e_, out_);
        coins_before_ = game::Data_Handler::get_coins();
        if (out_) fmt::print(out_, "playing level {}\n", game::level_manager::current_level + 1);
    }
    if (!level_) {
        // Won, and the next button was covered (by the complete panel's ad): press it once free.
        if (won_ > 0) press("/Canvas/complete_panel/next_btn");
        return -1;
    }
    switch (level_->step(dt)) {
        case Autoplay::Result::Playing: return -1;
        case Autoplay::Result::Lost:
            if (out_) fmt::print(out_, "level {} lost: {}\n", game::level_manager::current_level, level_->reason());
            return 1;
        case Autoplay::Result::Won: break;
    }
    // The complete panel has credited the coins and moved the progress on.
    if (level_) {
        ++won_;
        int coins = game::Data_Handler::get_coins(), progress = eng::prefs().get("levels_unlocked1");
        if (out_)
            fmt::print(out_, "won {} of {}: coins {}, levels_unlocked1 {}\n", won_, kLevelCount, coins, progress);
        level_.reset();
        // What winning must have given: 200 coins, and the next level in mode 0.
        if (coins - coins_before_ != 200 || progress != won_) {
            if (out_) fmt::print(out_, "the win credited {} coins and left levels_unlocked1 at {}\n",
                                 coins - coins_before_, progress);
            return 1;
        }
    }
    press("/Canvas/complete_panel/next_btn");
    return -1;
}

int autoplay_all(eng::Engine& e, float dt, std::FILE* out) {
    const eng::SceneEntry* first = e.find_scene(0);
    if (!first || !e.open_scene_now(*first)) return 2;
    Road road(e, out);
    for (long frame = 0; frame < static_cast<long>(4 * 3600 / dt); ++frame) {
        if (int r = road.step(dt); r >= 0) return r;
        e.frame(dt);
    }
    if (out) fmt::print(out, "the ten levels did not end within four hours\n");
    return 1;
}

int open_level(eng::Engine& e, int level_index, std::FILE* out) {
    game::level_manager::current_level = level_index;
    const eng::SceneEntry* gameplay = e.find_scene("gameplay");
    if (!gameplay || !e.open_scene_now(*gameplay)) return 2;
    auto* gm = game::Game_Manager_::instance.get();
    if (!gm || level_index < 0 || level_index >= gm->levels_.size()) {
        if (out) fmt::print(out, "level {} is not built\n", level_index + 1);
        return 2;
    }
    if (out) fmt::print(out, "playing level {}\n", level_index + 1);
    return 0;
}

int autoplay_level(eng::Engine& e, float dt, int level_index, std::FILE* out) {
    if (int r = open_level(e, level_index, out); r != 0) return r;
    Autoplay a(e, out);
    // A level is a few minutes; an hour of game time without an end is a fault of its own.
    for (long frame = 0; frame < static_cast<long>(3600 / dt); ++frame) {
        Autoplay::Result r = a.step(dt);
        if (r == Autoplay::Result::Won) return 0;
        if (r == Autoplay::Result::Lost) {
            if (out) fmt::print(out, "level {} lost: {}\n", level_index + 1, a.reason());
            return 1;
        }
        e.frame(dt);
    }
    if (out) fmt::print(out, "level {} did not end within an hour\n", level_index + 1);
    return 1;
}

}  // namespace app
