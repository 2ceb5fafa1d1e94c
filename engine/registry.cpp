/*
 * Turns JSON scene values into typed component fields, and operation names into calls.
 * Registration fills the one process-wide Registry first, since the lookups here can only find
 * what it holds. A codec checks the JSON type, and the range or length where that matters, then
 * converts. A failed check ends in LoadContext::fail, which does not return, so the code after a
 * check relies on it. Reading an Event resolves class and operation names to pointers into the
 * registry, and fire() later calls through those pointers without another lookup by name.
 */
#include "engine/registry.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/engine.hpp"

namespace eng {

// The names end up in load messages such as "operation needs an int argument". A value outside the
// enumeration matches no case and gives "?".
std::string_view arg_kind_name(ArgKind k) {
    switch (k) {
        case ArgKind::None: return "none";
        case ArgKind::Int: return "int";
        case ArgKind::Float: return "float";
        case ArgKind::String: return "string";
        case ArgKind::Bool: return "bool";
        case ArgKind::Object: return "object";
    }
    return "?";
}

// The visitor has one overload per alternative of Arg, so adding an alternative without an
// overload here stops the build. An empty argument gives an empty string, while an object argument
// holding no object gives "null".
std::string arg_to_string(const Arg& a) {
    struct V {
        std::string operator()(std::monostate) const { return ""; }
        std::string operator()(int i) const { return std::to_string(i); }
        std::string operator()(float f) const { return FieldCodec<float>::write(f); }
        std::string operator()(const std::string& s) const { return s; }
        std::string operator()(bool b) const { return b ? "true" : "false"; }
        std::string operator()(const Ref<Object>& o) const { return o ? o->path() : "null"; }
    };
    return std::visit(V{}, a);
}

// Searches the class itself before its bases, so a field of a derived class hides a base field of
// the same name. Within one class the first registered wins. The result points into the fields
// vector and is valid until that vector changes.
const FieldInfo* ClassInfo::field(std::string_view n) const {
    for (const ClassInfo* c = this; c; c = c->base)
        for (auto& f : c->fields)
            if (f.name == n) return &f;
    return nullptr;
}

const OpInfo* ClassInfo::op(std::string_view n) const {
    for (const ClassInfo* c = this; c; c = c->base)
        for (auto& o : c->ops)
            if (o.name == n) return &o;
    return nullptr;
}

// Statics are found through the base chain too, in the same order as fields and operations.
const StaticInfo* ClassInfo::static_field(std::string_view n) const {
    for (const ClassInfo* c = this; c; c = c->base)
        for (auto& s : c->statics)
            if (s.name == n) return &s;
    return nullptr;
}

// The registry is built on first use, so registration may run at any point of startup without
// depending on the order in which globals are initialised.
Registry& Registry::get() {
    static Registry r;
    return r;
}

const ClassInfo* Registry::find(std::string_view name) const {
    auto it = classes_.find(name);
    return it == classes_.end() ? nullptr : &it->second;
}

// The key is copied from name before name is moved into the entry. A repeated name reuses the same
// map node, so a ClassInfo pointer held in a ClassSlot or as a base keeps its address; its fields,
// operations and statics are emptied and must be registered again.
ClassInfo& Registry::add(std::string name) {
    auto [it, fresh] = classes_.try_emplace(name);
    if (!fresh) {
        // Registering twice (tests call the registration hooks more than once) starts afresh.
        it->second = ClassInfo{};
    }
    it->second.name = std::move(name);
    return it->second;
}

// Walks each class's own statics and not its bases, so an inherited static is reset once, through
// the class that registered it.
void Registry::reset_statics() {
    for (auto& [n, c] : classes_)
        for (auto& s : c.statics) s.reset();
}

// ---- codecs ----

void FieldCodec<bool>::read(bool& v, const json& j, LoadContext& c) {
    if (!j.is_boolean()) c.fail("expected true or false");
    v = j.get<bool>();
}

// The unsigned branch comes first because a huge unsigned value read as signed could turn negative
// and pass the upper test. 3000000000 fails, while -2147483648 and 2147483647 are the extremes
// accepted.
void FieldCodec<int>::read(int& v, const json& j, LoadContext& c) {
    if (!j.is_number_integer()) c.fail("expected an integer");
    // Out-of-range values would wrap silently.
    if (j.is_number_unsigned() ? j.get<unsigned long long>() > 2147483647ull
                               : (j.get<long long>() < -2147483648ll || j.get<long long>() > 2147483647ll))
        c.fail("integer outside the 32-bit range");
    v = j.get<int>();
}

namespace {
// A double converted to float only inside the float range: outside it the cast is undefined.
bool fits_float(double d) { return d >= -3.4e38 && d <= 3.4e38; }
}  // namespace

// fits_float is false for NaN as well, since both comparisons fail. 1e39 is a valid double but is
// refused here before the cast.
void FieldCodec<float>::read(float& v, const json& j, LoadContext& c) {
    if (!j.is_number()) c.fail("expected a number");
    double d = j.get<double>();
    if (!fits_float(d)) c.fail("number outside the range of a float");
    v = static_cast<float>(d);
}
// The g format keeps six significant digits, so the text is for reading and may not give back the
// same float: 1234567 is written as 1.23457e+06.
std::string FieldCodec<float>::write(const float& v) { return fmt::format("{:g}", v); }

void FieldCodec<std::string>::read(std::string& v, const json& j, LoadContext& c) {
    if (!j.is_string()) c.fail("expected a string");
    v = j.get<std::string>();
}

namespace detail {
// The value count stands for "no match". With three names, the number 7 is clamped to 3, an
// unknown string makes std::find stop at 3, and a negative number or another JSON type leaves the
// initial 3; all of them fail the one test at the end.
int read_enum_index(const json& j, const std::string_view* names, size_t count, LoadContext& c) {
    size_t index = count;
    // A number outside the names would make a value no switch expects.
    if (j.is_number_unsigned()) index = std::min<unsigned long long>(j.get<unsigned long long>(), count);
    else if (j.is_string())
        index = static_cast<size_t>(std::find(names, names + count, j.get_ref<const std::string&>()) - names);
    if (index >= count) c.fail("expected one of the enumeration's names");
    return static_cast<int>(index);
}
size_t read_list_size(const json& j, LoadContext& c) {
    if (!j.is_array()) c.fail("expected a list");
    return j.size();
}
const json& list_item(const json& j, size_t i) { return j[i]; }
}  // namespace detail

namespace {
// The length is checked before the loop so that j[i] stays in range, and each element's type
// before get<double>(), so that a wrong element is reported through fail and not as a JSON library
// exception. The text in what completes the message.
void read_floats(float* out, size_t n, const json& j, LoadContext& c, const char* what) {
    if (!j.is_array() || j.size() != n) c.fail(fmt::format("expected {} as a list of {} numbers", what, n));
    for (size_t i = 0; i < n; ++i) {
        if (!j[i].is_number() || !fits_float(j[i].get<double>()))
            c.fail(fmt::format("expected {} as a list of {} numbers", what, n));
        out[i] = static_cast<float>(j[i].get<double>());
    }
}
}  // namespace

void FieldCodec<Vec3>::read(Vec3& v, const json& j, LoadContext& c) {
    float f[3];
    read_floats(f, 3, j, c, "a vector");
    v = {f[0], f[1], f[2]};
}
std::string FieldCodec<Vec3>::write(const Vec3& v) { return fmt::format("({:g}, {:g}, {:g})", v.x, v.y, v.z); }

void FieldCodec<Vec2>::read(Vec2& v, const json& j, LoadContext& c) {
    float f[2];
    read_floats(f, 2, j, c, "a 2D vector");
    v = {f[0], f[1]};
}
std::string FieldCodec<Vec2>::write(const Vec2& v) { return fmt::format("({:g}, {:g})", v.x, v.y); }

// Three numbers mean an opaque colour: [1, 0, 0] becomes (1, 0, 0, 1). Any other shape goes on to
// the four-number read, which refuses lengths other than 4.
void FieldCodec<Color>::read(Color& v, const json& j, LoadContext& c) {
    if (j.is_array() && j.size() == 3) {
        float f[3];
        read_floats(f, 3, j, c, "a colour");
        v = {f[0], f[1], f[2], 1};
        return;
    }
    float f[4];
    read_floats(f, 4, j, c, "a colour");
    v = {f[0], f[1], f[2], f[3]};
}
std::string FieldCodec<Color>::write(const Color& v) {
    return fmt::format("({:g}, {:g}, {:g}, {:g})", v.r, v.g, v.b, v.a);
}

// Null clears the pointer on purpose, while a name that finds nothing is a load failure, so a
// misspelt material does not pass as "none".
void FieldCodec<Material*>::read(Material*& v, const json& j, LoadContext& c) {
    if (j.is_null()) {
        v = nullptr;
        return;
    }
    if (!j.is_string()) c.fail("expected a material name");
    v = c.material(j.get<std::string>());
    if (!v) c.fail(fmt::format("no material named \"{}\"", j.get<std::string>()));
}
std::string FieldCodec<Material*>::write(Material* const& v) { return v ? v->name : "null"; }

// Null and "" both mean no object and clear the reference. Any other path is resolved from c.self,
// which is dereferenced here, so the loader must have set it before a component's references are
// read.
void FieldCodec<Ref<Object>>::read(Ref<Object>& v, const json& j, LoadContext& c) {
    if (j.is_null()) {
        v.reset();
        return;
    }
    if (!j.is_string()) c.fail("expected an object path");
    std::string p = j.get<std::string>();
    if (p.empty()) {
        v.reset();
        return;
    }
    Object* o = c.resolve(*c.self, p);
    if (!o) c.fail(fmt::format("no object at path \"{}\"", p));
    v = Ref<Object>(o);
}
std::string FieldCodec<Ref<Object>>::write(const Ref<Object>& v) { return v ? v->path() : "null"; }

// ---- bindings ----

void Event::fire() const {
    // Those bound when it fired, each copied before its call: a bound operation may change the
    // bindings. No copy of the whole list and no moment name unless a call fails.
    const size_t n = bindings.size();
    // n keeps bindings added during the pass for the next firing: with two bound, a third added by
    // the first is not run now. The second test ends the loop if a call has shortened the list.
    for (size_t i = 0; i < n && i < bindings.size(); ++i) {
        const Binding b = bindings[i];
        if (!b.target) continue;
        // A null class marks Object.set_active. It has no OpInfo, so the object is called
        // directly, and its argument must hold a bool, which the scene reader has checked.
        if (!b.cls) {
            b.target->set_active(std::get<bool>(b.arg));
            continue;
        }
        Component* target = nullptr;
        for (auto& comp : b.target->components())
            if (!comp->destroyed()) {
                // Climbing the bases lets a binding that names a base class reach a component of a
                // derived class. The first component not destroyed that matches is used, in the
                // order components() gives them.
                for (const ClassInfo* ci = &comp->info(); ci; ci = ci->base)
                    if (ci == b.cls) {
                        target = comp.get();
                        break;
                    }
                if (target) break;
            }
        // A missing component is logged and skipped, so the remaining bindings still run.
        if (!target) {
            log_error(fmt::format("Binding {}.{}: {} has no {}", b.cls->name, b.op->name, b.target->path(),
                                  b.cls->name));
            continue;
        }
        // Failures of the operation are reported through the engine, so when there is none the
        // operation is not called.
        Engine* e = Engine::maybe();
        if (!e) continue;
        // An exception stops only this operation: it is reported against the component, and the
        // loop goes on to the next binding.
        try {
            b.op->call(*target, b.arg);
        } catch (const std::exception& ex) {
            e->report(*target, ("binding " + b.cls->name + "." + b.op->name).c_str(), ex);
        } catch (...) {
            e->report(*target, ("binding " + b.cls->name + "." + b.op->name).c_str(),
                      std::string_view("unknown error"));
        }
    }
}

// Binds from code, where an unknown name is a setup error. The argument's kind is not compared
// with the operation's; a mismatch makes std::get throw when the event fires, and fire() reports
// it. The caller must therefore pass the kind the operation takes.
void Event::add(Object& target, std::string_view class_name, std::string_view op, Arg arg) {
    const ClassInfo* ci = Registry::get().find(class_name);
    if (!ci) setup_error(fmt::format("unknown class {}", class_name));
    const OpInfo* oi = ci->op(op);
    if (!oi) setup_error(fmt::format("{} has no operation {}", class_name, op));
    bindings.push_back(Binding{Ref<Object>(&target), ci, oi, std::move(arg)});
}

namespace {
// A null j means the binding has no "arg" key. An operation without an argument accepts a missing
// or null one; the other kinds require the key, though an object argument may be null, giving an
// empty reference. The type tests before the codecs give messages that speak of the argument.
Arg read_arg(ArgKind k, const json* j, LoadContext& c) {
    if (k == ArgKind::None) {
        if (j && !j->is_null()) c.fail("operation takes no argument");
        return {};
    }
    if (!j) c.fail(fmt::format("operation needs an {} argument", arg_kind_name(k)));
    switch (k) {
        case ArgKind::Int:
            if (!j->is_number_integer()) c.fail("argument must be an integer");
            {
                int x = 0;
                FieldCodec<int>::read(x, *j, c);  // within 32 bits
                return x;
            }
        case ArgKind::Float:
            if (!j->is_number()) c.fail("argument must be a number");
            {
                float x = 0;
                FieldCodec<float>::read(x, *j, c);  // within the range of a float
                return x;
            }
        case ArgKind::String:
            if (!j->is_string()) c.fail("argument must be a string");
            return j->get<std::string>();
        case ArgKind::Bool:
            if (!j->is_boolean()) c.fail("argument must be true or false");
            return j->get<bool>();
        case ArgKind::Object: {
            Ref<Object> o;
            FieldCodec<Ref<Object>>::read(o, *j, c);
            return o;
        }
        default: return {};
    }
}
}  // namespace

void FieldCodec<Event>::read(Event& v, const json& j, LoadContext& c) {
    if (!j.is_array()) c.fail("expected a list of bindings");
    // Reading replaces the earlier bindings and does not append to them.
    v.bindings.clear();
    for (auto& b : j) {
        // These tests come before the lookups below because operator[] on a const JSON object
        // requires the key to exist.
        if (!b.is_object() || !b.contains("target") || !b.contains("call") || !b["call"].is_string())
            c.fail("a binding needs \"target\" (object path) and \"call\" (\"Class.operation\")");
        // Unknown keys are refused, so that a misspelt "arg" is reported as such and not taken for
        // a missing argument.
        for (auto& [key, val] : b.items())
            if (key != "target" && key != "call" && key != "arg") c.fail(fmt::format("unknown binding key \"{}\"", key));
        std::string call = b["call"].get<std::string>();
        // The split is at the first dot: "Door.open" gives class "Door" and operation "open".
        size_t dot = call.find('.');
        if (dot == std::string::npos) c.fail(fmt::format("binding \"{}\" must read Class.operation", call));
        std::string cls = call.substr(0, dot), op = call.substr(dot + 1);
        // Handled before the registry lookup, because this call acts on the object itself and is
        // stored with null class and operation.
        if (call == "Object.set_active") {
            Ref<Object> target;
            FieldCodec<Ref<Object>>::read(target, b["target"], c);
            if (!target) c.fail("binding \"Object.set_active\" has no target");
            if (!b.contains("arg") || !b["arg"].is_boolean()) c.fail("binding \"Object.set_active\" needs \"arg\": true or false");
            v.bindings.push_back(Binding{target, nullptr, nullptr, b["arg"].get<bool>()});
            continue;
        }
        const ClassInfo* ci = Registry::get().find(cls);
        if (!ci) c.fail(fmt::format("binding \"{}\": unknown class {}", call, cls));
        // The operation may come from a base of ci. The binding keeps ci, the class as named, and
        // that is what fire() looks for on the target.
        const OpInfo* oi = ci->op(op);
        if (!oi) c.fail(fmt::format("binding \"{}\": {} has no operation {}", call, cls, op));
        Ref<Object> target;
        FieldCodec<Ref<Object>>::read(target, b["target"], c);
        if (!target) c.fail(fmt::format("binding \"{}\" has no target", call));
        Binding bind{target, ci, oi, {}};
        // Read once the operation is known, since its declared kind decides how the JSON is
        // interpreted.
        bind.arg = read_arg(oi->arg, b.contains("arg") ? &b["arg"] : nullptr, c);
        v.bindings.push_back(std::move(bind));
    }
}

// Lists targets and operations without their arguments, for example "[/Door Door.open, null
// Object.set_active]".
std::string FieldCodec<Event>::write(const Event& v) {
    std::string s;
    for (auto& b : v.bindings) {
        if (!s.empty()) s += ", ";
        s += (b.target ? b.target->path() : std::string("null")) + " " +
             (b.cls ? b.cls->name + "." + b.op->name : std::string("Object.set_active"));
    }
    return "[" + s + "]";
}

}  // namespace eng
