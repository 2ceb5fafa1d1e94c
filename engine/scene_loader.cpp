#include "engine/scene_loader.hpp"

#include <algorithm>
#include <cassert>

namespace eng {

namespace {
// The loader whose worker runs on this thread, if any.
thread_local SceneLoader* t_loader = nullptr;
}  // namespace

bool load_checkpoint(float share) { return t_loader ? t_loader->checkpoint(share) : true; }

bool defer_log_line(std::string_view text, bool error) {
    SceneLoader* l = t_loader;
    if (!l) return false;
    std::lock_guard lock(l->m_);
    l->lines_.emplace_back(std::string(text), error);
    return true;
}

SceneLoader::SceneLoader(SceneBuilder builder, SceneEntry entry, LoadPacing pacing)
    : builder_(std::move(builder)), entry_(std::move(entry)), pacing_(pacing) {
    if (pacing_ == LoadPacing::Free) grant_ = 1;
    thread_ = std::thread([this] { run(); });
}

SceneLoader::~SceneLoader() { cancel(); }

void SceneLoader::run() {
    t_loader = this;
    // A stepped worker waits for its first step, so a load cancelled in the frame it was asked
    // for never reads anything.
    if (!checkpoint(0)) {
        std::lock_guard lock(m_);
        state_ = State::Cancelled;
        cv_.notify_all();
        t_loader = nullptr;
        return;
    }
    std::string error;
    std::unique_ptr<Scene> s;
    try {
        if (builder_) s = builder_(entry_, error);
        else error = "Cannot load scene \"" + entry_.name + "\": no scene builder is set";
    } catch (const std::exception& ex) {
        error = ex.what();
    } catch (...) {
        error = "unknown error";
    }
    std::lock_guard lock(m_);
    // The scene is freed on the main thread, with the loader: its components' destructors may
    // expect that.
    scene_ = std::move(s);
    if (cancel_) {
        state_ = State::Cancelled;
    } else if (scene_) {
        share_ = 1;
        state_ = State::Built;
    } else {
        error_ = error.empty() ? "Cannot load scene \"" + entry_.name + "\"" : error;
        state_ = State::Failed;
    }
    cv_.notify_all();
    t_loader = nullptr;
}

bool SceneLoader::checkpoint(float share) {
    std::unique_lock lock(m_);
    share_ = std::max(share_, std::min(share, 1.0f));
    cv_.notify_all();
    // A stepped worker never runs ahead of what the main thread has let it do.
    cv_.wait(lock, [&] { return cancel_ || share_ < grant_ || grant_ >= 1; });
    return !cancel_;
}

void SceneLoader::advance(float step, Log& log) {
    assert(std::this_thread::get_id() != thread_.get_id() && "a loader is advanced by the main thread");
    float target = std::min(1.0f, shown_ + std::max(step, 0.0f));
    {
        std::unique_lock lock(m_);
        if (pacing_ == LoadPacing::Stepped && state_ == State::Running) {
            grant_ = std::max(grant_, target);
            cv_.notify_all();
            // At the last step the whole build must be done, not only reported.
            cv_.wait(lock, [&] { return state_ != State::Running || (grant_ < 1 && share_ >= grant_); });
        }
        shown_ = std::min(target, share_);
    }
    flush_log(log);
}

void SceneLoader::flush_log(Log& log) {
    std::vector<std::pair<std::string, bool>> lines;
    {
        std::lock_guard lock(m_);
        if (lines_.empty()) return;
        lines.swap(lines_);
    }
    for (auto& [text, error] : lines) {
        if (error) log.error(text);
        else log.info(text);
    }
}

SceneLoader::State SceneLoader::state() const {
    std::lock_guard lock(m_);
    return state_;
}

std::unique_ptr<Scene> SceneLoader::take_scene() {
    std::lock_guard lock(m_);
    return state_ == State::Built ? std::move(scene_) : nullptr;
}

std::string SceneLoader::error() const {
    std::lock_guard lock(m_);
    return error_;
}

void SceneLoader::cancel() {
    {
        std::lock_guard lock(m_);
        cancel_ = true;
        cv_.notify_all();
    }
    if (thread_.joinable()) thread_.join();
    std::lock_guard lock(m_);
    if (state_ == State::Running) state_ = State::Cancelled;
}

// ---- the engine's handle ----

AsyncLoad::AsyncLoad() = default;
AsyncLoad::~AsyncLoad() = default;

void AsyncLoad::cancel() {
    if (done || failed) return;
    cancelled = true;
    if (worker) worker->cancel();
    worker.reset();
}

}  // namespace eng
