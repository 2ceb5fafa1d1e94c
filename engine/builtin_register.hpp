#pragma once
// Registration helpers for fields that need more than a member pointer (a setter that checks,
// a whole-list check). Used by the built-in components' registration only.
#include <functional>
#include <string>

#include "engine/registry.hpp"

namespace eng::detail {

template <class T>
ClassInfo& mutable_info() {
    // The registry owns its ClassInfo objects as non-const; ClassSlot hands out a const view.
    return const_cast<ClassInfo&>(class_info<T>());
}

template <class T, class Set, class Get>
void add_field(std::string name, std::string type, Set set, Get get) {
    mutable_info<T>().fields.push_back(FieldInfo{
        std::move(name), std::move(type),
        [set](Component& c, const json& j, LoadContext& ctx) { set(static_cast<T&>(c), j, ctx); },
        [get](const Component& c) { return get(static_cast<const T&>(c)); }});
}

// A field read through a setter, so scene values pass the same checks as code.
template <class T, class V, class Get, class Set>
void add_property(std::string name, Get get, Set set) {
    add_field<T>(
        std::move(name), FieldCodec<V>::type,
        [set](T& t, const json& j, LoadContext& ctx) {
            V v{};
            FieldCodec<V>::read(v, j, ctx);
            set(t, std::move(v));
        },
        [get](const T& t) { return FieldCodec<V>::write(get(t)); });
}

void register_animation();

}  // namespace eng::detail
