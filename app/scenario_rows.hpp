#pragma once
// Shared by the scenario runner's own rows (scenario_verbs.cpp, scenario_checks.cpp).
#include <string>

#include "app/scenario.hpp"

namespace app {

void register_builtin_verbs();
void register_builtin_checks();

// The words as the line wrote them, quoted words in quotes: for "expected ..." texts.
std::string describe_words(const ScenarioLine& l, Words w);

// Compares `v` with the comparison words of a value check (`[OP] V [TOL]`, a vector's `X Y Z
// [TOL]` or `AXIS [OP] V [TOL]`). `check` is the whole check, for the message.
bool compare_value(ScenarioRunner& r, const ScenarioLine& l, Words check, const ScenarioValue& v, Words tail,
                   CheckOutcome& out);

// The component of the class a "Class.member" word names, on the object at `path`, and the
// member's name; fails the line (null) when there is none.
eng::Component* member_of(ScenarioRunner& r, const ScenarioLine& l, std::string_view path, std::string_view w,
                          std::string_view& member);
// The static a "Class.field" word names; fails the line (null) when there is none.
const eng::StaticInfo* static_of(ScenarioRunner& r, const ScenarioLine& l, std::string_view w);

// Where a tap on `o` lands, through the same hit test as the mouse.
struct TapAim {
    bool drawn = false;         // on an active canvas
    eng::Vec2 window01;         // the centre of its drawn rectangle, 0..1 of the window from the top left
    eng::Vec2 canvas;           // the same point in its root canvas's units
    eng::Object* taker = nullptr;    // the button or pointer handler the hit test gives there
    eng::Object* graphic = nullptr;  // the topmost graphic there
};
TapAim aim_tap(eng::Engine& e, eng::Object& o);
// What stopped a tap: "taken by /Canvas/pause_panel/resume_btn", "covered by /Canvas/black_panel"
// (a graphic that takes no clicks) or "nothing there".
std::string tap_blocker(const TapAim& a);

}  // namespace app
