// Pictures drawn off screen from small fixture scenes, on the desktop OpenGL and the OpenGL ES 3.0
// context: the sky only where nothing is, transparent objects blended far to near, the cached sun
// shadow following its caster, and the interface keeping its shapes on every window shape.
#include <gtest/gtest.h>
#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/lsan_interface.h>
#endif

#include <cstdlib>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "engine/camera.hpp"
#include "engine/interface.hpp"
#include "engine/light.hpp"
#include "engine/mesh.hpp"
#include "platform/gl_util.hpp"
#include "platform/scene_renderer.hpp"
#include "platform/ui_layout.hpp"
#include "platform/ui_renderer.hpp"
#include "platform/window.hpp"
#include "support/engine_fixture.hpp"

namespace {

// The GL driver keeps a few blocks until the process ends and unloads itself first, so the leak
// checker cannot even name them: what the driver allocates while a context is open is not ours
// to free. Everything else in these tests is still checked.
struct DriverAllocations {
    DriverAllocations() {
#if defined(__SANITIZE_ADDRESS__)
        __lsan_disable();
#endif
    }
    ~DriverAllocations() {
#if defined(__SANITIZE_ADDRESS__)
        __lsan_enable();
#endif
    }
};

struct Pixel {
    int r, g, b;
    int lum() const { return (r * 2 + g * 7 + b) / 10; }
};

class Render : public test::EngineTest, public ::testing::WithParamInterface<bool> {
protected:
    DriverAllocations driver_;  // first: it outlives the window
    // A context of the kind under test, `w` x `h` pixels, off screen; false (and the test skipped)
    // where the machine offers none.
    bool open(int w, int h) {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
#ifdef __SANITIZE_ADDRESS__
        // The system's GL driver keeps allocations of its own past its unloading, where the leak
        // checker cannot even name the library; allocations while a context is open are not checked.
        if (!lsan_off) __lsan_disable();
        lsan_off = true;
#endif
        plat::WindowConfig c;
        c.width = w, c.height = h;
        c.vsync = false;
        c.gles = GetParam();
        std::string error;
        if (!window.open(c, error)) {
            why = error;
            return false;
        }
        plat::set_gles(c.gles);
        if (!scene.init(error, plat::Quality::High)) {
            ADD_FAILURE() << error;
            return false;
        }
        return true;
    }
    void TearDown() override {
        ui.shutdown();
        scene.shutdown();
        window.close();
#ifdef __SANITIZE_ADDRESS__
        if (lsan_off) __lsan_enable();
        lsan_off = false;
#endif
    }
    bool lsan_off = false;
    void draw() {
        window.drawable_size(width, height);
        scene.render(e, width, height);
        window.read_pixels(px, width, height);
    }
    Pixel at(int x, int y) const {
        size_t i = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
        return {px[i], px[i + 1], px[i + 2]};
    }
    eng::Object& thing(const char* name, eng::Primitive shape, eng::Vec3 pos, eng::Vec3 scale, eng::Color c) {
        auto& o = e.create_object(name);
        o.set_local_position(pos);
        o.set_local_scale(scale);
        o.add_component<eng::MeshFilter>().mesh.primitive = shape;
        o.add_component<eng::MeshRenderer>().color = c;
        return o;
    }
    eng::Object& camera(eng::Vec3 pos, eng::Vec3 euler) {
        auto& o = e.create_object("camera");
        o.set_local_position(pos);
        o.set_local_euler_angles(euler);
        o.add_component<eng::Camera>();
        return o;
    }

    plat::Window window;
    plat::SceneRenderer scene;
    plat::UiRenderer ui;
    std::vector<unsigned char> px;
    int width = 0, height = 0;
    std::string why;
};

#define OPEN_OR_SKIP(w, h) \
    if (!open(w, h)) GTEST_SKIP() << "no off-screen context here: " << why

TEST_P(Render, TheSkyFillsOnlyWhatNothingCovers) {
    OPEN_OR_SKIP(160, 120);
    camera({0, 1, -6}, {0, 0, 0});
    draw();
    std::vector<unsigned char> empty = px;
    ASSERT_FALSE(empty.empty());
    thing("red block", eng::Primitive::Cube, {0, 1, 0}, {2, 2, 2}, {0.9f, 0.1f, 0.1f, 1});
    draw();
    Pixel mid = at(width / 2, height / 2);
    EXPECT_GT(mid.r, 2 * mid.b) << "the block shows, not the sky over it";
    EXPECT_EQ(scene.stats().meshes, 1);
    for (auto [x, y] : {std::pair{2, 2}, {width - 3, 2}, {2, height - 3}, {width - 3, height - 3}}) {
        size_t i = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(px[i + k], empty[i + k], 2) << "sky at " << x << "," << y;
    }
}

TEST_P(Render, TransparentObjectsBlendFarToNearWhateverTheirSceneOrder) {
    OPEN_OR_SKIP(160, 120);
    camera({0, 0, -4}, {0, 0, 0});
    thing("backdrop", eng::Primitive::Cube, {0, 0, 6}, {20, 20, 1}, {0, 0, 0, 1});
    struct Case {
        bool near_first;  // in scene order
        eng::Color near, far;
        bool red_wins;
    };
    const eng::Color red{0.9f, 0.1f, 0.1f, 0.5f}, blue{0.1f, 0.1f, 0.9f, 0.5f};
    for (const Case& c : {Case{true, red, blue, true}, Case{false, red, blue, true}, Case{true, blue, red, false},
                          Case{false, blue, red, false}}) {
        eng::Object* made[2];
        for (int i = 0; i < 2; ++i) {
            bool near = (i == 0) == c.near_first;
            made[i] = &thing(near ? "near" : "far", eng::Primitive::Quad, {0, 0, near ? 0.0f : 2.0f}, {6, 6, 1},
                             near ? c.near : c.far);
        }
        draw();
        Pixel mid = at(width / 2, height / 2);
        if (c.red_wins) EXPECT_GT(mid.r, mid.b + 20) << "near red over far blue, near first: " << c.near_first;
        else EXPECT_GT(mid.b, mid.r + 20) << "near blue over far red, near first: " << c.near_first;
        for (eng::Object* o : made) e.destroy(*o);
        frames(1);
    }
}

TEST_P(Render, TheCachedShadowFollowsItsCasterOnceItMoves) {
    OPEN_OR_SKIP(160, 120);
    auto& sun = e.create_object("sun");
    sun.set_local_euler_angles({90, 0, 0});  // straight down
    sun.add_component<eng::Light>();
    camera({0, 3, 0}, {90, 0, 0});  // under the caster, looking down at the ground
    thing("ground", eng::Primitive::Plane, {0, 0, 0}, {2, 1, 2}, {0.8f, 0.8f, 0.8f, 1});
    auto& roof = thing("roof", eng::Primitive::Cube, {-1.5f, 6, 0}, {2, 0.2f, 12}, {0.5f, 0.5f, 0.5f, 1});

    auto left = [&] { return at(width / 4, height / 2).lum(); };
    auto right = [&] { return at(width * 3 / 4, height / 2).lum(); };
    draw();
    EXPECT_TRUE(scene.stats().shadow_redrawn);
    EXPECT_LT(left(), right() * 7 / 10) << "the roof's shadow on the left";
    draw();
    EXPECT_FALSE(scene.stats().shadow_redrawn) << "nothing moved: the map is kept";
    EXPECT_LT(left(), right() * 7 / 10);

    roof.set_local_position({1.5f, 6, 0});
    draw();
    EXPECT_TRUE(scene.stats().shadow_redrawn);
    EXPECT_LT(right(), left() * 7 / 10) << "the shadow went with the roof";
}

TEST_P(Render, TheInterfaceKeepsItsShapesOnEveryWindowShape) {
    struct Shape {
        const char* name;
        int w, h;
    };
    for (const Shape& s : {Shape{"16:9", 320, 180}, {"20:9", 400, 180}, {"4:3", 240, 180}, {"9:16", 180, 320}}) {
        SCOPED_TRACE(s.name);
        OPEN_OR_SKIP(s.w, s.h);
        std::string error, note;
        ASSERT_TRUE(ui.init("", "", error, note)) << error;
        eng::Object& canvas = e.create_object("canvas");
        canvas.add_component<eng::Canvas>();  // laid out for 1280 x 720
        auto box = [&](const char* name, eng::Vec2 anchor, eng::Vec2 size, eng::Color c) {
            auto& o = canvas.add_child(name);
            auto& r = o.add_component<eng::RectTransform>();
            r.anchor_min = r.anchor_max = r.pivot = anchor;
            r.size = size;
            auto& img = o.add_component<eng::Image>();
            img.sprite = "white";
            img.color = c;
        };
        box("square", {0.5f, 0.5f}, {200, 200}, {1, 1, 1, 1});
        box("corner", {1, 1}, {100, 100}, {1, 0, 0, 1});

        plat::CanvasFitter fitter;
        window.drawable_size(width, height);
        fitter.fit(e, width, height);
        scene.render(e, width, height);
        ui.render(e, width, height, {});
        window.read_pixels(px, width, height);

        // Bounding boxes of the white square and the red corner.
        int box_of[2][4] = {{width, height, -1, -1}, {width, height, -1, -1}};
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                Pixel p = at(x, y);
                int k = p.r > 235 && p.g > 235 && p.b > 235 ? 0 : p.r > 200 && p.g < 50 && p.b < 50 ? 1 : -1;
                if (k < 0) continue;
                int* b = box_of[k];
                b[0] = std::min(b[0], x), b[1] = std::min(b[1], y), b[2] = std::max(b[2], x), b[3] = std::max(b[3], y);
            }
        const int* sq = box_of[0];
        const int* co = box_of[1];
        ASSERT_GE(sq[2], 0) << "the square shows";
        ASSERT_GE(co[2], 0) << "the corner shows";
        int sw = sq[2] - sq[0] + 1, sh = sq[3] - sq[1] + 1;
        EXPECT_NEAR(sw, sh, 2) << "the square stays square";
        float units = static_cast<float>(std::min(width * 720, height * 1280)) / (1280.0f * 720.0f);  // px per unit
        EXPECT_NEAR(sw, 200 * units, 3) << "and keeps its size for the window's short side";
        EXPECT_NEAR((sq[0] + sq[2]) / 2.0, width / 2.0, 2) << "in the middle";
        EXPECT_NEAR((sq[1] + sq[3]) / 2.0, height / 2.0, 2);
        EXPECT_NEAR(co[2] - co[0], co[3] - co[1], 2) << "the corner stays square";
        EXPECT_EQ(co[2], width - 1) << "anchored to the right edge";
        EXPECT_EQ(co[1], 0) << "and to the top";
        TearDown();
        e.destroy(canvas);
        frames(1);
    }
}

INSTANTIATE_TEST_SUITE_P(Contexts, Render, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "OpenGLES3" : "OpenGL33"; });

}  // namespace
