/*
 * Draws a frame of the scene with OpenGL: the sun's shadow map, opaque meshes, sky, transparent
 * meshes, then ribbon lines. Each frame render builds a SceneView, sizes the target and has
 * collect flatten the objects into items_ and index lists, which the passes then read. GL names
 * live in Gpu, made by init and later calls and freed by shutdown, all with the context current.
 * Programs are built when a tier and pattern are first drawn, inline meshes when first seen. The
 * passes depend on the depth and blend state set before them, so their order in render matters.
 */
#include "platform/scene_renderer.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>

#include "engine/hash.hpp"
#include "platform/gl_util.hpp"
#include "platform/mesh_builder.hpp"

namespace plat {

using eng::Vec3;

// Plain handles with no destructor, so a copy names the same GL objects. The entry in
// Gpu::primitives or Gpu::custom is the owner and must go through release. For an inline mesh a
// count of 0 means nothing to draw.
struct GpuMesh {
    GLuint vao = 0, vbo = 0, ebo = 0;
    GLsizei count = 0;
    Vec3 centre;  // bounding sphere in the mesh's own space
    float radius = 0;
};

namespace {

// Half the width of the shadow box, so the map spans 140 across: with 2048 texels one covers about
// 0.07, with 1024 about 0.14. Raising it covers more ground with coarser shadows.
constexpr float kShadowRange = 70;  // metres around the camera's view that get sun shadows
// The shadow box moves in steps of this many metres, so a moving camera keeps the cached map.
constexpr float kShadowStep = 8;

// Switches: SHADOW_TAPS (1, 4 or 9) and PIXEL_FOG (0: fog per vertex) by tier, PATTERN by material.
const char* kMeshVs = R"(
layout(location = 0) in vec3 a_pos;
layout(location = 1) in vec3 a_nrm;
layout(location = 2) in vec2 a_uv;
uniform mat4 u_model;
uniform mat3 u_nmat;
uniform mat4 u_vp;
uniform mat4 u_light_vp;
uniform vec3 u_eye;
uniform vec2 u_fog;
out vec3 v_world;
out vec3 v_nrm;
out vec2 v_uv;
out vec4 v_light;
out float v_fog;
void main() {
    vec4 w = u_model * vec4(a_pos, 1.0);
    v_world = w.xyz;
    v_nrm = u_nmat * a_nrm;
    v_uv = a_uv;
    v_light = u_light_vp * w;
    float f = clamp((length(u_eye - w.xyz) - u_fog.x) / max(u_fog.y - u_fog.x, 1e-3), 0.0, 1.0);
    v_fog = f * f * (3.0 - 2.0 * f);
    gl_Position = u_vp * w;
}
)";

const char* kMeshFs = R"(
in vec3 v_world;
in vec3 v_nrm;
in vec4 v_light;
in float v_fog;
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
const int u_pattern = PATTERN;  // one program per pattern: no branching on it per pixel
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
#if SHADOW_TAPS == 1
    float s = texture(u_shadow, vec3(p.xy, p.z - bias));  // the filtered compare softens it a little
#elif SHADOW_TAPS == 4
    float s = 0.0;
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            s += texture(u_shadow, vec3(p.xy + (vec2(i, j) - 0.5) * texel * 1.5, p.z - bias));
    s *= 0.25;
#else
    float s = 0.0;
    for (int i = -1; i <= 1; ++i)
        for (int j = -1; j <= 1; ++j)
            s += texture(u_shadow, vec3(p.xy + vec2(i, j) * texel * 1.5, p.z - bias));
    s /= 9.0;
#endif
    float edge = max(abs(p.x - 0.5), abs(p.y - 0.5)) * 2.0;  // fade out towards the map's rim
    return mix(s, 1.0, smoothstep(0.8, 1.0, edge));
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
#if PIXEL_FOG
    float f = clamp((dist - u_fog.x) / max(u_fog.y - u_fog.x, 1e-3), 0.0, 1.0);
    c = mix(c, u_fog_color, f * f * (3.0 - 2.0 * f));
#else
    c = mix(c, u_fog_color, v_fog);
#endif
    o_color = vec4(c, u_color.a);
}
)";

// Reads the position alone, so the vertex arrays made by upload serve the shadow pass as they are.
// u_mvp is multiplied out per object on the CPU.
const char* kDepthVs = R"(
layout(location = 0) in vec3 a_pos;
uniform mat4 u_mvp;
void main() { gl_Position = u_mvp * vec4(a_pos, 1.0); }
)";

const char* kDepthFs = R"(
void main() {}
)";

// Drawn last, on the far plane: only pixels that nothing else covered pass the depth test.
const char* kSkyVs = R"(
out vec2 v_ndc;
void main() {
    vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
    v_ndc = p;
    gl_Position = vec4(p, 1.0, 1.0);
}
)";

const char* kSkyFs = R"(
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

const char* kLineVs = R"(
layout(location = 0) in vec3 a_pos;
layout(location = 1) in vec2 a_uv;
uniform mat4 u_vp;
out vec3 v_world;
out vec2 v_uv;
void main() { v_world = a_pos; v_uv = a_uv; gl_Position = u_vp * vec4(a_pos, 1.0); }
)";

// Lines are unlit and fogged per pixel whatever the tier. Only pattern 9 changes them; band and
// arrows repeat the mesh shader's functions, so change both together to keep the looks alike.
const char* kLineFs = R"(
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

// Copies the mesh into new buffers and records their layout in a vertex array, so a draw needs
// only that and the count. Empty data gives a count and radius of 0.
GpuMesh upload(const MeshData& d) {
    GpuMesh g;
    glGenVertexArrays(1, &g.vao);
    glGenBuffers(1, &g.vbo);
    glGenBuffers(1, &g.ebo);
    // Bound first, because the vertex array remembers the element buffer bound while it is current
    // and the buffer each attribute pointer was set from.
    glBindVertexArray(g.vao);
    glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(d.vertices.size() * sizeof(float)), d.vertices.data(),
                 GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ebo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(d.indices.size() * sizeof(uint32_t)),
                 d.indices.data(), GL_STATIC_DRAW);
    // 8 floats of 4 bytes make a stride of 32: position at byte 0, normal at 12, texture
    // coordinates at 24, for shader locations 0, 1 and 2.
    const GLsizei stride = MeshData::kStride * sizeof(float);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(3 * sizeof(float)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(6 * sizeof(float)));
    glBindVertexArray(0);
    g.count = static_cast<GLsizei>(d.indices.size());
    // Bounding sphere: the middle of the box around the vertices, out to the farthest one.
    size_t n = d.vertex_count();
    if (n) {
        Vec3 lo{d.vertices[0], d.vertices[1], d.vertices[2]}, hi = lo;
        for (size_t i = 0; i < n; ++i) {
            const float* v = &d.vertices[i * MeshData::kStride];
            lo = {std::min(lo.x, v[0]), std::min(lo.y, v[1]), std::min(lo.z, v[2])};
            hi = {std::max(hi.x, v[0]), std::max(hi.y, v[1]), std::max(hi.z, v[2])};
        }
        g.centre = (lo + hi) * 0.5f;
        // Compares squared distances and takes one root at the end. Corners at -0.5 and 0.5 on
        // each axis give r2 = 3 * 0.25 = 0.75, a radius of about 0.87.
        float r2 = 0;
        for (size_t i = 0; i < n; ++i) {
            const float* v = &d.vertices[i * MeshData::kStride];
            r2 = std::max(r2, (Vec3{v[0], v[1], v[2]} - g.centre).sqr_length());
        }
        g.radius = std::sqrt(r2);
    }
    return g;
}

// Zeroes the handles after freeing, so a second call on the same object does nothing.
void release(GpuMesh& g) {
    if (g.vao) glDeleteVertexArrays(1, &g.vao);
    if (g.vbo) glDeleteBuffers(1, &g.vbo);
    if (g.ebo) glDeleteBuffers(1, &g.ebo);
    g = {};
}

// Orthographic box for the sun's shadow: x, y across, z along the light (forward positive).
Mat4 ortho_box(float half_w, float half_h, float n, float f) {
    // Starts from the identity, so w stays 1. With n = 1 and f = 600 the depth is (2 * z - 601) /
    // 599: z = 1 gives -1 and z = 600 gives 1.
    Mat4 p;
    p.at(0, 0) = 1 / half_w;
    p.at(1, 1) = 1 / half_h;
    p.at(2, 2) = 2 / (f - n);
    p.at(2, 3) = -(f + n) / (f - n);
    return p;
}

// The six planes of a view-projection (inside: dot(n, p) + d >= 0), normalised.
struct Frustum {
    // Left, right, bottom, top, near, far; each holds the normal's x, y, z and then d.
    float p[6][4];
    // A point is inside when its clip x, y and z all lie in -w..w, which gives two planes per
    // axis: row 3 plus and minus row i. For a plain box 70 to each side the left plane starts as
    // (1/70, 0, 0, 1) and normalises to (1, 0, 0, 70), that is x >= -70.
    explicit Frustum(const Mat4& m) {
        for (int i = 0; i < 3; ++i)
            for (int sign = 0; sign < 2; ++sign) {
                float* q = p[i * 2 + sign];
                float k = sign ? -1.0f : 1.0f;
                for (int c = 0; c < 4; ++c) q[c] = m.at(3, c) + k * m.at(i, c);
                float len = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2]);
                if (len > 0)
                    for (float& x : std::span(q, 4)) x /= len;
            }
    }
    // Rejects a sphere wholly behind one plane: with x >= -70, a centre at x = -72 is at distance
    // -2, so radius 1 is out and radius 3 stays. A sphere beyond a corner may pass all six tests,
    // which costs a draw but loses nothing visible.
    bool sees(const Vec3& c, float r) const {
        for (const auto& q : p)
            if (q[0] * c.x + q[1] * c.y + q[2] * c.z + q[3] < -r) return false;
        return true;
    }
};

// Largest stretch of the model's axes: the sphere's radius grows by it.
float max_scale(const Mat4& m) {
    // The first three columns are the model's axes. A scale of (1, 3, 2) compares 1, 9 and 4 and
    // returns 3; squaring also drops the sign of a mirrored axis.
    float s = 0;
    for (int c = 0; c < 3; ++c)
        s = std::max(s, m.at(0, c) * m.at(0, c) + m.at(1, c) * m.at(1, c) + m.at(2, c) * m.at(2, c));
    return std::sqrt(s);
}

// Folds raw bytes into h, order included, so inputs must have no padding. Calls chain by passing
// the last result back in.
uint64_t mix_hash(uint64_t h, const void* p, size_t n) {
    auto* c = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; ++i) h = (h ^ c[i]) * 1099511628211ull;
    return h;
}

}  // namespace

// In order: samples, shadow map size, shadow taps, fog per pixel, render scale. High breaks out to
// the last return, which also serves a value outside the enum.
QualitySettings quality_settings(Quality q) {
    switch (q) {
        case Quality::Low: return {0, 1024, 1, false, 0.75f};
        case Quality::Medium: return {0, 2048, 4, true, 1};
        case Quality::High: break;
    }
    return {4, 2048, 9, true, 1};
}

namespace {
// Must keep the order of the Quality values: quality_name indexes it by the enum and parse_quality
// casts the index back.
constexpr const char* kQualityNames[] = {"low", "medium", "high"};
}

const char* quality_name(Quality q) { return kQualityNames[static_cast<int>(q)]; }

bool parse_quality(std::string_view name, Quality& out) {
    for (int i = 0; i < 3; ++i)
        if (name == kQualityNames[i]) {
            out = static_cast<Quality>(i);
            return true;
        }
    return false;
}

// The lit-mesh program of one tier and pattern, with its uniform places looked up by name.
struct SceneRenderer::MeshProgram {
    GLuint prog = 0;
    // GL reports -1 for a uniform the compiler dropped, as when a pattern does not use it, and
    // glUniform calls ignore -1. So draw_items can set them all for any variant.
    GLint model = -1, nmat = -1, vp = -1, light_vp = -1, color = -1, emission = -1, eye = -1, sun_dir = -1,
          sun_color = -1, amb_sky = -1, amb_ground = -1, fog_color = -1, fog = -1, points = -1, point_pos = -1,
          point_color = -1, shadow = -1, shadow_on = -1, pattern = -1, tiling = -1, time = -1, daylight = -1,
          seed = -1;
    // Remembers a failed build, so draw_items does not compile the same source again for each
    // object and frame.
    bool failed = false;
};

struct SceneRenderer::Gpu {
    static constexpr int kPatterns = 10;
    std::array<std::array<MeshProgram, kPatterns>, 3> mesh{};  // by tier and pattern, built when first used
    GLuint depth_prog = 0, sky_prog = 0, line_prog = 0;
    GLint depth_mvp = -1;
    struct {
        GLint right = -1, up = -1, forward = -1, scale = -1, zenith = -1, horizon = -1, ground = -1, sun_dir = -1,
              daylight = -1;
    } s;
    struct {
        GLint vp = -1, color = -1, eye = -1, fog_color = -1, fog = -1, pattern = -1, time = -1;
    } l;
    // Core profiles refuse to draw without a vertex array bound, even when the vertex shader takes
    // no inputs, as the sky's does.
    GLuint empty_vao = 0;
    GLuint line_vao = 0, line_vbo = 0;
    size_t line_capacity = 0;  // floats

    // Sun shadow, redrawn only when its box, the sun or a caster moved.
    GLuint shadow_fbo = 0, shadow_tex = 0;
    int shadow_size = 0;
    uint64_t shadow_key = 0;
    bool shadow_valid = false;
    Mat4 light_vp;

    // Multisampled target of the tiers that smooth edges, resolved into framebuffer 0.
    GLuint ms_fbo = 0, ms_color = 0, ms_depth = 0;
    // ES resolves only into the same format: through a plain target of our own, then copied.
    GLuint resolve_fbo = 0, resolve_color = 0;
    int ms_w = 0, ms_h = 0, ms_samples = 0;

    std::array<GpuMesh, 6> primitives{};
    // Inline meshes by the filter that holds them, while the filter lives and its lists stay the
    // same storage (the game replaces a mesh whole; nothing edits vertices in place).
    struct Custom {
        std::weak_ptr<eng::Life> life;
        const void* vertices = nullptr;
        const void* indices = nullptr;
        size_t nv = 0, ni = 0;
        GpuMesh mesh;
        bool seen = false;
    };
    // Items point at the GpuMesh inside an entry. An unordered_map does not move its elements when
    // it grows, so meshes added later in collect leave those pointers valid.
    std::unordered_map<const eng::MeshFilter*, Custom> custom;
};

SceneRenderer::SceneRenderer() = default;
// Defaulted here, where Gpu is complete, as deleting it requires. It frees no GL objects, so
// shutdown must run first, while the context is current.
SceneRenderer::~SceneRenderer() = default;

// Needs a current GL context. On failure gpu_ keeps what was built so far, and shutdown can free
// it, as names not yet made are 0.
bool SceneRenderer::init(std::string& error, Quality q) {
    gpu_ = std::make_unique<Gpu>();
    Gpu& g = *gpu_;
    g.depth_prog = make_program(kDepthVs, kDepthFs, error);
    if (!g.depth_prog) return false;
    g.sky_prog = make_program(kSkyVs, kSkyFs, error);
    if (!g.sky_prog) return false;
    g.line_prog = make_program(kLineVs, kLineFs, error);
    if (!g.line_prog) return false;

    auto u = [](GLuint p, const char* n) { return glGetUniformLocation(p, n); };
    g.depth_mvp = u(g.depth_prog, "u_mvp");
    GLuint sp = g.sky_prog;
    g.s.right = u(sp, "u_right");
    g.s.up = u(sp, "u_up");
    g.s.forward = u(sp, "u_forward");
    g.s.scale = u(sp, "u_scale");
    g.s.zenith = u(sp, "u_zenith");
    g.s.horizon = u(sp, "u_horizon");
    g.s.ground = u(sp, "u_ground");
    g.s.sun_dir = u(sp, "u_sun_dir");
    g.s.daylight = u(sp, "u_daylight");
    GLuint lp = g.line_prog;
    g.l.vp = u(lp, "u_vp");
    g.l.color = u(lp, "u_color");
    g.l.eye = u(lp, "u_eye");
    g.l.fog_color = u(lp, "u_fog_color");
    g.l.fog = u(lp, "u_fog");
    g.l.pattern = u(lp, "u_pattern");
    g.l.time = u(lp, "u_time");

    glGenVertexArrays(1, &g.empty_vao);
    glGenVertexArrays(1, &g.line_vao);
    glGenBuffers(1, &g.line_vbo);
    // The layout draw_lines writes: x y z, u v, 20 bytes a vertex. The vertex array refers to the
    // buffer by name, so draw_lines can give it larger storage without repeating this.
    glBindVertexArray(g.line_vao);
    glBindBuffer(GL_ARRAY_BUFFER, g.line_vbo);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 5 * sizeof(float), nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 5 * sizeof(float), reinterpret_cast<void*>(3 * sizeof(float)));
    glBindVertexArray(0);

    // mesh_for indexes primitives by the enum's value, so this list must keep the enum's order.
    const eng::Primitive prims[6] = {eng::Primitive::Cube,     eng::Primitive::Sphere, eng::Primitive::Capsule,
                                     eng::Primitive::Cylinder, eng::Primitive::Plane,  eng::Primitive::Quad};
    for (int i = 0; i < 6; ++i) g.primitives[static_cast<size_t>(i)] = upload(build_primitive(prims[i]));

    items_.reserve(1024);
    opaque_.reserve(1024);
    transparent_.reserve(256);
    lines_.reserve(32);
    line_vertices_.reserve(4096);
    return set_quality(q, error);
}

// Returns the program for a tier and pattern, compiled on first use, or null when it does not
// build. After a failure later calls return null at once and leave error alone. The pointer leads
// into gpu_ and holds until shutdown.
const SceneRenderer::MeshProgram* SceneRenderer::mesh_program(Quality q, int pattern, std::string& error) {
    Gpu& g = *gpu_;
    if (pattern < 0 || pattern >= Gpu::kPatterns) pattern = 0;
    MeshProgram& mp = g.mesh[static_cast<size_t>(q)][static_cast<size_t>(pattern)];
    if (mp.failed) return nullptr;
    if (!mp.prog) {
        // Medium with pattern 2 gives SHADOW_TAPS 4, PIXEL_FOG 1 and PATTERN 2, so the choice is
        // settled when the shader compiles.
        QualitySettings qs = quality_settings(q);
        std::string defines = "#define SHADOW_TAPS " + std::to_string(qs.shadow_taps) + "\n#define PIXEL_FOG " +
                              (qs.pixel_fog ? "1" : "0") + "\n#define PATTERN " + std::to_string(pattern) + "\n";
        mp.prog = make_program(kMeshVs, kMeshFs, error, defines);
        mp.failed = !mp.prog;
        if (mp.failed) return nullptr;
        auto u = [&](const char* n) { return glGetUniformLocation(mp.prog, n); };
        mp.model = u("u_model");
        mp.nmat = u("u_nmat");
        mp.vp = u("u_vp");
        mp.light_vp = u("u_light_vp");
        mp.color = u("u_color");
        mp.emission = u("u_emission");
        mp.eye = u("u_eye");
        mp.sun_dir = u("u_sun_dir");
        mp.sun_color = u("u_sun_color");
        mp.amb_sky = u("u_amb_sky");
        mp.amb_ground = u("u_amb_ground");
        mp.fog_color = u("u_fog_color");
        mp.fog = u("u_fog");
        mp.points = u("u_points");
        mp.point_pos = u("u_point_pos");
        mp.point_color = u("u_point_color");
        mp.shadow = u("u_shadow");
        mp.shadow_on = u("u_shadow_on");
        mp.tiling = u("u_tiling");
        mp.time = u("u_time");
        mp.daylight = u("u_daylight");
        mp.seed = u("u_seed");
    }
    return &mp;
}

// Builds the tier's plain program before changing anything, so on false the old tier stays in use.
// The scene target follows by itself, as make_targets reads quality_ each frame.
bool SceneRenderer::set_quality(Quality q, std::string& error) {
    Gpu& g = *gpu_;
    if (!mesh_program(q, 0, error)) return false;  // the others build alike, when first drawn
    quality_ = q;
    int size = quality_settings(q).shadow_size;
    // Low to Medium goes from 1024 to 2048 and rebuilds; Medium to High keeps 2048 and the cached
    // map with it.
    if (size != g.shadow_size) {
        if (g.shadow_fbo) glDeleteFramebuffers(1, &g.shadow_fbo);
        if (g.shadow_tex) glDeleteTextures(1, &g.shadow_tex);
        g.shadow_fbo = g.shadow_tex = 0;
        g.shadow_valid = false;
        g.shadow_size = size;
        glGenTextures(1, &g.shadow_tex);
        glBindTexture(GL_TEXTURE_2D, g.shadow_tex);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, size, size, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT,
                     nullptr);
        // Linear filtering with the compare mode below lets one lookup blend neighbouring depth
        // tests, which is all the softening the one-tap tier has.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // sampler2DShadow needs the compare mode. LEQUAL gives 1, lit, where the tested depth is
        // no farther from the sun than the stored one.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
        glGenFramebuffers(1, &g.shadow_fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, g.shadow_fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, g.shadow_tex, 0);
        GLenum none = GL_NONE;
        glDrawBuffers(1, &none);
        glReadBuffer(GL_NONE);
        bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        if (!ok) {  // no shadows rather than no picture
            // With 0 here render skips the shadow pass and draw_items turns u_shadow_on off.
            glDeleteFramebuffers(1, &g.shadow_fbo);
            g.shadow_fbo = 0;
        }
    }
    return true;
}

// Needs the context current. Afterwards gpu_ is null, so another shutdown or a render returns at
// once until init runs again.
void SceneRenderer::shutdown() {
    if (!gpu_) return;
    Gpu& g = *gpu_;
    for (auto& p : g.primitives) release(p);
    for (auto& [k, c] : g.custom) release(c.mesh);
    g.custom.clear();
    for (auto& tier : g.mesh)
        for (auto& mp : tier)
            if (mp.prog) glDeleteProgram(mp.prog);
    GLuint progs[3] = {g.depth_prog, g.sky_prog, g.line_prog};
    for (GLuint p : progs)
        if (p) glDeleteProgram(p);
    if (g.empty_vao) glDeleteVertexArrays(1, &g.empty_vao);
    if (g.line_vao) glDeleteVertexArrays(1, &g.line_vao);
    if (g.line_vbo) glDeleteBuffers(1, &g.line_vbo);
    if (g.shadow_fbo) glDeleteFramebuffers(1, &g.shadow_fbo);
    if (g.shadow_tex) glDeleteTextures(1, &g.shadow_tex);
    if (g.ms_fbo) glDeleteFramebuffers(1, &g.ms_fbo);
    if (g.resolve_fbo) glDeleteFramebuffers(1, &g.resolve_fbo);
    GLuint rbs[3] = {g.ms_color, g.ms_depth, g.resolve_color};
    glDeleteRenderbuffers(3, rbs);
    gpu_.reset();
}

// Returns the shared primitive, or the filter's own uploaded mesh, or null when there is nothing
// to draw. The pointer is good for this frame: render may erase entries at its end.
const GpuMesh* SceneRenderer::mesh_for(const eng::MeshFilter& f) {
    Gpu& g = *gpu_;
    const eng::Mesh& m = f.mesh;
    if (m.primitive != eng::Primitive::Custom) {
        size_t i = static_cast<size_t>(m.primitive);
        return i < g.primitives.size() ? &g.primitives[i] : nullptr;
    }
    auto found = g.custom.find(&f);
    if (found != g.custom.end()) {
        Gpu::Custom& c = found->second;
        auto life = c.life.lock();
        // A new filter can sit at a freed one's address, so the key alone proves nothing: the life
        // must match too. The weak pointer lets the cache check this without keeping the life
        // alive.
        if (life && life == f.life() && c.vertices == m.vertices.data() && c.nv == m.vertices.size() &&
            c.indices == m.indices.data() && c.ni == m.indices.size()) {
            c.seen = true;
            return c.mesh.count ? &c.mesh : nullptr;
        }
        // The buffers go before the entry does, as erasing it frees nothing on the GPU.
        release(c.mesh);
        g.custom.erase(found);
    }
    Gpu::Custom c;
    c.life = f.life();
    c.vertices = m.vertices.data();
    c.indices = m.indices.data();
    c.nv = m.vertices.size();
    c.ni = m.indices.size();
    // build_mesh may drop every triangle. The entry is stored anyway with a count of 0, so the
    // mesh is not rebuilt each frame.
    MeshData d = build_mesh(m);
    if (!d.indices.empty()) c.mesh = upload(d);
    c.seen = true;
    auto& placed = g.custom[&f] = std::move(c);
    return placed.mesh.count ? &placed.mesh : nullptr;
}

// Fills items_ in one walk over the scene, then sorts indices into it. Indices rather than
// pointers, because items_ may move as it grows.
void SceneRenderer::collect(eng::Engine& e, const SceneView& v) {
    items_.clear();
    opaque_.clear();
    transparent_.clear();
    lines_.clear();
    Frustum view(v.view_projection);
    e.for_each_object(
        [&](eng::Object& o) {
            if (o.destroyed()) return true;
            // Comes before the mesh checks, so an object with a line and no mesh still shows it.
            // draw_lines relies on there being two points.
            if (auto* lr = o.get_component<eng::LineRenderer>(); lr && lr->enabled() && lr->positions.size() >= 2)
                lines_.push_back(lr);
            auto* r = o.get_component<eng::MeshRenderer>();
            if (!r || !r->enabled()) return true;
            auto* f = o.get_component<eng::MeshFilter>();
            if (!f) return true;
            eng::Color c = r->color;
            const eng::Material* m = r->material;
            if (m) c = {c.r * m->color.r, c.g * m->color.g, c.b * m->color.b, c.a * m->color.a};
            c.a = std::clamp(c.a, 0.0f, 1.0f);
            if (c.a <= 0.001f) return true;
            const GpuMesh* gm = mesh_for(*f);
            if (!gm) return true;
            Item it;
            it.gpu = gm;
            it.model = world_matrix(o);
            it.centre = it.model.point(gm->centre);
            it.radius = gm->radius * max_scale(it.model);
            it.depth = eng::dot(it.centre - v.eye, v.forward);
            // A small number from the object's names: steady while it moves, the same every run.
            uint32_t h = eng::Fnv1a<uint32_t>::basis;
            // Runs one hash up the parent chain, so children of the same name under differently
            // named parents can get different seeds. The mask below keeps it within 0 to 1023.
            for (const eng::Object* p = &o; p; p = p->parent()) h = eng::fnv1a_32(p->name, h);
            it.seed = static_cast<float>(h & 1023u);
            it.emission = 0;
            it.pattern = 0;
            it.tiling[0] = it.tiling[1] = 1;
            it.tiling[2] = it.tiling[3] = 0;
            if (m) {
                it.emission = std::max(m->emission, 0.0f);
                it.pattern = static_cast<int>(surface_pattern(m->texture));
                it.tiling[0] = m->tiling.x, it.tiling[1] = m->tiling.y;
                it.tiling[2] = m->offset.x, it.tiling[3] = m->offset.y;
            }
            it.color[0] = c.r, it.color[1] = c.g, it.color[2] = c.b, it.color[3] = c.a;
            // Inline meshes may wind either way: both sides show.
            it.two_sided = f->mesh.primitive == eng::Primitive::Custom;
            auto index = static_cast<uint32_t>(items_.size());
            // Stored before the view test, because an object out of view can still throw a shadow
            // into it, and update_shadow_map reads all of items_.
            items_.push_back(it);
            ++stats_.objects;
            if (!view.sees(it.centre, it.radius)) {
                ++stats_.culled;
                return true;
            }
            (c.a < 0.99f ? transparent_ : opaque_).push_back(index);
            return true;
        },
        false);
    // Opaque: by face mode, pattern and mesh, so state changes only between runs of alike
    // objects; near first inside a run, so hidden pixels are not shaded.
    std::sort(opaque_.begin(), opaque_.end(), [this](uint32_t a, uint32_t b) {
        const Item &x = items_[a], &y = items_[b];
        // False sorts before true, so one-sided meshes come first and draw_items switches culling
        // at most once between the two groups.
        if (x.two_sided != y.two_sided) return x.two_sided < y.two_sided;
        if (x.pattern != y.pattern) return x.pattern < y.pattern;
        if (x.gpu != y.gpu) return x.gpu < y.gpu;
        return x.depth < y.depth;
    });
    // Transparent: far first, so each blends over what is behind it.
    std::sort(transparent_.begin(), transparent_.end(),
              [this](uint32_t a, uint32_t b) { return items_[a].depth > items_[b].depth; });
}

// Redraws the sun's depth map when its content changed and returns whether it did. Needs this
// frame's items_. After drawing it leaves its own framebuffer and viewport set, so render must set
// the scene's again.
bool SceneRenderer::update_shadow_map(const SceneView& v) {
    Gpu& g = *gpu_;
    // A box around the part of the view near the camera, seen from the sun, moved in whole steps.
    Vec3 sun = v.sun_direction;
    // Looks from the sun along -sun. With the sun almost overhead the usual up vector is nearly
    // parallel to that and fixes no rotation, so +Z is used instead.
    eng::Quat rot = eng::Quat::look_rotation(-sun, std::fabs(sun.y) > 0.95f ? Vec3{0, 0, 1} : Vec3::up());
    Vec3 r = rot * Vec3::right(), u = rot * Vec3::up();
    Vec3 focus = v.eye + v.forward * (kShadowRange * 0.5f);
    // Rounds the centre along the light's own axes: 21 becomes round(2.625) * 8 = 24, and the
    // focus then shifts by the missing 3. r, u and sun are at right angles, so one shift leaves
    // the other coordinates alone.
    float fx = std::round(eng::dot(focus, r) / kShadowStep) * kShadowStep;
    float fy = std::round(eng::dot(focus, u) / kShadowStep) * kShadowStep;
    focus = focus + r * (fx - eng::dot(focus, r)) + u * (fy - eng::dot(focus, u));
    float fz = std::round(eng::dot(focus, sun) / kShadowStep) * kShadowStep;
    focus = focus + sun * (fz - eng::dot(focus, sun));
    // 300 towards the sun with depths 1 to 600 puts the focus near the middle, so casters up to
    // 299 nearer the sun still land in the map.
    Vec3 light_eye = focus + sun * 300.0f;
    Mat4 light_vp = ortho_box(kShadowRange, kShadowRange, 1.0f, 600.0f) * view_matrix(light_eye, rot);

    // What the map shows: its box and every opaque caster in it, where it stands.
    Frustum box(light_vp);
    // Covers the light matrix, the map size and each caster's mesh address and model matrix. Order
    // counts, so the same casters walked in another order redraw the map.
    uint64_t key = mix_hash(1469598103934665603ull, light_vp.m, sizeof light_vp.m);
    key = mix_hash(key, &g.shadow_size, sizeof g.shadow_size);
    int casters = 0;
    for (const Item& it : items_) {
        // Transparent objects cast no shadow, by the same 0.99 limit as in collect. The drawing
        // loop below repeats this test; the two must stay alike, or the key would describe another
        // picture.
        if (it.color[3] < 0.99f || !box.sees(it.centre, it.radius)) continue;
        key = mix_hash(key, &it.gpu, sizeof it.gpu);
        key = mix_hash(key, it.model.m, sizeof it.model.m);
        ++casters;
    }
    key = mix_hash(key, &casters, sizeof casters);
    g.light_vp = light_vp;
    if (g.shadow_valid && key == g.shadow_key) return false;
    g.shadow_key = key;
    g.shadow_valid = true;

    glBindFramebuffer(GL_FRAMEBUFFER, g.shadow_fbo);
    glViewport(0, 0, g.shadow_size, g.shadow_size);
    glDepthMask(GL_TRUE);
    glClear(GL_DEPTH_BUFFER_BIT);
    glUseProgram(g.depth_prog);
    glEnable(GL_POLYGON_OFFSET_FILL);
    // Pushes the stored depths away from the sun, more on steep faces, so a lit surface does not
    // shadow itself. The shader's bias adds to this.
    glPolygonOffset(1.5f, 2.0f);
    const GpuMesh* bound = nullptr;
    for (const Item& it : items_) {
        if (it.color[3] < 0.99f || !box.sees(it.centre, it.radius)) continue;
        Mat4 mvp = light_vp * it.model;
        glUniformMatrix4fv(g.depth_mvp, 1, GL_FALSE, mvp.m);
        if (it.gpu != bound) glBindVertexArray((bound = it.gpu)->vao);
        glDrawElements(GL_TRIANGLES, it.gpu->count, GL_UNSIGNED_INT, nullptr);
        ++stats_.draw_calls;
    }
    glDisable(GL_POLYGON_OFFSET_FILL);
    return true;
}

// Draws items in the given order under the blend and depth state render has set; culling it sets
// itself. Programs, vertex arrays and culling change only when the next item differs, which the
// sorted opaque list makes rare.
void SceneRenderer::draw_items(const SceneView& v, const std::vector<uint32_t>& order) {
    if (order.empty()) return;
    Gpu& g = *gpu_;
    // Room for the four lights the shader's arrays hold, so point_count must not exceed 4. Unused
    // places stay 0.
    float pos[16] = {}, col[12] = {};
    for (int i = 0; i < v.point_count; ++i) {
        const PointLight& pl = v.points[i];
        pos[i * 4 + 0] = pl.position.x;
        pos[i * 4 + 1] = pl.position.y;
        pos[i * 4 + 2] = pl.position.z;
        pos[i * 4 + 3] = pl.range;
        col[i * 3 + 0] = pl.color.x;
        col[i * 3 + 1] = pl.color.y;
        col[i * 3 + 2] = pl.color.z;
    }
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, g.shadow_tex);
    // What every object shares, set once per program used.
    auto use = [&](const MeshProgram& p) {
        glUseProgram(p.prog);
        glUniformMatrix4fv(p.vp, 1, GL_FALSE, v.view_projection.m);
        glUniformMatrix4fv(p.light_vp, 1, GL_FALSE, g.light_vp.m);
        glUniform3f(p.eye, v.eye.x, v.eye.y, v.eye.z);
        glUniform3f(p.sun_dir, v.sun_direction.x, v.sun_direction.y, v.sun_direction.z);
        glUniform3f(p.sun_color, v.sun_color.x, v.sun_color.y, v.sun_color.z);
        glUniform3f(p.amb_sky, v.ambient_sky.x, v.ambient_sky.y, v.ambient_sky.z);
        glUniform3f(p.amb_ground, v.ambient_ground.x, v.ambient_ground.y, v.ambient_ground.z);
        // Fog takes the horizon's colour, so far objects fade into the sky behind them.
        glUniform3f(p.fog_color, v.sky_horizon.x, v.sky_horizon.y, v.sky_horizon.z);
        glUniform2f(p.fog, v.fog_start, v.fog_end);
        glUniform1i(p.points, v.point_count);
        glUniform4fv(p.point_pos, 4, pos);
        glUniform3fv(p.point_color, 4, col);
        glUniform1i(p.shadow, 0);
        glUniform1f(p.shadow_on, g.shadow_fbo ? 1.0f : 0.0f);
        glUniform1f(p.time, time_);
        glUniform1f(p.daylight, v.daylight);
    };

    const GpuMesh* bound = nullptr;
    const MeshProgram* p = nullptr;
    int pattern = -1, sided = -1;
    for (uint32_t i : order) {
        const Item& it = items_[i];
        // After a failed build p is null, so the next item asks again even for the same pattern;
        // the failed flag makes that cheap.
        if (it.pattern != pattern || !p) {
            pattern = it.pattern;
            std::string error;
            p = mesh_program(quality_, pattern, error);
            if (!p) continue;  // the same source built for pattern 0; its objects stay undrawn
            use(*p);
        }
        float nm[9];
        normal_matrix(it.model, nm);
        glUniformMatrix4fv(p->model, 1, GL_FALSE, it.model.m);
        glUniformMatrix3fv(p->nmat, 1, GL_FALSE, nm);
        glUniform4fv(p->color, 1, it.color);
        glUniform1f(p->emission, it.emission);
        glUniform4fv(p->tiling, 1, it.tiling);
        glUniform1f(p->seed, it.seed);
        if (static_cast<int>(it.two_sided) != sided) {
            sided = it.two_sided;
            if (it.two_sided) glDisable(GL_CULL_FACE);
            else glEnable(GL_CULL_FACE);
        }
        if (it.gpu != bound) glBindVertexArray((bound = it.gpu)->vao);
        glDrawElements(GL_TRIANGLES, it.gpu->count, GL_UNSIGNED_INT, nullptr);
        ++stats_.meshes;
        ++stats_.draw_calls;
    }
}

void SceneRenderer::draw_sky(const SceneView& v, int width, int height) {  // the window's size, for the aspect
    Gpu& g = *gpu_;
    // The sky's depth is exactly the cleared value 1: LESS would reject it everywhere, LEQUAL
    // passes it where nothing was drawn. LESS returns at the end, while depth writing stays off.
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    glUseProgram(g.sky_prog);
    eng::Quat cr = v.camera->object().rotation();
    Vec3 r = cr * Vec3::right(), u = cr * Vec3::up(), f = cr * Vec3::forward();
    // The clamp keeps the tangent positive and finite. At 60 degrees and 1600 x 900, t is about
    // 0.58 and the horizontal scale about 1.03.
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
    // One triangle with corners (-1, -1), (3, -1) and (-1, 3) covers the whole screen, made from
    // gl_VertexID alone.
    glDrawArrays(GL_TRIANGLES, 0, 3);
    ++stats_.draw_calls;
    glDepthFunc(GL_LESS);
}

// Builds the ribbons anew each frame, since they turn with the eye, and draws each as one triangle
// strip. Lines go in the order collect found them, not by depth.
void SceneRenderer::draw_lines(const SceneView& v) {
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
            // Length so far in widths: at width 0.5 a step of 2 adds 4, so the arrows keep their
            // proportions whatever the width.
            if (i > 0) along += eng::distance(p, at(i - 1)) / (2 * half);
            // Runs from the point before to the point after, so both sides of a corner share one
            // edge. At an end the point itself replaces the missing neighbour.
            Vec3 t = at(std::min(i + 1, n - 1)) - at(i > 0 ? i - 1 : 0);
            Vec3 side = eng::cross(t, v.eye - p).normalized() * half;
            // Catches a side of no length, as when the line runs straight at the eye or its points
            // coincide. A proper side is at least 0.0005 long, its square 2.5e-7, well above the
            // limit.
            if (side.sqr_length() < 1e-12f) side = Vec3{half, 0, 0};
            Vec3 a = p - side, b = p + side;
            float q[10] = {a.x, a.y, a.z, along, 0, b.x, b.y, b.z, along, 1};
            line_vertices_.insert(line_vertices_.end(), q, q + 10);
        }
        size_t bytes = line_vertices_.size() * sizeof(float);
        // One buffer serves all lines and at least doubles when it grows: from 30 floats, a line
        // needing 40 makes it 60.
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
        ++stats_.draw_calls;
    }
}

// Makes or keeps the scene's own target. ms_fbo = 0 afterwards means drawing straight into the
// window, because that is enough or because the framebuffer failed; only the failure returns
// false.
bool SceneRenderer::make_targets(int width, int height, std::string& error) {
    Gpu& g = *gpu_;
    QualitySettings qs = quality_settings(quality_);
    int want = qs.samples;
    if (want > 0) {
        GLint most = 0;
        glGetIntegerv(GL_MAX_SAMPLES, &most);
        want = std::min(want, static_cast<int>(most));
    }
    if (want <= 1) want = 0;
    // The scene's own target: multisampled, or smaller than the window, or none at all.
    int w = std::max(1, static_cast<int>(std::lround(static_cast<float>(width) * qs.scale)));
    int h = std::max(1, static_cast<int>(std::lround(static_cast<float>(height) * qs.scale)));
    // Low turns 1280 x 720 into 960 x 540 and needs a target. Medium has full size and no samples,
    // so it needs none.
    bool needed = want > 0 || w != width || h != height;
    // Runs each frame, so it returns early when nothing changed. The last test tells a target
    // missing though needed from one rightly absent.
    if (want == g.ms_samples && w == g.ms_w && h == g.ms_h && needed == (g.ms_fbo != 0)) return true;
    if (g.ms_fbo) glDeleteFramebuffers(1, &g.ms_fbo);
    if (g.resolve_fbo) glDeleteFramebuffers(1, &g.resolve_fbo);
    GLuint rbs[3] = {g.ms_color, g.ms_depth, g.resolve_color};
    glDeleteRenderbuffers(3, rbs);
    g.ms_fbo = g.ms_color = g.ms_depth = g.resolve_fbo = g.resolve_color = 0;
    g.ms_w = w, g.ms_h = h, g.ms_samples = want;
    if (!needed) return true;
    auto storage = [&](GLenum format) {
        if (want > 0) glRenderbufferStorageMultisample(GL_RENDERBUFFER, want, format, w, h);
        else glRenderbufferStorage(GL_RENDERBUFFER, format, w, h);
    };
    glGenRenderbuffers(1, &g.ms_color);
    glBindRenderbuffer(GL_RENDERBUFFER, g.ms_color);
    storage(GL_RGBA8);
    glGenRenderbuffers(1, &g.ms_depth);
    glBindRenderbuffer(GL_RENDERBUFFER, g.ms_depth);
    storage(GL_DEPTH_COMPONENT24);
    glGenFramebuffers(1, &g.ms_fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, g.ms_fbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, g.ms_color);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, g.ms_depth);
    bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (ok && want > 0 && gles()) {
        glGenRenderbuffers(1, &g.resolve_color);
        glBindRenderbuffer(GL_RENDERBUFFER, g.resolve_color);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
        glGenFramebuffers(1, &g.resolve_fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, g.resolve_fbo);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, g.resolve_color);
        ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (!ok) {
        error = "no target of its own; the scene draws straight into the window";
        glDeleteFramebuffers(1, &g.ms_fbo);
        g.ms_fbo = 0;
        return false;
    }
    return true;
}

// Shadows come before the meshes that read them, opaque before sky so covered sky is not shaded,
// transparent meshes and lines last so they blend over both. After a full frame depth test,
// blending and culling are off and framebuffer 0 is bound.
void SceneRenderer::render(eng::Engine& e, int width, int height) {
    if (!gpu_ || width <= 0 || height <= 0) return;
    Gpu& g = *gpu_;
    stats_ = {};
    SceneView v = make_scene_view(e, width, height);  // the aspect is the window's at any scale
    // Wrapped each hour, as a float loses fine steps when it grows: 7250.5 becomes 50.5.
    time_ = static_cast<float>(std::fmod(e.time.real_time, 3600.0));
    stats_.camera = v.camera != nullptr;
    std::string error;
    make_targets(width, height, error);
    GLuint target = g.ms_fbo;
    const int sw = target ? g.ms_w : width, sh = target ? g.ms_h : height;

    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
    glCullFace(GL_BACK);
    glFrontFace(GL_CCW);
    glDepthMask(GL_TRUE);
    // Without a camera the window gets the zenith colour and nothing is collected; cached inline
    // meshes stay.
    if (!v.camera) {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, width, height);
        glClearColor(v.sky_zenith.x, v.sky_zenith.y, v.sky_zenith.z, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        return;
    }
    for (auto& [k, c] : g.custom) c.seen = false;
    collect(e, v);

    // GL writes depth only while the depth test is on, so this must precede the shadow pass too.
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    if (g.shadow_fbo) stats_.shadow_redrawn = update_shadow_map(v);

    glBindFramebuffer(GL_FRAMEBUFFER, target);
    glViewport(0, 0, sw, sh);
    glDepthMask(GL_TRUE);
    glClear(GL_DEPTH_BUFFER_BIT);  // the sky covers every pixel that keeps the far depth
    draw_items(v, opaque_);
    draw_sky(v, width, height);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // Opaque objects still hide transparent ones, but these leave no depth, so one does not cut
    // out another.
    glDepthMask(GL_FALSE);
    draw_items(v, transparent_);
    glDisable(GL_CULL_FACE);
    draw_lines(v);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glBindVertexArray(0);
    if (target) {
        // Multisampled pictures resolve at their own size (ES: into a plain one first); a smaller
        // picture is stretched smoothly over the window.
        GLuint from = target;
        if (g.resolve_fbo) {
            glBindFramebuffer(GL_READ_FRAMEBUFFER, target);
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, g.resolve_fbo);
            glBlitFramebuffer(0, 0, sw, sh, 0, 0, sw, sh, GL_COLOR_BUFFER_BIT, GL_NEAREST);
            from = g.resolve_fbo;
        }
        glBindFramebuffer(GL_READ_FRAMEBUFFER, from);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        // With samples and equal sizes this copy is itself the resolve on desktop GL; Low's 960 x
        // 540 into 1280 x 720 takes LINEAR.
        bool same = sw == width && sh == height;
        glBlitFramebuffer(0, 0, sw, sh, 0, 0, width, height, GL_COLOR_BUFFER_BIT, same ? GL_NEAREST : GL_LINEAR);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);

    // Inline meshes of objects that went away free their buffers.
    for (auto it = g.custom.begin(); it != g.custom.end();) {
        auto life = it->second.life.lock();
        // A filter whose renderer is only switched off is unseen but alive and keeps its mesh, so
        // showing it again costs no upload.
        if (!it->second.seen && (!life || life->destroyed || life->freed)) {
            release(it->second.mesh);
            it = g.custom.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace plat
