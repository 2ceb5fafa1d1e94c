/*
 * Keeps the tree of objects, their components and their poses. A parent owns its children and an
 * object owns its components, while parent_ and object_ point back up without owning. Only local
 * position, rotation and scale are stored; world values are worked out by walking up the parents,
 * and a pose change is passed down the subtree through moved(). Structural and activity changes
 * are made here first and then reported to the Engine, and only for objects that are in the scene.
 */
#include "engine/object.hpp"

#include "engine/assert.hpp"
#include "engine/engine.hpp"

namespace eng {

void setup_error(std::string message) { throw SetupError(std::move(message)); }

// ---- Component ----

Component::~Component() { life_->freed = life_->destroyed = true; }

// info_ is set by attach, so a component not yet attached has none and answers with the plain
// name.
std::string_view Component::class_name() const { return info_ ? std::string_view(info_->name) : "Component"; }

void Component::set_enabled(bool on) {
    if (enabled_ == on) return;
    enabled_ = on;
    // enabled_ already holds the new value when the engine is told. Outside a scene only the flag
    // changes.
    if (object_ && object_->in_scene_) Engine::get().component_enabled_changed(*this);
}

bool Component::active_and_enabled() const { return enabled_ && object_ && object_->in_hierarchy_ && !destroyed(); }

void Component::invoke(std::string_view op, float delay) { Engine::get().add_invoke(*this, op, delay, -1); }
void Component::invoke_repeating(std::string_view op, float delay, float rate) {
    Engine::get().add_invoke(*this, op, delay, rate);
}
void Component::cancel_invokes() { Engine::get().cancel_invokes(*this); }
bool Component::is_invoking(std::string_view op) const { return Engine::get().is_invoking(*this, op); }
void Component::stop_all_sequences() { Engine::get().stop_sequences(*this); }

// ---- Object ----

Object::Object(std::string n) : name(std::move(n)) {}

Object::~Object() {
    // Children and components go first so their lives read freed before ours.
    children_.clear();
    components_.clear();
    life_->freed = life_->destroyed = true;
}

void Object::set_active(bool on) {
    if (active_ == on) return;
    // Taken before the change, because the engine is given the earlier hierarchy state to compare
    // with. This method leaves in_hierarchy_ itself alone.
    bool was = in_hierarchy_;
    active_ = on;
    if (in_scene_) Engine::get().activation_changed(*this, was);
}

Object& Object::child(long long i) const {
    // The signed index lets a negative value be caught here, before the cast to size_t would turn
    // it into a huge one.
    if (i < 0 || i >= static_cast<long long>(children_.size()))
        setup_error("child index " + std::to_string(i) + " outside " + std::to_string(children_.size()) +
                    " children of " + path());
    return *children_[static_cast<size_t>(i)];
}

Object& Object::add_child(std::string child_name) {
    auto c = std::make_unique<Object>(std::move(child_name));
    Object& ref = *c;
    c->parent_ = this;
    c->dying_ = dying_;  // added to something on its way out: it goes too, never created
    children_.push_back(std::move(c));
    // The child is linked to its parent before the engine hears of it. It passes false as the
    // earlier state, since a new object was not active before.
    if (in_scene_) {
        ref.in_scene_ = true;
        Engine::get().activation_changed(ref, false);
    }
    return ref;
}

void Object::set_parent(Object* new_parent, bool keep_world) {
    if (new_parent == parent_) return;
    // Moving out of (or into) a subtree that is being destroyed would leave a destroyed object
    // in the live hierarchy, or a live one in the graveyard.
    if (dying_ || destroyed()) setup_error("cannot move " + path() + ": it is being destroyed");
    if (new_parent && (new_parent->dying_ || new_parent->destroyed()))
        setup_error("cannot move " + path() + " below " + new_parent->path() + ": it is being destroyed");
    for (Object* p = new_parent; p; p = p->parent_)
        if (p == this) setup_error("cannot parent " + path() + " below itself");
    // The world pose must be read while parent_ is still the old parent, as these getters walk up
    // through it. The checks above come before any change, so a refused move leaves the tree as it
    // was.
    Vec3 wp = position();
    Quat wr = rotation();
    Vec3 ws = lossy_scale();
    Engine& e = Engine::get();
    // Take ownership out of the old place: a parent, the scene's roots or the kept roots.
    std::unique_ptr<Object> self;
    if (parent_) {
        auto& from = parent_->children_;
        for (auto it = from.begin(); it != from.end(); ++it)
            if (it->get() == this) {
                // Ownership moves out before the slot is erased; erasing a slot that still held
                // the object would delete it.
                self = std::move(*it);
                from.erase(it);
                break;
            }
        ENG_ASSERT(self, "an object's parent does not hold it among its children");
    } else {
        self = e.take_root(*this);
    }
    if (!self) setup_error("object " + path() + " is not part of the running scene");
    bool was = in_hierarchy_;
    parent_ = new_parent;
    (new_parent ? new_parent->children_ : e.scene().roots).push_back(std::move(self));
    if (keep_world) {
        set_position(wp);
        set_rotation(wr);
        Vec3 ps = new_parent ? new_parent->lossy_scale() : Vec3::one();
        // World scale is the product of the scales up the chain, so it is divided by the new
        // parent's: world 6 below a parent of 2 gives local 3. An axis where the parent's scale is
        // 0 cannot be divided and takes the world value as its local one.
        set_local_scale({ps.x != 0 ? ws.x / ps.x : ws.x, ps.y != 0 ? ws.y / ps.y : ws.y,
                         ps.z != 0 ? ws.z / ps.z : ws.z});
    }
    // Without keep_world the local values stay and the world pose shifts with the new parent; this
    // call is then what reports it to the subtree.
    moved(true);
    if (in_scene_) e.activation_changed(*this, was);
}

// Looks at direct children only; among equal names the earliest in the list wins.
Object* Object::find_child(std::string_view n) const {
    for (auto& c : children_)
        if (c->name == n) return c.get();
    return nullptr;
}

// Empty parts and "." stay in place, so "a//b" equals "a/b" and a leading slash still starts from
// this object. ".." above a root, or a name not found, gives null, and an empty path gives this
// object.
Object* Object::find_path(std::string_view rel) {
    Object* cur = this;
    while (!rel.empty() && cur) {
        size_t slash = rel.find('/');
        std::string_view part = rel.substr(0, slash);
        if (part == "..") cur = cur->parent_;
        else if (!part.empty() && part != ".") cur = cur->find_child(part);
        if (slash == std::string_view::npos) break;
        rel.remove_prefix(slash + 1);
    }
    return cur;
}

std::string Object::path() const {
    std::string p = parent_ ? parent_->path() : std::string();
    return p + "/" + name;
}

Object& Object::root() {
    Object* o = this;
    while (o->parent_) o = o->parent_;
    return *o;
}

Component& Object::add_component(const ClassInfo& info) {
    if (!info.make) setup_error("component class " + info.name + " cannot be created");
    return attach(info.make(), info);
}

// The component keeps a pointer to `info`, which must therefore outlive it. Owner and class are
// set before the engine is told, so both can be read from there.
Component& Object::attach(std::unique_ptr<Component> c, const ClassInfo& info) {
    Component& ref = *c;
    c->object_ = this;
    c->info_ = &info;
    components_.push_back(std::move(c));
    if (in_scene_) Engine::get().component_attached(ref);
    return ref;
}

// Descendants are visited too, since their world pose depends on this one even though their local
// values are unchanged. The cost of a move thus grows with the subtree.
void Object::moved(bool reparented) {
    ++pose_version_;
    if (pose_listeners_) detail::pose_changed(*this, reparented);
    for (auto& c : children_) c->moved(reparented);
}

// Scales, then rotates, then shifts, and repeats this in each parent. With scale 2, no rotation
// and position (10,0,0), the point (1,0,0) becomes (12,0,0).
Vec3 Object::transform_point(const Vec3& p) const {
    Vec3 q = local_rot_ * scale(local_scale_, p) + local_pos_;
    return parent_ ? parent_->transform_point(q) : q;
}

// Undoes transform_point in reverse order, outermost parent first: (12,0,0) loses 10, then is
// halved to (1,0,0). A zero scale has flattened its axis, so that coordinate comes back as 0.
Vec3 Object::inverse_transform_point(const Vec3& w) const {
    Vec3 q = parent_ ? parent_->inverse_transform_point(w) : w;
    Vec3 l = local_rot_.conjugate() * (q - local_pos_);
    return {local_scale_.x != 0 ? l.x / local_scale_.x : 0, local_scale_.y != 0 ? l.y / local_scale_.y : 0,
            local_scale_.z != 0 ? l.z / local_scale_.z : 0};
}

Vec3 Object::position() const { return parent_ ? parent_->transform_point(local_pos_) : local_pos_; }

void Object::set_position(const Vec3& p) {
    local_pos_ = parent_ ? parent_->inverse_transform_point(p) : p;
    moved();
}

Quat Object::rotation() const { return parent_ ? parent_->rotation() * local_rot_ : local_rot_; }

void Object::set_rotation(const Quat& q) {
    // The conjugate undoes the parent's rotation. It is an inverse only for unit quaternions, so
    // the result is normalized to keep that true and to stop rounding errors building up.
    local_rot_ = (parent_ ? parent_->rotation().conjugate() * q : q).normalized();
    moved();
}

Vec3 Object::lossy_scale() const { return parent_ ? scale(parent_->lossy_scale(), local_scale_) : local_scale_; }

// In Self space the step is turned by the world rotation but not scaled, so its length stays in
// world units.
void Object::translate(const Vec3& d, Space space) {
    set_position(position() + (space == Space::Self ? rotation() * d : d));
}

// Multiplying on the right turns about the object's own axes, on the left about the world's.
void Object::rotate(const Vec3& e, Space space) {
    if (space == Space::Self) set_local_rotation(local_rot_ * Quat::euler(e));
    else set_rotation(Quat::euler(e) * rotation());
}

// The offset from `point` is turned and the object turns by the same amount, so it keeps the same
// side towards the point. Half a turn about y at the origin takes (1,0,0) to (-1,0,0).
void Object::rotate_around(const Vec3& point, const Vec3& axis, float degrees) {
    Quat q = Quat::angle_axis(degrees, axis);
    set_position(point + q * (position() - point));
    set_rotation(q * rotation());
}

void Object::look_at(const Vec3& target, const Vec3& world_up) {
    Vec3 d = target - position();
    // Closer than about a millionth of a unit there is no usable direction, so the rotation is
    // left as it is.
    if (d.sqr_length() < 1e-12f) return;
    set_rotation(Quat::look_rotation(d, world_up));
}

void Object::destroy(float delay) { Engine::get().destroy(*this, delay); }

}  // namespace eng

namespace eng {

// Walks each component's chain of base classes, so asking for a base name also finds a derived
// component. The first match in order of attachment wins, and those already destroyed but still
// held are passed over.
Component* Object::get_component(std::string_view class_name) const {
    for (auto& c : components_) {
        if (c->destroyed()) continue;
        for (const ClassInfo* ci = c->info_; ci; ci = ci->base)
            if (ci->name == class_name) return c.get();
    }
    return nullptr;
}

}  // namespace eng
