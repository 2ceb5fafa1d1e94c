#pragma once
// Timed sequences: coroutines owned by a component.
//
//   eng::Seq check_off() { co_await eng::wait(1); ...; co_await eng::wait_real(19.5); }
//   start_sequence(check_off(), "check_off");
//
// Starting one runs it at once up to its first wait. A wait of 0 resumes next frame.
// A sequence ends for good when its owner's object is deactivated or destroyed.
#include <coroutine>
#include <cstdint>
#include <exception>

namespace eng {

class Component;

struct SeqPromise;

// A sequence's name, kept as a pointer for the sequence's whole life (messages, the moment
// shown in setup errors). Only a literal (or other constant storage) is accepted, so it
// cannot dangle or change: `start_sequence(go_back(), name.c_str())` does not compile.
struct SeqName {
    const char* text;
    consteval SeqName(const char* t) : text(t) {}
};

class Seq {
public:
    using promise_type = SeqPromise;
    using handle = std::coroutine_handle<SeqPromise>;
    explicit Seq(handle h) : h_(h) {}
    Seq(Seq&& o) noexcept : h_(o.h_) { o.h_ = {}; }
    Seq(const Seq&) = delete;
    Seq& operator=(const Seq&) = delete;
    Seq& operator=(Seq&&) = delete;
    ~Seq() {
        if (h_) h_.destroy();
    }
    handle release() {
        handle h = h_;
        h_ = {};
        return h;
    }

private:
    handle h_;
};

enum class Wake : uint8_t { Frame, Game, Real };

struct SeqPromise {
    Component* owner = nullptr;
    const char* name = "";
    Wake wake = Wake::Frame;
    double at = 0;          // game or real time to resume at
    uint64_t after_frame = 0;  // never resume in the frame that suspended
    bool running = false;
    bool cancelled = false;
    std::exception_ptr error;

    Seq get_return_object() { return Seq(Seq::handle::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { error = std::current_exception(); }
};

struct SeqWait {
    Wake wake;
    double seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Seq::handle h) const noexcept;
    void await_resume() const noexcept {}
};

// Seconds of game time (follows the time scale).
inline SeqWait wait(double seconds) { return {Wake::Game, seconds}; }
// Seconds of real time (ignores the time scale).
inline SeqWait wait_real(double seconds) { return {Wake::Real, seconds}; }
inline SeqWait next_frame() { return {Wake::Frame, 0}; }

}  // namespace eng
