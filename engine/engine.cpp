#include "engine/engine.hpp"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <limits>

#include "engine/assert.hpp"
#include "engine/scene_loader.hpp"

namespace eng {

namespace {
// The engine constructed last. It is null outside an engine's lifetime, and log() and log_error()
// then print to the console instead.
Engine* g_engine = nullptr;
// Game and real clocks add up frame times in double; this absorbs the rounding of a
// float frame time so that a wait of 5.6 s with 0.02 s frames ends on frame 280.
constexpr double kTimeEpsilon = 1e-5;
constexpr int kMaxPhysicsStepsPerFrame = 17;  // about a third of a second of game time
}  // namespace

Engine::Engine() : scene_(std::make_unique<Scene>()) {
    g_engine = this;
    // g_engine is already set here, so Engine::get() works while the physics system is being made.
    physics = make_physics_system();
}

Engine::~Engine() {
    // A load still running is stopped first: its worker builds with the registry we share.
    if (async_) async_->cancel();
    async_.reset();
    // Tear the scene down without running moments: the program or test is ending.
    if (physics) physics->scene_unloading();
    for (auto& h : sequences_)
        if (h) h.destroy();
    sequences_.clear();
    free_scene(*scene_);
    scene_.reset();
    for (auto& k : kept_) k.reset();
    kept_.clear();
    physics.reset();
    if (g_engine == this) g_engine = nullptr;
}

Engine& Engine::get() {
    if (!g_engine) throw std::logic_error("no engine is running");
    return *g_engine;
}
Engine* Engine::maybe() { return g_engine; }

void log(std::string_view text) {
    if (defer_log_line(text, false)) return;  // a loading thread: written out by the main thread
    if (g_engine) g_engine->log.info(text);
    else fmt::print("{}\n", text);
}
void log_error(std::string_view text) {
    if (defer_log_line(text, true)) return;
    if (g_engine) g_engine->log.error(text);
    else fmt::print(stderr, "{}\n", text);
}

// ---- errors ----

void Engine::report(const Component& c, const char* moment, const std::exception& e) {
    report(c, moment, std::string_view(e.what()));
}

// A component without an object is reported with "?" in place of its path.
void Engine::report(const Component& c, const char* moment, std::string_view cause) {
    std::string where = c.object_ ? c.object_->path() : std::string("?");
    log.error(fmt::format("Setup error in {} on {} ({}): {}", c.class_name(), where, moment, cause));
}

// ---- activation ----

namespace {
// A root has no parent that could switch it off, so it counts as being under an active one.
bool parent_in_hierarchy(const Object& o) { return !o.parent() || o.parent()->active_in_hierarchy(); }
}  // namespace

// `was_active` is the object's state in the hierarchy before the change. Switching on a child of
// an inactive parent gives now == false and was_active == false, so nothing runs; the child gets
// its moments when the parent is activated.
void Engine::activation_changed(Object& o, bool was_active) {
    bool now = o.active_self() && parent_in_hierarchy(o) && !o.dying_;
    if (now == was_active) {
        return;
    }
    // Mark the whole subtree first, so moments see a consistent hierarchy, then run them
    // parent first, depth-first in child order. The marked objects sit on walk_ above whatever
    // walk is running already; the guard pops them even if a moment lets an exception out.
    struct Pop {
        std::vector<Object*>& v;
        size_t base;
        ~Pop() { v.resize(base); }
    } pop{walk_, walk_.size()};
    auto mark = [&](auto& self, Object& x) -> void {
        if (x.in_hierarchy_ == now) return;
        // A child that is switched off itself stays off, and the walk does not go below it.
        if (now && (!x.active_ || x.dying_)) return;
        x.in_hierarchy_ = now;
        walk_.push_back(&x);
        for (auto& c : x.children_) self(self, *c);
    };
    mark(mark, o);
    const size_t end = walk_.size();
    // Nested activations push onto walk_ too and may reallocate it, so entries are read by index.
    // Each nested walk pops what it pushed, which leaves the range from pop.base to end intact.
    for (size_t i = pop.base; i < end; ++i) {
        Object* x = walk_[i];
        if (x->in_hierarchy_ != now || x->life_->destroyed) continue;  // changed again meanwhile
        if (now) enter(*x);
        else leave(*x);
    }
}

// Two passes, so that the object's components have had when_created before the first when_enabled
// runs and can rely on one another. A moment may switch the object off or destroy it, so both
// passes check after each step and stop.
void Engine::enter(Object& o) {
    LifePtr life = o.life_;
    for (size_t i = 0; i < o.components_.size(); ++i) {
        Component& c = *o.components_[i];
        if (c.created_ || c.destroyed()) continue;
        // Set before the call, so an activation nested inside when_created does not create the
        // component a second time.
        c.created_ = true;
        guarded(c, "when created", [&] { c.when_created(); });
        if (!o.in_hierarchy_ || life->destroyed) return;
    }
    for (size_t i = 0; i < o.components_.size(); ++i) {
        Component& c = *o.components_[i];
        if (c.enabled_ && !c.live_ && !c.destroyed()) set_live(c, true);
        if (!o.in_hierarchy_ || life->destroyed) return;
    }
}

void Engine::leave(Object& o) {
    for (size_t i = 0; i < o.components_.size(); ++i) {
        Component& c = *o.components_[i];
        // Done for components that are not live as well: start_sequence() asks for an active
        // object, not an enabled component, so a disabled one may own sequences.
        stop_sequences(c);
        if (c.live_) set_live(c, false);
        if (o.in_hierarchy_) return;  // a when_disabled switched it back on; that activation enabled the rest
    }
}

void Engine::component_attached(Component& c) {
    Object& o = *c.object_;
    // On an inactive object nothing happens yet; enter() creates and enables the component once
    // the object becomes active.
    if (!o.in_hierarchy_ || o.dying_) return;
    if (!c.created_) {
        c.created_ = true;
        guarded(c, "when created", [&] { c.when_created(); });
    }
    // The state is tested again because when_created may have disabled the component, destroyed it
    // or switched its object off.
    if (c.enabled_ && !c.live_ && o.in_hierarchy_ && !c.destroyed()) set_live(c, true);
}

// On an inactive object the flag alone changes, and enter() reads it on activation. Disabling a
// component this way leaves its sequences running, as set_live() does not touch them; leave()
// stops them.
void Engine::component_enabled_changed(Component& c) {
    if (!c.object_->in_hierarchy_ || c.destroyed()) return;
    if (c.enabled_ && !c.live_) set_live(c, true);
    else if (!c.enabled_ && c.live_) set_live(c, false);
}

// Moves a component into or out of the live state. A component that has not had its first frame
// goes to the pending queue and joins the per-frame lists in run_first_frames(); one that has
// started rejoins them here.
void Engine::set_live(Component& c, bool live) {
    c.live_ = live;
    uint32_t m = c.info_ ? c.info_->moments : 0;
    if (live) {
        if (!c.started_) {
            // Switching off and on again before the first frame must not queue the component
            // twice.
            if (!c.start_queued_) {
                c.start_queued_ = true;
                pending_first_.push_back(&c);
                pending_lives_.push_back(c.life_);
            }
        } else {
            if (m & kEveryFrame) list_add(kUpdate, c);
            if (m & kAfterEveryFrame) list_add(kLate, c);
            if (m & kPhysicsStep) list_add(kFixed, c);
            if (m & kInterfacePass) list_add(kGui, c);
        }
        guarded(c, "when enabled", [&] { c.when_enabled(); });
    } else {
        // Off the lists before when_disabled runs, so a per-frame walk in progress no longer
        // reaches the component.
        for (int l = 0; l < kListCount; ++l)
            if (c.slots_[l] >= 0) list_remove(static_cast<List>(l), c);
        guarded(c, "when disabled", [&] { c.when_disabled(); });
    }
}

void Engine::list_add(List l, Component& c) {
    if (c.slots_[l] >= 0) {
        ENG_ASSERT(static_cast<size_t>(c.slots_[l]) < lists_[l].size() && lists_[l][static_cast<size_t>(c.slots_[l])] == &c,
                   "a component's list slot does not hold it");
        return;
    }
    c.slots_[l] = static_cast<int>(lists_[l].size());
    lists_[l].push_back(&c);
}

void Engine::list_remove(List l, Component& c) {
    ENG_ASSERT(c.slots_[l] >= 0 && static_cast<size_t>(c.slots_[l]) < lists_[l].size() &&
                   lists_[l][static_cast<size_t>(c.slots_[l])] == &c,
               "removing a component from a list slot that does not hold it");
    lists_[l][static_cast<size_t>(c.slots_[l])] = nullptr;
    c.slots_[l] = -1;
    list_dirty_[l] = true;
}

void Engine::compact(List l) {
    if (!list_dirty_[l]) return;
    auto& v = lists_[l];
    size_t w = 0;
    for (size_t r = 0; r < v.size(); ++r)
        if (v[r]) {
            ENG_ASSERT(v[r]->slots_[l] == static_cast<int>(r), "a listed component has lost its slot");
            v[r]->slots_[l] = static_cast<int>(w);
            v[w++] = v[r];
        }
    v.resize(w);
    list_dirty_[l] = false;
}

// ---- the frame ----

bool TimeScale::set(float s) {
    if (!std::isfinite(s) || s < 0) {
        if (Engine* e = Engine::maybe())
            e->log.error(fmt::format("Time scale {} refused: it must be a finite number, 0 or more (it stays {:g})", s,
                                     value_));
        return false;
    }
    value_ = s;
    return true;
}

void Engine::frame(float real_dt) {
    ++time.frame;
    time.unscaled_delta = real_dt;
    double scaled = static_cast<double>(real_dt) * static_cast<double>(time.scale);
    // A huge scale times the frame time may pass the float range: the cast would be undefined.
    time.delta = static_cast<float>(std::min(scaled, static_cast<double>(std::numeric_limits<float>::max())));
    time.real_time += real_dt;
    time.time += scaled;

    for (size_t i = 0; i < frame_start.size(); ++i) frame_start[i](*this);
    advance_async();
    run_first_frames();

    if (time.scale > 0) {
        fixed_accumulator_ += scaled;
        int steps = 0;
        float frame_delta = time.delta;
        while (fixed_accumulator_ + kTimeEpsilon >= Time::fixed_delta && steps < kMaxPhysicsStepsPerFrame) {
            fixed_accumulator_ -= Time::fixed_delta;
            time.delta = Time::fixed_delta;
            run_list(kFixed, "physics step", &Component::physics_step);
            if (physics) {
                moment_ = "physics";
                physics->step(Time::fixed_delta);
            }
            time.physics_time += Time::fixed_delta;
            ++steps;
        }
        if (steps == kMaxPhysicsStepsPerFrame) fixed_accumulator_ = 0;  // drop what we cannot catch up
        time.delta = frame_delta;
    }

    run_list(kUpdate, "every frame", &Component::every_frame);
    run_sequences();
    run_invokes();
    run_list(kLate, "after every frame", &Component::after_every_frame);
    run_list(kGui, "interface pass", &Component::interface_pass);
    end_of_frame();
    input.end_frame();
    moment_ = "";
}

void Engine::run_list(List l, const char* moment, void (Component::*fn)()) {
    moment_ = moment;
    auto& v = lists_[l];
    // The size is fixed at the start: a component added during the walk has its first turn in the
    // next walk of this list.
    size_t n = v.size();
    for (size_t i = 0; i < n; ++i) {
        Component* c = v[i];
        if (!c) continue;
        try {
            (c->*fn)();
        } catch (const std::exception& e) {
            // An exception ends this component's call only; the rest of the list still runs, and
            // the component stays listed.
            report(*c, moment, e);
        } catch (...) {
            report(*c, moment, std::string_view("unknown error"));
        }
    }
    compact(l);
}

// Gives components queued by set_live() their first_frame and then puts them on the lists their
// class needs. This comes before physics and every_frame, so they take part in those in the same
// frame.
void Engine::run_first_frames() {
    if (pending_first_.empty()) return;
    moment_ = "first frame";
    std::vector<Component*> batch;
    std::vector<LifePtr> lives;
    // The queue is emptied into locals first, so a component enabled by a first_frame waits for
    // the next frame and does not grow the batch being walked.
    batch.swap(pending_first_);
    lives.swap(pending_lives_);
    for (size_t i = 0; i < batch.size(); ++i) {
        // The life flag is read before the component pointer is used, as the component may be gone
        // by now.
        if (lives[i]->destroyed) continue;
        Component& c = *batch[i];
        c.start_queued_ = false;
        if (!c.live_) continue;  // disabled before its first frame: waits for the next enable
        // Set before the call: if first_frame disables and enables the component again, set_live()
        // lists it directly, and the list_add calls below then do nothing.
        c.started_ = true;
        uint32_t m = c.info_ ? c.info_->moments : 0;
        if (m & kFirstFrame) guarded(c, "first frame", [&] { c.first_frame(); });
        // When first_frame disabled the component, the lists are left alone; the next enable adds
        // it through set_live().
        if (!c.live_ || lives[i]->destroyed) continue;
        if (m & kEveryFrame) list_add(kUpdate, c);
        if (m & kAfterEveryFrame) list_add(kLate, c);
        if (m & kPhysicsStep) list_add(kFixed, c);
        if (m & kInterfacePass) list_add(kGui, c);
    }
    // Reuse the storage next time if nothing was queued meanwhile.
    if (pending_first_.empty()) {
        batch.clear();
        lives.clear();
        pending_first_.swap(batch);
        pending_lives_.swap(lives);
    }
}

// ---- sequences ----

void SeqWait::await_suspend(Seq::handle h) const noexcept {
    // Records when the sequence may go on. Whatever the kind of wait, after_frame holds it back
    // until a later frame, so a wait of 0 seconds made in frame 10 resumes in frame 11 at the
    // earliest.
    SeqPromise& p = h.promise();
    Engine& e = Engine::get();
    p.wake = wake;
    p.after_frame = e.time.frame;
    if (wake == Wake::Game) p.at = e.time.time + seconds;
    else if (wake == Wake::Real) p.at = e.time.real_time + seconds;
}

void Engine::start_sequence(Component& owner, Seq seq, SeqName seq_name) {
    const char* name = seq_name.text;
    Seq::handle h = seq.release();
    if (!h) return;
    if (!owner.object_ || !owner.object_->in_hierarchy_ || owner.destroyed()) {
        h.destroy();
        log.error(fmt::format("Cannot start sequence {} of {}: its object is not active", name, owner.class_name()));
        return;
    }
    SeqPromise& p = h.promise();
    p.owner = &owner;
    p.name = name;
    ++owner.sequences_;
    ++live_sequences_;
    size_t idx = sequences_.size();
    sequences_.push_back(h);
    resume(h);
    if (h.done() || p.cancelled) {
        // Ran to its end (or was stopped) before its first wait.
        if (sequences_[idx] == h) sequences_[idx] = nullptr;
        --owner.sequences_;
        --live_sequences_;
        h.destroy();
        seq_dirty_ = true;
    }
}

void Engine::resume(Seq::handle h) {
    SeqPromise& p = h.promise();
    // While this is set, stop_sequences() marks the sequence as cancelled instead of destroying
    // it, because a coroutine that is executing must not be destroyed.
    p.running = true;
    // A sequence may be started from within another moment, so the outer name is put back after
    // the step.
    const char* prev = moment_;
    moment_ = p.name;
    h.resume();
    moment_ = prev;
    p.running = false;
    if (p.error) {
        try {
            std::rethrow_exception(p.error);
        } catch (const std::exception& e) {
            std::string m = std::string("sequence ") + p.name;
            report(*p.owner, m.c_str(), e);
        } catch (...) {
            std::string m = std::string("sequence ") + p.name;
            report(*p.owner, m.c_str(), std::string_view("unknown error"));
        }
        p.error = nullptr;
        p.cancelled = true;  // a failed step ends the sequence
    }
}

void Engine::run_sequences() {
    if (live_sequences_ == 0 && !seq_dirty_) return;
    size_t n = sequences_.size();
    for (size_t i = 0; i < n; ++i) {
        Seq::handle h = sequences_[i];
        if (!h) continue;
        SeqPromise& p = h.promise();
        if (p.after_frame >= time.frame) continue;
        if (p.wake == Wake::Game && time.time + kTimeEpsilon < p.at) continue;
        if (p.wake == Wake::Real && time.real_time + kTimeEpsilon < p.at) continue;
        resume(h);
        if (h.done() || p.cancelled) {
            if (sequences_[i] == h) sequences_[i] = nullptr;
            ENG_ASSERT(p.owner->sequences_ > 0 && live_sequences_ > 0, "a sequence ends that was never counted");
            --p.owner->sequences_;
            --live_sequences_;
            h.destroy();
            seq_dirty_ = true;
        }
    }
    if (seq_dirty_) {
        sequences_.erase(std::remove(sequences_.begin(), sequences_.end(), Seq::handle{}), sequences_.end());
        seq_dirty_ = false;
    }
}

void Engine::stop_sequences(Component& owner) {
    if (owner.sequences_ == 0) return;
    // By index: destroying a coroutine runs its locals' destructors, which may start another.
    for (size_t i = 0; i < sequences_.size() && owner.sequences_ > 0; ++i) {
        Seq::handle h = sequences_[i];
        if (!h) continue;
        SeqPromise& p = h.promise();
        // A cancelled sequence that is still running keeps its place in the count until its
        // resume() returns, so it is skipped here.
        if (p.owner != &owner || p.cancelled) continue;
        if (p.running) {
            p.cancelled = true;  // ends when it next suspends
            continue;
        }
        // Slot and counts are settled before destroy(), because a local's destructor may start or
        // stop sequences and must find them correct.
        sequences_[i] = nullptr;
        --owner.sequences_;
        --live_sequences_;
        seq_dirty_ = true;
        h.destroy();
    }
}

// ---- delayed calls ----

namespace {
// Searches the class itself first and then its bases, so an operation of the derived class hides
// one of the same name in a base.
const OpInfo* find_op(const ClassInfo* ci, std::string_view op) {
    for (; ci; ci = ci->base)
        if (const OpInfo* o = ci->op(op)) return o;
    return nullptr;
}
}  // namespace

// Queues a call of a named operation without argument, due after `delay` seconds of game time. A
// negative rate means a single call; otherwise the call repeats at that interval until cancelled
// or its owner is destroyed.
void Engine::add_invoke(Component& owner, std::string_view op, float delay, float rate) {
    const OpInfo* info = find_op(owner.info_, op);
    if (!info || info->arg != ArgKind::None) {
        log.error(fmt::format("Delayed call of {}.{}: no such operation without argument", owner.class_name(), op));
        return;
    }
    if (rate == 0) rate = Time::fixed_delta;  // a zero rate would spin forever
    invokes_.push_back(Invoke{&owner, owner.life_, info, time.time + delay, rate});
    // run_invokes() skips calls added in the current frame, so even a delay of 0 waits for the
    // next one.
    invokes_.back().added_frame = time.frame;
    ++owner.invokes_;
}

// An empty `op` cancels every delayed call of the owner. Entries are just marked dead, since this
// may be called from within run_invokes(), which sweeps them out after its walk.
void Engine::cancel_invokes(Component& owner, std::string_view op) {
    if (owner.invokes_ == 0) return;
    for (auto& inv : invokes_)
        if (!inv.dead && inv.owner == &owner && (op.empty() || inv.op->name == op)) {
            inv.dead = true;
            --owner.invokes_;
        }
}

bool Engine::is_invoking(const Component& owner, std::string_view op) const {
    if (owner.invokes_ == 0) return false;
    for (auto& inv : invokes_)
        if (!inv.dead && inv.owner == &owner && (op.empty() || inv.op->name == op)) return true;
    return false;
}

void Engine::run_invokes() {
    if (invokes_.empty()) return;
    moment_ = "delayed call";
    size_t n = invokes_.size();
    bool dirty = false;
    for (size_t i = 0; i < n; ++i) {
        if (invokes_[i].dead) {
            dirty = true;
            continue;
        }
        if (invokes_[i].life->destroyed) {
            // The owner's count is left alone, as the owner's memory may already have been freed.
            invokes_[i].dead = true;
            dirty = true;
            continue;
        }
        if (invokes_[i].added_frame >= time.frame || time.time + kTimeEpsilon < invokes_[i].at) continue;
        // Owner and operation are copied out because the call may add delayed calls and so
        // reallocate invokes_.
        Component* owner = invokes_[i].owner;
        const OpInfo* op = invokes_[i].op;
        if (invokes_[i].rate < 0) {
            // Marked dead before the call, so the operation sees itself as no longer pending and
            // may queue itself again.
            invokes_[i].dead = true;
            --owner->invokes_;
            dirty = true;
        } else {
            // Counts on from the planned time, not from now, so lateness does not add up: a call
            // due at 1.0 with rate 0.5 that runs at 1.02 is next due at 1.5. A call that has
            // fallen behind runs once per frame until it has caught up.
            invokes_[i].at += invokes_[i].rate;
        }
        try {
            op->call(*owner, Arg{});
        } catch (const std::exception& ex) {
            report(*owner, ("delayed call " + op->name).c_str(), ex);  // named only when it fails: no cost per call
        } catch (...) {
            report(*owner, ("delayed call " + op->name).c_str(), std::string_view("unknown error"));
        }
    }
    if (dirty)
        invokes_.erase(std::remove_if(invokes_.begin(), invokes_.end(), [](const Invoke& v) { return v.dead; }),
                       invokes_.end());
}

// ---- objects ----

Object& Engine::create_object(std::string name, Object* parent) {
    // With a parent, add_child does the whole job; the rest is for roots of the current scene.
    if (parent) return parent->add_child(std::move(name));
    auto o = std::make_unique<Object>(std::move(name));
    Object& ref = *o;
    scene_->roots.push_back(std::move(o));
    ref.in_scene_ = true;
    activation_changed(ref, false);
    return ref;
}

void Engine::keep_across_loads(Object& root) {
    if (root.parent()) {
        log.error(fmt::format("Only root objects can be kept across loads: {}", root.path()));
        return;
    }
    // The flag is set even if the object is not among the current roots. A root of a scene still
    // being built is moved to kept_ by switch_to() once that scene is installed.
    root.keep_across_loads = true;
    auto& roots = scene_->roots;
    for (auto it = roots.begin(); it != roots.end(); ++it)
        if (it->get() == &root) {
            kept_.push_back(std::move(*it));
            roots.erase(it);
            return;
        }
}

namespace {
template <class Pred>
Object* first_object(Engine& e, bool include_inactive, Pred pred) {
    Object* found = nullptr;
    e.for_each_object(
        [&](Object& o) {
            // Returning true carries the walk on, and false ends it at the first match.
            if (!pred(o)) return true;
            found = &o;
            return false;
        },
        include_inactive);
    return found;
}
}  // namespace

Object* Engine::find_with_tag(std::string_view tag) {
    return first_object(*this, false, [&](Object& o) { return o.tag == tag; });
}

std::vector<Object*> Engine::find_all_with_tag(std::string_view tag) {
    std::vector<Object*> out;
    for_each_object(
        [&](Object& o) {
            if (o.tag == tag) out.push_back(&o);
            return true;
        },
        false);
    return out;
}

Object* Engine::find(std::string_view name) {
    return first_object(*this, false, [&](Object& o) { return o.name == name; });
}

Object* Engine::find_any(std::string_view name) {
    return first_object(*this, true, [&](Object& o) { return o.name == name; });
}

// Takes a path that starts with a slash. "/Car/Wheel/Hub" is split into the root name "Car" and
// the rest "Wheel/Hub", which the root looks up itself. Roots of the scene come before kept ones.
Object* Engine::find_path(std::string_view path) {
    if (path.empty() || path[0] != '/') return nullptr;
    path.remove_prefix(1);
    size_t slash = path.find('/');
    std::string_view first = path.substr(0, slash);
    std::string_view rest = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    auto search = [&](std::vector<std::unique_ptr<Object>>& roots) -> Object* {
        for (auto& r : roots)
            if (r->name == first) {
                if (rest.empty()) return r.get();
                // A root of the right name that lacks the rest of the path does not end the
                // search, as another root may have the same name.
                if (Object* o = r->find_path(rest); o && o != r.get()) return o;
            }
        return nullptr;
    };
    if (Object* o = search(scene_->roots)) return o;
    return search(kept_);
}

// ---- destroying ----

void Engine::destroy(Object& o, float delay) {
    // Nothing is destroyed here: the object is queued and stays usable until the end of the frame.
    // A positive delay counts in game time, so it stands still at scale 0.
    if (o.destroyed()) return;
    if (delay > 0) delayed_destroys_.push_back(Delayed{time.time + delay, o.life_, &o, nullptr});
    else destroy_queue_.emplace_back(o.life_, &o);
}

void Engine::destroy(Component& c, float delay) {
    if (c.destroyed()) return;
    if (delay > 0) delayed_destroys_.push_back(Delayed{time.time + delay, c.life_, nullptr, &c});
    else destroy_comp_queue_.emplace_back(c.life_, &c);
}

// Marks `o` and everything below it as dying and pushes them on walk_, children before their
// parent (the order when_destroyed runs in). Returns where they start on walk_.
size_t Engine::mark_dying(Object& o) {
    size_t base = walk_.size();
    auto mark = [&](auto& self, Object& x) -> void {
        // Set on the way down, so a parent is dying before its children. For A with children B and
        // C, walk_ receives B, C, A.
        x.dying_ = true;
        for (size_t i = 0; i < x.children_.size(); ++i) self(self, *x.children_[i]);
        walk_.push_back(&x);
    };
    mark(mark, o);
    return base;
}

// Takes a component off the per-frame lists without running a moment.
void Engine::unlist(Component& c) {
    for (int l = 0; l < kListCount; ++l)
        if (c.slots_[l] >= 0) list_remove(static_cast<List>(l), c);
    c.live_ = false;
}

// when_destroyed for every created component of the dying objects on walk_ from `from` on, then
// pops them. They are out of the hierarchy already, and dying: nothing can turn them back on.
void Engine::finish_dying(size_t from) {
    const size_t end = walk_.size();
    for (size_t i = from; i < end; ++i) {
        Object& x = *walk_[i];
        // By index: a when_destroyed may add components, which go too (never created).
        for (size_t k = 0; k < x.components_.size(); ++k) {
            Component& c = *x.components_[k];
            if (c.destroyed()) continue;
            // Sequences and delayed calls end before when_destroyed, so neither can run on a
            // component that has been told it is gone. The destroyed flag is set after that
            // moment, which may still use the component.
            stop_sequences(c);
            cancel_invokes(c);
            // A component whose object was never active had no when_created, so it gets no
            // when_destroyed.
            if (c.created_) guarded(c, "when destroyed", [&] { c.when_destroyed(); });
            c.life_->destroyed = true;
            if (c.live_) unlist(c);
        }
        x.life_->destroyed = true;
        x.in_scene_ = false;
    }
    walk_.resize(from);
}

// What the last moments added below a dying object was never created; it goes without moments.
void Engine::finish_leftovers(Object& x) {
    // Reaches children that were added after mark_dying() had listed the subtree and are therefore
    // not on walk_.
    for (size_t i = 0; i < x.children_.size(); ++i) finish_leftovers(*x.children_[i]);
    for (auto& c : x.components_) {
        if (c->destroyed()) continue;
        stop_sequences(*c);
        cancel_invokes(*c);
        c->life_->destroyed = true;
        if (c->live_) unlist(*c);
    }
    x.dying_ = true;
    x.life_->destroyed = true;
    x.in_scene_ = false;
}

void Engine::do_destroy(Object& o) {
    if (o.life_->destroyed || o.dying_) return;
    // Marking must come before activation_changed(), which computes the new state from dying_ and
    // would otherwise find the object still active.
    size_t base = mark_dying(o);
    if (o.in_hierarchy_) activation_changed(o, true);  // dying reads inactive: disabled moments
    finish_dying(base);
    finish_leftovers(o);
    // Move it out of the hierarchy into the graveyard; its memory stays readable until unload.
    std::unique_ptr<Object> self;
    if (o.parent_) {
        auto& from = o.parent_->children_;
        for (auto it = from.begin(); it != from.end(); ++it)
            if (it->get() == &o) {
                self = std::move(*it);
                from.erase(it);
                break;
            }
    } else {
        self = take_root(o);
    }
    if (self) scene_->graveyard.push_back(std::move(self));
    o.parent_ = nullptr;
}

// Looks through the scene's roots and the kept ones, and hands over ownership; null when the
// object is in neither.
std::unique_ptr<Object> Engine::take_root(Object& o) {
    for (auto* roots : {&scene_->roots, &kept_})
        for (auto it = roots->begin(); it != roots->end(); ++it)
            if (it->get() == &o) {
                std::unique_ptr<Object> self = std::move(*it);
                roots->erase(it);
                return self;
            }
    return nullptr;
}

void Engine::destroy_component_now(Component& c) {
    if (c.destroyed()) return;
    stop_sequences(c);
    cancel_invokes(c);
    if (c.live_) set_live(c, false);
    if (c.created_) guarded(c, "when destroyed", [&] { c.when_destroyed(); });
    c.life_->destroyed = true;
    // Its last moments may have turned it back on, started a sequence or a delayed call:
    // none of that outlives it.
    stop_sequences(c);
    cancel_invokes(c);
    if (c.live_) unlist(c);
    auto& comps = c.object_->components_;
    auto it = std::find_if(comps.begin(), comps.end(), [&c](auto& p) { return p.get() == &c; });
    ENG_ASSERT(it != comps.end(), "a component's object does not hold it");
    if (it == comps.end()) return;
    scene_->dead_components.push_back(std::move(*it));
    comps.erase(it);
}

void Engine::end_of_frame() {
    moment_ = "end of frame";
    if (!delayed_destroys_.empty()) {
        for (auto& d : delayed_destroys_) {
            if (d.life->destroyed || time.time + kTimeEpsilon < d.at) continue;
            if (d.obj) destroy_queue_.emplace_back(d.life, d.obj);
            else destroy_comp_queue_.emplace_back(d.life, d.comp);
            d.life = nullptr;
        }
        std::erase_if(delayed_destroys_, [](const Delayed& d) { return !d.life || d.life->destroyed; });
    }
    // Destroy moments may queue more destroys; loop until quiet.
    // The queues trade places with spare ones, so their storage is reused frame after frame.
    while (!destroy_queue_.empty() || !destroy_comp_queue_.empty()) {
        destroying_comps_.swap(destroy_comp_queue_);
        for (auto& [life, c] : destroying_comps_)
            if (!life->destroyed) destroy_component_now(*c);
        destroying_comps_.clear();
        destroying_objs_.swap(destroy_queue_);
        for (auto& [life, o] : destroying_objs_)
            if (!life->destroyed) do_destroy(*o);
        destroying_objs_.clear();
    }
    finish_async();
    if (pending_switch_) {
        std::unique_ptr<Scene> next = std::move(pending_switch_);
        switch_to(std::move(next));
    }
}

// ---- scenes ----

const SceneEntry* Engine::find_scene(std::string_view name) const {
    for (auto& e : scene_list)
        if (e.name == name) return &e;
    return nullptr;
}

const SceneEntry* Engine::find_scene(int index) const {
    for (auto& e : scene_list)
        if (e.index == index) return &e;
    return nullptr;
}

std::unique_ptr<Scene> Engine::build(const SceneEntry& e) {
    if (!builder) {
        log.error(fmt::format("Cannot load scene \"{}\": no scene builder is set", e.name));
        return nullptr;
    }
    std::string error;
    std::unique_ptr<Scene> s = builder(e, error);
    if (!s) {
        // The builder's own message is preferred; the general one is used when it gave none.
        log.error(error.empty() ? fmt::format("Cannot load scene \"{}\"", e.name) : error);
        return nullptr;
    }
    s->name = e.name;
    s->index = e.index;
    s->file = e.file;
    return s;
}

// Builds the scene at once but switches at the end of the frame, so a failed load leaves the
// current scene running. A second successful call in the same frame replaces the first.
bool Engine::load_scene(std::string_view name) {
    const SceneEntry* e = find_scene(name);
    if (!e) {
        log.error(fmt::format("Scene \"{}\" is not in the scene list", name));
        return false;
    }
    auto s = build(*e);
    if (!s) return false;
    pending_switch_ = std::move(s);
    return true;
}

bool Engine::load_scene(int index) {
    const SceneEntry* e = find_scene(index);
    if (!e) {
        log.error(fmt::format("Scene index {} is not in the scene list", index));
        return false;
    }
    return load_scene(e->name);
}

std::shared_ptr<AsyncLoad> Engine::load_scene_async(std::string_view name) {
    auto op = std::make_shared<AsyncLoad>();
    const SceneEntry* e = find_scene(name);
    if (!e) {
        log.error(fmt::format("Scene \"{}\" is not in the scene list", name));
        op->failed = true;
        return op;
    }
    // One load at a time: a newer request replaces the one in flight.
    if (async_) async_->cancel();
    op->entry = *e;
    op->worker = std::make_unique<SceneLoader>(builder, *e, async_pacing);
    async_ = op;
    return op;
}

std::shared_ptr<AsyncLoad> Engine::load_scene_async(int index) {
    const SceneEntry* e = find_scene(index);
    if (!e) {
        log.error(fmt::format("Scene index {} is not in the scene list", index));
        auto op = std::make_shared<AsyncLoad>();
        op->failed = true;
        return op;
    }
    return load_scene_async(e->name);
}

// Start of the frame: the worker may go one step further; a refused file ends the load here.
void Engine::advance_async() {
    if (!async_) return;
    AsyncLoad& a = *async_;
    // Abandoned: nobody else holds it and its gate is closed, so it could never switch.
    if (async_.use_count() == 1 && !a.allow_activation) a.cancel();
    if (a.cancelled || !a.worker) {
        async_.reset();
        return;
    }
    SceneLoader& w = *a.worker;
    w.advance(async_step, log);
    a.progress = 0.9f * w.shown();
    if (w.state() == SceneLoader::State::Failed) {
        log.error(w.error());
        a.failed = true;
        a.worker.reset();
        async_.reset();
    }
}

// End of the frame: a built scene goes in once its gate is open.
void Engine::finish_async() {
    if (!async_ || pending_switch_) return;
    AsyncLoad& a = *async_;
    if (a.cancelled || !a.worker || !a.allow_activation || !a.worker->ready()) return;
    std::unique_ptr<Scene> s = a.worker->take_scene();
    a.worker.reset();
    async_.reset();
    s->name = a.entry.name;
    s->index = a.entry.index;
    s->file = a.entry.file;
    pending_switch_ = std::move(s);
    a.progress = 1;
    a.done = true;
}

// Switches before returning, unlike load_scene(), so pointers to objects of the old scene are no
// longer valid afterwards.
bool Engine::open_scene_now(const SceneEntry& entry) {
    auto s = build(entry);
    if (!s) return false;
    switch_to(std::move(s));
    return true;
}

void Engine::install_scene(std::unique_ptr<Scene> s) { switch_to(std::move(s)); }

// Disables, destroys (when_destroyed) and frees every object of `s`.
void Engine::unload(Scene& s) {
    size_t base = walk_.size();
    // Every root is marked before the first moment runs, so no when_disabled can switch another
    // part of the scene back on. The whole scene is then disabled before the first when_destroyed.
    for (size_t i = 0; i < s.roots.size(); ++i) mark_dying(*s.roots[i]);
    for (size_t i = 0; i < s.roots.size(); ++i)
        if (s.roots[i]->in_hierarchy_) activation_changed(*s.roots[i], true);
    finish_dying(base);
    for (size_t i = 0; i < s.roots.size(); ++i) finish_leftovers(*s.roots[i]);
    free_scene(s);
}

void Engine::switch_to(std::unique_ptr<Scene> next) {
    moment_ = "scene unload";
    std::unique_ptr<Scene> old = std::move(scene_);
    scene_ = std::make_unique<Scene>();  // objects made by unload moments land here
    if (physics) physics->scene_unloading();
    unload(*old);
    // Kept objects point at the materials of the scene they came from; those stay while any
    // object is kept. Once none is, nothing can point at them any more.
    if (kept_.empty()) {
        retired_materials_.clear();
    } else {
        for (auto& [name, m] : old->materials)
            if (m) retired_materials_.push_back(std::move(m));
    }
    old.reset();
    // Whatever unload moments made is unloaded in turn; a few rounds, as a moment that makes
    // something on every unload would never let this end.
    for (int round = 0; round < 4 && !scene_->roots.empty(); ++round) {
        std::unique_ptr<Scene> made = std::move(scene_);
        scene_ = std::make_unique<Scene>();
        unload(*made);
    }
    free_scene(*scene_);
    for (int l = 0; l < kListCount; ++l) compact(static_cast<List>(l));

    scene_ = std::move(next);
    // Roots marked to be kept move out of the scene.
    for (size_t i = 0; i < scene_->roots.size();) {
        if (scene_->roots[i]->keep_across_loads) {
            kept_.push_back(std::move(scene_->roots[i]));
            // The index stays put after an erase, as the next root has moved into this place.
            scene_->roots.erase(scene_->roots.begin() + static_cast<long>(i));
            mark_in_scene(*kept_.back());
            if (kept_.back()->active_) activation_changed(*kept_.back(), false);
        } else {
            ++i;
        }
    }
    moment_ = "scene load";
    // Activation may create or destroy roots: walk by index over a snapshot of pointers.
    std::vector<Object*> roots;
    for (auto& r : scene_->roots) roots.push_back(r.get());
    // The whole scene is marked before the first activation, so the first moments to run already
    // find the other roots in the scene.
    for (Object* r : roots) mark_in_scene(*r);
    for (Object* r : roots)
        if (!r->destroyed() && r->active_ && !r->in_hierarchy_) activation_changed(*r, false);
    moment_ = "";
}

void Engine::mark_in_scene(Object& o) {
    o.in_scene_ = true;
    for (auto& c : o.children_) mark_in_scene(*c);
}

// Frees a scene's memory without running moments. `destroyed` means gone for the game but still
// readable; `freed` means the memory goes too. The flags are set first, because the sweeps below
// use them to drop what still points into the scene.
void Engine::free_scene(Scene& s) {
    auto mark = [&](auto& self, Object& x) -> void {
        for (auto& c : x.children_) self(self, *c);
        for (auto& c : x.components_) c->life_->freed = c->life_->destroyed = true;
        x.life_->freed = x.life_->destroyed = true;
    };
    for (auto& r : s.roots) mark(mark, *r);
    for (auto& r : s.graveyard) mark(mark, *r);
    for (auto& c : s.dead_components) c->life_->freed = true;
    // Anything still listed (engine teardown) must not be called again.
    for (int l = 0; l < kListCount; ++l) {
        for (auto& c : lists_[l])
            if (c && c->life_->freed) {
                c->slots_[l] = -1;
                c = nullptr;
                list_dirty_[l] = true;
            }
    }
    if (live_sequences_ > 0) {
        for (auto& h : sequences_)
            if (h && h.promise().owner->life_->freed) {
                --live_sequences_;
                h.destroy();
                h = nullptr;
                seq_dirty_ = true;
            }
    }
    // Delayed calls of freed components could be mistaken for those of a new component at the
    // same address.
    for (auto& inv : invokes_)
        if (inv.life->freed) inv.dead = true;
    s.roots.clear();
    s.graveyard.clear();
    s.dead_components.clear();
}

}  // namespace eng

namespace eng {
void Behaviour::start_sequence(Seq seq, SeqName name) { engine().start_sequence(*this, std::move(seq), name); }
}  // namespace eng
