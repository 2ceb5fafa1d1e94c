/*
 * Lays a second user interface over the game's picture for looking into live objects and changing
 * them. hook feeds SDL events to ImGui and returns true for those the inspector takes; draw then
 * builds the panels from the engine's present state and renders them. Most edits act on the
 * objects at once, while the quality choice is left as a request. The ImGui context and GL objects
 * are made by the first visible draw and stay until shutdown, which has to run while the GL
 * context is still current.
 */
#include "platform/inspector.hpp"

#include <SDL.h>
#include <imgui.h>
#include <backends/imgui_impl_sdl.h>

#include <nlohmann/json.hpp>
#include <stdexcept>

#include "engine/animation.hpp"
#include "engine/registry.hpp"
#include "platform/graphics_quality.hpp"
#include "platform/imgui_gl.hpp"
#include "platform/scene_renderer.hpp"
#include "platform/scene_view.hpp"
#include "platform/window.hpp"

namespace plat {

namespace {

// Edits from the inspector name no objects or materials.
struct EditContext : eng::LoadContext {
    eng::Object* resolve(eng::Object&, std::string_view) override { return nullptr; }
    eng::Material* material(std::string_view) override { return nullptr; }
    // Thrown out of a field's setter and caught in fields, where it becomes the red message.
    [[noreturn]] void fail(std::string reason) override { throw std::runtime_error(reason); }
};

}  // namespace

struct Inspector::Impl {
    ImGuiContext* ctx = nullptr;
    DrawListRenderer lists;
    GLuint font = 0;
    eng::Ref<eng::Object> selected;
    std::string edit_error;

    void tree(eng::Object& o);
    void fields(eng::Engine& e, eng::Component& c, const eng::ClassInfo& info);
    void selected_panel(eng::Engine& e);
};

Inspector::Inspector() = default;
Inspector::~Inspector() = default;

void Inspector::attach(Window& w) {
    window_ = &w;
    w.set_raw_hook(&Inspector::hook, this);
}

// F1 is tested before all else, so that it works while the panels are hidden and before impl_
// exists.
bool Inspector::hook(void* self, const void* sdl_event) {
    auto& me = *static_cast<Inspector*>(self);
    const auto& ev = *static_cast<const SDL_Event*>(sdl_event);
    if (ev.type == SDL_KEYDOWN && ev.key.keysym.sym == SDLK_F1) {
        // A held key sends repeats; toggling on them would make the panels flicker.
        if (!ev.key.repeat) me.visible_ = !me.visible_;
        return true;
    }
    if (!me.visible_ || !me.impl_) return false;
    ImGui::SetCurrentContext(me.impl_->ctx);
    // ImGui gets the event even if the game will too. The capture flags read below were worked out
    // at its last NewFrame.
    ImGui_ImplSDL2_ProcessEvent(&ev);
    const ImGuiIO& io = ImGui::GetIO();
    switch (ev.type) {
        case SDL_MOUSEMOTION:
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
        case SDL_MOUSEWHEEL: return io.WantCaptureMouse;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
        case SDL_TEXTINPUT: return io.WantCaptureKeyboard;
        default: return false;
    }
}

void Inspector::Impl::tree(eng::Object& o) {
    if (o.destroyed()) return;
    // The object's address keeps the ids apart, as each node uses the same two labels.
    ImGui::PushID(&o);
    bool active = o.active_self();
    if (ImGui::Checkbox("##active", &active)) o.set_active(active);
    ImGui::SameLine();
    ImGuiTreeNodeFlags flags = ImGuiTreeNodeFlags_OpenOnArrow | ImGuiTreeNodeFlags_SpanAvailWidth;
    if (o.children().empty()) flags |= ImGuiTreeNodeFlags_Leaf;
    if (selected.get() == &o) flags |= ImGuiTreeNodeFlags_Selected;
    // Greyed when the object is off in the hierarchy, even if its own flag is on. Nothing up to
    // the pop changes the answer, so push and pop stay paired.
    if (!o.active_in_hierarchy()) ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
    bool open = ImGui::TreeNodeEx("##node", flags, "%s", o.name.c_str());
    if (!o.active_in_hierarchy()) ImGui::PopStyleColor();
    // A click that opens or closes the node does not select it.
    if (ImGui::IsItemClicked() && !ImGui::IsItemToggledOpen()) selected = &o;
    if (open) {
        for (size_t i = 0; i < o.children().size(); ++i) tree(*o.children()[i]);
        ImGui::TreePop();
    }
    ImGui::PopID();
}

// Inherited fields come first, by recursion up the base chain. The getter gives each value as
// text, which is parsed back for the widget; types without a widget are shown as text only.
void Inspector::Impl::fields(eng::Engine& e, eng::Component& c, const eng::ClassInfo& info) {
    if (info.base) fields(e, c, *info.base);
    for (const eng::FieldInfo& f : info.fields) {
        ImGui::PushID(f.name.c_str());
        std::string now = f.get ? f.get(c) : std::string();
        // A rejected edit lands in edit_error and the next accepted one clears it. The exception
        // must not leave here, or the PushID above would miss its PopID.
        auto set = [&](const eng::json& v) {
            EditContext ctx;
            ctx.self = &c.object();
            try {
                f.set(c, v, ctx);
                edit_error.clear();
            } catch (const std::exception& ex) {
                edit_error = f.name + ": " + ex.what();
            }
        };
        if (f.type == "bool") {
            bool v = now == "true";
            if (ImGui::Checkbox(f.name.c_str(), &v)) set(v);
        } else if (f.type == "float") {
            float v = std::strtof(now.c_str(), nullptr);
            if (ImGui::DragFloat(f.name.c_str(), &v, 0.05f)) set(v);
        } else if (f.type == "int") {
            int v = static_cast<int>(std::strtol(now.c_str(), nullptr, 10));
            if (ImGui::DragInt(f.name.c_str(), &v)) set(v);
        } else {
            ImGui::TextDisabled("%s", f.type.c_str());
            ImGui::SameLine();
            ImGui::TextWrapped("%s: %s", f.name.c_str(), now.c_str());
        }
        ImGui::PopID();
    }
}

void Inspector::Impl::selected_panel(eng::Engine& e) {
    eng::Object* o = selected.get();
    // The choice is kept from frame to frame, so the object may be gone or marked destroyed by
    // now.
    if (!o || o->destroyed()) {
        ImGui::TextDisabled("Pick an object in the scene tree.");
        return;
    }
    ImGui::Text("%s  (tag \"%s\")", o->name.c_str(), o->tag.c_str());
    eng::Vec3 p = o->position();
    ImGui::Text("position %.2f %.2f %.2f", p.x, p.y, p.z);
    for (auto& cp : o->components()) {
        eng::Component& c = *cp;
        if (c.destroyed()) continue;
        const eng::ClassInfo& info = c.info();
        ImGui::PushID(&c);
        bool enabled = c.enabled();
        if (ImGui::Checkbox("##enabled", &enabled)) c.set_enabled(enabled);
        ImGui::SameLine();
        if (ImGui::CollapsingHeader(info.name.c_str(), ImGuiTreeNodeFlags_DefaultOpen)) {
            if (c.is_invoking()) ImGui::TextColored({1, 0.8f, 0.3f, 1}, "delayed calls waiting");
            fields(e, c, info);
            if (auto* a = dynamic_cast<eng::Animator*>(&c)) {
                ImGui::Text("state %s, speed %.2f", std::string(a->current_state()).c_str(), a->speed);
                // The controller's list supplies names and types; the present values are asked
                // from the animator by name.
                for (const eng::AnimParameter& prm : a->controller.parameters) {
                    switch (prm.type) {
                        case eng::AnimParamType::Float: ImGui::BulletText("%s = %.3f", prm.name.c_str(), a->get_float(prm.name)); break;
                        case eng::AnimParamType::Int: ImGui::BulletText("%s = %d", prm.name.c_str(), a->get_int(prm.name)); break;
                        // A type other than Float and Int is read as a flag.
                        default: ImGui::BulletText("%s = %s", prm.name.c_str(), a->get_bool(prm.name) ? "true" : "false");
                    }
                }
            }
        }
        ImGui::PopID();
    }
    if (!edit_error.empty()) ImGui::TextColored({1, 0.4f, 0.4f, 1}, "%s", edit_error.c_str());
}

// The order is fixed: set-up once, the SDL back end's NewFrame, ImGui's NewFrame, the panels,
// Render, and only then the draw lists.
void Inspector::draw(eng::Engine& e, const InspectorFrame& f, int width, int height) {
    if (!visible_ || !window_) return;
    if (!impl_) {
        impl_ = std::make_unique<Impl>();
        std::string error;
        impl_->ctx = ImGui::CreateContext();
        ImGui::SetCurrentContext(impl_->ctx);
        // Without a file name ImGui keeps window positions in memory and writes none to disk.
        ImGui::GetIO().IniFilename = nullptr;
        ImGui::StyleColorsDark();
        ImGui_ImplSDL2_InitForOpenGL(static_cast<SDL_Window*>(window_->sdl_window()), window_->gl_context());
        if (!impl_->lists.init(error)) {
            e.log.error("Inspector: " + error);
            visible_ = false;
            return;
        }
        impl_->font = impl_->lists.upload_font(*ImGui::GetIO().Fonts);
        if (const eng::Camera* c = pick_camera(e)) impl_->selected = &c->object();  // what the picture comes from
    }
    Impl& m = *impl_;
    // ImGui works on one global current context, so it is chosen again before use.
    ImGui::SetCurrentContext(m.ctx);
    ImGui_ImplSDL2_NewFrame();
    ImGui::NewFrame();

    ImGui::SetNextWindowPos({10, 10}, ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSize({300, 200}, ImGuiCond_FirstUseEver);
    ImGui::Begin("Frame");
    ImGui::Text("%.2f ms (%.0f fps)", f.frame_ms, f.frame_ms > 0 ? 1000.0 / f.frame_ms : 0.0);
    if (f.scene) {
        const SceneRenderer::Stats& s = f.scene->stats();
        ImGui::Text("%d of %d objects drawn, %d culled", s.meshes, s.objects, s.culled);
        ImGui::Text("%d draw calls, %d lines, shadow %s", s.draw_calls, s.lines, s.shadow_redrawn ? "redrawn" : "kept");
        int tier = static_cast<int>(f.scene->quality());
        const char* names[] = {"low", "medium", "high"};
        // Only the request is written here, and this line does not save it as set_quality does.
        // The box shows the renderer's own tier, so it keeps the old entry until the change is
        // applied.
        if (ImGui::Combo("quality", &tier, names, 3)) graphics_quality::requested = tier;
    }
    float scale = e.time.scale;
    if (ImGui::SliderFloat("time scale", &scale, 0.0f, 4.0f)) e.time.scale = scale;
    ImGui::Text("game time %.2f s, frame %llu", e.time.time, static_cast<unsigned long long>(e.time.frame));
    ImGui::Text("%zu timed sequences running", e.live_sequences());
    ImGui::End();

    // Starting places follow from the target's size and hold until the window is moved. At 1280 by
    // 720 this one is 320 high and ends at y 540, and the log starts 10 below it at 550.
    ImGui::SetNextWindowPos({10, 220}, ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSize({300, static_cast<float>(height) - 400}, ImGuiCond_FirstUseEver);
    ImGui::Begin("Scene");
    for (auto& root : e.scene().roots) m.tree(*root);
    ImGui::End();

    ImGui::SetNextWindowPos({static_cast<float>(width) - 390, 10}, ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSize({380, static_cast<float>(height) - 190}, ImGuiCond_FirstUseEver);
    ImGui::Begin("Object");
    m.selected_panel(e);
    ImGui::End();

    ImGui::SetNextWindowPos({320, static_cast<float>(height) - 170}, ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSize({static_cast<float>(width) - 330, 160}, ImGuiCond_FirstUseEver);
    ImGui::Begin("Log");
    const auto& lines = e.log.lines();
    // With 100 lines in the log the loop starts at 60. The test keeps the unsigned subtraction
    // from wrapping on a short log.
    size_t from = lines.size() > 40 ? lines.size() - 40 : 0;
    for (size_t i = from; i < lines.size(); ++i) {
        bool err = lines[i].level == eng::LogLevel::Error;
        if (err) ImGui::TextColored({1, 0.45f, 0.4f, 1}, "%s", lines[i].text.c_str());
        else ImGui::TextUnformatted(lines[i].text.c_str());
    }
    // Follows new lines only while the view is at the end, so reading further up is not disturbed.
    if (ImGui::GetScrollY() >= ImGui::GetScrollMaxY()) ImGui::SetScrollHereY(1.0f);
    ImGui::End();

    ImGui::Render();
    m.lists.render(ImGui::GetDrawData(), width, height);
}

void Inspector::shutdown() {
    // Unhooked first, so that no later event reaches a context about to go.
    if (window_) window_->set_raw_hook(nullptr, nullptr);
    if (!impl_) return;
    ImGui::SetCurrentContext(impl_->ctx);
    // The back end has to close while its ImGui context still exists, so DestroyContext comes
    // after it.
    ImGui_ImplSDL2_Shutdown();
    if (impl_->font) glDeleteTextures(1, &impl_->font);
    impl_->lists.shutdown();
    ImGui::DestroyContext(impl_->ctx);
    impl_.reset();
}

}  // namespace plat
