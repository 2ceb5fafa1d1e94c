#pragma once
// The engine: scenes, the frame, time, finding and destroying. One runs at a time.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/object.hpp"
#include "engine/registry.hpp"
#include "engine/sequence.hpp"
#include "engine/services.hpp"

namespace eng {

// The global time scale: reads as a float; setting it refuses a scale that is not a finite
// number of 0 or more (one error line, the scale stays as it was), since it reaches every clock.
class TimeScale {
public:
    explicit TimeScale(float s) : value_(s) {}
    TimeScale& operator=(float s) {
        set(s);
        return *this;
    }
    bool set(float s);  // false: refused
    operator float() const { return value_; }

private:
    float value_;
};

struct Time {
    float delta = 0;           // scaled frame time
    float unscaled_delta = 0;  // real frame time
    TimeScale scale{1};        // global time scale
    double time = 0;           // game seconds since start
    double real_time = 0;      // real seconds since start (simulated when headless)
    double physics_time = 0;   // game time already stepped by physics
    static constexpr float fixed_delta = 0.02f;
    uint64_t frame = 0;
};

struct Material {
    std::string name;
    Color color;
    std::string texture;
    Vec2 tiling{1, 1};
    Vec2 offset{0, 0};
    float emission = 0;
};

struct Scene {
    std::string name;
    int index = -1;
    std::string file;
    std::vector<std::unique_ptr<Object>> roots;
    std::vector<std::unique_ptr<Object>> graveyard;  // destroyed, kept readable until unload
    std::vector<std::unique_ptr<Component>> dead_components;
    std::map<std::string, std::unique_ptr<Material>, std::less<>> materials;
    Material* sky = nullptr;
    Material* material(std::string_view n) const {
        auto it = materials.find(n);
        return it == materials.end() ? nullptr : it->second.get();
    }
};

struct SceneEntry {
    int index = -1;
    std::string name;
    std::string file;  // relative to the assets folder
};

class SceneLoader;

// How a background load keeps step with the frames.
enum class LoadPacing {
    Stepped,  // the worker goes at most one step per frame and the frame waits for it: every run
              // sees the same frames (headless runs, tests)
    Free,     // the worker runs at its own speed; the bar shows what it has done
};

// A background load (engine/scene_loader.hpp). Progress is the share of the build done, times
// 0.9; it holds at 0.9 while `allow_activation` is false. Main thread only.
struct AsyncLoad {
    AsyncLoad();
    ~AsyncLoad();
    float progress = 0;
    bool done = false;             // switched to, progress 1
    bool allow_activation = true;  // the gate
    bool failed = false;           // refused (logged); the running scene goes on
    bool cancelled = false;
    SceneEntry entry;
    // Stops the worker and joins it; nothing of the load is kept.
    void cancel();
    std::unique_ptr<SceneLoader> worker;
};

// Builds a scene from its file; on failure returns null and fills `error`.
using SceneBuilder = std::function<std::unique_ptr<Scene>(const SceneEntry&, std::string& error)>;

// Physics plugs in here; the engine steps it in fixed steps of game time.
class PhysicsSystem {
public:
    virtual ~PhysicsSystem() = default;
    virtual void step(float dt) = 0;       // one fixed step; dispatches trigger and collision moments
    virtual void scene_unloading() = 0;    // every body of the scene is going
};

// Made by the physics module; the engine owns the result.
std::unique_ptr<PhysicsSystem> make_physics_system();

// Registers the engine's own component classes (built-ins and physics). Idempotent.
void register_engine_classes();
void register_builtins();
void register_physics();

class Camera;

class Engine {
public:
    Engine();
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    static Engine& get();
    static Engine* maybe();

    Time time;
    Log log;
    Input input;
    Random random;
    std::unique_ptr<Prefs> prefs = std::make_unique<MemoryPrefs>();
    std::unique_ptr<AppServices> app = std::make_unique<HeadlessApp>();
    std::unique_ptr<PhysicsSystem> physics;
    float listener_volume = 1;  // the global audio listener
    std::string assets_dir = "assets";
    // Background loads: pacing, and the share of the build the bar may gain per frame.
    LoadPacing async_pacing = LoadPacing::Stepped;
    float async_step = 1.0f / 15;
    // Work of the layers above at the start of every frame, right after time advances (event
    // queues brought onto the main thread). Empty unless a layer is in use.
    std::vector<void (*)(Engine&)> frame_start;

    // ---- frame ----
    // Runs one frame with `real_dt` seconds of real time; game time advances by real_dt * scale.
    void frame(float real_dt);
    // Set while a frame pass runs, for error lines.
    const char* current_moment() const { return moment_; }

    // ---- scenes ----
    std::vector<SceneEntry> scene_list;
    SceneBuilder builder;
    Scene& scene() { return *scene_; }
    const Scene& scene() const { return *scene_; }
    const SceneEntry* find_scene(std::string_view name) const;
    const SceneEntry* find_scene(int index) const;
    // Switches at the end of this frame. Returns false (logged) for an unknown scene.
    bool load_scene(std::string_view name);
    bool load_scene(int index);
    std::shared_ptr<AsyncLoad> load_scene_async(std::string_view name);
    std::shared_ptr<AsyncLoad> load_scene_async(int index);
    // Switch right now; used at start-up and by tests. False when the file is refused.
    bool open_scene_now(const SceneEntry& entry);
    // Put an already built scene in place now (tests build scenes in code).
    void install_scene(std::unique_ptr<Scene> s);
    bool scene_switch_pending() const { return pending_switch_ != nullptr; }

    // New object at the root of the running scene (or below `parent`), active.
    Object& create_object(std::string name, Object* parent = nullptr);
    // Keep a root object across scene loads.
    void keep_across_loads(Object& root);

    // ---- finding (active objects only, unless said) ----
    Object* find_with_tag(std::string_view tag);
    std::vector<Object*> find_all_with_tag(std::string_view tag);
    Object* find(std::string_view name);
    Object* find_any(std::string_view name);  // inactive too, depth-first
    Object* find_path(std::string_view path);  // "/Root/Child" (inactive too)
    std::vector<Camera*> all_cameras();
    template <class T>
    T* find_component();  // first enabled on an active object
    template <class F>
    void for_each_object(F&& f, bool include_inactive = true);

    // ---- destroying ----
    void destroy(Object& o, float delay = 0);
    void destroy(Component& c, float delay = 0);

    // ---- moments plumbing (called by objects and components) ----
    void activation_changed(Object& o, bool was_active);
    void component_enabled_changed(Component& c);
    void component_attached(Component& c);
    void stop_sequences(Component& owner);
    void add_invoke(Component& owner, std::string_view op, float delay, float rate);
    void cancel_invokes(Component& owner, std::string_view op = {});
    bool is_invoking(const Component& owner, std::string_view op) const;
    // Runs f, turning a setup error into one error line naming the component and moment.
    template <class F>
    void guarded(Component& c, const char* moment, F&& f);
    void report(const Component& c, const char* moment, const std::exception& e);
    void report(const Component& c, const char* moment, std::string_view cause);
    // Delivers a trigger entry to every enabled component of `volume`'s object, and back.
    void deliver_trigger(Collider& volume, Collider& other);

    size_t live_sequences() const { return live_sequences_; }

private:
    friend struct SeqWait;
    friend class Object;
    struct Invoke {
        Component* owner;
        LifePtr life;
        const OpInfo* op;
        double at;
        float rate;  // < 0: once
        bool dead = false;
        uint64_t added_frame = 0;
    };
    enum List { kUpdate, kLate, kFixed, kGui, kListCount };

    void enter(Object& o);   // object became active in hierarchy: created + enabled
    void leave(Object& o);   // left: disabled, sequences stopped
    void set_live(Component& c, bool live);
    void list_add(List l, Component& c);
    void list_remove(List l, Component& c);
    void compact(List l);
    void run_list(List l, const char* moment, void (Component::*fn)());
    void run_first_frames();
    void run_sequences();
    void run_invokes();
    void resume(Seq::handle h);
    void end_of_frame();
    void do_destroy(Object& o);
    void destroy_component_now(Component& c);
    void unlist(Component& c);
    size_t mark_dying(Object& o);
    void finish_dying(size_t from);
    void finish_leftovers(Object& o);
    void unload(Scene& s);
    void free_scene(Scene& s);
    std::unique_ptr<Object> take_root(Object& o);
    void mark_in_scene(Object& o);
    void switch_to(std::unique_ptr<Scene> s);
    std::unique_ptr<Scene> build(const SceneEntry& e);
    void advance_async();
    void finish_async();

    std::unique_ptr<Scene> scene_;
    std::vector<std::unique_ptr<Object>> kept_;
    // Objects being activated, deactivated or destroyed, as a stack: moments may start another
    // walk, which pushes above ours and pops back before ours goes on.
    std::vector<Object*> walk_;
    // Materials of unloaded scenes, while objects kept from them may still point at them.
    std::vector<std::unique_ptr<Material>> retired_materials_;
    std::vector<Component*> lists_[kListCount];
    bool list_dirty_[kListCount] = {};
    std::vector<Component*> pending_first_;
    std::vector<LifePtr> pending_lives_;
    bool seq_dirty_ = false;
    // Behaviours start their own sequences (Behaviour::start_sequence), so the owner is always
    // the behaviour itself.
    friend class Behaviour;
    void start_sequence(Component& owner, Seq seq, SeqName name);

    std::vector<Seq::handle> sequences_;
    size_t live_sequences_ = 0;
    std::vector<Invoke> invokes_;
    std::vector<std::pair<LifePtr, Object*>> destroy_queue_;
    std::vector<std::pair<LifePtr, Component*>> destroy_comp_queue_;
    std::vector<std::pair<LifePtr, Object*>> destroying_objs_;
    std::vector<std::pair<LifePtr, Component*>> destroying_comps_;
    struct Delayed {
        double at;
        LifePtr life;
        Object* obj;
        Component* comp;
    };
    std::vector<Delayed> delayed_destroys_;
    std::unique_ptr<Scene> pending_switch_;
    std::shared_ptr<AsyncLoad> async_;
    const char* moment_ = "";
    double fixed_accumulator_ = 0;
};

inline Engine& engine() { return Engine::get(); }
inline Time& time() { return Engine::get().time; }
inline Input& input() { return Engine::get().input; }
inline Prefs& prefs() { return *Engine::get().prefs; }
inline AppServices& app() { return *Engine::get().app; }
inline float random_value() { return Engine::get().random.value(); }

template <class F>
void Engine::guarded(Component& c, const char* moment, F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        report(c, moment, e);
    } catch (...) {
        report(c, moment, std::string_view("unknown error"));
    }
}

template <class F>
void Engine::for_each_object(F&& f, bool include_inactive) {
    auto walk = [&](auto& self, Object& o) -> bool {
        if (!include_inactive && !o.active_in_hierarchy()) return true;
        if (!f(o)) return false;
        for (size_t i = 0; i < o.children().size(); ++i)
            if (!self(self, *o.children()[i])) return false;
        return true;
    };
    for (size_t i = 0; i < scene_->roots.size(); ++i)
        if (!walk(walk, *scene_->roots[i])) return;
    for (size_t i = 0; i < kept_.size(); ++i)
        if (!walk(walk, *kept_[i])) return;
}

template <class T>
T* Engine::find_component() {
    T* found = nullptr;
    for_each_object(
        [&](Object& o) {
            if (auto* t = o.get_component<T>(); t && t->enabled()) {
                found = t;
                return false;
            }
            return true;
        },
        false);
    return found;
}

}  // namespace eng
