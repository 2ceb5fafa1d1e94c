#pragma once
// Background scene loading: a worker thread reads, parses and builds a scene detached from the
// running one; the main thread paces it, reads its progress and switches to the result.
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "engine/engine.hpp"

namespace eng {

// Called by scene builders between pieces of work with the share of the build done (0..1).
// Returns false once the load has been cancelled: the builder gives up. Outside a background
// load (a load at once, a test building in code) it does nothing and returns true.
bool load_checkpoint(float share);

// Log lines written by the loading thread wait here; the main thread writes them out.
// True when the line was taken (we are on a loading thread).
bool defer_log_line(std::string_view text, bool error);

// One scene being built on its own thread. Made, advanced and destroyed on the main thread.
class SceneLoader {
public:
    enum class State { Running, Built, Failed, Cancelled };

    SceneLoader(SceneBuilder builder, SceneEntry entry, LoadPacing pacing);
    ~SceneLoader();  // cancels and joins
    SceneLoader(const SceneLoader&) = delete;
    SceneLoader& operator=(const SceneLoader&) = delete;

    // Once a frame: the shown share may grow by `step`. Stepped pacing waits here until the
    // worker has done that much (or finished), so every run sees the same frames.
    void advance(float step, Log& log);
    float shown() const { return shown_; }  // share of the build shown, 0..1
    State state() const;
    // The shown share has reached the whole build, and the build succeeded.
    bool ready() const { return shown_ >= 1 && state() == State::Built; }
    std::unique_ptr<Scene> take_scene();
    std::string error() const;
    // Stops the worker at its next checkpoint and joins it. Nothing it built survives.
    void cancel();

    bool checkpoint(float share);  // the worker's side of load_checkpoint

private:
    void run();
    void flush_log(Log& log);

    SceneBuilder builder_;
    SceneEntry entry_;
    LoadPacing pacing_;
    float shown_ = 0;  // main thread only

    mutable std::mutex m_;
    std::condition_variable cv_;
    float share_ = 0;  // worker's share done
    float grant_ = 0;  // how far a stepped worker may go
    bool cancel_ = false;
    State state_ = State::Running;
    std::unique_ptr<Scene> scene_;
    std::string error_;
    std::vector<std::pair<std::string, bool>> lines_;  // deferred log lines, error flag
    std::thread thread_;

    friend bool defer_log_line(std::string_view, bool);
};

}  // namespace eng
