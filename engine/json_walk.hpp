#pragma once
// The one JSON walker for scene data: scene files, prefabs, materials, the scene list and
// animation data. It needs only json_fwd; the sources that use it include the library.
//
// A JsonAt is a value and its place ("controller.states[2]"); reading it checks its kind and
// range, and every mistake is a JsonError reading "<place>: <reason>". The scene loader puts the
// file and the component's field in front.
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "engine/math.hpp"
#include "engine/registry.hpp"

namespace eng {

// "a string", "a list", "an object", ... for "expected X, found Y".
std::string json_kind(const json& j);

// Parses text; on failure false, with "line L, column C: invalid JSON: ..." in `why`.
bool parse_json(std::string_view text, json& out, std::string& why);

using JsonKeys = std::span<const std::string_view>;
// The first key of object `o` not in `allowed`, or null.
const std::string* json_unknown_key(const json& o, JsonKeys allowed);
std::string json_key_list(JsonKeys allowed);  // "a, b, c"

struct JsonError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class JsonAt {
public:
    JsonAt(const json& v, std::string place) : v_(&v), place_(std::move(place)) {}

    const json& value() const { return *v_; }
    const std::string& place() const { return place_; }
    [[noreturn]] void fail(std::string_view reason) const;

    // ---- shape ----
    const JsonAt& object() const;  // fails unless an object
    // Fails on a key not listed, so a misspelt key is not silently ignored.
    void allow(std::initializer_list<std::string_view> keys) const;
    std::optional<JsonAt> get(std::string_view key) const;  // an object's member, if present
    JsonAt need(std::string_view key) const;                // ...which must be present
    // A list, or an empty one when `key` is absent; fails on anything else.
    JsonAt list(std::string_view key) const;
    size_t size() const;  // of a list
    JsonAt item(size_t i) const;

    // ---- values (each checks kind and range) ----
    std::string string() const;
    float number() const;  // finite and within the range of a float
    int integer() const;   // whole and within 32 bits
    bool boolean() const;
    Vec3 vec3() const;     // [x, y, z] or {"x": .., "y": .., "z": ..}
    template <class E>
    E enumeration() const;  // by its name in EnumNames<E>

    // Optional members with a fallback.
    std::string string(std::string_view key, std::string fallback) const;
    float number(std::string_view key, float fallback) const;
    int integer(std::string_view key, int fallback) const;
    bool boolean(std::string_view key, bool fallback) const;
    template <class E>
    E enumeration(std::string_view key, E fallback) const {
        auto v = get(key);
        return v ? v->enumeration<E>() : fallback;
    }

private:
    int name_index(const char* const* names, size_t count) const;
    const json* v_;
    std::string place_;
};

template <class E>
E JsonAt::enumeration() const {
    const auto& names = EnumNames<E>::names;
    return static_cast<E>(name_index(names.data(), names.size()));
}

}  // namespace eng
