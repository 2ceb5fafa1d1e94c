#include "platform/scene_renderer.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/hash.hpp"
#include "platform/gl_util.hpp"
#include "platform/mesh_builder.hpp"

namespace plat {

using eng::Vec3;

struct GpuMesh {
    GLuint vao = 0, vbo = 0, ebo = 0;
    GLsizei count = 0;
};

namespace {

constexpr int kShadowSize = 2048;
constexpr float kShadowRange = 70;  // metres around the camera's view that get sun shadows

const char* kMeshVs = R"(#version 330 core
layout(location = 0) in vec3 a_pos;
layout(location = 1) in vec3 a_nrm;
layout(location = 2) in vec2 a_uv;
uniform mat4 u_model;
uniform mat3 u_nmat;
uniform mat4 u_vp;
uniform mat4 u_light_vp;
out vec3 v_world;
out vec3 v_nrm;
out vec2 v_uv;
out vec4 v_light;
void main() {
    vec4 w = u_model * vec4(a_pos, 1.0);
    v_world = w.xyz;
    v_nrm = u_nmat * a_nrm;
    v_uv = a_uv;
    v_light = u_light_vp * w;
    gl_Position = u_vp * w;
}
)";

const char* kMeshFs = R"(#version 330 core
in vec3 v_world;
in vec3 v_nrm;
in vec4 v_light;
uniform vec4 u_color;
uniform float u_emission;
uniform vec3 u_eye;
uniform vec3 u_sun_dir;
uniform vec3 u_sun_color;
uniform vec3 u_amb_sky;
uniform vec3 u_amb_ground;
uniform vec3 u_fog_color;
uniform vec2 u_fog;
uniform int u_points;
uniform vec4 u_point_pos[4];
uniform vec3 u_point_color[4];
uniform sampler2DShadow u_shadow;
uniform float u_shadow_on;
uniform int u_pattern;
uniform vec4 u_tiling;  // tiling xy, offset zw
uniform float u_time;
uniform float u_daylight;
uniform float u_seed;  // differs between objects, so their windows differ
in vec2 v_uv;
vec3 glow = vec3(0.0);  // light of its own: windows lit at night
out vec4 o_color;

// Surface patterns standing in for the materials' pictures, chosen by texture name.
// Integer hash of a lattice point: no visible rows or blocks, unlike sine hashes.
float hash2(vec2 p) {
    uvec2 q = uvec2(ivec2(floor(p)) + 65536);
    uint h = (q.x * 1597334673u) ^ (q.y * 3812015801u);
    h = (h ^ (h >> 16)) * 2246822519u;
    h ^= h >> 13;
    return float(h & 0xFFFFFFu) / 16777216.0;
}
float vnoise(vec2 p) {
    vec2 i = floor(p), f = fract(p);
    f = f * f * (3.0 - 2.0 * f);
    float a = hash2(i), b = hash2(i + vec2(1.0, 0.0)), c = hash2(i + vec2(0.0, 1.0)), d = hash2(i + vec2(1.0, 1.0));
    return mix(mix(a, b, f.x), mix(c, d, f.x), f.y);
}
// 1 inside [lo, hi] of a repeating cell, softened by the pixel footprint.
float band(float f, float lo, float hi, float aa) {
    return smoothstep(lo - aa, lo + aa, f) * (1.0 - smoothstep(hi - aa, hi + aa, f));
}
float arrows(vec2 uv, float t) {
    float x = fract(uv.x * 0.35 - t * 0.8) + abs(uv.y - 0.5) * 0.8;
    return band(x, 0.5, 0.75, 0.03);
}

vec2 flat_coords(vec3 n) {
    vec3 a = abs(n);
    return a.y > max(a.x, a.z) ? v_world.xz : (a.x > a.z ? v_world.zy : v_world.xy);
}

vec3 albedo(vec3 base, vec3 n) {
    vec2 uv = v_uv * u_tiling.xy + u_tiling.zw;
    vec2 aa = fwidth(uv) * 0.75 + 1e-4;
    vec2 w = flat_coords(n);
    if (u_pattern == 1 || u_pattern == 8) {  // facade windows; roofs stay plain
        if (abs(n.y) > 0.9) return base;
        vec2 f = fract(uv);
        float pane = band(f.x, 0.2, 0.8, aa.x) * band(f.y, 0.25, 0.85, aa.y);
        float lit = hash2(floor(uv) + u_seed * 64.0 + floor(n.xz * 3.0 + 0.5) * 17.0);
        vec3 glass = u_pattern == 1 ? vec3(0.16, 0.22, 0.3) + 0.08 * lit : vec3(0.45, 0.6, 0.75) * (0.8 + 0.2 * lit);
        glass *= 0.8 + 0.45 * f.y;
        if (lit > 0.55) glow = pane * vec3(1.0, 0.82, 0.5) * (0.55 + 0.4 * lit) * (1.0 - u_daylight);
        vec3 wall = u_pattern == 1 ? base * 1.2 : base;
        return mix(wall, glass, pane);
    }
    if (u_pattern == 2) {  // brick courses in running bond
        vec2 b = uv * vec2(2.0, 5.0);
        if (mod(floor(b.y), 2.0) > 0.5) b.x += 0.5;
        vec2 f = fract(b);
        vec2 ba = fwidth(b) * 0.75 + 1e-4;
        float brick = band(f.x, 0.04, 0.96, ba.x) * band(f.y, 0.08, 0.92, ba.y);
        vec3 mortar = mix(base, vec3(0.78, 0.76, 0.72), 0.75);
        return mix(mortar, base * (0.8 + 0.35 * hash2(floor(b))), brick);
    }
    if (u_pattern == 3) {  // paving slabs
        vec2 f = fract(uv);
        float slab = band(f.x, 0.03, 0.97, aa.x) * band(f.y, 0.03, 0.97, aa.y);
        return base * (0.94 + 0.1 * hash2(floor(uv))) * mix(0.84, 1.0, slab);
    }
    if (u_pattern == 4) {  // asphalt grain and patches
        float g = 0.5 * vnoise(w * 7.0) + 0.5 * vnoise(w * 29.0);
        return base * (0.82 + 0.3 * g) * (0.9 + 0.15 * vnoise(w * 0.15));
    }
    if (u_pattern == 5) {  // grass
        float g = 0.6 * vnoise(w * 0.6) + 0.4 * vnoise(w * 4.0);
        return mix(base * (0.75 + 0.45 * g), base * vec3(1.2, 1.15, 0.6), 0.25 * vnoise(w * 0.13));
    }
    if (u_pattern == 6) {  // water ripples
        float r = sin(w.x * 1.7 + u_time * 1.6) * sin(w.y * 1.3 - u_time * 1.1) + 0.5 * sin((w.x + w.y) * 3.1 + u_time * 2.3);
        return base * (0.88 + 0.12 * r);
    }
    if (u_pattern == 7) {  // concrete
        return base * (0.9 + 0.12 * vnoise(w * 1.5) + 0.06 * vnoise(w * 17.0));
    }
    if (u_pattern == 9) return base * (0.6 + 0.6 * arrows(uv, u_time));
    return base;
}

// Linear up to 0.75, then a soft shoulder: bright sunlit faces keep their colour.
vec3 shoulder(vec3 c) {
    vec3 over = max(c - 0.75, 0.0);
    return min(c, 0.75) + 0.25 * (1.0 - exp(-over / 0.25));
}

float sun_visible(vec3 n) {
    vec3 p = v_light.xyz / v_light.w * 0.5 + 0.5;
    if (p.x <= 0.0 || p.x >= 1.0 || p.y <= 0.0 || p.y >= 1.0 || p.z >= 1.0) return 1.0;
    float bias = 0.0008 + 0.0025 * (1.0 - clamp(dot(n, u_sun_dir), 0.0, 1.0));
    vec2 texel = 1.0 / vec2(textureSize(u_shadow, 0));
    float s = 0.0;
    for (int i = -1; i <= 1; ++i)
        for (int j = -1; j <= 1; ++j)
            s += texture(u_shadow, vec3(p.xy + vec2(i, j) * texel * 1.5, p.z - bias));
    float edge = max(abs(p.x - 0.5), abs(p.y - 0.5)) * 2.0;  // fade out towards the map's rim
    return mix(s / 9.0, 1.0, smoothstep(0.8, 1.0, edge));
}

void main() {
    vec3 n = normalize(v_nrm);
    vec3 to_eye = u_eye - v_world;
    float dist = length(to_eye);
    vec3 vdir = to_eye / max(dist, 1e-4);
    if (dot(n, vdir) < 0.0) n = -n;  // two-sided: inline meshes may wind either way
    vec3 base = albedo(u_color.rgb, n);
    float ndl = max(dot(n, u_sun_dir), 0.0);
    float sh = u_shadow_on > 0.5 ? sun_visible(n) : 1.0;
    vec3 light = mix(u_amb_ground, u_amb_sky, n.y * 0.5 + 0.5) + u_sun_color * ndl * sh;
    for (int i = 0; i < 4; ++i) {
        if (i >= u_points) break;
        vec3 d = u_point_pos[i].xyz - v_world;
        float l = length(d);
        float att = clamp(1.0 - l / u_point_pos[i].w, 0.0, 1.0);
        light += u_point_color[i] * max(dot(n, d / max(l, 1e-4)), 0.0) * att * att;
    }
    vec3 h = normalize(u_sun_dir + vdir);
    float spec = pow(max(dot(n, h), 0.0), 40.0) * 0.18 * sh * ndl;
    vec3 c = shoulder(base * light + u_sun_color * spec + base * u_emission + glow);
    float f = clamp((dist - u_fog.x) / max(u_fog.y - u_fog.x, 1e-3), 0.0, 1.0);
    c = mix(c, u_fog_color, f * f * (3.0 - 2.0 * f));
    o_color = vec4(c, u_color.a);
}
)";

const char* kDepthVs = R"(#version 330 core
layout(location = 0) in vec3 a_pos;
uniform mat4 u_mvp;
void main() { gl_Position = u_mvp * vec4(a_pos, 1.0); }
)";

const char* kDepthFs = R"(#version 330 core
void main() {}
)";

const char* kSkyVs = R"(#version 330 core
out vec2 v_ndc;
void main() {
    vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
    v_ndc = p;
    gl_Position = vec4(p, 0.0, 1.0);
}
)";

const char* kSkyFs = R"(#version 330 core
in vec2 v_ndc;
uniform vec3 u_right;
uniform vec3 u_up;
uniform vec3 u_forward;
uniform vec2 u_scale;  // tan(fov / 2) * aspect, tan(fov / 2)
uniform vec3 u_zenith;
uniform vec3 u_horizon;
uniform vec3 u_ground;
uniform vec3 u_sun_dir;
uniform float u_daylight;
out vec4 o_color;
float hash(vec3 p) { return fract(sin(dot(p, vec3(12.9898, 78.233, 37.719))) * 43758.5453); }
void main() {
    vec3 ray = normalize(u_forward + v_ndc.x * u_scale.x * u_right + v_ndc.y * u_scale.y * u_up);
    float h = ray.y;
    vec3 c = h >= 0.0 ? mix(u_horizon, u_zenith, smoothstep(0.0, 0.45, h))
                      : mix(u_horizon, u_ground, smoothstep(0.0, 0.12, -h));
    float sd = max(dot(ray, u_sun_dir), 0.0);
    c += vec3(1.0, 0.92, 0.75) * (pow(sd, 600.0) * 1.5 + pow(sd, 12.0) * 0.12) * u_daylight * step(0.0, h);
    if (u_daylight < 0.5 && h > 0.02) {
        vec3 cell = floor(ray * 220.0);
        float s = hash(cell);
        c += vec3(step(0.9965, s) * (1.0 - u_daylight * 2.0) * smoothstep(0.02, 0.2, h));
    }
    o_color = vec4(c, 1.0);
}
)";

const char* kLineVs = R"(#version 330 core
layout(location = 0) in vec3 a_pos;
layout(location = 1) in vec2 a_uv;
uniform mat4 u_vp;
out vec3 v_world;
out vec2 v_uv;
void main() { v_world = a_pos; v_uv = a_uv; gl_Position = u_vp * vec4(a_pos, 1.0); }
)";

const char* kLineFs = R"(#version 330 core
in vec3 v_world;
in vec2 v_uv;  // u: along the line in widths, v: across 0..1
uniform vec4 u_color;
uniform vec3 u_eye;
uniform vec3 u_fog_color;
uniform vec2 u_fog;
uniform int u_pattern;
uniform float u_time;
out vec4 o_color;
)" R"(
float band(float f, float lo, float hi, float aa) {
    return smoothstep(lo - aa, lo + aa, f) * (1.0 - smoothstep(hi - aa, hi + aa, f));
}
float arrows(vec2 uv, float t) {
    float x = fract(uv.x * 0.35 - t * 0.8) + abs(uv.y - 0.5) * 0.8;
    return band(x, 0.5, 0.75, 0.03);
}
void main() {
    vec3 c = u_color.rgb;
    if (u_pattern == 9) c *= 0.55 + 0.7 * arrows(v_uv, u_time);
    float f = clamp((length(u_eye - v_world) - u_fog.x) / max(u_fog.y - u_fog.x, 1e-3), 0.0, 1.0);
    o_color = vec4(mix(c, u_fog_color, f), u_color.a);
}
)";

GpuMesh upload(const MeshData& d) {
    GpuMesh g;
    glGenVertexArrays(1, &g.vao);
    glGenBuffers(1, &g.vbo);
    glGenBuffers(1, &g.ebo);
    glBindVertexArray(g.vao);
    glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(d.vertices.size() * sizeof(float)), d.vertices.data(),
                 GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ebo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(d.indices.size() * sizeof(uint32_t)),
                 d.indices.data(), GL_STATIC_DRAW);
    const GLsizei stride = MeshData::kStride * sizeof(float);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(3 * sizeof(float)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(6 * sizeof(float)));
    glBindVertexArray(0);
    g.count = static_cast<GLsizei>(d.indices.size());
    return g;
}

void release(GpuMesh& g) {
    if (g.vao) glDeleteVertexArrays(1, &g.vao);
    if (g.vbo) glDeleteBuffers(1, &g.vbo);
    if (g.ebo) glDeleteBuffers(1, &g.ebo);
    g = {};
}

// Orthographic box for the sun's shadow: x, y across, z along the light (forward positive).
Mat4 ortho_box(float half_w, float half_h, float n, float f) {
    Mat4 p;
    p.at(0, 0) = 1 / half_w;
    p.at(1, 1) = 1 / half_h;
    p.at(2, 2) = 2 / (f - n);
    p.at(2, 3) = -(f + n) / (f - n);
    return p;
}

}  // namespace

struct SceneRenderer::Gpu {
    GLuint mesh_prog = 0, depth_prog = 0, sky_prog = 0, line_prog = 0;
    GLuint empty_vao = 0;
    GLuint line_vao = 0, line_vbo = 0;
    size_t line_capacity = 0;  // floats
    GLuint shadow_fbo = 0, shadow_tex = 0;
    std::array<GpuMesh, 6> primitives{};
    struct Custom {
        std::weak_ptr<eng::Life> life;
        uint64_t fingerprint = 0;
        GpuMesh mesh;
        bool seen = false;
    };
    std::unordered_map<const eng::MeshFilter*, Custom> custom;
    // Uniform places.
    struct {
        GLint model, nmat, vp, light_vp, color, emission, eye, sun_dir, sun_color, amb_sky, amb_ground, fog_color,
            fog, points, point_pos, point_color, shadow, shadow_on, pattern, tiling, time, daylight, seed;
    } m{};
    GLint depth_mvp = -1;
    struct {
        GLint right, up, forward, scale, zenith, horizon, ground, sun_dir, daylight;
    } s{};
    struct {
        GLint vp, color, eye, fog_color, fog, pattern, time;
    } l{};
};

SceneRenderer::SceneRenderer() = default;
SceneRenderer::~SceneRenderer() = default;

bool SceneRenderer::init(std::string& error) {
    gpu_ = std::make_unique<Gpu>();
    Gpu& g = *gpu_;
    g.mesh_prog = make_program(kMeshVs, kMeshFs, error);
    if (!g.mesh_prog) return false;
    g.depth_prog = make_program(kDepthVs, kDepthFs, error);
    if (!g.depth_prog) return false;
    g.sky_prog = make_program(kSkyVs, kSkyFs, error);
    if (!g.sky_prog) return false;
    g.line_prog = make_program(kLineVs, kLineFs, error);
    if (!g.line_prog) return false;

    auto u = [](GLuint p, const char* n) { return glGetUniformLocation(p, n); };
    GLuint mp = g.mesh_prog;
    g.m = {u(mp, "u_model"),     u(mp, "u_nmat"),       u(mp, "u_vp"),         u(mp, "u_light_vp"),
           u(mp, "u_color"),     u(mp, "u_emission"),   u(mp, "u_eye"),        u(mp, "u_sun_dir"),
           u(mp, "u_sun_color"), u(mp, "u_amb_sky"),    u(mp, "u_amb_ground"), u(mp, "u_fog_color"),
           u(mp, "u_fog"),       u(mp, "u_points"),     u(mp, "u_point_pos"),  u(mp, "u_point_color"),
           u(mp, "u_shadow"),    u(mp, "u_shadow_on"),  u(mp, "u_pattern"),    u(mp, "u_tiling"),
           u(mp, "u_time"),      u(mp, "u_daylight"),   u(mp, "u_seed")};
    g.depth_mvp = u(g.depth_prog, "u_mvp");
    GLuint sp = g.sky_prog;
    g.s = {u(sp, "u_right"),   u(sp, "u_up"),     u(sp, "u_forward"), u(sp, "u_scale"),   u(sp, "u_zenith"),
           u(sp, "u_horizon"), u(sp, "u_ground"), u(sp, "u_sun_dir"), u(sp, "u_daylight")};
    GLuint lp = g.line_prog;
    g.l = {u(lp, "u_vp"),  u(lp, "u_color"),   u(lp, "u_eye"), u(lp, "u_fog_color"),
           u(lp, "u_fog"), u(lp, "u_pattern"), u(lp, "u_time")};

    glGenVertexArrays(1, &g.empty_vao);
    glGenVertexArrays(1, &g.line_vao);
    glGenBuffers(1, &g.line_vbo);
    glBindVertexArray(g.line_vao);
    glBindBuffer(GL_ARRAY_BUFFER, g.line_vbo);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 5 * sizeof(float), nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 5 * sizeof(float), reinterpret_cast<void*>(3 * sizeof(float)));
    glBindVertexArray(0);

    const eng::Primitive prims[6] = {eng::Primitive::Cube,     eng::Primitive::Sphere, eng::Primitive::Capsule,
                                     eng::Primitive::Cylinder, eng::Primitive::Plane,  eng::Primitive::Quad};
    for (int i = 0; i < 6; ++i) g.primitives[static_cast<size_t>(i)] = upload(build_primitive(prims[i]));

    // Sun shadow map.
    glGenTextures(1, &g.shadow_tex);
    glBindTexture(GL_TEXTURE_2D, g.shadow_tex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, kShadowSize, kShadowSize, 0, GL_DEPTH_COMPONENT, GL_FLOAT,
                 nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glGenFramebuffers(1, &g.shadow_fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, g.shadow_fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, g.shadow_tex, 0);
    glDrawBuffer(GL_NONE);
    glReadBuffer(GL_NONE);
    bool shadow_ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (!shadow_ok) {
        glDeleteFramebuffers(1, &g.shadow_fbo);
        g.shadow_fbo = 0;
    }
    items_.reserve(512);
    lines_.reserve(32);
    line_vertices_.reserve(4096);
    return true;
}

void SceneRenderer::shutdown() {
    if (!gpu_) return;
    Gpu& g = *gpu_;
    for (auto& p : g.primitives) release(p);
    for (auto& [k, c] : g.custom) release(c.mesh);
    g.custom.clear();
    GLuint progs[4] = {g.mesh_prog, g.depth_prog, g.sky_prog, g.line_prog};
    for (GLuint p : progs)
        if (p) glDeleteProgram(p);
    if (g.empty_vao) glDeleteVertexArrays(1, &g.empty_vao);
    if (g.line_vao) glDeleteVertexArrays(1, &g.line_vao);
    if (g.line_vbo) glDeleteBuffers(1, &g.line_vbo);
    if (g.shadow_fbo) glDeleteFramebuffers(1, &g.shadow_fbo);
    if (g.shadow_tex) glDeleteTextures(1, &g.shadow_tex);
    gpu_.reset();
}

void SceneRenderer::collect(eng::Engine& e) {
    items_.clear();
    lines_.clear();
    e.for_each_object(
        [&](eng::Object& o) {
            if (o.destroyed()) return true;
            if (auto* lr = o.get_component<eng::LineRenderer>(); lr && lr->enabled() && lr->positions.size() >= 2)
                lines_.push_back(lr);
            auto* r = o.get_component<eng::MeshRenderer>();
            if (!r || !r->enabled()) return true;
            auto* f = o.get_component<eng::MeshFilter>();
            if (!f) return true;
            Item it;
            it.mesh = &f->mesh;
            it.filter = f;
            it.model = world_matrix(o);
            // A small number from the object's names: steady while it moves, the same every run.
            uint32_t h = eng::Fnv1a<uint32_t>::basis;
            for (const eng::Object* p = &o; p; p = p->parent()) h = eng::fnv1a_32(p->name, h);
            it.seed = static_cast<float>(h & 1023u);
            eng::Color c = r->color;
            it.emission = 0;
            it.pattern = 0;
            it.tiling[0] = it.tiling[1] = 1;
            it.tiling[2] = it.tiling[3] = 0;
            if (const eng::Material* m = r->material) {
                c = {c.r * m->color.r, c.g * m->color.g, c.b * m->color.b, c.a * m->color.a};
                it.emission = std::max(m->emission, 0.0f);
                it.pattern = static_cast<int>(surface_pattern(m->texture));
                it.tiling[0] = m->tiling.x, it.tiling[1] = m->tiling.y;
                it.tiling[2] = m->offset.x, it.tiling[3] = m->offset.y;
            }
            it.color[0] = c.r;
            it.color[1] = c.g;
            it.color[2] = c.b;
            it.color[3] = std::clamp(c.a, 0.0f, 1.0f);
            if (it.color[3] <= 0.001f) return true;
            items_.push_back(it);
            return true;
        },
        false);
}

const GpuMesh* SceneRenderer::mesh_for(const Item& it) {
    Gpu& g = *gpu_;
    if (it.mesh->primitive != eng::Primitive::Custom) {
        size_t i = static_cast<size_t>(it.mesh->primitive);
        return i < g.primitives.size() ? &g.primitives[i] : nullptr;
    }
    uint64_t fp = mesh_fingerprint(*it.mesh);
    auto found = g.custom.find(it.filter);
    if (found != g.custom.end()) {
        Gpu::Custom& c = found->second;
        auto life = c.life.lock();
        if (life && life == it.filter->life() && c.fingerprint == fp) {
            c.seen = true;
            return c.mesh.count ? &c.mesh : nullptr;
        }
        release(c.mesh);
        g.custom.erase(found);
    }
    Gpu::Custom c;
    c.life = it.filter->life();
    c.fingerprint = fp;
    MeshData d = build_mesh(*it.mesh);
    if (!d.indices.empty()) c.mesh = upload(d);
    c.seen = true;
    auto& placed = g.custom[it.filter] = std::move(c);
    return placed.mesh.count ? &placed.mesh : nullptr;
}

void SceneRenderer::draw_shadow_map(const SceneView& v, Mat4& light_vp) {
    Gpu& g = *gpu_;
    // A box around the part of the view near the camera, seen from the sun.
    Vec3 focus = v.eye + v.forward * (kShadowRange * 0.6f);
    Vec3 sun = v.sun_direction;
    eng::Quat rot = eng::Quat::look_rotation(-sun, std::fabs(sun.y) > 0.95f ? Vec3{0, 0, 1} : Vec3::up());
    // Whole texels only, so shadows do not crawl as the camera moves.
    float texel = 2 * kShadowRange / kShadowSize;
    Vec3 r = rot * Vec3::right(), u = rot * Vec3::up();
    float fx = std::floor(eng::dot(focus, r) / texel) * texel, fy = std::floor(eng::dot(focus, u) / texel) * texel;
    focus = focus + r * (fx - eng::dot(focus, r)) + u * (fy - eng::dot(focus, u));
    Vec3 light_eye = focus + sun * 300.0f;
    light_vp = ortho_box(kShadowRange, kShadowRange, 1.0f, 600.0f) * view_matrix(light_eye, rot);

    glBindFramebuffer(GL_FRAMEBUFFER, g.shadow_fbo);
    glViewport(0, 0, kShadowSize, kShadowSize);
    glClear(GL_DEPTH_BUFFER_BIT);
    glUseProgram(g.depth_prog);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(1.5f, 2.0f);
    for (const Item& it : items_) {
        if (it.color[3] < 0.99f) continue;
        const GpuMesh* m = mesh_for(it);
        if (!m) continue;
        Mat4 mvp = light_vp * it.model;
        glUniformMatrix4fv(g.depth_mvp, 1, GL_FALSE, mvp.m);
        glBindVertexArray(m->vao);
        glDrawElements(GL_TRIANGLES, m->count, GL_UNSIGNED_INT, nullptr);
    }
    glDisable(GL_POLYGON_OFFSET_FILL);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void SceneRenderer::draw_items(const SceneView& v, const Mat4& light_vp, bool transparent) {
    Gpu& g = *gpu_;
    glUseProgram(g.mesh_prog);
    glUniformMatrix4fv(g.m.vp, 1, GL_FALSE, v.view_projection.m);
    glUniformMatrix4fv(g.m.light_vp, 1, GL_FALSE, light_vp.m);
    glUniform3f(g.m.eye, v.eye.x, v.eye.y, v.eye.z);
    glUniform3f(g.m.sun_dir, v.sun_direction.x, v.sun_direction.y, v.sun_direction.z);
    glUniform3f(g.m.sun_color, v.sun_color.x, v.sun_color.y, v.sun_color.z);
    glUniform3f(g.m.amb_sky, v.ambient_sky.x, v.ambient_sky.y, v.ambient_sky.z);
    glUniform3f(g.m.amb_ground, v.ambient_ground.x, v.ambient_ground.y, v.ambient_ground.z);
    glUniform3f(g.m.fog_color, v.sky_horizon.x, v.sky_horizon.y, v.sky_horizon.z);
    glUniform2f(g.m.fog, v.fog_start, v.fog_end);
    glUniform1i(g.m.points, v.point_count);
    float pos[16] = {}, col[12] = {};
    for (int i = 0; i < v.point_count; ++i) {
        const PointLight& p = v.points[i];
        pos[i * 4 + 0] = p.position.x;
        pos[i * 4 + 1] = p.position.y;
        pos[i * 4 + 2] = p.position.z;
        pos[i * 4 + 3] = p.range;
        col[i * 3 + 0] = p.color.x;
        col[i * 3 + 1] = p.color.y;
        col[i * 3 + 2] = p.color.z;
    }
    glUniform4fv(g.m.point_pos, 4, pos);
    glUniform3fv(g.m.point_color, 4, col);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, g.shadow_tex);
    glUniform1i(g.m.shadow, 0);
    glUniform1f(g.m.shadow_on, g.shadow_fbo ? 1.0f : 0.0f);
    glUniform1f(g.m.time, time_);
    glUniform1f(g.m.daylight, v.daylight);

    for (const Item& it : items_) {
        if ((it.color[3] < 0.99f) != transparent) continue;
        const GpuMesh* m = mesh_for(it);
        if (!m) continue;
        float nm[9];
        normal_matrix(it.model, nm);
        glUniformMatrix4fv(g.m.model, 1, GL_FALSE, it.model.m);
        glUniformMatrix3fv(g.m.nmat, 1, GL_FALSE, nm);
        glUniform4fv(g.m.color, 1, it.color);
        glUniform1f(g.m.emission, it.emission);
        glUniform1i(g.m.pattern, it.pattern);
        // Inline meshes may wind either way: both sides show.
        if (it.mesh->primitive == eng::Primitive::Custom) glDisable(GL_CULL_FACE);
        else glEnable(GL_CULL_FACE);
        glUniform4fv(g.m.tiling, 1, it.tiling);
        glUniform1f(g.m.seed, it.seed);
        glBindVertexArray(m->vao);
        glDrawElements(GL_TRIANGLES, m->count, GL_UNSIGNED_INT, nullptr);
        ++stats_.meshes;
    }
}

void SceneRenderer::draw_lines(eng::Engine& /*e*/, const SceneView& v) {
    Gpu& g = *gpu_;
    if (lines_.empty()) return;
    glUseProgram(g.line_prog);
    glUniformMatrix4fv(g.l.vp, 1, GL_FALSE, v.view_projection.m);
    glUniform3f(g.l.eye, v.eye.x, v.eye.y, v.eye.z);
    glUniform3f(g.l.fog_color, v.sky_horizon.x, v.sky_horizon.y, v.sky_horizon.z);
    glUniform2f(g.l.fog, v.fog_start, v.fog_end);
    glUniform1f(g.l.time, time_);
    glBindVertexArray(g.line_vao);
    glBindBuffer(GL_ARRAY_BUFFER, g.line_vbo);
    for (const eng::LineRenderer* lr : lines_) {
        const auto& pts = lr->positions;
        size_t n = pts.size();
        Mat4 w = lr->use_world_space ? Mat4{} : world_matrix(lr->object());
        float half = std::max(lr->width, 0.001f) * 0.5f;
        line_vertices_.clear();
        // A camera-facing ribbon, each point pushed sideways along the line's turning tangent;
        // u counts widths along the line, v runs across it.
        auto at = [&](size_t i) { return w.point(pts[i]); };
        float along = 0;
        for (size_t i = 0; i < n; ++i) {
            Vec3 p = at(i);
            if (i > 0) along += eng::distance(p, at(i - 1)) / (2 * half);
            Vec3 t = at(std::min(i + 1, n - 1)) - at(i > 0 ? i - 1 : 0);
            Vec3 side = eng::cross(t, v.eye - p).normalized() * half;
            if (side.sqr_length() < 1e-12f) side = Vec3{half, 0, 0};
            Vec3 a = p - side, b = p + side;
            float q[10] = {a.x, a.y, a.z, along, 0, b.x, b.y, b.z, along, 1};
            line_vertices_.insert(line_vertices_.end(), q, q + 10);
        }
        size_t bytes = line_vertices_.size() * sizeof(float);
        if (line_vertices_.size() > g.line_capacity) {
            g.line_capacity = std::max(line_vertices_.size(), g.line_capacity * 2);
            glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(g.line_capacity * sizeof(float)), nullptr,
                         GL_DYNAMIC_DRAW);
        }
        glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), line_vertices_.data());
        eng::Color c = lr->color;
        int pattern = 0;
        if (const eng::Material* m = lr->material) {
            c = {c.r * m->color.r, c.g * m->color.g, c.b * m->color.b, c.a * m->color.a};
            pattern = static_cast<int>(surface_pattern(m->texture));
        }
        glUniform1i(g.l.pattern, pattern);
        glUniform4f(g.l.color, c.r, c.g, c.b, std::clamp(c.a, 0.0f, 1.0f));
        glDrawArrays(GL_TRIANGLE_STRIP, 0, static_cast<GLsizei>(n * 2));
        ++stats_.lines;
    }
}

void SceneRenderer::render(eng::Engine& e, int width, int height) {
    if (!gpu_ || width <= 0 || height <= 0) return;
    Gpu& g = *gpu_;
    stats_ = {};
    SceneView v = make_scene_view(e, width, height);
    time_ = static_cast<float>(std::fmod(e.time.real_time, 3600.0));
    stats_.camera = v.camera != nullptr;

    glViewport(0, 0, width, height);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(GL_CCW);
    glDepthMask(GL_TRUE);
    glClearColor(v.sky_zenith.x, v.sky_zenith.y, v.sky_zenith.z, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (!v.camera) return;

    // Sky behind everything.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glUseProgram(g.sky_prog);
    eng::Quat cr = v.camera->object().rotation();
    Vec3 r = cr * Vec3::right(), u = cr * Vec3::up(), f = cr * Vec3::forward();
    float t = std::tan(std::clamp(v.camera->field_of_view, 0.1f, 179.0f) * eng::kDeg2Rad * 0.5f);
    glUniform3f(g.s.right, r.x, r.y, r.z);
    glUniform3f(g.s.up, u.x, u.y, u.z);
    glUniform3f(g.s.forward, f.x, f.y, f.z);
    glUniform2f(g.s.scale, t * static_cast<float>(width) / static_cast<float>(height), t);
    glUniform3f(g.s.zenith, v.sky_zenith.x, v.sky_zenith.y, v.sky_zenith.z);
    glUniform3f(g.s.horizon, v.sky_horizon.x, v.sky_horizon.y, v.sky_horizon.z);
    glUniform3f(g.s.ground, v.ground_color.x, v.ground_color.y, v.ground_color.z);
    glUniform3f(g.s.sun_dir, v.sun_direction.x, v.sun_direction.y, v.sun_direction.z);
    glUniform1f(g.s.daylight, v.daylight);
    glBindVertexArray(g.empty_vao);
    glDrawArrays(GL_TRIANGLES, 0, 3);

    collect(e);
    for (auto& [k, c] : g.custom) c.seen = false;

    Mat4 light_vp;
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    if (g.shadow_fbo) {
        draw_shadow_map(v, light_vp);
        glViewport(0, 0, width, height);
    }
    draw_items(v, light_vp, false);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    draw_items(v, light_vp, true);
    glDisable(GL_CULL_FACE);
    draw_lines(e, v);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glBindVertexArray(0);

    // Inline meshes of objects that went away free their buffers.
    for (auto it = g.custom.begin(); it != g.custom.end();) {
        auto life = it->second.life.lock();
        if (!it->second.seen && (!life || life->destroyed || life->freed)) {
            release(it->second.mesh);
            it = g.custom.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace plat
