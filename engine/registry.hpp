/*
 * Describes component classes at run time, so that scene files and bindings can reach C++ members
 * by name. register_class<T> creates the ClassInfo and returns a ClassBuilder, whose chained calls
 * wrap member pointers in closures taking a plain Component. FieldCodec<M> is chosen at compile
 * time inside those closures and does the conversion from JSON and to text. A base class must be
 * registered before its derived classes, and a class before its components are added to objects.
 * ClassInfo objects live in the Registry, and ClassSlot, base links and bindings point to them
 * without owning them.
 */
#pragma once
// Every component class declares its fields, operations and statics here, by the names
// scene files and bindings use.
#include <array>
#include <functional>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <variant>
#include <vector>

#include "engine/object.hpp"

namespace eng {

using json = nlohmann::json;

// The kinds stand in the same order as the alternatives of Arg below, with None for
// std::monostate. A new kind also needs a case in arg_kind_name and read_arg, and a branch in
// ClassBuilder::op.
enum class ArgKind { None, Int, Float, String, Bool, Object };
using Arg = std::variant<std::monostate, int, float, std::string, bool, Ref<Object>>;
std::string_view arg_kind_name(ArgKind k);
std::string arg_to_string(const Arg& a);

// Bits for the per-frame functions a class overrides, combined in ClassInfo::moments. A class
// overriding every_frame and physics_step has 1 | 4 = 5.
enum Moment : uint32_t {
    kEveryFrame = 1u << 0,
    kAfterEveryFrame = 1u << 1,
    kPhysicsStep = 1u << 2,
    kInterfacePass = 1u << 3,
    kFirstFrame = 1u << 4,
};

struct Material;
struct LoadContext;
struct ClassInfo;

// Where register_class<T> leaves T's description.
template <class T>
struct ClassSlot {
    // Null until T is registered. Code that must have the description goes through
    // class_info<T>(), which turns null into a setup error; code that merely words a message tests
    // it directly.
    static inline const ClassInfo* info = nullptr;
};

// Both closures cast the Component to the registering class without a check, so they may be given
// only a component of that class or of one derived from it.
struct FieldInfo {
    std::string name;
    std::string type;  // for messages
    std::function<void(Component&, const json&, LoadContext&)> set;
    std::function<std::string(const Component&)> get;
};

struct OpInfo {
    std::string name;
    ArgKind arg = ArgKind::None;
    // The argument must hold the alternative that arg names, or std::get throws
    // std::bad_variant_access. With ArgKind::None it is ignored.
    std::function<void(Component&, const Arg&)> call;
};

struct StaticInfo {
    std::string name;
    std::function<std::string()> get;
    // Assigns a value-initialised M, so a number goes back to 0 whatever its initialiser in the
    // code was.
    std::function<void()> reset;
    std::string type;                                    // for messages, as FieldInfo::type
    std::function<void(const json&, LoadContext&)> set;  // null: not settable (references)
};

// Filled in two steps: register_class sets the flags, factory and base, then the builder calls
// append the members. Bindings keep pointers to elements of ops, so the operations must be
// complete before any binding is made.
struct ClassInfo {
    std::string name;
    bool behaviour = false;
    uint32_t moments = 0;
    // Left empty for an abstract class, which can serve as a base but cannot be created by name;
    // test it before calling.
    std::function<std::unique_ptr<Component>()> make;
    std::vector<FieldInfo> fields;
    std::vector<OpInfo> ops;
    std::vector<StaticInfo> statics;
    const ClassInfo* base = nullptr;  // fields and operations are inherited

    const FieldInfo* field(std::string_view n) const;
    const OpInfo* op(std::string_view n) const;
    const StaticInfo* static_field(std::string_view n) const;
};

// Resolves what scene files name: object paths, materials. Loaders implement it.
struct LoadContext {
    virtual ~LoadContext() = default;
    // Object path relative to `from`: "/A/B" from the scene root, "." the object itself,
    // "./Child", "../Sibling"; "" or null means no object.
    virtual Object* resolve(Object& from, std::string_view path) = 0;
    virtual Material* material(std::string_view name) = 0;
    // Implementations must leave by an exception or end the program. The codecs use values
    // straight after a failed check would have called this, so returning would break them.
    [[noreturn]] virtual void fail(std::string reason) = 0;
    Object* self = nullptr;  // the object whose component is being set
};

// ---- field codecs ----
// Codecs read scene values through these, so that headers need only json_fwd.
template <class T, class = void>
struct FieldCodec;

namespace detail {
// An enumeration by its name (or its number): the index, or a load failure.
int read_enum_index(const json& j, const std::string_view* names, size_t count, LoadContext& c);
// The length of a list value, or a load failure if it is not one.
size_t read_list_size(const json& j, LoadContext& c);
// Keeps the indexing out of the templates here, which see json only as a forward declaration. The
// index must be below the size from read_list_size.
const json& list_item(const json& j, size_t i);
}  // namespace detail

// The position in names is the enumerator's value, so the enumeration must count up from 0 without
// gaps, and the names must follow its order.
template <class T>
struct EnumNames;  // specialise with `static constexpr std::array names` to load enums by name

template <>
struct FieldCodec<bool> {
    static constexpr const char* type = "bool";
    static void read(bool& v, const json& j, LoadContext& c);
    static std::string write(const bool& v) { return v ? "true" : "false"; }
};
template <>
struct FieldCodec<int> {
    static constexpr const char* type = "int";
    static void read(int& v, const json& j, LoadContext& c);  // outside the 32-bit range fails
    static std::string write(const int& v) { return std::to_string(v); }
};
template <>
struct FieldCodec<float> {
    static constexpr const char* type = "float";
    static void read(float& v, const json& j, LoadContext& c);  // outside the range of a float fails
    static std::string write(const float& v);
};
template <>
struct FieldCodec<std::string> {
    static constexpr const char* type = "string";
    static void read(std::string& v, const json& j, LoadContext& c);
    static std::string write(const std::string& v) { return v; }
};
template <>
struct FieldCodec<Vec3> {
    static constexpr const char* type = "vector";
    static void read(Vec3& v, const json& j, LoadContext& c);
    static std::string write(const Vec3& v);
};
template <>
struct FieldCodec<Vec2> {
    static constexpr const char* type = "vector2";
    static void read(Vec2& v, const json& j, LoadContext& c);
    static std::string write(const Vec2& v);
};
template <>
struct FieldCodec<Color> {
    static constexpr const char* type = "colour";
    static void read(Color& v, const json& j, LoadContext& c);
    static std::string write(const Color& v);
};
template <>
struct FieldCodec<Material*> {
    static constexpr const char* type = "material";
    static void read(Material*& v, const json& j, LoadContext& c);
    static std::string write(Material* const& v);
};
template <>
struct FieldCodec<Ref<Object>> {
    static constexpr const char* type = "object";
    static void read(Ref<Object>& v, const json& j, LoadContext& c);
    static std::string write(const Ref<Object>& v);
};
// Scene files name an object and not a component: the path is resolved first and then the
// component of type T is taken from it. An object without one is a load failure, while a null or
// empty path clears the reference.
template <class T>
struct FieldCodec<Ref<T>, std::enable_if_t<std::is_base_of_v<Component, T>>> {
    static constexpr const char* type = "component";
    static void read(Ref<T>& v, const json& j, LoadContext& c) {
        Ref<Object> o;
        FieldCodec<Ref<Object>>::read(o, j, c);
        if (!o) {
            v.reset();
            return;
        }
        // The class name is used in the message when T has been registered, and a general wording
        // otherwise.
        T* t = o->get_component<T>();
        if (!t) {
            const ClassInfo* ci = ClassSlot<T>::info;
            c.fail("object " + o->path() + " has no " + (ci ? ci->name : std::string("component of the wanted type")));
        }
        v = Ref<T>(t);
    }
    static std::string write(const Ref<T>& v) { return v ? v->object().path() : "null"; }
};
template <class T>
struct FieldCodec<T, std::enable_if_t<std::is_enum_v<T>>> {
    static constexpr const char* type = "enum";
    static void read(T& v, const json& j, LoadContext& c) {
        // std::apply unpacks the names into string_views, so EnumNames may hold another string
        // type, such as const char*, while read_enum_index stays an ordinary function. The array
        // is static and built at compile time, not on each read.
        static constexpr auto names = std::apply(
            [](auto... n) { return std::array<std::string_view, sizeof...(n)>{n...}; }, EnumNames<T>::names);
        v = static_cast<T>(detail::read_enum_index(j, names.data(), names.size(), c));
    }
    // A value beyond the names is written as its number, so an unexpected value still shows in a
    // readout.
    static std::string write(const T& v) {
        const auto& names = EnumNames<T>::names;
        auto i = static_cast<size_t>(v);
        return i < names.size() ? std::string(names[i]) : std::to_string(i);
    }
};
template <class T>
struct FieldCodec<List<T>> {
    static constexpr const char* type = "list";
    static void read(List<T>& v, const json& j, LoadContext& c) {
        size_t n = detail::read_list_size(j, c);
        // Clearing before resizing makes each element start from its default and not from what the
        // list held before.
        v.items.clear();
        v.items.resize(n);
        for (size_t i = 0; i < n; ++i) FieldCodec<T>::read(v.items[i], detail::list_item(j, i), c);
    }
    static std::string write(const List<T>& v) {
        std::string s = "[";
        for (size_t i = 0; i < v.items.size(); ++i) {
            if (i) s += ", ";
            s += FieldCodec<T>::write(v.items[i]);
        }
        return s + "]";
    }
};
// Goes through a temporary List, so v is assigned only after the whole list has been read, and a
// failure midway leaves it as it was.
template <class T>
struct FieldCodec<std::vector<T>> {
    static constexpr const char* type = "list";
    static void read(std::vector<T>& v, const json& j, LoadContext& c) {
        List<T> l;
        FieldCodec<List<T>>::read(l, j, c);
        v = std::move(l.items);
    }
    static std::string write(const std::vector<T>& v) {
        List<T> l;
        l.items = v;
        return FieldCodec<List<T>>::write(l);
    }
};

// A list of operations bound in the scene (button clicks, pointer events). A binding calls an
// operation of a component on the target, or "Object.set_active" (bool) on the target itself.
struct Binding {
    Ref<Object> target;
    const ClassInfo* cls = nullptr;  // null with op null: Object.set_active
    // Points into the ops of cls or of one of its bases.
    const OpInfo* op = nullptr;
    Arg arg;
};
struct Event {
    std::vector<Binding> bindings;
    void fire() const;
    void add(Object& target, std::string_view class_name, std::string_view op, Arg arg = {});
};
template <>
struct FieldCodec<Event> {
    static constexpr const char* type = "bindings";
    static void read(Event& v, const json& j, LoadContext& c);
    static std::string write(const Event& v);
};

// ---- registry ----

class Registry {
public:
    static Registry& get();
    const ClassInfo* find(std::string_view name) const;
    ClassInfo& add(std::string name);
    void reset_statics();  // program start; tests call it between cases
    const std::map<std::string, ClassInfo, std::less<>>& classes() const { return classes_; }

private:
    // A map keeps its elements in place as others are added, which the stored ClassInfo pointers
    // depend on. The transparent comparison lets find() take a string_view without building a
    // string.
    std::map<std::string, ClassInfo, std::less<>> classes_;
};


// Gives the description of a class that must already be registered. register_class uses it for the
// base, which is what enforces registering bases first.
template <class T>
const ClassInfo& class_info() {
    if (!ClassSlot<T>::info) setup_error("component class not registered");
    return *ClassSlot<T>::info;
}

// The component that scene wiring must carry on `o`: its absence is a setup error naming both.
template <class T>
T& need(const Object& o) {
    // Returns a reference, so callers need no null test of their own.
    if (T* t = o.get_component<T>()) return *t;
    const ClassInfo* info = ClassSlot<T>::info;
    setup_error(o.path() + " has no " + (info ? info->name : std::string("component of the wanted type")));
}

// Holds a reference to the registry's ClassInfo and appends to it, so a call takes effect at once
// and there is no closing step.
template <class T>
class ClassBuilder {
public:
    explicit ClassBuilder(ClassInfo& i) : info_(i) {}

    // C is deduced apart from T because a pointer to an inherited member has the base class in its
    // type. The assertion makes sure the cast to T reaches that member.
    template <class M, class C>
    ClassBuilder& field(std::string name, M C::*member) {
        static_assert(std::is_base_of_v<C, T>);
        info_.fields.push_back(FieldInfo{
            std::move(name), FieldCodec<M>::type,
            [member](Component& c, const json& j, LoadContext& ctx) {
                FieldCodec<M>::read(static_cast<T&>(c).*member, j, ctx);
            },
            [member](const Component& c) { return FieldCodec<M>::write(static_cast<const T&>(c).*member); }});
        return *this;
    }

    template <class C>
    ClassBuilder& op(std::string name, void (C::*fn)()) {
        info_.ops.push_back(OpInfo{std::move(name), ArgKind::None,
                                   [fn](Component& c, const Arg&) { (static_cast<T&>(c).*fn)(); }});
        return *this;
    }
    // The argument type is decayed, so a function taking const std::string& counts as String. The
    // match is exact after that: an unsigned or double parameter is refused at compile time and
    // not converted.
    template <class C, class A>
    ClassBuilder& op(std::string name, void (C::*fn)(A)) {
        using D = std::decay_t<A>;
        ArgKind k;
        if constexpr (std::is_same_v<D, int>) k = ArgKind::Int;
        else if constexpr (std::is_same_v<D, float>) k = ArgKind::Float;
        else if constexpr (std::is_same_v<D, std::string>) k = ArgKind::String;
        else if constexpr (std::is_same_v<D, bool>) k = ArgKind::Bool;
        else if constexpr (std::is_same_v<D, Ref<Object>> || std::is_same_v<D, Object*>) k = ArgKind::Object;
        else static_assert(sizeof(D) == 0, "operation argument must be int, float, string, bool or object");
        info_.ops.push_back(OpInfo{std::move(name), k, [fn](Component& c, const Arg& a) {
                                       // Arguments are stored as Ref<Object>, so a function taking
                                       // Object* is given the pointer from it, which may be null
                                       // when the scene passed no object.
                                       if constexpr (std::is_same_v<D, Object*>)
                                           (static_cast<T&>(c).*fn)(std::get<Ref<Object>>(a).get());
                                       else
                                           (static_cast<T&>(c).*fn)(std::get<D>(a));
                                   }});
        return *this;
    }

    // A static field: readable by name and reset at program start.
    template <class M>
    ClassBuilder& static_field(std::string name, M* var) {
        // The closures keep the address var, so the variable must outlive the registry entry, as a
        // static does.
        StaticInfo s{std::move(name), nullptr, [var] { *var = M{}; }, {}, nullptr};
        // A type whose codec can write gets its value as text. Any other type must convert to bool
        // and is shown as "set" or "empty", with its type name left blank.
        if constexpr (requires(const M& m) { FieldCodec<M>::write(m); }) {
            s.get = [var] { return FieldCodec<M>::write(*var); };
            s.type = FieldCodec<M>::type;
        } else {
            s.get = [var] { return std::string(*var ? "set" : "empty"); };
        }
        // Scenarios set plain values (a level index, a mode); self-references stay the game's.
        if constexpr ((std::is_arithmetic_v<M> || std::is_same_v<M, std::string> || std::is_enum_v<M>) &&
                      requires(M& m, const json& j, LoadContext& c) { FieldCodec<M>::read(m, j, c); })
            s.set = [var](const json& j, LoadContext& c) { FieldCodec<M>::read(*var, j, c); };
        info_.statics.push_back(std::move(s));
        return *this;
    }

private:
    ClassInfo& info_;
};

// Shape of Instance<T> in a static field readout.
template <class T>
struct FieldCodec<Instance<T>> {
    static constexpr const char* type = "instance";
    // Fails on any input; the codec exists so that static_field can show an Instance as the path
    // of its object.
    static void read(Instance<T>&, const json&, LoadContext& c) { c.fail("static references are not scene data"); }
    static std::string write(const Instance<T>& v) { return v ? v->object().path() : "null"; }
};

// Registers T under name and returns the builder for its members. Base, when given, must be
// registered already. Calling it again for the same name empties the entry, so the chain of field
// and op calls has to be repeated too.
template <class T, class Base = void>
ClassBuilder<T> register_class(std::string name) {
    ClassInfo& info = Registry::get().add(std::move(name));
    info.behaviour = std::is_base_of_v<Behaviour, T>;
    if constexpr (!std::is_abstract_v<T>) info.make = [] { return std::unique_ptr<Component>(new T()); };
    if constexpr (!std::is_void_v<Base>) info.base = &class_info<Base>();
    uint32_t m = 0;
    // When T inherits the function unchanged, &T::every_frame has the type void (Component::*)().
    // An override in T, or in a class between T and Component, changes the class in that type, and
    // this sets the bit. The functions must therefore be accessible here and not overloaded.
    if constexpr (!std::is_same_v<decltype(&T::every_frame), void (Component::*)()>) m |= kEveryFrame;
    if constexpr (!std::is_same_v<decltype(&T::after_every_frame), void (Component::*)()>) m |= kAfterEveryFrame;
    if constexpr (!std::is_same_v<decltype(&T::physics_step), void (Component::*)()>) m |= kPhysicsStep;
    if constexpr (!std::is_same_v<decltype(&T::interface_pass), void (Component::*)()>) m |= kInterfacePass;
    if constexpr (!std::is_same_v<decltype(&T::first_frame), void (Component::*)()>) m |= kFirstFrame;
    info.moments = m;
    // From here on class_info<T>() succeeds, so classes derived from T can be registered and T can
    // be added to objects.
    ClassSlot<T>::info = &info;
    return ClassBuilder<T>(info);
}

// ---- Object::add_component ----
template <class T, class... Args>
T& Object::add_component(Args&&... args) {
    // The reference is taken before the pointer is moved into attach, because c is no longer
    // usable afterwards. T must be registered, or class_info<T>() raises a setup error.
    auto c = std::make_unique<T>(std::forward<Args>(args)...);
    T& ref = *c;
    attach(std::move(c), class_info<T>());
    return ref;
}

}  // namespace eng
