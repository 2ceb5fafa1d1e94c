// Built-in components other than animation, their registration, and the camera lookups.
#include "engine/builtins.hpp"

#include <cmath>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/builtin_register.hpp"
#include "engine/json_walk.hpp"

namespace eng {

// ---------------------------------------------------------------- text

namespace {
// Bytes in the UTF-8 sequence that starts with `lead`; 1 for a stray byte.
size_t utf8_step(std::string_view s, size_t i) {
    // Reads the byte as unsigned because char may be signed, and a negative value would break the
    // shifts below.
    auto b = static_cast<unsigned char>(s[i]);
    // The high bits of the lead byte give the length: 110 means 2 bytes, 1110 means 3, 11110 means
    // 4. For 0xC3, the shift by 5 leaves 6, so 2. A continuation byte in lead position matches
    // none of these and counts as 1.
    size_t n = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 1;
    // A sequence cut off by the end of the text counts as a single byte, which also keeps the loop
    // below within bounds.
    if (i + n > s.size()) return 1;
    for (size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(s[i + k]) >> 6) != 0x2) return 1;
    return n;
}
}  // namespace

// Counts code points, not bytes: the two bytes C3 A9 count as 1. Malformed bytes count one each,
// and since a step is at least 1 the loop ends on any input.
size_t utf8_length(std::string_view s) {
    size_t n = 0;
    for (size_t i = 0; i < s.size(); i += utf8_step(s, i)) ++n;
    return n;
}

// Cuts only at step boundaries, so a valid sequence is never split. For the bytes 61 C3 A9 62 and
// n = 2, i goes 0, 1, 3 and three bytes come back. An n past the end returns the whole text.
std::string utf8_prefix(std::string_view s, size_t n) {
    size_t i = 0;
    for (size_t k = 0; k < n && i < s.size(); ++k) i += utf8_step(s, i);
    return std::string(s.substr(0, i));
}

// ---------------------------------------------------------------- cameras

std::vector<Camera*> Engine::all_cameras() {
    std::vector<Camera*> out;
    for_each_object(
        [&](Object& o) {
            // Returning true keeps the walk going; a destroyed object is skipped without ending
            // the search.
            if (o.destroyed()) return true;
            for (auto& c : o.components())
                if (auto* cam = dynamic_cast<Camera*>(c.get()); cam && !cam->destroyed() && cam->enabled())
                    out.push_back(cam);
            return true;
        },
        false);
    return out;
}

// Walks the whole scene on each call, so keep the result rather than asking repeatedly within a
// frame. With several tagged cameras the first in walk order wins; with none the result is null.
Camera* Camera::main() {
    for (Camera* c : Engine::get().all_cameras())
        if (c->object().tag == "MainCamera") return c;
    return nullptr;
}

// ---------------------------------------------------------------- interface

void Image::set_fill_amount(float v) { fill_amount_ = std::isnan(v) ? 0.0f : clamp01(v); }

// The checks sit here, so a click made through the registered operation passes them as well.
void Button::click() {
    if (interactable && active_and_enabled()) on_click.fire();
}

void PointerEvents::pointer_down() {
    if (active_and_enabled()) on_pointer_down.fire();
}

void PointerEvents::pointer_up() {
    if (active_and_enabled()) on_pointer_up.fire();
}

// Anchors are shares of the parent, and size is added to the region between them. In a 1280x720
// parent, with both anchors and the pivot at 0.5, size 200x100 and no offset, the region is the
// point (640, 360) and the result is {540, 310, 200, 100}. With anchors 0 and 1, a size of -20
// leaves a width of 1260.
Rect RectTransform::rect_in(const Rect& parent) const {
    float ax0 = parent.x + anchor_min.x * parent.width, ay0 = parent.y + anchor_min.y * parent.height;
    float ax1 = parent.x + anchor_max.x * parent.width, ay1 = parent.y + anchor_max.y * parent.height;
    float w = (ax1 - ax0) + size.x, h = (ay1 - ay0) + size.y;
    // The pivot sits at its share of the anchor region, moved by the offset.
    float px = ax0 + (ax1 - ax0) * pivot.x + offset.x, py = ay0 + (ay1 - ay0) * pivot.y + offset.y;
    // Steps back from the pivot point to the corner by the pivot's share of the final size, so a
    // larger size grows the rectangle around its pivot.
    return {px - w * pivot.x, py - h * pivot.y, w, h};
}

// Climbs to the nearest canvas, then resolves rectangles from the top down, since each one needs
// its parent's result first. The canvas object's own RectTransform takes no part, because the loop
// breaks before adding it. Without a canvas the root area is 1280x720.
Rect RectTransform::canvas_rect() const {
    std::vector<const RectTransform*> chain;
    Rect r{0, 0, 1280, 720};
    for (const Object* o = &object(); o; o = o->parent()) {
        if (auto* canvas = o->get_component<Canvas>()) {
            r = {0, 0, canvas->reference_size.x, canvas->reference_size.y};
            break;
        }
        // May add null for an object without a RectTransform; the loop below skips it, so its
        // children are laid out in the rectangle above it.
        chain.push_back(o->get_component<RectTransform>());
    }
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        if (*it) r = (*it)->rect_in(r);
    return r;
}

// ---------------------------------------------------------------- audio

void AudioSource::play() {
    if (!active_and_enabled()) return;  // a switched-off source stays silent
    // Playing again while already playing restarts from 0 and counts as another play.
    playing_ = true;
    time_ = 0;
    ++plays_;
}

void AudioSource::stop() {
    playing_ = false;
    time_ = 0;
}

// Each factor is clamped before the product, so a volume of 2 cannot make up for a listener volume
// of 0.5: the result is 0.5, not 1.
float AudioSource::effective_volume() const { return clamp01(volume) * clamp01(Engine::get().listener_volume); }

void AudioSource::when_enabled() {
    if (play_on_enable) play();
}

// Stopping also rewinds, so a source enabled again does not resume where it was.
void AudioSource::when_disabled() { stop(); }

void AudioSource::every_frame() {
    if (!playing_) return;
    // Sound runs in real time, whatever the time scale.
    time_ += Engine::get().time.unscaled_delta;
    // A length of 0 or less has no end: the source plays until it is stopped. When looping, the
    // remainder keeps the overshoot, so with length 2 a time of 2.5 becomes 0.5, and a frame
    // longer than the whole clip still lands inside it.
    if (length > 0 && time_ >= length) {
        if (loop) time_ = std::fmod(time_, length);
        else stop();
    }
}

// ---------------------------------------------------------------- lines and meshes

void LineRenderer::set_position_count(int n) { positions.resize(static_cast<size_t>(std::max(n, 0))); }

// Does not grow the line; call set_position_count first. The negative check has to come before the
// cast to size_t, which would turn -1 into a huge index.
void LineRenderer::set_position(int i, const Vec3& v) {
    if (i < 0 || i >= position_count())
        setup_error(fmt::format("line point {} outside a line of {} points", i, position_count()));
    positions[static_cast<size_t>(i)] = v;
}

Vec3 LineRenderer::get_position(int i) const {
    if (i < 0 || i >= position_count())
        setup_error(fmt::format("line point {} outside a line of {} points", i, position_count()));
    return positions[static_cast<size_t>(i)];
}

namespace {
// A null source yields a copy of a default Material, named "Default (Instance)".
std::unique_ptr<Material> copy_material(const Material* m) {
    auto own = std::make_unique<Material>(m ? *m : Material{});
    own->name = (m ? m->name : std::string("Default")) + " (Instance)";
    return own;
}
}  // namespace

// The first call copies the shared material and points this renderer at the copy, so changes to it
// leave other users alone. Later calls return the same copy until material is set to something
// else; then a new copy replaces the old one, so do not hold the returned pointer across such a
// change.
Material* LineRenderer::material_instance() {
    if (!own_ || material != own_.get()) {
        own_ = copy_material(material);
        material = own_.get();
    }
    return own_.get();
}

// The material field decides slot 0, whatever materials[0] holds, so an instance made by
// material_instance shows up here. The result has at least one entry, which is null if material is
// null.
std::vector<Material*> MeshRenderer::all_materials() const {
    std::vector<Material*> out = materials;
    if (out.empty()) out.push_back(material);
    else out[0] = material;
    return out;
}

// Copies the first slot only; the further entries of materials stay shared.
Material* MeshRenderer::material_instance() {
    if (!own_ || material != own_.get()) {
        own_ = copy_material(material);
        material = own_.get();
    }
    return own_.get();
}

Vec3 Mesh::bounds_size() const {
    switch (primitive) {
        case Primitive::Cube:
        case Primitive::Sphere: return {1, 1, 1};
        case Primitive::Capsule:
        case Primitive::Cylinder: return {1, 2, 1};
        case Primitive::Plane: return {10, 0, 10};
        case Primitive::Quad: return {1, 1, 0};
        case Primitive::Custom: break;
    }
    // A custom mesh without vertices has size zero; the seed below needs a first vertex.
    if (vertices.empty()) return {};
    // Seeding from a vertex instead of zero keeps the origin out of the box: x values from 5 to 7
    // give a width of 2, not 7.
    Vec3 lo = vertices[0], hi = vertices[0];
    for (auto& v : vertices) {
        lo = {std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z)};
        hi = {std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z)};
    }
    return hi - lo;
}

void FieldCodec<Mesh>::read(Mesh& v, const json& j, LoadContext& c) {
    const auto& names = EnumNames<Primitive>::names;
    if (j.is_string()) {
        // The position in names is cast to the enum value, so both must keep the same order, with
        // "custom" last.
        for (size_t i = 0; i + 1 < names.size(); ++i)  // "custom" is only for inline meshes
            if (j.get<std::string>() == names[i]) {
                v = Mesh{static_cast<Primitive>(i), {}, {}};
                return;
            }
        c.fail("mesh: unknown primitive \"" + j.get<std::string>() +
               "\" (cube, sphere, capsule, cylinder, plane or quad)");
    }
    if (!j.is_object()) c.fail("mesh: expected a primitive name or {\"vertices\": [...], \"indices\": [...]}");
    for (auto it = j.begin(); it != j.end(); ++it)
        if (it.key() != "vertices" && it.key() != "indices") c.fail("mesh: unknown key \"" + it.key() + "\"");
    // Built in a local and moved into v as the last step, so v never holds a half-read mesh.
    Mesh m{Primitive::Custom, {}, {}};
    // A missing list counts as empty, so an empty object reads as a custom mesh with no vertices.
    const json& verts = j.contains("vertices") ? j["vertices"] : json::array();
    const json& idx = j.contains("indices") ? j["indices"] : json::array();
    if (!verts.is_array()) c.fail("mesh.vertices: expected a list of [x, y, z]");
    if (!idx.is_array()) c.fail("mesh.indices: expected a list of integers");
    for (size_t i = 0; i < verts.size(); ++i) {
        const json& p = verts[i];
        if (!p.is_array() || p.size() != 3 || !p[0].is_number() || !p[1].is_number() || !p[2].is_number())
            c.fail(fmt::format("mesh.vertices[{}]: expected [x, y, z]", i));
        m.vertices.push_back(JsonAt(p, fmt::format("mesh.vertices[{}]", i)).vec3());  // range-checked
    }
    if (idx.size() % 3) c.fail(fmt::format("mesh.indices: {} indices do not make whole triangles", idx.size()));
    for (size_t i = 0; i < idx.size(); ++i) {
        if (!idx[i].is_number_integer()) c.fail(fmt::format("mesh.indices[{}]: expected an integer", i));
        // Read as long long and checked before narrowing: 4294967296 could otherwise wrap to 0 as
        // an int and pass for a vertex. The check uses the vertex count, so the vertices must be
        // read first.
        long long k = idx[i].get<long long>();
        if (k < 0 || k >= static_cast<long long>(m.vertices.size()))
            c.fail(fmt::format("mesh.indices[{}]: {} is not a vertex (there are {})", i, k, m.vertices.size()));
        m.indices.push_back(static_cast<int>(k));
    }
    v = std::move(m);
}

// For a custom mesh this is a summary for people; read does not accept it back as a mesh.
std::string FieldCodec<Mesh>::write(const Mesh& v) {
    if (v.primitive != Primitive::Custom) return EnumNames<Primitive>::names[static_cast<size_t>(v.primitive)];
    return fmt::format("custom mesh of {} vertices, {} triangles", v.vertices.size(), v.indices.size() / 3);
}

// ---------------------------------------------------------------- registration

void register_builtins() {
    // add_property appends to a class's field list, so a second run would list those fields twice.
    static bool done = false;
    if (done) return;
    done = true;
    using namespace detail;

    register_class<Camera>("Camera")
        .field("field_of_view", &Camera::field_of_view)
        .field("near_clip", &Camera::near_clip)
        .field("far_clip", &Camera::far_clip)
        .field("depth", &Camera::depth);

    register_animation();

    register_class<Text>("Text")
        .field("text", &Text::text)
        .field("font", &Text::font)
        .field("font_size", &Text::font_size)
        .field("color", &Text::color)
        .field("alignment", &Text::alignment)
        .op("set_text", &Text::set_text);

    register_class<Image>("Image")
        .field("sprite", &Image::sprite)
        .field("color", &Image::color)
        .field("fill_method", &Image::fill_method)
        .op("set_fill_amount", &Image::set_fill_amount);
    // Goes through the setter so that a scene value gets the same NaN check and clamp as one set
    // from code.
    add_property<Image, float>(
        "fill_amount", [](const Image& i) { return i.fill_amount(); }, [](Image& i, float v) { i.set_fill_amount(v); });

    register_class<Button>("Button")
        .field("interactable", &Button::interactable)
        .field("on_click", &Button::on_click)
        .op("click", &Button::click);

    register_class<PointerEvents>("PointerEvents")
        .field("on_pointer_down", &PointerEvents::on_pointer_down)
        .field("on_pointer_up", &PointerEvents::on_pointer_up)
        .op("pointer_down", &PointerEvents::pointer_down)
        .op("pointer_up", &PointerEvents::pointer_up);

    register_class<RectTransform>("RectTransform")
        .field("anchor_min", &RectTransform::anchor_min)
        .field("anchor_max", &RectTransform::anchor_max)
        .field("pivot", &RectTransform::pivot)
        .field("offset", &RectTransform::offset)
        .field("size", &RectTransform::size);

    register_class<Canvas>("Canvas")
        .field("sort_order", &Canvas::sort_order)
        .field("reference_size", &Canvas::reference_size);

    register_class<AudioSource>("AudioSource")
        .field("clip", &AudioSource::clip)
        .field("volume", &AudioSource::volume)
        .field("loop", &AudioSource::loop)
        .field("play_on_enable", &AudioSource::play_on_enable)
        .field("length", &AudioSource::length)
        .op("play", &AudioSource::play)
        .op("stop", &AudioSource::stop);

    register_class<LineRenderer>("LineRenderer")
        .field("positions", &LineRenderer::positions)
        .field("width", &LineRenderer::width)
        .field("color", &LineRenderer::color)
        .field("material", &LineRenderer::material)
        .field("use_world_space", &LineRenderer::use_world_space);

    register_class<MeshFilter>("MeshFilter").field("mesh", &MeshFilter::mesh);

    register_class<MeshRenderer>("MeshRenderer")
        .field("material", &MeshRenderer::material)
        .field("color", &MeshRenderer::color);
    add_property<MeshRenderer, std::vector<Material*>>(
        "materials", [](const MeshRenderer& r) { return r.all_materials(); },
        [](MeshRenderer& r, std::vector<Material*> v) {
            r.materials = std::move(v);
            // Keeps material in step with the list: all_materials puts material over slot 0, so
            // without this the first entry just loaded would be hidden by the old one. An empty
            // list leaves material as it was.
            if (!r.materials.empty()) r.material = r.materials[0];
        });

    register_class<Light>("Light")
        .field("type", &Light::type)
        .field("color", &Light::color)
        .field("intensity", &Light::intensity)
        .field("range", &Light::range)
        .field("spot_angle", &Light::spot_angle);
}

}  // namespace eng
