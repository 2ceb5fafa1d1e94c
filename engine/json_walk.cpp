/*
 * Turns JSON text into a document and reads it step by step, so that a mistake ends as a message
 * naming its place. parse_json reports bad syntax through its return value, whereas the JsonAt
 * readers throw JsonError from fail. get, need, list and item step inward and hand back a new
 * JsonAt whose place is extended by a key or an index; the typed readers then check kind and range
 * before converting. A JsonAt only points at its value, so the parsed document must outlive it.
 */
#include "engine/json_walk.hpp"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/scene_file.hpp"

namespace eng {

std::string json_kind(const json& j) {
    switch (j.type()) {
        case json::value_t::null: return "null";
        case json::value_t::boolean: return "a boolean";
        case json::value_t::string: return "a string";
        case json::value_t::array: return "a list";
        case json::value_t::object: return "an object";
        case json::value_t::binary: return "binary data";
        case json::value_t::discarded: return "nothing";
        // Signed, unsigned and floating-point numbers are separate types in the library and all
        // land here.
        default: return "a number";
    }
}

namespace {
// nlohmann's message, less its own prefix and position (we give ours from the byte offset).
std::string parse_reason(const json::parse_error& e) {
    std::string w = e.what();
    size_t p = w.find("parse error");
    if (p != std::string::npos) {
        size_t colon = w.find(": ", p);
        if (colon != std::string::npos) return w.substr(colon + 2);
    }
    return w;
}

// Within the range of a float, where the conversion is defined.
bool fits_float(double d) { return std::isfinite(d) && d >= -3.4028234e38 && d <= 3.4028234e38; }
}  // namespace

bool parse_json(std::string_view text, json& out, std::string& why) {
    try {
        out = json::parse(text.begin(), text.end());
        return true;
    } catch (const json::parse_error& e) {
        // The library counts bytes from 1, with 0 for no position, so 5 becomes offset 4 and 0
        // stays 0. `out` is assigned only once parsing succeeds, so it keeps its old value here.
        size_t offset = e.byte > 0 ? e.byte - 1 : 0;
        why = text_position(text, offset) + ": invalid JSON: " + parse_reason(e);
        return false;
    }
}

std::string text_position(std::string_view text, size_t offset) {
    offset = std::min(offset, text.size());
    size_t line = 1, line_start = 0;
    for (size_t i = 0; i < offset; ++i)
        if (text[i] == '\n') {
            ++line;
            line_start = i + 1;
        }
    return "line " + std::to_string(line) + ", column " + std::to_string(offset - line_start + 1);
}

// The result points at the key stored inside `o`, so it is valid only while that object lives
// unchanged. Callers pass an object, since list iterators have no key; allow checks this first.
const std::string* json_unknown_key(const json& o, JsonKeys allowed) {
    for (auto it = o.begin(); it != o.end(); ++it)
        if (std::find(allowed.begin(), allowed.end(), it.key()) == allowed.end()) return &it.key();
    return nullptr;
}

std::string json_key_list(JsonKeys allowed) {
    std::string s;
    for (auto a : allowed) {
        if (!s.empty()) s += ", ";
        s += a;
    }
    return s;
}

// ---- JsonAt ----

void JsonAt::fail(std::string_view reason) const {
    throw JsonError(place_.empty() ? std::string(reason) : place_ + ": " + std::string(reason));
}

const JsonAt& JsonAt::object() const {
    if (!v_->is_object()) fail("expected an object");
    return *this;
}

void JsonAt::allow(std::initializer_list<std::string_view> keys) const {
    object();
    if (const std::string* k = json_unknown_key(*v_, JsonKeys(keys.begin(), keys.size())))
        fail("unknown key \"" + *k + "\"");
}

std::optional<JsonAt> JsonAt::get(std::string_view key) const {
    object();
    auto it = v_->find(key);
    if (it == v_->end()) return std::nullopt;
    return JsonAt(*it, place_ + "." + std::string(key));
}

JsonAt JsonAt::need(std::string_view key) const {
    auto v = get(key);
    // The temporary JsonAt exists to carry the absent member's place, so the message names the key
    // itself, as in "light.range: missing".
    if (!v) JsonAt(*v_, place_ + "." + std::string(key)).fail("missing");
    return *v;
}

JsonAt JsonAt::list(std::string_view key) const {
    // Static because the returned JsonAt keeps a pointer to it after this call ends.
    static const json empty = json::array();
    auto v = get(key);
    if (!v) return JsonAt(empty, place_ + "." + std::string(key));
    if (!v->value().is_array()) v->fail("expected a list");
    return *v;
}

size_t JsonAt::size() const {
    if (!v_->is_array()) fail("expected a list");
    return v_->size();
}

JsonAt JsonAt::item(size_t i) const {
    if (!v_->is_array() || i >= v_->size()) fail("no item " + std::to_string(i));
    return JsonAt((*v_)[i], place_ + "[" + std::to_string(i) + "]");
}

std::string JsonAt::string() const {
    if (!v_->is_string()) fail("expected a string");
    return v_->get<std::string>();
}

float JsonAt::number() const {
    if (!v_->is_number()) fail("expected a number");
    double d = v_->get<double>();
    if (!fits_float(d)) fail("expected a finite number");
    return static_cast<float>(d);
}

// A number written 3.0 is held as floating point and is refused. Unsigned values are compared as
// unsigned: 18446744073709551615 read as signed would become -1 and pass the range test.
int JsonAt::integer() const {
    // Out of range the conversion would wrap or be undefined.
    if (!v_->is_number_integer() ||
        (v_->is_number_unsigned() ? v_->get<unsigned long long>() > 2147483647ull
                                  : (v_->get<long long>() < -2147483648ll || v_->get<long long>() > 2147483647ll)))
        fail("expected an integer");
    return static_cast<int>(v_->get<long long>());
}

bool JsonAt::boolean() const {
    if (!v_->is_boolean()) fail("expected true or false");
    return v_->get<bool>();
}

Vec3 JsonAt::vec3() const {
    const json& j = *v_;
    auto num = [&](const json& v) {
        if (!v.is_number() || !fits_float(v.get<double>())) fail("expected a vector [x, y, z]");
        return static_cast<float>(v.get<double>());
    };
    if (j.is_array() && j.size() == 3) return {num(j[0]), num(j[1]), num(j[2])};
    // With the size fixed at 3, the three contains tests also rule out extra keys.
    if (j.is_object() && j.size() == 3 && j.contains("x") && j.contains("y") && j.contains("z"))
        return {num(j["x"]), num(j["y"]), num(j["z"])};
    fail("expected a vector [x, y, z]");
}

// The index becomes the enumerator's value in enumeration(), so names must stand in the order of
// the enum: "point" in LightType gives 1. A value that is not a string gets the same error as an
// unknown name.
int JsonAt::name_index(const char* const* names, size_t count) const {
    if (v_->is_string())
        for (size_t i = 0; i < count; ++i)
            if (v_->get_ref<const std::string&>() == names[i]) return static_cast<int>(i);
    std::string list;
    for (size_t i = 0; i < count; ++i) list += (i ? ", " : "") + std::string(names[i]);
    fail("expected one of " + list);
}

// The fallback serves an absent key only. A member that is present but null, or of the wrong kind,
// still fails; the other overloads with a fallback behave alike.
std::string JsonAt::string(std::string_view key, std::string fallback) const {
    auto v = get(key);
    return v ? v->string() : fallback;
}

float JsonAt::number(std::string_view key, float fallback) const {
    auto v = get(key);
    return v ? v->number() : fallback;
}

int JsonAt::integer(std::string_view key, int fallback) const {
    auto v = get(key);
    return v ? v->integer() : fallback;
}

bool JsonAt::boolean(std::string_view key, bool fallback) const {
    auto v = get(key);
    return v ? v->boolean() : fallback;
}

}  // namespace eng
