/*
 * Keeps a bounded log, input state by name and a repeatable random sequence. Presses and releases
 * set a held flag plus edges that last one frame; end_frame drops those edges, so it belongs after
 * the frame's readers. Counts of on-screen controls decide when a name turns neutral. That flag is
 * copied onto the axis, button and key states, where it masks reads while writes still go through.
 */
#include "engine/services.hpp"

#include <cstdio>
#include <fmt/format.h>

#include "engine/assert.hpp"

namespace eng {

// ---- log ----

void Log::add(LogLevel level, std::string_view text) {
    // One line leaves for each one added, so lowering capacity later stops growth but does not
    // shrink the log.
    if (lines_.size() >= capacity) lines_.pop_front();
    lines_.push_back(LogLine{level, std::string(text)});
    if (echo) {
        std::FILE* out = level == LogLevel::Error ? stderr : stdout;
        std::fwrite(text.data(), 1, text.size(), out);
        std::fputc('\n', out);
        if (level == LogLevel::Error) std::fflush(out);
    }
}

void Log::info(std::string_view text) { add(LogLevel::Info, text); }
void Log::error(std::string_view text) { add(LogLevel::Error, text); }

bool Log::has(std::string_view exact) const { return count(exact) > 0; }

bool Log::has_part(std::string_view part) const {
    for (auto& l : lines_)
        if (l.text.find(part) != std::string::npos) return true;
    return false;
}

int Log::count(std::string_view exact) const {
    int n = 0;
    for (auto& l : lines_)
        if (l.text == exact) ++n;
    return n;
}

// ---- input ----

const ButtonState& Input::get(const Buttons& m, std::string_view n) {
    // An unknown name reads as this shared default, so asking about it adds nothing to the map.
    static const ButtonState none;
    auto it = m.find(n);
    return it == m.end() ? none : it->second;
}

void Input::press_in(Buttons& m, std::string_view n) {
    auto it = m.find(n);
    if (it == m.end()) it = m.emplace(std::string(n), ButtonState{}).first;
    ButtonState& b = it->second;
    // A repeated press while held must not raise a second down edge.
    if (b.held) return;
    b.held = true;
    b.down = true;
}

void Input::release_in(Buttons& m, std::string_view n) {
    auto it = m.find(n);
    if (it == m.end() || !it->second.held) return;
    it->second.held = false;
    it->second.up = true;
    // Without this, end_frame would report the same release again in the next frame.
    it->second.tap = false;
}

void Input::tap_key(std::string_view name) {
    press_in(keys_, name);
    // press_in has just ensured the entry exists. A key already held is marked too, so end_frame
    // releases it.
    keys_.find(name)->second.tap = true;
}

const ButtonState& Input::read(const Buttons& m, std::string_view n) {
    static const ButtonState none;
    const ButtonState& b = get(m, n);
    return b.neutral ? none : b;
}

float Input::axis(std::string_view name) const {
    auto it = axes_.find(name);
    return it == axes_.end() || it->second.neutral ? 0.0f : it->second.value;
}

float Input::axis_raw(std::string_view name) const {
    auto it = axes_.find(name);
    return it == axes_.end() || it->second.neutral ? 0.0f : it->second.raw;
}

bool Input::neutral(std::string_view name) const {
    auto it = carried_.find(name);
    return it != carried_.end() && it->second.neutral();
}

void Input::mark_neutral(std::string_view name, bool neutral) {
    // Every kind of state under the name, made if missing, so later writes keep the flag.
    auto mark = [&](auto& m) {
        auto it = m.find(name);
        if (it == m.end()) it = m.emplace(std::string(name), typename std::decay_t<decltype(m)>::mapped_type{}).first;
        it->second.neutral = neutral;
    };
    mark(axes_);
    mark(buttons_);
    mark(keys_);
}

// Both numbers are changes, not totals. A control that is on must be switched off before removal:
// from 1 control with 1 on, removing it gives 0 and 1, which trips the assert.
void Input::change_carrier(std::string_view name, int controls, int on) {
    if (name.empty()) return;
    auto it = carried_.find(name);
    if (it == carried_.end()) it = carried_.emplace(std::string(name), Carried{}).first;
    Carried& c = it->second;
    bool was = c.neutral();
    c.controls += controls;
    c.on += on;
    ENG_ASSERT(c.controls >= 0 && c.on >= 0 && c.on <= c.controls, "input carriers out of step");
    if (c.neutral() != was) mark_neutral(name, c.neutral());
    // Erased only after the flag is updated: going from 1 control, none on, to 0 controls has to
    // lift neutral first.
    if (c.controls == 0) carried_.erase(it);
}

void Input::add_carrier(std::string_view name) { change_carrier(name, 1, 0); }
void Input::remove_carrier(std::string_view name) { change_carrier(name, -1, 0); }
void Input::carrier_on(std::string_view name, bool on) { change_carrier(name, 0, on ? 1 : -1); }

// Leaves the neutral flag alone, so a value written meanwhile shows once the flag lifts.
void Input::set_axis(std::string_view name, float value, float raw) {
    auto it = axes_.find(name);
    if (it == axes_.end()) it = axes_.emplace(std::string(name), AxisState{}).first;
    it->second.value = value;
    it->second.raw = raw;
}

void Input::end_frame() {
    for (Buttons* m : {&buttons_, &keys_})
        for (auto& [n, b] : *m) {
            b.down = false;
            b.up = false;
            if (b.tap) {
                b.tap = false;
                b.held = false;
                b.up = true;  // seen released in the next frame
            }
        }
}

void Input::clear() {
    axes_.clear();
    buttons_.clear();
    keys_.clear();
    // The flags went with the states, so names still neutral get fresh flagged ones.
    for (auto& [name, c] : carried_)
        if (c.neutral()) mark_neutral(name, true);
}

float Random::value() {
    // splitmix64; the top 24 bits make every float step from 0 to 1 equally likely.
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    // The shift leaves 0 to 16777215, which a float holds exactly, so the largest gives exactly 1.
    return static_cast<float>(z >> 40) / static_cast<float>((1u << 24) - 1);
}

}  // namespace eng
