#pragma once
// Scene objects, components and the checked references between them.
#include <coroutine>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math.hpp"
#include "engine/sequence.hpp"

namespace eng {

class Object;
class Component;
class Behaviour;
class Collider;
class Seq;
struct ClassInfo;
struct Collision;
namespace detail {
// Physics hears the pose changes of the objects that carry its colliders and bodies.
void pose_changed(Object& o, bool reparented);
}  // namespace detail

// A wiring mistake in a scene: an empty reference used, an index outside a list.
// The engine catches it where the current moment or sequence step began.
struct SetupError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
[[noreturn]] void setup_error(std::string message);

// Shared by an object or component and every reference to it.
// destroyed: the thing is gone for the game (references test empty).
// freed: its memory is gone too (its scene unloaded).
struct Life {
    bool destroyed = false;
    bool freed = false;
};
using LifePtr = std::shared_ptr<Life>;

// Reference to a scene object or component; tests empty once the target is destroyed.
// Using an empty one is a setup error.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* t) : p_(t), life_(t ? t->life() : nullptr) {}
    Ref(T& t) : Ref(&t) {}
    template <class U>
        requires std::is_convertible_v<U*, T*>
    Ref(const Ref<U>& o) : p_(o.raw()), life_(o.life()) {}

    explicit operator bool() const { return p_ && !life_->destroyed; }
    T* get() const { return *this ? p_ : nullptr; }
    T* operator->() const { return &checked(); }
    T& operator*() const { return checked(); }
    T& checked() const {
        if (!*this) setup_error(p_ ? "reference to a destroyed object" : "reference not set");
        return *p_;
    }
    void reset() { p_ = nullptr; life_.reset(); }
    T* raw() const { return p_; }
    const LifePtr& life() const { return life_; }
    friend bool operator==(const Ref& a, const Ref& b) { return a.get() == b.get(); }
    friend bool operator==(const Ref& a, std::nullptr_t) { return !a; }

private:
    T* p_ = nullptr;
    LifePtr life_;
};

// A static self-reference (`instance`). Tests empty once its target is destroyed, like Ref,
// but the target's own fields stay readable until its scene unloads.
template <class T>
class Instance {
public:
    Instance() = default;
    Instance& operator=(T* t) {
        p_ = t;
        life_ = t ? t->life() : nullptr;
        return *this;
    }
    explicit operator bool() const { return p_ && !life_->destroyed; }
    T* get() const { return *this ? p_ : nullptr; }
    T* operator->() const { return &checked(); }
    T& operator*() const { return checked(); }
    T& checked() const {
        if (!p_) setup_error("static reference not set");
        if (life_->freed) setup_error("static reference to an object of an unloaded scene");
        return *p_;
    }
    void reset() { p_ = nullptr; life_.reset(); }

private:
    T* p_ = nullptr;
    LifePtr life_;
};

// A list of scene wiring; indexing outside it is a setup error.
template <class T>
class List {
public:
    std::vector<T> items;
    List() = default;
    List(std::initializer_list<T> l) : items(l) {}
    T& operator[](long long i) { return items.at(check(i)); }
    const T& operator[](long long i) const { return items.at(check(i)); }
    int size() const { return static_cast<int>(items.size()); }
    auto begin() { return items.begin(); }
    auto end() { return items.end(); }
    auto begin() const { return items.begin(); }
    auto end() const { return items.end(); }
    void push_back(T v) { items.push_back(std::move(v)); }

private:
    size_t check(long long i) const {
        if (i < 0 || static_cast<size_t>(i) >= items.size())
            setup_error("index " + std::to_string(i) + " outside a list of " + std::to_string(items.size()));
        return static_cast<size_t>(i);
    }
};

enum class Space { Self, World };

class Component {
public:
    virtual ~Component();
    Component() = default;
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

    Object& object() const { return *object_; }
    const LifePtr& life() const { return life_; }
    const ClassInfo& info() const { return *info_; }
    std::string_view class_name() const;
    bool destroyed() const { return life_->destroyed; }

    bool enabled() const { return enabled_; }
    void set_enabled(bool on);
    // Enabled and on an object active in the hierarchy.
    bool active_and_enabled() const;

    template <class T>
    T* get_component() const;

    // Moments. The engine calls only those a class overrides.
    virtual void when_created() {}
    virtual void when_enabled() {}
    virtual void when_disabled() {}
    virtual void first_frame() {}
    virtual void every_frame() {}
    virtual void after_every_frame() {}
    virtual void physics_step() {}
    virtual void trigger_entry(Collider& /*other*/) {}
    virtual void collision_stay(const Collision& /*c*/) {}
    virtual void collision_end(const Collision& /*c*/) {}
    virtual void interface_pass() {}
    virtual void when_destroyed() {}

    // Delayed calls of an operation by name, in game time. They run on while the object is
    // inactive and end with cancel_invokes() or the component's destruction.
    void invoke(std::string_view op, float delay);
    void invoke_repeating(std::string_view op, float delay, float rate);
    void cancel_invokes();
    bool is_invoking(std::string_view op = {}) const;

    void stop_all_sequences();

private:
    friend class Engine;
    friend class Object;
    friend struct SeqPromise;
    Object* object_ = nullptr;
    const ClassInfo* info_ = nullptr;
    LifePtr life_ = std::make_shared<Life>();
    bool enabled_ = true;
    bool created_ = false;
    bool live_ = false;      // when_enabled ran and when_disabled has not
    bool started_ = false;   // first_frame ran
    bool start_queued_ = false;
    int slots_[4] = {-1, -1, -1, -1};  // positions in the engine's per-moment lists
    int sequences_ = 0;                // live timed sequences owned by this
    int invokes_ = 0;                  // pending delayed calls owned by this
};

// A game behaviour. Same moments as any component; the distinction is for tooling and logs.
class Behaviour : public Component {
protected:
    // Starts a timed sequence owned by this behaviour: it stops for good when the object is
    // deactivated or destroyed. The name is a literal, kept as given.
    void start_sequence(Seq seq, SeqName name);
};

class Object {
public:
    explicit Object(std::string name = "Object");
    ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    std::string name;
    std::string tag = "Untagged";
    const LifePtr& life() const { return life_; }
    bool destroyed() const { return life_->destroyed; }

    // Activation
    bool active_self() const { return active_; }
    bool active_in_hierarchy() const { return in_hierarchy_; }
    void set_active(bool on);

    // Hierarchy
    Object* parent() const { return parent_; }
    int child_count() const { return static_cast<int>(children_.size()); }
    Object& child(long long i) const;
    const std::vector<std::unique_ptr<Object>>& children() const { return children_; }
    Object& add_child(std::string child_name);
    void set_parent(Object* new_parent, bool keep_world = true);
    Object* find_child(std::string_view child_name) const;  // direct children only
    Object* find_path(std::string_view relative_path);      // "A/B/C" below this
    std::string path() const;                               // "/Root/Child"
    Object& root();

    // Components
    template <class T, class... Args>
    T& add_component(Args&&... args);
    Component& add_component(const ClassInfo& info);
    Component& attach(std::unique_ptr<Component> c, const ClassInfo& info);
    template <class T>
    T* get_component() const;
    template <class T>
    T* get_component_in_children(bool include_inactive = false) const;
    template <class T>
    void get_components_in_children(std::vector<T*>& out, bool include_inactive = false) const;
    Component* get_component(std::string_view class_name) const;
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

    // Transform
    Vec3 local_position() const { return local_pos_; }
    void set_local_position(const Vec3& p) { local_pos_ = p; moved(); }
    Quat local_rotation() const { return local_rot_; }
    void set_local_rotation(const Quat& q) { local_rot_ = q.normalized(); moved(); }
    Vec3 local_scale() const { return local_scale_; }
    void set_local_scale(const Vec3& s) { local_scale_ = s; moved(); }
    Vec3 local_euler_angles() const { return local_rot_.to_euler(); }
    void set_local_euler_angles(const Vec3& e) { set_local_rotation(Quat::euler(e)); }

    Vec3 position() const;
    void set_position(const Vec3& p);
    Quat rotation() const;
    void set_rotation(const Quat& q);
    Vec3 euler_angles() const { return rotation().to_euler(); }
    void set_euler_angles(const Vec3& e) { set_rotation(Quat::euler(e)); }
    Vec3 lossy_scale() const;

    Vec3 forward() const { return rotation() * Vec3::forward(); }
    Vec3 right() const { return rotation() * Vec3::right(); }
    Vec3 up() const { return rotation() * Vec3::up(); }
    void translate(const Vec3& d, Space space = Space::Self);
    void rotate(const Vec3& euler_degrees, Space space = Space::Self);
    void rotate_around(const Vec3& point, const Vec3& axis, float degrees);
    void look_at(const Vec3& target, const Vec3& world_up = Vec3::up());
    Vec3 transform_point(const Vec3& local) const;
    Vec3 inverse_transform_point(const Vec3& world) const;
    Vec3 transform_direction(const Vec3& local) const { return rotation() * local; }
    Vec3 inverse_transform_direction(const Vec3& world) const { return rotation().conjugate() * world; }

    // Destroyed at the end of the frame, or after `delay` seconds of game time.
    void destroy(float delay = 0);

    // Bumped whenever this object's pose changes; physics uses it to notice teleports.
    uint32_t pose_version() const { return pose_version_; }
    // Physics counts its colliders and bodies here: a move of this object or an ancestor (or a
    // new parent) then reaches detail::pose_changed, and nothing else is checked each step.
    void listen_pose(bool on) { pose_listeners_ += on ? 1 : -1; }
    // Set by loaders for objects that survive scene loads.
    bool keep_across_loads = false;

private:
    friend class Engine;
    friend class Component;
    void moved(bool reparented = false);

    LifePtr life_ = std::make_shared<Life>();
    Object* parent_ = nullptr;
    std::vector<std::unique_ptr<Object>> children_;
    std::vector<std::unique_ptr<Component>> components_;
    Vec3 local_pos_{};
    Quat local_rot_{};
    Vec3 local_scale_{1, 1, 1};
    uint32_t pose_version_ = 0;
    int pose_listeners_ = 0;
    bool active_ = true;
    bool in_hierarchy_ = false;  // set when the object joins a loaded scene
    bool created_ = false;
    bool in_scene_ = false;
    bool dying_ = false;  // being destroyed or unloaded: nothing in it comes back to life
};

// ---- templates ----

template <class T>
T* Object::get_component() const {
    for (auto& c : components_)
        if (auto* t = dynamic_cast<T*>(c.get()); t && !c->destroyed()) return t;
    return nullptr;
}

template <class T>
T* Component::get_component() const {
    return object_->get_component<T>();
}

template <class T>
T* Object::get_component_in_children(bool include_inactive) const {
    if (!include_inactive && !in_hierarchy_) return nullptr;
    if (auto* t = get_component<T>()) return t;
    for (auto& c : children_)
        if (auto* t = c->get_component_in_children<T>(include_inactive)) return t;
    return nullptr;
}

template <class T>
void Object::get_components_in_children(std::vector<T*>& out, bool include_inactive) const {
    if (!include_inactive && !in_hierarchy_) return;
    for (auto& c : components_)
        if (auto* t = dynamic_cast<T*>(c.get()); t && !c->destroyed()) out.push_back(t);
    for (auto& c : children_) c->get_components_in_children<T>(out, include_inactive);
}

}  // namespace eng
