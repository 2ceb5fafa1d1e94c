/*
 * Builds a Scene from JSON text and reads the list of scenes the engine can load. A build has two
 * passes: the first creates materials, objects and components, expanding prefabs on the way, and
 * queues field values. The second sets those values, because a field may name an object that did
 * not exist when its component was read. Errors travel as exceptions inside the build: a helper
 * throws a bare reason, a caller adds the file and place, and the outermost function returns null
 * with one message. The scene list is more lenient, logging a bad entry and carrying on. Queued
 * values point into the parsed documents, so those must outlive the second pass.
 */
#include "engine/scene_file.hpp"

#include "engine/json_walk.hpp"
#include "engine/scene_loader.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <span>
#include <unordered_map>

namespace eng {

namespace {

namespace fs = std::filesystem;

// The whole scene is refused with this message.
struct Refusal {
    // Neither this type nor Reason derives from std::exception. attempt() relies on that: its
    // handlers let a Refusal through, so a message that already has a place is not wrapped in a
    // second one.
    std::string message;
};
// A reason without its place; whoever knows the place turns it into a Refusal.
struct Reason {
    std::string text;
};

// How much of a build each stage is, for a background load's progress.
constexpr float kShareRead = 0.05f, kShareParsed = 0.3f, kShareObjects = 0.8f;

// A background load reports how far it got; once cancelled, the build gives up.
void reached(float share) {
    // The message has no file or place, since nothing in the data is at fault. The file builder
    // uses the same word when it is stopped before the build starts.
    if (!load_checkpoint(share)) throw Refusal{"cancelled"};
}

std::string join(const std::string& dir, std::string_view file) {
    // join("assets", "scenes/a.json") and join("assets/", "scenes/a.json") both give
    // "assets/scenes/a.json". An empty dir adds no slash, which would otherwise turn a relative
    // name into an absolute one.
    if (dir.empty()) return std::string(file);
    if (dir.back() == '/') return dir + std::string(file);
    return dir + "/" + std::string(file);
}

std::string in_quotes(std::string_view s) { return "\"" + std::string(s) + "\""; }

// Files named in scene data stay inside the assets folder.
bool inside_assets(std::string_view file) {
    // The test looks at the text alone, so the file need not exist. An empty name is refused here
    // too.
    if (file.empty() || file.front() == '/' || file.front() == '\\') return false;
    fs::path p(file);
    // On Windows this catches names such as "C:a.json", which do not begin with a slash.
    if (p.has_root_name()) return false;
    // Compares whole path parts: "a/../b.json" is refused even though it would end up inside,
    // while "a..b.json" passes.
    for (const auto& part : p)
        if (part == "..") return false;
    return true;
}

// Gives one spelling per file, so "./prefabs//car.json" and "prefabs/car.json" share a cache entry
// and count as the same file in the cycle check.
std::string normal(std::string_view file) { return fs::path(file).lexically_normal().generic_string(); }

// Reads a whole file; on failure says why.
bool read_file(const std::string& path, std::string& out, std::string& why) {
    std::error_code ec;
    if (!fs::exists(path, ec)) {
        why = "file not found";
        return false;
    }
    // On Linux a folder can be opened like a file and fails only when read, so testing first gives
    // a clearer message.
    if (fs::is_directory(path, ec)) {
        why = "is a folder, not a file";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        why = std::string("cannot open: ") + std::strerror(errno);
        return false;
    }
    // The buffer is sized first and filled by one read; a file that yields fewer bytes than its
    // size counts as a read error. An empty file succeeds with empty text, and the parser then
    // decides what to make of it.
    out.resize(static_cast<size_t>(fs::file_size(path, ec)));
    if (ec || !in.read(out.data(), static_cast<std::streamsize>(out.size()))) {
        why = "read error";
        return false;
    }
    return true;
}

bool is_or_derives(const ClassInfo* c, std::string_view name) {
    // Climbs from the class itself to its bases, so a class matches its own name as well. A null c
    // gives false.
    for (; c; c = c->base)
        if (c->name == name) return true;
    return false;
}

std::string field_names(const ClassInfo& info) {
    std::vector<std::string> names;
    // The class's own fields come first, then those of each base in turn, so the message also
    // lists inherited names.
    for (const ClassInfo* c = &info; c; c = c->base)
        for (const auto& f : c->fields) names.push_back(f.name);
    if (names.empty()) return info.name + " has no fields";
    std::string s = info.name + " has ";
    for (size_t i = 0; i < names.size(); ++i) s += (i ? ", " : "") + in_quotes(names[i]);
    return s;
}

// These lists decide which keys are accepted, not what is done with them. A key added here without
// code that reads it would be accepted and then ignored.
constexpr std::array<std::string_view, 3> kSceneKeys = {"materials", "sky", "objects"};
constexpr std::array<std::string_view, 9> kObjectKeys = {"name",     "tag",   "active",     "keep",    "position",
                                                         "rotation", "scale", "components", "children"};
// An instance cannot have "components" or "children" of its own; changes to the prefab's content
// go through "overrides".
constexpr std::array<std::string_view, 9> kInstanceKeys = {"prefab",   "name",     "tag",   "active",   "keep",
                                                           "position", "rotation", "scale", "overrides"};
// "keep" and "children" are absent: an override can change objects the prefab has and add
// components to them, but not add or remove objects.
constexpr std::array<std::string_view, 8> kOverrideKeys = {"active",   "tag",   "name",       "position",
                                                           "rotation", "scale", "components", "add_components"};
constexpr std::array<std::string_view, 3> kComponentKeys = {"type", "enabled", "fields"};
constexpr std::array<std::string_view, 5> kMaterialKeys = {"color", "texture", "tiling", "offset", "emission"};

constexpr std::array<std::string_view, 1> kMaterialsFileKeys = {"materials"};
constexpr std::array<std::string_view, 1> kListKeys = {"scenes"};
constexpr std::array<std::string_view, 3> kListEntryKeys = {"index", "name", "file"};

// A file whose text is being read, for messages.
struct Source {
    // With `where`, forms the start of a refusal: label, then where, then ": ". Also serves as the
    // path the file is opened by for prefabs and shared materials.
    std::string label;  // "assets/prefabs/car.json"
    std::string where;  // " (prefab at /Car in assets/scenes/a.json)" for a prefab
    bool prefab = false;
};

// Where the content being read belongs: its file, and the root of the prefab it came from.
struct Scope {
    // Points into Loader::sources_, whose elements do not move as more files are added.
    const Source* src;
    // Stays null for scene content. In a prefab it is null only until the root object exists;
    // resolve() uses it as the limit for "..".
    Object* prefab_root = nullptr;
};

// Field values to set once every object exists.
struct PendingFields {
    // The component belongs to its object; this is a plain pointer, so no component may be removed
    // between the two passes.
    Component* comp;
    // Points into the scene's document or a cached prefab document and is not a copy, so that
    // document has to stay alive and unchanged until set_fields() is done.
    const json* fields;
    // The file that wrote the values, which need not be the one that created the component. An
    // override in a scene keeps the scene's scope, so its object paths may start with "/" even
    // when the component came from a prefab.
    Scope scope;
};

class Loader final : public LoadContext {
public:
    // Keeps references to both arguments, so they must outlive the Loader. One Loader serves one
    // build: the scene is moved out at the end and the queues and caches are not reset.
    Loader(const std::string& assets, const SceneEntry& entry) : assets_(assets), entry_(entry) {}

    std::unique_ptr<Scene> build(std::string_view text, std::string& error) {
        scene_ = std::make_unique<Scene>();
        scene_->name = entry_.name;
        scene_->index = entry_.index;
        scene_->file = entry_.file;
        // Must be the first source added, because instantiate() takes sources_.front() as the
        // scene's label for its messages.
        const Source& src = sources_.emplace_back(Source{join(assets_, entry_.file), "", false});
        try {
            // Lives until the end of the try block, which is why set_fields() runs inside it:
            // queued values from the scene point into this document.
            json doc;
            std::string why;
            if (!parse_json(text, doc, why)) throw Refusal{src.label + ": " + why};
            reached(kShareParsed);
            read_scene(doc, src);
            set_fields();
        } catch (const Refusal& r) {
            error = r.message;
            return nullptr;
        } catch (const Reason& r) {
            // Reached by a reason thrown outside attempt(), where no closer place than the scene
            // file is known.
            error = src.label + ": " + r.text;
            return nullptr;
        } catch (const std::exception& e) {
            error = src.label + ": " + e.what();
            return nullptr;
        }
        return std::move(scene_);
    }

    // ---- LoadContext ----
    Object* resolve(Object& from, std::string_view path) override {
        // Resolution starts at the scene for "/" and at `from` for "./" or "../". With `from` at
        // /Car/Body, "../Wheel" goes up to /Car and then down to /Car/Wheel. An empty path means
        // no object and is not an error.
        if (path.empty()) return nullptr;
        // Decided by the file that holds the value being set, not by where the component lives.
        const bool in_prefab = current_ && current_->scope.src->prefab;
        Object* prefab_root = current_ ? current_->scope.prefab_root : nullptr;
        auto missing = [&]() -> Reason { return Reason{"no object at path " + in_quotes(path)}; };
        // `cur` null stands for the scene itself, whose children are the root objects.
        Object* cur = nullptr;
        std::string_view rest = path;
        if (path.front() == '/') {
            if (in_prefab)
                fail("path " + in_quotes(path) +
                     " starts at the scene root, which a prefab cannot name; use ./ or ../");
            rest.remove_prefix(1);
            if (rest.empty()) throw missing();
        } else if (path == "." || path == ".." || path.starts_with("./") || path.starts_with("../")) {
            cur = &from;
        } else {
            fail("object path " + in_quotes(path) + " must start with \"/\", \"./\" or \"../\"");
        }
        while (!rest.empty()) {
            size_t slash = rest.find('/');
            std::string_view part = rest.substr(0, slash);
            if (part.empty()) throw missing();
            if (part == "..") {
                // Checked before climbing, so content of a prefab cannot reach the objects around
                // the place it is used in. In a prefab that uses another, values written by the
                // outer one are limited by the outer root, so they may climb out of the inner one.
                if (in_prefab && cur == prefab_root) fail("path " + in_quotes(path) + " leaves the prefab");
                if (!cur) fail("path " + in_quotes(path) + " goes above the scene root");
                // From a root object this gives null, which here means the scene, so "../Lamp" on
                // a root finds the root object Lamp.
                cur = cur->parent();
            } else if (part != ".") {
                if (cur) {
                    cur = cur->find_child(part);
                } else {
                    // The map is filled at the start of set_fields(), so root names can be looked
                    // up only in the second pass.
                    auto it = roots_by_name_.find(part);
                    cur = it == roots_by_name_.end() ? nullptr : it->second;
                }
                if (!cur) throw missing();
            }
            if (slash == std::string_view::npos) break;
            rest.remove_prefix(slash + 1);
            if (rest.empty()) throw missing();  // trailing slash
        }
        // Reached by paths such as "/." or "/Car/..", which are well formed but end at the scene.
        if (!cur) fail("path " + in_quotes(path) + " names the scene itself, not an object");
        return cur;
    }

    Material* material(std::string_view name) override {
        // An empty name means no material, so a sky of "" is the same as none. Other names must
        // already be in scene_->materials, which is why materials are read before the sky and
        // before fields are set.
        if (name.empty()) return nullptr;
        if (Material* m = scene_->material(name)) return m;
        fail("unknown material " + in_quotes(name));
    }

    // Throws without a place, so code calling it does not need to know where in the file it is.
    // attempt() catches the reason and its caller completes the message.
    [[noreturn]] void fail(std::string reason) override { throw Reason{std::move(reason)}; }

private:
    [[noreturn]] void refuse(const Source& s, const std::string& place, const std::string& reason) {
        // Gives, for example, assets/scenes/a.json: material "red", key "color": and then the
        // reason. An empty place drops its own colon as well.
        throw Refusal{s.label + s.where + ": " + (place.empty() ? "" : place + ": ") + reason};
    }

    // Runs f and returns the reason it failed, if it did; the caller knows the place.
    // A Refusal from deeper down already has its place and passes through.
    template <class F>
    static std::optional<std::string> attempt(F&& f) {
        try {
            f();
        } catch (const Reason& r) {
            return r.text;
        } catch (const std::exception& e) {
            // Library exceptions say nothing about which key was being read, so they are handed
            // back the same way and get a place too.
            return std::string(e.what());
        }
        return std::nullopt;
    }

    static std::string obj_place(const Object& o) { return o.path() + " object"; }

    // "A/B" below `root` by first matching names; "" is the root itself.
    static Object* below(Object& root, std::string_view path) {
        // "." and ".." have no special meaning here, unlike in resolve(), so an override cannot
        // reach above the prefab's root. A leading, doubled or trailing slash gives null.
        Object* cur = &root;
        while (!path.empty()) {
            size_t slash = path.find('/');
            std::string_view part = path.substr(0, slash);
            if (part.empty() || !(cur = cur->find_child(part))) return nullptr;
            if (slash == std::string_view::npos) break;
            path.remove_prefix(slash + 1);
            if (path.empty()) return nullptr;
        }
        return cur;
    }

    void check_keys(const json& o, JsonKeys allowed, const Source& s, const std::string& place, const char* what) {
        // Reports one unknown key per call. `what` is glued onto the text, so " of an object"
        // gives "unknown key of an object (known: ...)".
        if (const std::string* k = json_unknown_key(o, allowed))
            refuse(s, place + (place.empty() ? "" : ", ") + "key " + in_quotes(*k),
                   std::string("unknown key") + what + " (known: " + json_key_list(allowed) + ")");
    }

    // ---- top level ----
    void read_scene(const json& doc, const Source& src) {
        if (!doc.is_object()) refuse(src, "", "expected an object at the top, found " + json_kind(doc));
        check_keys(doc, kSceneKeys, src, "", "");

        // The shared file is optional, but once present it must be valid: an error in it refuses
        // the scene. It is read before the scene's own materials so that those can replace its
        // entries.
        if (fs::exists(join(assets_, "materials.json"))) read_shared_materials();
        if (auto it = doc.find("materials"); it != doc.end()) read_materials(*it, src);

        // A null sky is treated like a missing one.
        if (auto it = doc.find("sky"); it != doc.end() && !it->is_null()) {
            auto why = attempt([&] {
                if (!it->is_string()) fail("expected a material name, found " + json_kind(*it));
                scene_->sky = material(it->get<std::string>());
            });
            if (why) refuse(src, "key \"sky\"", *why);
        }

        if (auto it = doc.find("objects"); it != doc.end()) {
            if (!it->is_array()) refuse(src, "key \"objects\"", "expected a list, found " + json_kind(*it));
            Scope scope{&src, nullptr};
            // Used as a divisor only inside the loop, which does not run for an empty list.
            const float n = static_cast<float>(it->size());
            for (size_t i = 0; i < it->size(); ++i) {
                build_entry((*it)[i], nullptr, i, scope);
                // Spreads the span from 0.3 to 0.8 evenly over the root entries: after the second
                // of four, 0.3 + 0.5 * 2 / 4 = 0.55. Nested objects do not report by themselves.
                reached(kShareParsed + (kShareObjects - kShareParsed) * static_cast<float>(i + 1) / n);
            }
        }
    }

    void read_shared_materials() {
        const Source& src = sources_.emplace_back(Source{join(assets_, "materials.json"), "", false});
        std::string text, why;
        if (!read_file(src.label, text, why)) refuse(src, "", why);
        // Can be dropped on return, since materials are read into objects of their own and nothing
        // queued points here.
        json doc;
        if (!parse_json(text, doc, why)) refuse(src, "", why);
        if (!doc.is_object()) refuse(src, "", "expected an object at the top, found " + json_kind(doc));
        check_keys(doc, kMaterialsFileKeys, src, "", "");
        if (auto it = doc.find("materials"); it != doc.end()) read_materials(*it, src);
    }

    void read_materials(const json& ms, const Source& src) {
        if (!ms.is_object()) refuse(src, "key \"materials\"", "expected an object, found " + json_kind(ms));
        for (auto it = ms.begin(); it != ms.end(); ++it) {
            const std::string& name = it.key();
            const json& m = it.value();
            std::string place = "material " + in_quotes(name);
            if (!m.is_object()) refuse(src, place, "expected an object, found " + json_kind(m));
            check_keys(m, kMaterialKeys, src, place, " of a material");
            // Starts from a new Material, so a redefinition replaces the earlier one whole. If the
            // shared "red" has a texture and the scene's "red" gives only a color, the result has
            // no texture from the shared one.
            auto mat = std::make_unique<Material>();
            mat->name = name;
            for (auto f = m.begin(); f != m.end(); ++f) {
                const std::string& key = f.key();
                auto why = attempt([&] {
                    // check_keys() has already refused other keys, so a name that matches none of
                    // these lines cannot get here. Keys left out keep the values a new Material
                    // has.
                    if (key == "color") FieldCodec<Color>::read(mat->color, f.value(), *this);
                    if (key == "texture") FieldCodec<std::string>::read(mat->texture, f.value(), *this);
                    if (key == "tiling") FieldCodec<Vec2>::read(mat->tiling, f.value(), *this);
                    if (key == "offset") FieldCodec<Vec2>::read(mat->offset, f.value(), *this);
                    if (key == "emission") FieldCodec<float>::read(mat->emission, f.value(), *this);
                });
                if (why) refuse(src, place + ", key " + in_quotes(key), *why);
            }
            // The scene's own definition wins over the shared materials.json.
            scene_->materials[name] = std::move(mat);
        }
    }

    // ---- objects (first pass) ----

    // Describes an entry whose object may not exist yet.
    static std::string entry_place(const json& e, Object* parent, size_t index) {
        // Gives "/Car/Wheel object" for an entry with a name, "/Car object, children[2]" for an
        // unnamed child and "objects[3]" for an unnamed root. The name comes from the JSON, not
        // from an object, so it works before anything is created.
        std::string up = parent ? parent->path() : std::string();
        if (e.is_object())
            if (auto n = e.find("name"); n != e.end() && n->is_string())
                return up + "/" + n->get<std::string>() + " object";
        return parent ? up + " object, children[" + std::to_string(index) + "]"
                      : "objects[" + std::to_string(index) + "]";
    }

    Object& new_object(std::string name, Object* parent) {
        if (parent) return parent->add_child(std::move(name));
        // The vector holds pointers, so the returned reference stays valid when later roots make
        // it grow.
        return *scene_->roots.emplace_back(std::make_unique<Object>(std::move(name)));
    }

    // One entry of "objects" or "children", or a prefab's root. Returns its root object.
    // `rename`: the name of the prefab instance this entry is the root of, set at once so that
    // messages give the path the object will have.
    Object& build_entry(const json& e, Object* parent, size_t index, Scope& scope,
                        const std::string* rename = nullptr) {
        const Source& src = *scope.src;
        if (!e.is_object()) refuse(src, entry_place(e, parent, index), "expected an object, found " + json_kind(e));
        // Deep enough for any real scene, and keeps a runaway file from exhausting the stack.
        if (++depth_ > kMaxDepth)
            refuse(src, entry_place(e, parent, index),
                   "objects nested more than " + std::to_string(kMaxDepth) + " deep");
        struct Leave {
            int& d;
            // Runs on each way out, including the early return for prefabs and exceptions, so
            // siblings start from the same depth.
            ~Leave() { --d; }
        } leave{depth_};
        // Passes `rename` on, so when a prefab's root is itself an instance of another prefab, the
        // outermost name reaches the object finally made.
        if (e.contains("prefab")) return instantiate(e, parent, index, scope, rename);

        auto n = e.find("name");
        if (n == e.end()) refuse(src, entry_place(e, parent, index), "missing key \"name\"");
        if (!n->is_string())
            refuse(src, entry_place(e, parent, index) + ", key \"name\"", "expected a string, found " + json_kind(*n));
        // Created before its other keys are checked, so later messages can give its real path. If
        // one of them then refuses the scene, the half-built scene is dropped with the Loader.
        Object& o = new_object(rename ? *rename : n->get<std::string>(), parent);
        // Must come before the components are added: each queued entry copies the scope, and a
        // copy taken earlier would hold a null root and lose the limit on "..".
        if (src.prefab && !scope.prefab_root) scope.prefab_root = &o;
        check_keys(e, kObjectKeys, src, obj_place(o), " of an object");
        apply_object_keys(e, o, src);

        if (auto cs = e.find("components"); cs != e.end()) add_components(*cs, o, scope, "components");
        if (auto ch = e.find("children"); ch != e.end()) {
            if (!ch->is_array())
                refuse(src, obj_place(o) + ", key \"children\"", "expected a list, found " + json_kind(*ch));
            for (size_t i = 0; i < ch->size(); ++i) build_entry((*ch)[i], &o, i, scope);
        }
        return o;
    }

    // tag, active, keep, position, rotation, scale, and name when `with_name` (other keys are
    // handled by the callers).
    void apply_object_keys(const json& e, Object& o, const Source& src, bool with_name = false) {
        // Set before any codec runs, since the codecs receive this Loader as their context.
        self = &o;
        for (auto it = e.begin(); it != e.end(); ++it) {
            const std::string& key = it.key();
            const json& v = it.value();
            auto why = attempt([&] {
                // Without `with_name` the name is passed over, because build_entry() and
                // instantiate() have already used it to create the object.
                if (key == "name" && with_name)
                    FieldCodec<std::string>::read(o.name, v, *this);
                else if (key == "tag")
                    FieldCodec<std::string>::read(o.tag, v, *this);
                else if (key == "active") {
                    bool on = true;
                    FieldCodec<bool>::read(on, v, *this);
                    o.set_active(on);
                } else if (key == "keep") {
                    bool on = false;
                    FieldCodec<bool>::read(on, v, *this);
                    // "keep": false is allowed on any object. A prefab whose root has "keep": true
                    // can only be used as a root, since this check fails while the prefab is being
                    // built, before the instance's own keys are applied.
                    if (on && o.parent()) fail("only root objects can be kept across scene loads");
                    o.keep_across_loads = on;
                } else if (key == "position") {
                    Vec3 p;
                    FieldCodec<Vec3>::read(p, v, *this);
                    o.set_local_position(p);
                } else if (key == "rotation") {
                    Vec3 r;
                    FieldCodec<Vec3>::read(r, v, *this);
                    o.set_local_euler_angles(r);
                } else if (key == "scale") {
                    Vec3 s;
                    FieldCodec<Vec3>::read(s, v, *this);
                    o.set_local_scale(s);
                }
            });
            if (why) refuse(src, obj_place(o) + ", key " + in_quotes(key), *why);
        }
    }

    void add_components(const json& cs, Object& o, Scope& scope, const char* key) {
        const Source& src = *scope.src;
        if (!cs.is_array())
            refuse(src, obj_place(o) + ", key " + in_quotes(key), "expected a list, found " + json_kind(cs));
        for (size_t i = 0; i < cs.size(); ++i) {
            const json& c = cs[i];
            auto place = [&] { return obj_place(o) + ", " + key + "[" + std::to_string(i) + "]"; };
            if (!c.is_object()) refuse(src, place(), "expected an object, found " + json_kind(c));
            auto t = c.find("type");
            if (t == c.end()) refuse(src, place(), "missing key \"type\"");
            if (!t->is_string()) refuse(src, place() + ", key \"type\"", "expected a string, found " + json_kind(*t));
            const std::string& type = t->get_ref<const std::string&>();
            std::string cplace = obj_place(o) + ", component " + type;
            const ClassInfo* info = Registry::get().find(type);
            if (!info) refuse(src, cplace, "unknown component type " + in_quotes(type));
            // A class without a make function is registered but cannot be instantiated, so it is
            // refused before the object is touched.
            if (!info->make) refuse(src, cplace, "component type " + type + " cannot be created (abstract)");
            check_keys(c, kComponentKeys, src, cplace, " of a component");
            Component* comp = nullptr;
            // Whatever add_component throws is reported against this component.
            if (auto why = attempt([&] { comp = &o.add_component(*info); })) refuse(src, cplace, *why);
            if (auto en = c.find("enabled"); en != c.end()) {
                auto why = attempt([&] {
                    bool on = true;
                    FieldCodec<bool>::read(on, *en, *this);
                    comp->set_enabled(on);
                });
                if (why) refuse(src, cplace + ", key \"enabled\"", *why);
            }
            if (auto f = c.find("fields"); f != c.end()) {
                if (!f->is_object())
                    refuse(src, cplace + ", key \"fields\"", "expected an object, found " + json_kind(*f));
                // Delayed because a value may refer to an object further down the file. Queue
                // order matters: a prefab's own values come before those of overrides on it, so
                // the later ones win.
                pending_.push_back(PendingFields{comp, &*f, scope});
            }
        }
    }

    // ---- prefabs ----

    const json& prefab_doc(const std::string& file, const Source& prefab_src) {
        // A file is read and parsed once per build, however many instances use it. The returned
        // reference stays valid as more prefabs are added, because std::map does not move its
        // elements; queued values depend on that.
        auto it = prefabs_.find(file);
        if (it != prefabs_.end()) return it->second;
        std::string text, why;
        // A file that cannot be read is blamed on the "prefab" key that names it, so only a reason
        // is thrown. Text that cannot be parsed is the prefab's own fault and is refused under its
        // label.
        if (!read_file(prefab_src.label, text, why)) throw Reason{"prefab " + prefab_src.label + ": " + why};
        json doc;
        if (!parse_json(text, doc, why)) refuse(prefab_src, "", why);
        return prefabs_.emplace(file, std::move(doc)).first->second;
    }

    Object& instantiate(const json& e, Object* parent, size_t index, Scope& scope, const std::string* rename) {
        const Source& src = *scope.src;
        // On a const json, operator[] needs the key to exist; build_entry() has checked that
        // before coming here.
        const json& pj = e["prefab"];
        auto key_place = [&] { return entry_place(e, parent, index) + ", key \"prefab\""; };
        if (!pj.is_string()) refuse(src, key_place(), "expected a file name, found " + json_kind(pj));
        const std::string& file = pj.get_ref<const std::string&>();
        if (!inside_assets(file))
            refuse(src, key_place(), "prefab file " + in_quotes(file) + " must be inside the assets folder");
        std::string norm = normal(file);
        // The stack holds only the prefabs being expanded right now, so two instances side by side
        // are fine. If a.json uses b.json and that uses a.json again, the message ends in "a.json
        // -> b.json -> a.json".
        if (std::find(prefab_stack_.begin(), prefab_stack_.end(), norm) != prefab_stack_.end()) {
            std::string chain;
            for (auto& p : prefab_stack_) chain += p + " -> ";
            refuse(src, key_place(), "prefab cycle: " + chain + norm);
        }
        if (const std::string* k = json_unknown_key(e, kInstanceKeys))
            refuse(src, entry_place(e, parent, index) + ", key " + in_quotes(*k),
                   "unknown key of a prefab instance (known: " + json_key_list(kInstanceKeys) + ")");

        // Where the instance lands, for messages about the prefab's own content.
        std::string up = parent ? parent->path() : std::string();
        auto n = e.find("name");
        if (n != e.end() && !n->is_string())
            refuse(src, entry_place(e, parent, index) + ", key \"name\"", "expected a string, found " + json_kind(*n));
        // The name passed down from an outer instance wins, then this instance's own; with
        // neither, the name in the prefab's root entry is kept.
        if (!rename && n != e.end()) rename = &n->get_ref<const std::string&>();
        bool named = rename != nullptr;
        const std::string& scene_label = sources_.front().label;
        // Added before the prefab is read, so that a parse error can already say where the prefab
        // is used. Each instance gets its own Source, because the same file may be used in several
        // places.
        Source& psrc = sources_.emplace_back(Source{join(assets_, norm),
                                                    " (prefab used at " +
                                                        (named        ? up + "/" + *rename
                                                         : up.empty() ? "the scene root"
                                                                      : up) +
                                                        " in " + scene_label + ")",
                                                    true});
        const json* doc = nullptr;
        if (auto why = attempt([&] { doc = &prefab_doc(norm, psrc); })) refuse(src, key_place(), *why);
        // An unnamed instance takes its name from the prefab, which is known only once the
        // document is parsed, so the place is made more exact here.
        if (!named && doc->is_object())
            if (auto rn = doc->find("name"); rn != doc->end() && rn->is_string())
                psrc.where = " (prefab used at " + up + "/" + rn->get<std::string>() + " in " + scene_label + ")";

        // The pop below is skipped when build_entry() throws, but such an exception also ends the
        // whole build.
        prefab_stack_.push_back(norm);
        // A fresh scope, so paths in this prefab are bounded by its own root and not by that of a
        // prefab around it.
        Scope inner{&psrc, nullptr};
        Object& root = build_entry(*doc, parent, index, inner, rename);
        prefab_stack_.pop_back();
        // Covers a prefab whose root entry is itself an instance. Set before the overrides, which
        // queue copies of this scope.
        if (src.prefab && !scope.prefab_root) scope.prefab_root = &root;

        // Overrides name objects by their paths in the prefab, so look all up before changing any.
        if (auto ov = e.find("overrides"); ov != e.end()) apply_overrides(*ov, root, scope, norm);
        // Comes last, so a position given on the instance wins over one from the prefab or from an
        // override of "", the root.
        apply_object_keys(e, root, src);
        return root;
    }

    void apply_overrides(const json& ov, Object& root, Scope& scope, const std::string& prefab_file) {
        const Source& src = *scope.src;
        std::string place = obj_place(root) + ", key \"overrides\"";
        if (!ov.is_object()) refuse(src, place, "expected an object, found " + json_kind(ov));
        // Found in full before the second loop because overrides may rename. If "A" were renamed
        // to "X" first, a lookup of "A/B" would find nothing.
        std::vector<std::pair<Object*, const json*>> targets;
        for (auto it = ov.begin(); it != ov.end(); ++it) {
            Object* t = below(root, it.key());
            if (!t) refuse(src, place, "no object at " + in_quotes(it.key()) + " in prefab " + prefab_file);
            if (!it.value().is_object())
                refuse(src, place + " " + in_quotes(it.key()), "expected an object, found " + json_kind(it.value()));
            targets.emplace_back(t, &it.value());
        }
        for (auto& [t, o] : targets) {
            Object& obj = *t;
            const json& oj = *o;
            // Taken before the new name is applied, so key errors show the path as it was; the
            // component messages below are built afterwards and show the new one.
            std::string oplace = obj_place(obj) + " (override)";
            check_keys(oj, kOverrideKeys, src, oplace, " of an override");
            apply_object_keys(oj, obj, src, true);
            if (auto cs = oj.find("components"); cs != oj.end()) {
                if (!cs->is_object())
                    refuse(src, oplace + ", key \"components\"", "expected an object, found " + json_kind(*cs));
                for (auto c = cs->begin(); c != cs->end(); ++c) {
                    const std::string& type = c.key();
                    std::string cplace = obj_place(obj) + ", component " + type + " (override)";
                    if (!Registry::get().find(type)) refuse(src, cplace, "unknown component type " + in_quotes(type));
                    Component* comp = nullptr;
                    // Picks the first component that is of the named class or derives from it, so
                    // with a base class name the order of the components decides.
                    for (auto& k : obj.components())
                        if (is_or_derives(&k->info(), type)) {
                            comp = k.get();
                            break;
                        }
                    if (!comp) refuse(src, cplace, "the object has no component " + type);
                    if (!c.value().is_object())
                        refuse(src, cplace, "expected an object of field values, found " + json_kind(c.value()));
                    // The value is the field object itself, without the "type" and "fields"
                    // wrapper used when adding a component. The scope is that of the overriding
                    // file, so paths in the values follow its rules.
                    pending_.push_back(PendingFields{comp, &c.value(), scope});
                }
            }
            // Handled after "components", so the entries there match components the object already
            // had and not those added here.
            if (auto add = oj.find("add_components"); add != oj.end())
                add_components(*add, obj, scope, "add_components");
        }
    }

    // ---- fields (second pass) ----
    void set_fields() {
        // Filled after the first pass because overrides can rename roots. try_emplace keeps the
        // first of several roots with the same name, in file order.
        for (auto& r : scene_->roots) roots_by_name_.try_emplace(r->name, r.get());
        for (size_t k = 0; k < pending_.size(); ++k) {
            auto& p = pending_[k];
            // Reports at entries 31, 63 and so on, to keep the cost low while a cancel is still
            // noticed. With 100 entries the first report is 0.8 + 0.2 * 31 / 100 = 0.862.
            if (k % 32 == 31)
                reached(kShareObjects + (1 - kShareObjects) * static_cast<float>(k) /
                                            static_cast<float>(pending_.size()));
            // Points into pending_, so nothing may be queued while this loop runs. resolve() reads
            // the scope from here.
            current_ = &p;
            Component& comp = *p.comp;
            self = &comp.object();
            const ClassInfo& info = comp.info();
            for (auto it = p.fields->begin(); it != p.fields->end(); ++it) {
                const std::string& key = it.key();
                auto place = [&] {
                    return obj_place(comp.object()) + ", component " + info.name + ", field " + in_quotes(key);
                };
                const FieldInfo* f = info.field(key);
                if (!f) refuse(*p.scope.src, place(), "unknown field (" + field_names(info) + ")");
                // Object paths and material names in the value come back through resolve() and
                // material(), and a failure there returns as `why`.
                if (auto why = attempt([&] { f->set(comp, it.value(), *this); })) refuse(*p.scope.src, place(), *why);
            }
        }
        current_ = nullptr;
    }

    const std::string& assets_;
    const SceneEntry& entry_;
    std::unique_ptr<Scene> scene_;
    // A deque because references to its elements are held while more are added; a vector would
    // move them as it grows.
    std::deque<Source> sources_;
    std::map<std::string, json> prefabs_;
    // Normalised names of the prefabs being expanded, outermost first.
    std::vector<std::string> prefab_stack_;
    std::vector<PendingFields> pending_;
    const PendingFields* current_ = nullptr;
    static constexpr int kMaxDepth = 200;
    int depth_ = 0;
    // The keys are views of the objects' own names, so a root must not be renamed once this is
    // filled.
    std::unordered_map<std::string_view, Object*> roots_by_name_;
};

}  // namespace

std::unique_ptr<Scene> build_scene_from_text(const std::string& assets_dir, const SceneEntry& entry,
                                             std::string_view text, std::string& error) {
    // Does not open entry.file, which only labels messages and is recorded in the scene. Shared
    // materials and prefabs are still read from assets_dir.
    Loader loader(assets_dir, entry);
    return loader.build(text, error);
}

void use_assets(Engine& e, const std::string& assets_dir) {
    e.assets_dir = assets_dir;
    // Problems with the list go to the log and do not stop this call; the engine may be left with
    // a shorter or empty list.
    e.scene_list = load_scene_list(assets_dir, e.log);
    e.builder = make_file_scene_builder(assets_dir);
}

SceneBuilder make_file_scene_builder(std::string assets_dir) {
    // The lambda owns its copy of the folder name, so it can be kept and called after this
    // function has returned. It also keeps the string alive for the Loader, which holds only a
    // reference.
    return [assets = std::move(assets_dir)](const SceneEntry& e, std::string& error) -> std::unique_ptr<Scene> {
        std::string label = join(assets, e.file);
        if (!inside_assets(e.file)) {
            error = label + ": scene file " + in_quotes(e.file) + " must be inside the assets folder";
            return nullptr;
        }
        std::string text, why;
        if (!read_file(label, text, why)) {
            error = label + ": " + why;
            return nullptr;
        }
        // Runs outside Loader::build(), where no handler would catch a Refusal, so cancelling is
        // reported by a plain return.
        if (!load_checkpoint(kShareRead)) {
            error = "cancelled";
            return nullptr;
        }
        return build_scene_from_text(assets, e, text, error);
    };
}

std::vector<SceneEntry> load_scene_list(const std::string& assets_dir, Log& log) {
    std::vector<SceneEntry> out;
    std::string label = join(assets_dir, "scenes.json");
    auto err = [&](const std::string& m) { log.error(label + ": " + m); };
    std::string text, why;
    if (!read_file(label, text, why)) {
        // Trouble with the file as a whole gives an empty list. Trouble with one entry, further
        // down, loses only that entry.
        err(why);
        return out;
    }
    json doc;
    if (!parse_json(text, doc, why)) {
        err(why);
        return out;
    }
    if (!doc.is_object()) {
        err("expected an object at the top, found " + json_kind(doc));
        return out;
    }
    if (const std::string* k = json_unknown_key(doc, kListKeys))
        err("key " + in_quotes(*k) + ": unknown key (known: scenes)");
    auto scenes = doc.find("scenes");
    if (scenes == doc.end()) {
        err("missing key \"scenes\"");
        return out;
    }
    if (!scenes->is_array()) {
        err("key \"scenes\": expected a list, found " + json_kind(*scenes));
        return out;
    }
    std::set<int> indices;
    std::set<std::string> names;
    for (size_t i = 0; i < scenes->size(); ++i) {
        const json& s = (*scenes)[i];
        std::string place = "scenes[" + std::to_string(i) + "]";
        if (!s.is_object()) {
            err(place + ": expected an object, found " + json_kind(s));
            continue;
        }
        // Adds the name once it is known to be a string, so messages read scenes[2] ("menu") and
        // not just the number.
        if (auto n = s.find("name"); n != s.end() && n->is_string())
            place += " (" + in_quotes(n->get<std::string>()) + ")";
        if (const std::string* k = json_unknown_key(s, kListEntryKeys)) {
            err(place + ", key " + in_quotes(*k) + ": unknown key (known: index, name, file)");
            continue;
        }
        auto idx = s.find("index");
        auto name = s.find("name");
        auto file = s.find("file");
        if (idx == s.end() || name == s.end() || file == s.end()) {
            // Names one missing key, looking in the order index, name, file.
            err(place + ": missing key " + in_quotes(idx == s.end() ? "index" : name == s.end() ? "name" : "file"));
            continue;
        }
        // The value is compared as long long before it is narrowed, so a large number is refused
        // and not cut down to a valid int. 1.0 is refused as well, since JSON numbers with a
        // fraction part are not integers here.
        if (!idx->is_number_integer() || idx->get<long long>() < 0 || idx->get<long long>() > 100000) {
            err(place + ", key \"index\": expected a whole number from 0, found " + idx->dump());
            continue;
        }
        if (!name->is_string() || name->get_ref<const std::string&>().empty()) {
            err(place + ", key \"name\": expected a scene name");
            continue;
        }
        if (!file->is_string() || !inside_assets(file->get_ref<const std::string&>())) {
            err(place + ", key \"file\": expected a file inside the assets folder, found " + file->dump());
            continue;
        }
        SceneEntry e{idx->get<int>(), name->get<std::string>(), file->get<std::string>()};
        if (!indices.insert(e.index).second) {
            err(place + ", key \"index\": index " + std::to_string(e.index) + " is already taken");
            continue;
        }
        if (!names.insert(e.name).second) {
            err(place + ", key \"name\": name " + in_quotes(e.name) + " is already taken");
            continue;
        }
        std::error_code ec;
        // A missing file is only a warning: the entry stays in the list, so the file may be added
        // before the scene is loaded.
        if (!fs::exists(join(assets_dir, e.file), ec))
            err(place + ", key \"file\": " + join(assets_dir, e.file) + " not found; loading this scene will fail");
        out.push_back(std::move(e));
    }
    // Indices are unique by now, so the order is fully determined. Gaps remain: scenes with
    // indices 0 and 5 sit at positions 0 and 1, so a position in the list is not an index.
    std::sort(out.begin(), out.end(), [](const SceneEntry& a, const SceneEntry& b) { return a.index < b.index; });
    return out;
}

}  // namespace eng
