#include "engine/engine.hpp"
#include "engine/physics.hpp"

namespace eng {

namespace {
// Every enabled component of `o` hears `other` enter. The list is copied first: a handler may
// add or destroy components.
void tell(Engine& e, Object& o, Collider& other) {
    static thread_local std::vector<Ref<Component>> hearers;
    size_t base = hearers.size();  // re-entrant: a handler may cause another entry
    for (auto& c : o.components())
        if (c->active_and_enabled()) hearers.emplace_back(c.get());
    for (size_t i = base; i < hearers.size(); ++i) {
        Component* c = hearers[i].get();
        if (c && c->active_and_enabled()) e.guarded(*c, "trigger entry", [&] { c->trigger_entry(other); });
    }
    hearers.resize(base);
}
}  // namespace

void Engine::deliver_trigger(Collider& volume, Collider& other) {
    Ref<Collider> v(volume), o(other);
    tell(*this, volume.object(), other);
    if (v && o) tell(*this, other.object(), volume);
}

}  // namespace eng
