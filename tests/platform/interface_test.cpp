// Interface layout on the window: drawing order, presses landing on buttons, and image fills.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/interface.hpp"
#include "platform/ui_layout.hpp"
#include "support/engine_fixture.hpp"

namespace {

using eng::Rect;
using eng::Vec2;

// Fixture for the layout and press tests. place() builds rectangles, win() turns canvas points
// into window points, and the scenes go into the engine e that the base fixture supplies.
class Interface : public test::EngineTest {
protected:
    // Sets all five layout fields, so no test leans on a default. Where the two anchors differ on
    // an axis, size is added to the anchor span instead of being the whole extent: the panel
    // below, with anchors 0..1 and size -80, is 1280 - 80 = 1200 wide.
    eng::RectTransform& place(eng::Object& o, Vec2 amin, Vec2 amax, Vec2 pivot, Vec2 offset, Vec2 size) {
        auto& r = o.add_component<eng::RectTransform>();
        r.anchor_min = amin, r.anchor_max = amax, r.pivot = pivot, r.offset = offset, r.size = size;
        return r;
    }
    // Window point (0..1, y down) of a canvas point of the default 1280 x 720 canvas.
    static Vec2 win(float x, float y) { return {x / 1280, 1 - y / 720}; }
    // Working list handed to each ui_hit call, kept here so one vector serves them all.
    std::vector<eng::Canvas*> scratch;
};

// Walks a small scene and compares each reported rectangle with the engine's own canvas_rect(),
// then checks fixed numbers, so the two calculations cannot drift apart together unnoticed.
TEST_F(Interface, LayoutWalkAgreesWithTheEnginesCanvasRectangles) {
    auto& canvas = e.create_object("Canvas");
    auto& c = canvas.add_component<eng::Canvas>();
    place(canvas, {0, 0}, {0, 0}, {0, 0}, {500, 500}, {10, 10});  // a canvas's own rectangle is ignored
    auto& panel = canvas.add_child("panel");
    place(panel, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-80, -40});
    auto& group = panel.add_child("group");  // no rectangle: passes its parent's through
    auto& ok = group.add_child("ok");
    place(ok, {1, 0}, {1, 0}, {1, 0}, {-10, 10}, {200, 50});
    // A nested canvas starts a layout of its own: its children are placed in 640 x 360, not in the
    // outer 1280 x 720.
    auto& inner = canvas.add_child("inner canvas");
    inner.add_component<eng::Canvas>().reference_size = {640, 360};
    auto& corner = inner.add_child("corner");
    place(corner, {1, 1}, {1, 1}, {1, 1}, {0, 0}, {64, 36});
    // Switching off the parent must drop the child from the walk too, so neither name may turn up
    // in the order below.
    auto& hidden = canvas.add_child("hidden");
    hidden.add_child("under hidden");
    hidden.set_active(false);

    std::vector<std::pair<std::string, Rect>> seen;
    plat::ui_walk(c, [&](eng::Object& o, const Rect& r) { seen.emplace_back(o.name, r); });
    std::vector<std::string> order;
    for (auto& [n, r] : seen) {
        order.push_back(n);
        // Objects are looked up again by name, which works because every name in this scene is
        // different.
        eng::Object* o = e.find_any(n);
        // Canvases are left out because the walk gives them their full reference area, while the
        // one called Canvas also carries a rectangle at 500,500 that is meant to be ignored. The
        // group has no rectangle to compare with.
        if (auto* rt = o->get_component<eng::RectTransform>(); rt && !o->get_component<eng::Canvas>()) {
            EXPECT_EQ(r, rt->canvas_rect()) << n;
        }
    }
    // The order is the drawing order: a parent before its children, and siblings in the order they
    // were added, so later names paint over earlier ones.
    EXPECT_EQ(order, (std::vector<std::string>{"Canvas", "panel", "group", "ok", "inner canvas", "corner"}));
    EXPECT_EQ(seen[0].second, (Rect{0, 0, 1280, 720}));
    // Entry 2 is the group, which shows the panel's rectangle: centred on (640, 360) and 1200 x
    // 680 in size, so it starts at 640 - 600 = 40 and 360 - 340 = 20.
    EXPECT_EQ(seen[2].second, (Rect{40, 20, 1200, 680}));
    // The corner hangs by its own top right point from the top right of the inner canvas, so its
    // origin is 640 - 64 = 576 and 360 - 36 = 324.
    EXPECT_EQ(seen[5].second, (Rect{640 - 64, 360 - 36, 64, 36}));

    // Window points run down from the top and canvas points run up from the bottom, so only y is
    // flipped.
    EXPECT_EQ(plat::window_to_canvas({0, 0}, {1280, 720}), (Vec2{0, 720})) << "top left of the window";
    EXPECT_EQ(plat::window_to_canvas({1, 1}, {1280, 720}), (Vec2{1280, 0}));
}

// Separates the two results of a press: the graphic is the topmost thing under the point, the
// handler is the object that answers it. A graphic can be hit with no handler at all, and then the
// press stops there.
TEST_F(Interface, PressLandsOnTheTopmostGraphicAndReachesItsButton) {
    // Two canvases: the higher sort order draws on top even when it comes first in the scene.
    auto& top = e.create_object("Top");
    top.add_component<eng::Canvas>().sort_order = 5;
    auto& popup = top.add_child("popup");
    // Centred on the canvas, the popup covers x 440..840 and y 210..510. The press points further
    // down are chosen from these numbers.
    place(popup, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {400, 300});
    popup.add_component<eng::Image>();
    auto& ok = popup.add_child("ok");
    // Sits 20 above the popup's bottom edge, so it covers x 560..720 and y 230..290.
    place(ok, {0.5f, 0}, {0.5f, 0}, {0.5f, 0}, {0, 20}, {160, 60});
    ok.add_component<eng::Image>();
    ok.add_component<eng::Button>();
    auto& label = ok.add_child("label");
    // Anchors 0..1 with size 0 cover the parent exactly, so a press anywhere on the button meets
    // the icon first.
    place(label, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
    label.add_component<eng::Image>();  // an icon on the button

    auto& under = e.create_object("Under");
    under.add_component<eng::Canvas>();
    auto& big = under.add_child("big button");
    place(big, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
    big.add_component<eng::Image>();
    big.add_component<eng::Button>();
    auto& pad = under.add_child("pad");
    place(pad, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {200, 200});
    pad.add_component<eng::PointerEvents>();
    auto& ghost = under.add_child("ghost");  // a switched-off picture does not catch presses
    // Same rectangle as the pad and added after it, so with its picture switched on the ghost
    // would lie over the pad and take the press at (50, 50).
    place(ghost, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {200, 200});
    ghost.add_component<eng::Image>().set_enabled(false);

    std::vector<eng::Canvas*> canvases;
    plat::ui_canvases(e, canvases);
    // Stops the test here on a wrong count, since the next lines index the list.
    ASSERT_EQ(canvases.size(), 2u);
    // The list runs from back to front: Under, which keeps the default sort order, comes before
    // Top with 5, though Top was created first.
    EXPECT_EQ(&canvases[0]->object(), &under);
    EXPECT_EQ(&canvases[1]->object(), &top);

    struct Case {
        Vec2 at;
        eng::Object* graphic;
        eng::Object* handler;
    };
    const Case cases[] = {
        {win(640, 250), &label, &ok},       // the icon passes the press to its button
        {win(640, 400), &popup, nullptr},   // the popup blocks the big button under it
        {win(1200, 700), &big, &big},       // beside the popup
        {win(50, 50), &pad, &pad},          // pointer events without a picture
    };
    for (const Case& c : cases) {
        plat::UiHit hit = plat::ui_hit(e, c.at, scratch);
        EXPECT_EQ(hit.graphic, c.graphic) << c.at.x << "," << c.at.y;
        EXPECT_EQ(hit.handler, c.handler) << c.at.x << "," << c.at.y;
    }

    // The two switches build on each other: with Top gone the press reaches the big button, and
    // with Under's canvas off as well nothing is left to hit.
    top.set_active(false);
    EXPECT_EQ(plat::ui_hit(e, win(640, 400), scratch).handler, &big) << "a hidden canvas lets presses through";
    under.get_component<eng::Canvas>()->set_enabled(false);
    EXPECT_EQ(plat::ui_hit(e, win(640, 400), scratch).graphic, nullptr) << "nor does a switched-off one catch them";
}

// Shoelace formula: sums the cross products of neighbouring corners and halves the result. The
// modulo closes the outline from the last corner to the first, fabs makes either winding count the
// same, and n = 0 gives 0 without ever reaching the modulo.
float area(const Vec2* p, int n) {
    float a = 0;
    for (int i = 0; i < n; ++i) {
        const Vec2& u = p[i];
        const Vec2& v = p[(i + 1) % n];
        a += u.x * v.y - v.x * u.y;
    }
    return std::fabs(a) / 2;
}

// Compares the area of each fill polygon with amount x width x height. For Radial360 at 0.125 the
// sweep is 45 degrees and ends on a corner, leaving a triangle of 50 x 50 / 2 = 1250, which is
// 0.125 of 10000.
TEST(ImageFill, FilledPartCoversItsShareOfTheRectangle) {
    using eng::FillMethod;
    struct Case {
        FillMethod method;
        Rect rect;
        float amount;
    };
    // Radial shares match the area at these amounts: the sweep ends on a corner or an edge's middle.
    const Case cases[] = {
        {FillMethod::None, {10, 10, 100, 50}, 0.3f},       {FillMethod::Horizontal, {10, 10, 100, 50}, 0.3f},
        {FillMethod::Vertical, {10, 10, 100, 50}, 0.8f},   {FillMethod::Horizontal, {0, 0, 10, 10}, 0},
        {FillMethod::Radial360, {0, 0, 100, 100}, 0.125f}, {FillMethod::Radial360, {0, 0, 100, 100}, 0.25f},
        {FillMethod::Radial360, {0, 0, 100, 100}, 0.625f}, {FillMethod::Radial360, {0, 0, 100, 100}, 1},
        {FillMethod::Radial180, {0, 0, 200, 100}, 0.25f},  {FillMethod::Radial180, {0, 0, 200, 100}, 0.5f},
        {FillMethod::Radial180, {0, 0, 200, 100}, 1},      {FillMethod::Radial90, {0, 0, 100, 100}, 0.5f},
        {FillMethod::Radial90, {0, 0, 100, 100}, 1},       {FillMethod::Radial90, {0, 0, 100, 100}, 0},
    };
    for (const Case& c : cases) {
        Vec2 poly[12];
        int n = plat::fill_polygon(c.method, c.amount, c.rect, poly);
        // None ignores the amount: at 0.3 the 100 x 50 rectangle still has to give 5000, where
        // Horizontal gives 1500.
        float share = c.method == FillMethod::None ? 1 : c.amount;
        EXPECT_NEAR(area(poly, n), share * c.rect.width * c.rect.height, 0.5f)
            << eng::EnumNames<FillMethod>::names[static_cast<size_t>(c.method)] << " " << c.amount;
        // Area alone would also accept a polygon of the right size in the wrong place, so each
        // corner must lie in the rectangle too.
        for (int i = 0; i < n; ++i) EXPECT_TRUE(c.rect.contains(poly[i]));
    }

    // A quarter of a clockwise pie from the bottom is the lower left quarter.
    Vec2 poly[12];
    int n = plat::fill_polygon(FillMethod::Radial360, 0.25f, {0, 0, 100, 100}, poly);
    Vec2 mid{};
    // Averages the corners, dividing as it adds. Area cannot tell one quarter from another, but
    // this mean falls below 50 on both axes only for the lower left one.
    for (int i = 0; i < n; ++i) mid.x += poly[i].x / n, mid.y += poly[i].y / n;
    EXPECT_LT(mid.x, 50);
    EXPECT_LT(mid.y, 50);
    // The inner call fills poly before area() runs, because all arguments are evaluated first, and
    // passing poly itself only passes its address.
    EXPECT_NEAR(area(poly, plat::fill_polygon(FillMethod::Horizontal, 7, {0, 0, 10, 10}, poly)), 100, 1e-3f)
        << "amounts past 1 fill the whole image";
}

}  // namespace
