#include "platform/ui_renderer.hpp"

#include <imgui.h>
#include <stb_image.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "platform/asset_words.hpp"
#include "platform/gl_util.hpp"
#include "platform/imgui_gl.hpp"
#include "platform/render_math.hpp"
#include "platform/ui_layout.hpp"

namespace plat {

namespace {

// Base sizes of the font atlas; text is drawn from the nearest one at or above its size.
constexpr float kFontSizes[] = {18, 34, 64};

ImU32 to_u32(const eng::Color& c) {
    // The clamp matters because IM_COL32 packs the channels side by side: a value above 255 would
    // spill into its neighbour. 0.5 becomes 128.
    auto b = [](float v) { return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
    return IM_COL32(b(c.r), b(c.g), b(c.b), b(c.a));
}

// Rec. 709 weights, applied to the colour as stored. Callers compare the result with 0.55 to
// choose dark or white ink: the orange {0.95, 0.6, 0.15} gives 0.64 and takes dark ink, the green
// {0.2, 0.66, 0.32} gives 0.54 and takes white.
float luminance(const eng::Color& c) { return 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b; }

// Sprite names become file names below the sprite folder: plain relative names only.
bool safe_sprite_name(std::string_view n) {
    // Two dots in a row are refused anywhere, so "a..b" fails as well as "../a". A slash further
    // in is allowed and reaches subfolders.
    if (n.empty() || n.size() > 200 || n.front() == '/' || n.find("..") != std::string_view::npos) return false;
    for (char c : n)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == ' ' || c == '.' || c == '/'))
            return false;
    return true;
}

// First code point of UTF-8 text and its byte length (a stray byte counts as one character).
int utf8_decode(const char* s, const char* end, unsigned int& cp) {
    auto b = [&](int i) { return static_cast<unsigned char>(s[i]); };
    long n = end - s;
    if (n <= 0) return cp = 0, 0;
    unsigned char c = b(0);
    // The lead byte's high bits give the length: 0xE2 >> 4 is 14, so three bytes. A stray
    // continuation byte matches no pattern and counts as one.
    int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    // A sequence cut off by the end, or with a wrong continuation byte, falls back to one byte and
    // U+FFFD. Nothing past the end is read, and the length is at least 1 for non-empty text, which
    // keeps callers moving forward.
    if (len > n) len = 1;
    for (int i = 1; i < len; ++i)
        if ((b(i) & 0xC0) != 0x80) len = 1;
    if (len == 1) return cp = c < 0x80 ? c : 0xFFFD, 1;
    // The shift leaves just the payload bits of the lead byte. For E2 98 BA the mask is 0x0F: 2,
    // then 0x98, then 0x263A.
    cp = c & (0x7Fu >> len);
    for (int i = 1; i < len; ++i) cp = (cp << 6) | (b(i) & 0x3Fu);
    return len;
}

enum class Icon { None, Left, Right, Up, Down, Pause, Glyph };
enum class Shape { Plain, Rounded, Circle, Portrait };

// How a sprite the game does not ship is drawn: a colour the image's own colour multiplies
// (as it would the picture), a shape, and an icon that says what the button does.
struct SpriteLook {
    eng::Color tint{1, 1, 1, 1};
    Shape shape = Shape::Rounded;
    bool border = true;
    bool gloss = false;  // a lighter top half, for buttons
    Icon icon = Icon::None;
    // Points at a string literal, so nobody frees it. It is set together with Icon::Glyph and is
    // null for the other icons.
    const char* glyph = nullptr;
    bool struck = false;  // "off" / "mute": a line through the icon
};

// The first matching group wins, so the order of the tests is part of the result. Groups that
// return early get no gloss, and apart from portraits no icon: a name with both "panel" and
// "pause" is a bare panel.
SpriteLook sprite_look(std::string_view s) {
    SpriteLook l;
    if (has_any_word(s, {"white", "blank", "square", "pixel", "solid", "black", "fade"})) {
        l.shape = Shape::Plain;
        l.border = false;
        return l;
    }
    if (has_any_word(s, {"knob", "thumb", "handle"})) {
        l.tint = {1, 1, 1, 0.8f};
        l.shape = Shape::Circle;
        return l;
    }
    if (has_any_word(s, {"joystick", "stick", "ring", "circle", "round_bg", "pad_bg"})) {
        l.tint = {1, 1, 1, 0.3f};
        l.shape = Shape::Circle;
        return l;
    }
    if (has_any_word(s, {"progress", "fill", "bar"})) {
        l.tint = {0.25f, 0.72f, 1.0f, 1};
        l.border = false;
        return l;
    }
    if (has_any_word(s, {"speaker", "avatar", "portrait", "face"})) {
        l.shape = Shape::Portrait;
        l.tint = has_any_word(s, {"police", "officer"}) ? eng::Color{0.24f, 0.34f, 0.7f, 1}
                 : has_any_word(s, {"robot"})           ? eng::Color{0.55f, 0.78f, 0.98f, 1}
                                                    : eng::Color{0.95f, 0.8f, 0.6f, 1};
        l.icon = Icon::Glyph;
        l.glyph = "\xE2\x98\xBA";  // ☺
        return l;
    }
    // Has to come before the panel group: a name with both "loading" and "background" must get
    // this opaque tint, not the panel's 0.88 alpha.
    if (has_any_word(s, {"loading"})) {
        l.tint = {0.07f, 0.09f, 0.15f, 1};
        l.border = false;
        return l;
    }
    if (has_any_word(s, {"panel", "background", "bg", "result", "dialog", "dialogue", "banner", "popup", "window", "board", "frame",
                     "view", "box"})) {
        l.tint = {0.09f, 0.12f, 0.2f, 0.88f};
        return l;
    }
    bool button = has_any_word(s, {"button", "btn"});
    bool icon_sprite = has_word(s, "icon");
    l.gloss = true;
    // A name with both "button" and "icon" takes the pale branch below. Colour and icon are chosen
    // by separate chains, so each has its own order of precedence.
    if (button && !icon_sprite) {
        if (has_any_word(s, {"ok", "next", "resume", "play", "start", "continue", "yes", "accept", "buy"}))
            l.tint = {0.2f, 0.66f, 0.32f, 1};
        else if (has_any_word(s, {"home", "exit", "close", "quit", "cancel", "no", "back"}))
            l.tint = {0.86f, 0.33f, 0.22f, 1};
        else if (has_any_word(s, {"restart", "retry", "replay", "again"}))
            l.tint = {0.95f, 0.6f, 0.15f, 1};
        else if (has_any_word(s, {"round", "sprint", "jump", "fly", "call", "aim"}))
            l.tint = {0.95f, 0.95f, 0.97f, 0.9f};
        else
            l.tint = {0.17f, 0.45f, 0.85f, 1};
        if (has_any_word(s, {"round", "sprint", "jump", "fly", "aim"})) l.shape = Shape::Circle;
    } else {
        l.tint = {0.96f, 0.96f, 0.98f, 0.95f};  // icon buttons, pedals, anything else
    }
    // The icon, by what the sprite's name says it does.
    auto glyph = [&l](const char* g) {
        l.icon = Icon::Glyph;
        l.glyph = g;
    };
    // Earlier words win here too. "up" and "down" must be the whole name, so that a name which
    // merely contains one of them, such as "power_up", gets no arrow.
    if (has_word(s, "pause")) l.icon = Icon::Pause;
    else if (has_word(s, "left")) l.icon = Icon::Left;
    else if (has_any_word(s, {"right", "play", "resume", "next"})) l.icon = Icon::Right;
    else if (has_any_word(s, {"accel", "accelerate", "gas", "forward"}) || s == "up") l.icon = Icon::Up;
    else if (has_any_word(s, {"brake", "reverse"}) || s == "down") l.icon = Icon::Down;
    else if (has_word(s, "home")) glyph("\xE2\x8C\x82");                                      // ⌂
    else if (has_any_word(s, {"close", "exit", "cross", "cancel", "quit"})) glyph("\xE2\x9C\x95");      // ✕
    else if (has_any_word(s, {"restart", "retry", "replay", "reload"})) glyph("\xE2\x86\xBB");          // ↻
    else if (has_word(s, "music")) glyph("\xE2\x99\xAB");                                     // ♫
    else if (has_any_word(s, {"sound", "audio", "volume"})) glyph("\xE2\x99\xAA");                      // ♪
    else if (has_any_word(s, {"setting", "gear", "option"})) glyph("\xE2\x9A\x99");                     // ⚙
    else if (has_word(s, "star")) glyph("\xE2\x98\x85");                                      // ★
    else if (has_word(s, "jump")) glyph("\xE2\x87\xA7");                                      // ⇧
    else if (has_any_word(s, {"fly", "drone"})) glyph("\xE2\x9C\x88");                                 // ✈
    else if (has_any_word(s, {"sprint", "run", "fast"})) glyph("\xC2\xBB");                            // »
    else if (has_any_word(s, {"call", "phone"})) glyph("\xE2\x98\x8E");                                // ☎
    else if (has_any_word(s, {"aim", "target", "crosshair"})) glyph("\xE2\x8C\x96");                                // ⌖
    else if (has_any_word(s, {"day", "night", "sky", "sun"})) glyph("\xE2\x98\x80");                   // ☀
    else if (has_any_word(s, {"coin", "money"})) glyph("\xC2\xA2");                                     // ¢
    l.struck = l.icon != Icon::None && has_any_word(s, {"off", "mute", "disabled"});
    return l;
}
}  // namespace

// What lives from init to shutdown, plus scratch values for the object being drawn. The drawing
// methods read the scale, dl and pointer from here instead of taking them as parameters, so they
// work only inside render.
struct UiRenderer::Impl {
    ImGuiContext* ctx = nullptr;
    DrawListRenderer lists;
    GLuint font_tex = 0;
    ImVector<ImWchar> ranges;
    ImFont* fonts[3] = {};
    // At least 1 after a successful init, which font_for relies on. The fonts are stored in
    // ascending size.
    int font_count = 0;
    ImVec2 white_uv;
    std::string sprite_dir;
    std::map<std::string, GLuint, std::less<>> sprites;  // 0: no such picture
    std::vector<eng::Canvas*> canvases;

    // Per canvas.
    float sx = 1, sy = 1, text_scale = 1, ref_w = 1280, ref_h = 720;
    // Owned by ImGui and fetched anew in each render; not to be kept between frames.
    ImDrawList* dl = nullptr;
    UiPointerState pointer;

    // Canvas units to window pixels, turning y over. With ref_h 720 and sy 2, y = 720 maps to the
    // top row 0 and y = 0 to 1440.
    ImVec2 px(float x, float y) const { return {x * sx, (ref_h - y) * sy}; }

    // The size is in pixels. The 0.92 lets a font be enlarged slightly before the next one is
    // taken: 19 needs 17.5 and uses the 18 font, 20 needs 18.4 and uses 34. Beyond the largest
    // font, that one is scaled up.
    ImFont* font_for(float size) const {
        for (int i = 0; i < font_count; ++i)
            if (fonts[i]->FontSize >= size * 0.92f) return fonts[i];
        return fonts[font_count - 1];
    }

    GLuint sprite(const std::string& name);
    void draw_image(const eng::Object& o, const eng::Image& img, const eng::Rect& r);
    void draw_fill(const eng::Image& img, const eng::Rect& r, ImU32 col, GLuint tex);
    void draw_placeholder(const eng::Object& o, const eng::Image& img, const eng::Rect& r, const eng::Color& c,
                          bool full_screen);
    void draw_text(const eng::Text& t, const eng::Rect& r);
};

UiRenderer::UiRenderer() = default;
// Defaulted here because destroying impl_ needs the complete Impl. The sprite textures and the
// ImGui context are released by shutdown, not by this.
UiRenderer::~UiRenderer() = default;

// Returns false only when the draw list renderer cannot start. Font trouble is no failure: it
// fills note, and text falls back to ImGui's built-in font.
bool UiRenderer::init(const std::string& font_file, const std::string& sprite_dir, std::string& error,
                      std::string& note) {
    impl_ = std::make_unique<Impl>();
    Impl& m = *impl_;
    m.sprite_dir = sprite_dir;
    if (!m.lists.init(error)) return false;

    IMGUI_CHECKVERSION();
    m.ctx = ImGui::CreateContext();
    // Needed even right after CreateContext, which leaves a context that was already current in
    // place.
    ImGui::SetCurrentContext(m.ctx);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    // With the flag, ImGui can split a long list into commands with their own vertex offset.
    // Without it, 16-bit indices limit one list to 65,536 vertices.
    if (!gles()) io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;  // ES 3.0 has no base vertex
    io.BackendRendererName = "medibot";

    ImFontGlyphRangesBuilder b;
    b.AddRanges(io.Fonts->GetGlyphRangesVietnamese());
    // Pairs of first and last code point, both included, ended by 0. The glyphs used in
    // sprite_look have to fall inside one of them, as U+2715 does in the last pair.
    static const ImWchar extra[] = {
        0x0020, 0x00FF,  // Latin-1
        0x0100, 0x024F,  // Latin Extended-A and B
        0x0300, 0x036F,  // combining marks (decomposed Vietnamese)
        0x1EA0, 0x1EF9,  // Vietnamese letters with tone marks
        0x2000, 0x206F,  // punctuation
        0x20AB, 0x20AC,  // dong, euro
        0x2190, 0x21FF,  // arrows
        0x2300, 0x23FF,  // technical: house, position indicator
        0x25A0, 0x25FF,  // shapes
        0x2600, 0x26FF,  // symbols
        0x2705, 0x2718,  // dingbats
        0,
    };
    b.AddRanges(extra);
    // Kept in Impl because the atlas stores only a pointer to the ranges and reads them when it is
    // built, after the loop below has ended.
    b.BuildRanges(&m.ranges);

    bool have_file = !font_file.empty() && std::filesystem::is_regular_file(font_file);
    if (have_file) {
        for (float size : kFontSizes) {
            ImFontConfig cfg;
            cfg.OversampleH = size < 30 ? 3 : 2;
            cfg.OversampleV = 1;
            cfg.PixelSnapH = false;
            ImFont* f = io.Fonts->AddFontFromFileTTF(font_file.c_str(), size, &cfg, m.ranges.Data);
            // Sizes loaded so far stay in use; font_for works with fewer than three.
            if (!f) break;
            m.fonts[m.font_count++] = f;
        }
    }
    if (m.font_count == 0) {
        io.Fonts->Clear();
        m.fonts[m.font_count++] = io.Fonts->AddFontDefault();
        note = have_file ? "could not read the font " + font_file + "; texts use the built-in font"
                         : "no font file at " + font_file + "; texts use the built-in font (ASCII only)";
    }
    m.font_tex = m.lists.upload_font(*io.Fonts);
    // The atlas sets this coordinate when it is built, so it cannot be read earlier. Untextured
    // fills sample this white pixel, which lets them share the font texture.
    m.white_uv = io.Fonts->TexUvWhitePixel;
    m.canvases.reserve(16);
    return true;
}

// A second call, or one without init, does nothing because impl_ is empty.
void UiRenderer::shutdown() {
    if (!impl_) return;
    Impl& m = *impl_;
    for (auto& [n, t] : m.sprites)
        if (t) glDeleteTextures(1, &t);
    m.sprites.clear();
    if (m.font_tex) glDeleteTextures(1, &m.font_tex);
    m.lists.shutdown();
    if (m.ctx) ImGui::DestroyContext(m.ctx);
    impl_.reset();
}

// Goes to disk once per name. A refused, missing or unreadable picture is stored as 0, so it costs
// one attempt rather than one each frame, and a file added later is not seen until a new init. An
// empty name returns 0 without an entry.
GLuint UiRenderer::Impl::sprite(const std::string& name) {
    if (name.empty() || sprite_dir.empty()) return 0;
    auto it = sprites.find(name);
    if (it != sprites.end()) return it->second;
    GLuint tex = 0;
    if (safe_sprite_name(name)) {
        std::string path = sprite_dir + "/" + name + ".png";
        int w = 0, h = 0, n = 0;
        if (std::filesystem::is_regular_file(path)) {
            // The 4 makes stb_image expand every picture to RGBA, which the upload below expects;
            // n receives the file's own channel count.
            if (unsigned char* data = stbi_load(path.c_str(), &w, &h, &n, 4)) {
                glGenTextures(1, &tex);
                glBindTexture(GL_TEXTURE_2D, tex);
                // No mipmaps are uploaded, and GL's default minifying filter needs them: without
                // this line the texture would be incomplete.
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
                glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
                glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, data);
                stbi_image_free(data);
            }
        }
    }
    sprites.emplace(name, tex);
    return tex;
}

// Draws the polygon as a triangle fan around its first point. For radial fills that point is the
// pivot, so the fan stays right past half a turn, where the outline is no longer convex.
void UiRenderer::Impl::draw_fill(const eng::Image& img, const eng::Rect& r, ImU32 col, GLuint tex) {
    eng::Vec2 poly[12];
    int n = fill_polygon(img.fill_method, img.fill_amount(), r, poly);
    // The size test also protects the divisions for the texture coordinates.
    if (n < 3 || r.width <= 0 || r.height <= 0) return;
    if (tex) dl->PushTextureID(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(tex)));
    // A fan of n points has n - 2 triangles: 7 points take 15 indices. The writes below must match
    // these counts exactly.
    dl->PrimReserve((n - 2) * 3, n);
    // Read after PrimReserve, which may begin a new vertex offset and set _VtxCurrentIdx back to
    // zero.
    ImDrawIdx base = static_cast<ImDrawIdx>(dl->_VtxCurrentIdx);
    for (int i = 0; i < n; ++i) {
        // Coordinates follow the whole rectangle, not the filled part, so a fill uncovers the
        // picture instead of squeezing it. v is turned over because the picture's top row is
        // uploaded first.
        ImVec2 uv = tex ? ImVec2{(poly[i].x - r.x) / r.width, 1 - (poly[i].y - r.y) / r.height} : white_uv;
        dl->PrimWriteVtx(px(poly[i].x, poly[i].y), uv, col);
    }
    for (int i = 1; i + 1 < n; ++i) {
        dl->PrimWriteIdx(base);
        dl->PrimWriteIdx(static_cast<ImDrawIdx>(base + i));
        dl->PrimWriteIdx(static_cast<ImDrawIdx>(base + i + 1));
    }
    if (tex) dl->PopTextureID();
}

void UiRenderer::Impl::draw_placeholder(const eng::Object& o, const eng::Image& img, const eng::Rect& r,
                                        const eng::Color& c0, bool full_screen) {
    SpriteLook look = sprite_look(img.sprite);
    eng::Color c{c0.r * look.tint.r, c0.g * look.tint.g, c0.b * look.tint.b, c0.a * look.tint.a};
    if (c.a <= 0.002f) return;
    // a is the top left and b the bottom right in pixels, so w and h come out positive.
    ImVec2 a = px(r.x, r.y + r.height), b = px(r.x + r.width, r.y);
    float w = b.x - a.x, h = b.y - a.y;
    float s = std::min(w, h);
    ImU32 col = to_u32(c);
    // A darker shade of the body. The added constants keep the edge apart from a black body, which
    // gets 0.1, 0.1, 0.12.
    ImU32 edge = to_u32({c.r * 0.55f + 0.1f, c.g * 0.55f + 0.1f, c.b * 0.55f + 0.12f, std::min(1.0f, c.a * 1.1f)});
    float line = std::max(1.0f, 1.5f * text_scale);
    ImVec2 m{(a.x + b.x) / 2, (a.y + b.y) / 2};
    // An icon laid over a button's own picture is just the symbol.
    const eng::Object* parent = o.parent();
    bool overlay = has_word(img.sprite, "icon") && parent && parent->get_component<eng::Image>();
    if (look.shape == Shape::Portrait) {
        // A speaker's line: a faint row with the speaker's face at its left end.
        float d = std::min(h * 0.86f, 110 * text_scale);
        if (w > 1.6f * h) dl->AddRectFilled(a, b, IM_COL32(255, 255, 255, 14), std::min(h * 0.3f, 14 * text_scale));
        // The two halves add up to h / 2, so in a wide row the face sits as far from the left end
        // as from the top and bottom. In a narrower box it is centred and fills the shorter side.
        ImVec2 fc = w > 1.6f * h ? ImVec2{a.x + (h - d) / 2 + d / 2, m.y} : m;
        if (w <= 1.6f * h) d = s;
        dl->AddCircleFilled(fc, d / 2, col, 40);
        dl->AddCircle(fc, d / 2 - line / 2, edge, 40, line * 1.5f);
        ImFont* f = font_for(d * 0.7f);
        ImVec2 ts = f->CalcTextSizeA(d * 0.7f, FLT_MAX, 0, look.glyph);
        ImU32 ink = luminance(c) > 0.55f ? IM_COL32(40, 44, 52, 230) : IM_COL32(255, 255, 255, 240);
        dl->AddText(f, d * 0.7f, {fc.x - ts.x / 2, fc.y - ts.y / 2}, ink, look.glyph);
        return;
    }
    if (overlay) {
        c = c0;  // the symbol in the image's own colour over the button's
    } else if (look.shape == Shape::Plain || full_screen) {
        // Rounded corners and a border would show as a frame around a picture that covers the
        // screen.
        dl->AddRectFilled(a, b, col);
    } else if (look.shape == Shape::Circle) {
        dl->AddCircleFilled(m, s / 2, col, 48);
        if (look.border) dl->AddCircle(m, s / 2 - line / 2, edge, 48, line * 1.5f);
    } else {
        // Corners grow with the box up to a cap: at text_scale 1 a short side of 50 gives 11, and
        // 100 gives 16 rather than 22.
        float round = std::min(s * 0.22f, 16 * text_scale);
        dl->AddRectFilled(a, b, col, round);
        if (look.gloss) {
            eng::Color hi{std::min(1.0f, c.r * 1.1f + 0.06f), std::min(1.0f, c.g * 1.1f + 0.06f),
                          std::min(1.0f, c.b * 1.1f + 0.06f), c.a * 0.6f};
            // Inset by the line width on the outer sides so that the highlight stays within the
            // border, which is drawn after it.
            dl->AddRectFilled(ImVec2{a.x + line, a.y + line}, ImVec2{b.x - line, a.y + h * 0.48f}, to_u32(hi), round,
                              ImDrawFlags_RoundCornersTop);
        }
        if (look.border) dl->AddRect(a, b, edge, round, 0, line);
    }
    if (look.icon == Icon::None) return;
    // No icon over the object's own label.
    if (o.get_component<eng::Text>()) return;
    // Only direct children are checked; a label deeper down does not suppress the icon.
    for (auto& child : o.children())
        if (child->active_self() && child->get_component<eng::Text>()) return;
    eng::Color under = c;
    if (overlay) {
        const eng::Image* pi = parent->get_component<eng::Image>();
        eng::Color t = sprite_look(pi->sprite).tint;
        under = {pi->color.r * t.r, pi->color.g * t.g, pi->color.b * t.b, 1};
    }
    bool light = luminance(under) > 0.55f;
    float alpha = std::clamp(c.a, 0.0f, 1.0f);
    ImU32 ink = light ? IM_COL32(40, 44, 52, static_cast<int>(225 * alpha))
                      : IM_COL32(255, 255, 255, static_cast<int>(245 * alpha));
    // Half the symbol's extent: a short side of 100 pixels gives 26, so the symbol is about half
    // as wide as the box.
    float k = s * 0.26f;
    switch (look.icon) {
        case Icon::Left: dl->AddTriangleFilled({m.x - k, m.y}, {m.x + k * 0.8f, m.y - k}, {m.x + k * 0.8f, m.y + k}, ink); break;
        case Icon::Right: dl->AddTriangleFilled({m.x + k, m.y}, {m.x - k * 0.8f, m.y + k}, {m.x - k * 0.8f, m.y - k}, ink); break;
        case Icon::Up: dl->AddTriangleFilled({m.x, m.y - k}, {m.x + k, m.y + k * 0.8f}, {m.x - k, m.y + k * 0.8f}, ink); break;
        case Icon::Down: dl->AddTriangleFilled({m.x, m.y + k}, {m.x - k, m.y - k * 0.8f}, {m.x + k, m.y - k * 0.8f}, ink); break;
        case Icon::Pause:
            dl->AddRectFilled({m.x - k * 0.8f, m.y - k}, {m.x - k * 0.25f, m.y + k}, ink, k * 0.1f);
            dl->AddRectFilled({m.x + k * 0.25f, m.y - k}, {m.x + k * 0.8f, m.y + k}, ink, k * 0.1f);
            break;
        case Icon::Glyph: {
            float size = s * 0.55f;
            ImFont* f = font_for(size);
            unsigned int cp = 0;
            utf8_decode(look.glyph, look.glyph + std::strlen(look.glyph), cp);
            // Without this test a font lacking the symbol would show its fallback character. The
            // break leaves only the switch, so a strike line is still drawn.
            if (!f->FindGlyphNoFallback(static_cast<ImWchar>(cp))) break;
            ImVec2 ts = f->CalcTextSizeA(size, FLT_MAX, 0, look.glyph);
            dl->AddText(f, size, {m.x - ts.x / 2, m.y - ts.y / 2}, ink, look.glyph);
            break;
        }
        case Icon::None: break;
    }
    if (look.struck)
        dl->AddLine({m.x - k, m.y + k}, {m.x + k, m.y - k}, IM_COL32(220, 50, 40, static_cast<int>(240 * alpha)),
                    std::max(2.0f, s * 0.07f));
}

void UiRenderer::Impl::draw_image(const eng::Object& o, const eng::Image& img, const eng::Rect& r) {
    eng::Color c = img.color;
    // Button states tint the button's own picture.
    if (auto* btn = o.get_component<eng::Button>(); btn && btn->enabled()) {
        float k = 1;
        // The order sets the precedence: a button that is not interactable looks disabled even
        // while pressed, and a press outranks hovering. Only the image on the button's own object
        // changes; images on its children keep their colour.
        if (!btn->interactable) k = 0.78f, c.a *= 0.5f;
        else if (pointer.pressed == &o) k = 0.78f;
        else if (pointer.hovered == &o) k = 0.95f;
        c.r *= k, c.g *= k, c.b *= k;
    } else if (pointer.pressed == &o && o.get_component<eng::PointerEvents>()) {
        c.r *= 0.8f, c.g *= 0.8f, c.b *= 0.8f;
    }
    // Tested before sprite(), so an invisible image does not cause a file to be loaded.
    if (c.a <= 0.002f || r.width <= 0 || r.height <= 0) return;
    GLuint tex = sprite(img.sprite);
    if (!tex && !img.sprite.empty() && img.fill_method == eng::FillMethod::None) {
        // On a 1280x720 canvas, at least 1152 by 648.
        bool full = r.width >= 0.9f * ref_w && r.height >= 0.9f * ref_h;
        draw_placeholder(o, img, r, c, full);
        return;
    }
    // At zero, fill_polygon still returns points, but they enclose no area.
    if (img.fill_method != eng::FillMethod::None && img.fill_amount() <= 0) return;
    if (!tex && !img.sprite.empty()) {
        // A fill over a missing picture takes the picture's stand-in colour.
        const eng::Color t = sprite_look(img.sprite).tint;
        c = {c.r * t.r, c.g * t.g, c.b * t.b, c.a * t.a};
    }
    draw_fill(img, r, to_u32(c), tex);
}

void UiRenderer::Impl::draw_text(const eng::Text& t, const eng::Rect& r) {
    if (t.text.empty() || t.color.a <= 0.002f) return;
    float size = std::clamp(static_cast<float>(t.font_size), 1.0f, 400.0f) * text_scale;
    ImFont* f = font_for(size);
    float scale = size / f->FontSize;
    // Whole pixels keep the lines evenly spaced: size 24 gives 27.6, rounded to 28.
    float line_h = std::round(size * 1.15f);
    ImVec2 top_left = px(r.x, r.y + r.height);
    float w = r.width * sx, h = r.height * sy;
    // 0 turns wrapping off when the box has practically no width.
    float wrap = w > 1 ? w : 0;
    const char* text = t.text.data();
    const char* end = text + t.text.size();

    // Lines: hard breaks, then word wrap inside the rectangle's width.
    auto next_line = [&](const char* s, const char*& line_end) {
        const char* hard = static_cast<const char*>(std::memchr(s, '\n', static_cast<size_t>(end - s)));
        if (!hard) hard = end;
        const char* e = wrap > 0 ? f->CalcWordWrapPositionA(scale, s, hard, wrap) : hard;
        // Every call has to consume something, or the loops below would not end.
        if (e == s && s < hard) {  // one character wider than the box: place it anyway
            unsigned int cp;
            e = s + std::max(1, utf8_decode(s, hard, cp));
        }
        line_end = e;
        const char* n = e;
        // A hard break swallows exactly its own newline, so empty lines survive. After a soft wrap
        // the blanks are dropped, so the next line does not start indented.
        if (n < end && *n == '\n') ++n;
        else
            while (n < hard && (*n == ' ' || *n == '\t')) ++n;
        return n;
    };
    int lines = 0;
    for (const char* s = text; s < end;) {
        const char* le;
        s = next_line(s, le);
        ++lines;
    }
    // The loop does not count the empty line after a final newline. It adds to the block's height
    // only; nothing is drawn for it.
    if (end > text && end[-1] == '\n') ++lines;
    // The last line counts with its size, not the full line height: three lines at size 20 take 2
    // * 23 + 20 = 66.
    float total = static_cast<float>(lines - 1) * line_h + size;
    int align = static_cast<int>(t.alignment);
    // The alignment value is read as row * 3 + column: 5 gives column 2, the right, and row 1, the
    // middle.
    int col = align % 3, row = align / 3;
    // Text taller than its box is not clipped. When centred it spills equally at both ends: 66 in
    // a box of 50 starts 8 pixels above it.
    float y = row == 0 ? top_left.y : row == 1 ? top_left.y + (h - total) / 2 : top_left.y + h - total;
    ImU32 c = to_u32(t.color);
    for (const char* s = text; s < end;) {
        const char* le;
        const char* n = next_line(s, le);
        // Trailing blanks would shift centred and right-aligned lines; the \r comes from text with
        // CRLF line ends.
        const char* trim = le;
        while (trim > s && (trim[-1] == ' ' || trim[-1] == '\r')) --trim;
        float lw = f->CalcTextSizeA(size, FLT_MAX, 0, s, trim).x;
        float x = col == 0 ? top_left.x : col == 1 ? top_left.x + (w - lw) / 2 : top_left.x + w - lw;
        if (trim > s) dl->AddText(f, size, {std::floor(x), std::floor(y)}, c, s, trim);
        y += line_h;
        s = n;
    }
}

void UiRenderer::render(eng::Engine& e, int width, int height, const UiPointerState& pointer) {
    if (!impl_ || width <= 0 || height <= 0) return;
    Impl& m = *impl_;
    ImGui::SetCurrentContext(m.ctx);
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(static_cast<float>(width), static_cast<float>(height));
    // ImGui wants a positive time step. Nothing drawn here depends on time, so a constant is
    // enough.
    io.DeltaTime = 1.0f / 60.0f;
    ImGui::NewFrame();
    // This list belongs to no ImGui window, so no window has to be opened and nothing is clipped
    // to one.
    m.dl = ImGui::GetBackgroundDrawList();
    m.pointer = pointer;
    ui_canvases(e, m.canvases);
    for (eng::Canvas* c : m.canvases) {
        eng::Vec2 ref = c->reference_size;
        // Such a canvas would make the scales below divide by zero.
        if (!(ref.x > 0) || !(ref.y > 0)) continue;
        ui_walk(*c, [&](eng::Object& o, const eng::Rect& r) {
            // Nested canvases bring their own reference size.
            if (auto* nc = o.get_component<eng::Canvas>()) ref = nc->reference_size;
            m.sx = static_cast<float>(width) / ref.x;
            m.sy = static_cast<float>(height) / ref.y;
            // A canvas fitted to this window has equal scales, 1.5 each for 1280x720 on 1920x1080.
            // Where they differ, text takes the smaller one so that letters are not stretched.
            m.text_scale = std::min(m.sx, m.sy);
            m.ref_w = ref.x;
            m.ref_h = ref.y;
            // The image goes first, so a text on the same object lies over it.
            if (auto* img = o.get_component<eng::Image>(); img && img->enabled()) m.draw_image(o, *img, r);
            if (auto* t = o.get_component<eng::Text>(); t && t->enabled()) m.draw_text(*t, r);
        });
    }
    // Closes the frame opened by NewFrame; the draw data is complete only after this and lasts
    // until the next NewFrame.
    ImGui::Render();
    m.lists.render(ImGui::GetDrawData(), width, height);
}

}  // namespace plat
