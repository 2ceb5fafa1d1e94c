/*
 * Builds scenes from JSON fixtures and compares the resulting object trees, references, materials
 * and error messages with expected ones. Two component types made for the tests are registered by
 * name, so the fixtures can use them and the tests can read their typed fields back. Most tests go
 * through the fixture class, which builds a scene without an engine and looks up objects by path.
 * A table of broken files drives one parameterised test for refusals. Further tests cover the
 * scene list, the installation of a scene in a running engine, and numbers that are too large for
 * their fields.
 */
#include "engine/scene_file.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace eng;

// A second component type beside the one below, so that a reference to a component of a given type
// has a real target.
struct SceneFileTestBody : Component {
    float mass = 1;
    Ref<Object> anchor;
};

// Has a field for each kind of value the fixtures fill in: plain values, object references, a list
// of them, a material and a component reference. The initial values differ from those the good
// scene is expected to set.
struct SceneFileTestThing : Behaviour {
    float speed = 1;
    int count = 0;
    bool flag = false;
    std::string label;
    Ref<Object> target;
    Ref<Object> other;
    Material* look = nullptr;
    List<Ref<Object>> targets;
    Ref<SceneFileTestBody> body;
};

// Runs before each test, but the initialiser of the static local runs once per process, so the
// classes are registered a single time. The strings are the names the JSON uses, so renaming one
// here means changing the fixtures too.
void register_test_classes() {
    static bool done = [] {
        register_class<SceneFileTestBody>("SceneFileTestBody")
            .field("mass", &SceneFileTestBody::mass)
            .field("anchor", &SceneFileTestBody::anchor);
        register_class<SceneFileTestThing>("SceneFileTestThing")
            .field("speed", &SceneFileTestThing::speed)
            .field("count", &SceneFileTestThing::count)
            .field("flag", &SceneFileTestThing::flag)
            .field("label", &SceneFileTestThing::label)
            .field("target", &SceneFileTestThing::target)
            .field("other", &SceneFileTestThing::other)
            .field("look", &SceneFileTestThing::look)
            .field("targets", &SceneFileTestThing::targets)
            .field("body", &SceneFileTestThing::body);
        return true;
    }();
    (void)done;
}

// MEDIBOT_SOURCE_DIR has to be defined as a string literal by the build, which makes the fixtures
// independent of the working directory.
const std::string kFixtures = std::string(MEDIBOT_SOURCE_DIR) + "/tests/fixtures/scenes";

class SceneFile : public ::testing::Test {
protected:
    void SetUp() override { register_test_classes(); }

    // Index 3 and the name "test scene" come from this entry and not from the file, so a test can
    // see that the builder carries them over. On refusal the result is null and error holds the
    // reason.
    std::unique_ptr<Scene> build(const std::string& assets, const std::string& file, std::string& error) {
        return make_file_scene_builder(assets)(SceneEntry{3, "test scene", file}, error);
    }

    // Throws when nothing matches, so a wrong path fails the test with a message and the caller
    // always gets a valid reference. The path must start with "/", because its first character is
    // dropped unseen.
    static Object& at(Scene& s, std::string_view path) {
        // "/A/B/C": first root named A, then first children by name.
        path.remove_prefix(1);
        // With a single name slash is npos, and substr(0, npos) is then the whole name.
        size_t slash = path.find('/');
        Object* cur = nullptr;
        for (auto& r : s.roots)
            if (r->name == path.substr(0, slash)) {
                cur = r.get();
                break;
            }
        if (cur && slash != std::string_view::npos) cur = cur->find_path(path.substr(slash + 1));
        if (!cur) throw std::runtime_error("no object " + std::string(path));
        return *cur;
    }
    // i counts only the components that are a T or derive from it, in the order they sit on the
    // object. comp<T>(o, 1) is thus the second T, whatever other components stand between.
    template <class T>
    static T& comp(Object& o, size_t i = 0) {
        std::vector<T*> found;
        for (auto& c : o.components())
            if (auto* t = dynamic_cast<T*>(c.get())) found.push_back(t);
        if (i >= found.size()) throw std::runtime_error("no such component on " + o.path());
        return *found[i];
    }
};

TEST_F(SceneFile, BuildsPrefabsOverridesReferencesAndMaterials) {
    std::string error;
    auto s = build(kFixtures + "/good", "scenes/good.json", error);
    ASSERT_TRUE(s) << error;
    EXPECT_EQ(s->name, "test scene");
    EXPECT_EQ(s->index, 3);
    EXPECT_EQ(s->file, "scenes/good.json");

    // The scene's own "day" wins over materials.json; "night" comes from materials.json.
    ASSERT_TRUE(s->sky);
    // Compares pointers: the sky must be the scene's own material object, not an equal copy.
    EXPECT_EQ(s->sky, s->material("day"));
    EXPECT_EQ(s->sky->color, (Color{0.5f, 0.25f, 0.75f, 1}));
    EXPECT_EQ(s->sky->texture, "sky_day");
    EXPECT_EQ(s->sky->tiling, (Vec2{2, 3}));
    EXPECT_EQ(s->sky->offset, (Vec2{0.5f, 0}));
    EXPECT_FLOAT_EQ(s->sky->emission, 0.25f);
    ASSERT_TRUE(s->material("night"));
    EXPECT_EQ(s->material("night")->texture, "sky_night");

    std::vector<std::string> roots;
    for (auto& r : s->roots) roots.push_back(r->name);
    EXPECT_THAT(roots, ::testing::ElementsAre("Game", "Canvas", "Car", "Car 2"));

    Object& game = at(*s, "/Game");
    EXPECT_EQ(game.tag, "GameController");
    EXPECT_EQ(game.local_position(), (Vec3{1, 2, 3}));
    EXPECT_NEAR(game.local_euler_angles().y, 90, 1e-3);
    EXPECT_EQ(game.local_scale(), (Vec3{2, 2, 2}));

    Object& panel = at(*s, "/Canvas/pause  panel");
    Object& wheel = at(*s, "/Car/Body/Wheel");
    // These fields cover each kind of value once, and the references lead both to the object
    // itself and to objects elsewhere in the tree.
    auto& t = comp<SceneFileTestThing>(game);
    EXPECT_FLOAT_EQ(t.speed, 2.5f);
    EXPECT_EQ(t.count, 3);
    EXPECT_TRUE(t.flag);
    EXPECT_EQ(t.label, "hello");
    EXPECT_EQ(t.target.get(), &panel);  // a later object, two blanks in its name
    EXPECT_EQ(t.other.get(), &game);
    EXPECT_EQ(t.look, s->material("night"));
    ASSERT_EQ(t.targets.size(), 3);
    EXPECT_EQ(t.targets[0].get(), &wheel);
    EXPECT_EQ(t.targets[1].get(), &at(*s, "/Car"));
    // An empty entry keeps its place in the list, so the size stays 3 and later indexes would not
    // shift.
    EXPECT_FALSE(t.targets[2]);

    // Relative paths from a child: up two, and to a sibling.
    EXPECT_FALSE(panel.active_self());
    auto& pt = comp<SceneFileTestThing>(panel);
    EXPECT_FALSE(pt.enabled());
    EXPECT_EQ(pt.target.get(), &game);
    EXPECT_EQ(pt.other.get(), &at(*s, "/Canvas/Title"));

    // An unnamed instance keeps its prefab root's name.
    EXPECT_EQ(comp<SceneFileTestBody>(at(*s, "/Canvas/WheelRoot")).anchor.get(), &at(*s, "/Canvas/WheelRoot"));

    // Instance keys, root override and an added component.
    Object& car = at(*s, "/Car");
    EXPECT_EQ(car.local_position(), (Vec3{10, 0, 0}));
    EXPECT_EQ(car.tag, "Vehicle");
    EXPECT_FALSE(car.keep_across_loads);
    // Index 0 is the component the prefab brings, and index 1 further down is the one the scene
    // adds. The prefab's references must lead into this instance.
    EXPECT_EQ(comp<SceneFileTestThing>(car, 0).target.get(), &wheel);
    EXPECT_EQ(comp<SceneFileTestThing>(car, 0).body.get(), &comp<SceneFileTestBody>(wheel));
    EXPECT_EQ(comp<SceneFileTestThing>(car, 1).target.get(), &game);

    // Nested prefab: the scene's override beats the prefab's value; the car prefab's
    // override of the wheel reaches up to the car root.
    EXPECT_FALSE(wheel.active_self());
    EXPECT_EQ(wheel.local_position(), (Vec3{0, -1, 0}));
    // The override gives 2, while the second instance further down still has the prefab's 0.5.
    EXPECT_FLOAT_EQ(comp<SceneFileTestBody>(wheel).mass, 2);
    EXPECT_EQ(comp<SceneFileTestBody>(wheel).anchor.get(), &car);

    // The second instance is its own copy, untouched by the first one's overrides.
    Object& car2 = at(*s, "/Car 2");
    Object& wheel2 = at(*s, "/Car 2/Body/Wheel");
    EXPECT_TRUE(car2.keep_across_loads);
    EXPECT_EQ(car2.tag, "car");
    EXPECT_TRUE(wheel2.active_self());
    EXPECT_FLOAT_EQ(comp<SceneFileTestBody>(wheel2).mass, 0.5f);
    EXPECT_EQ(comp<SceneFileTestBody>(wheel2).anchor.get(), &car2);
    EXPECT_EQ(comp<SceneFileTestThing>(car2).target.get(), &wheel2);
    // The component added to the first car must not turn up here, which it would if both instances
    // shared one prefab tree.
    EXPECT_EQ(car2.components().size(), 1u);

    // Built, not installed: nothing is active in the hierarchy yet.
    EXPECT_FALSE(game.active_in_hierarchy());
    EXPECT_FALSE(car.active_in_hierarchy());
}

// One file that must be refused, with pieces of the message it must give. Pieces are used because
// some messages also contain an absolute path or further detail between them.
struct BrokenCase {
    const char* file;
    std::vector<const char*> parts;  // each must appear in the one-line message
};

// GoogleTest finds this by argument type and prints the file name for a failing parameter instead
// of the raw bytes of the struct.
void PrintTo(const BrokenCase& c, std::ostream* os) { *os << c.file; }

// Joins the scene helpers with a parameter, so that build is available in the TEST_P below.
class SceneFileBroken : public SceneFile, public ::testing::WithParamInterface<BrokenCase> {};

TEST_P(SceneFileBroken, RefusesWithOneClearLine) {
    const BrokenCase& c = GetParam();
    std::string error;
    auto s = build(kFixtures + "/broken", c.file, error);
    EXPECT_FALSE(s);
    // Callers log the message as one line, so a line break inside it counts as a failure even when
    // all the parts are present.
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    // Every message starts with the full path of the assets folder, including the one for a file
    // name that points outside it.
    EXPECT_THAT(error, ::testing::StartsWith(kFixtures + "/broken/"));
    for (const char* p : c.parts) EXPECT_THAT(error, ::testing::HasSubstr(p));
}

// One row per rule, each file breaking a single one, so that the message can be tied to its cause.
// To add a row, give its file a distinct base name, since the test names are made from it.
const BrokenCase kBroken[] = {
    {"scenes/absent.json", {"scenes/absent.json: file not found"}},
    {"../outside.json", {"must be inside the assets folder"}},
    {"scenes/bad_json.json", {"scenes/bad_json.json: line 3, column 18: invalid JSON"}},
    {"scenes/unknown_top_key.json", {"unknown_top_key.json: key \"object\": unknown key"}},
    {"scenes/missing_name.json", {"missing_name.json: objects[0]: missing key \"name\""}},
    {"scenes/unknown_object_key.json", {"/Game object, key \"positon\": unknown key"}},
    {"scenes/bad_position.json", {"/Game object, key \"position\": "}},
    {"scenes/keep_child.json", {"/Canvas/Ads object, key \"keep\": only root objects"}},
    {"scenes/unknown_component.json",
     {"unknown_component.json: /Game object, component SceneFileTestNope: unknown component type"}},
    {"scenes/unknown_field.json",
     {"/Game object, component SceneFileTestThing, field \"sped\": unknown field", "\"speed\""}},
    {"scenes/wrong_type.json", {"/Game object, component SceneFileTestThing, field \"speed\": expected"}},
    {"scenes/dangling.json",
     {"dangling.json: /Game object, component SceneFileTestThing, field \"target\": no object at path "
      "\"/Canvas/pausepanel\""}},
    {"scenes/bad_path_form.json", {"field \"target\": object path \"Canvas\" must start with"}},
    {"scenes/above_root.json", {"field \"target\": path \"../../Canvas\" goes above the scene root"}},
    {"scenes/scene_itself.json", {"field \"target\": path \"..\" names the scene itself"}},
    {"scenes/wrong_component.json", {"/Game object, component SceneFileTestThing, field \"body\": ", "/Canvas"}},
    {"scenes/unknown_material.json", {"field \"look\": unknown material \"dusk\""}},
    {"scenes/unknown_sky.json", {"unknown_sky.json: key \"sky\": unknown material \"dusk\""}},
    {"scenes/bad_material.json", {"material \"day\", key \"colour\": unknown key"}},
    {"scenes/missing_prefab.json",
     {"missing_prefab.json: /Car object, key \"prefab\": ", "prefabs/nothere.json: file not found"}},
    {"scenes/prefab_cycle.json",
     {"prefab cycle: prefabs/cycle_a.json -> prefabs/cycle_b.json -> prefabs/cycle_a.json"}},
    {"scenes/prefab_absolute.json",
     {"prefabs/absolute.json (prefab used at /Car in ",
      "scenes/prefab_absolute.json): /Car object, component "
      "SceneFileTestThing, field \"target\": ",
      "a prefab cannot name"}},
    {"scenes/prefab_leaves.json",
     {"/Game/Car object, component SceneFileTestThing, field \"target\": ", "leaves the prefab"}},
    {"scenes/prefab_bad_json.json", {"prefabs/bad.json (prefab used at /Car in ", "line 3, column 10: invalid JSON"}},
    {"scenes/override_missing.json",
     {"/Car object, key \"overrides\": no object at \"Body/Whel\" in prefab prefabs/car.json"}},
    {"scenes/override_field.json",
     {"override_field.json: /Car/Body/Wheel object, component SceneFileTestBody, field \"mas\": unknown field"}},
    {"scenes/override_no_component.json",
     {"/Car/Body object, component SceneFileTestBody (override): the object "
      "has no component SceneFileTestBody"}},
    {"scenes/too_deep.json", {"/N199/N200 object: objects nested more than 200 deep"}},
    {"scenes/instance_key.json", {"/Car object, key \"children\": unknown key of a prefab instance"}},
};

// Test names may hold only letters, digits and underscores and must be unique within the suite, so
// each is derived from its file: "scenes/bad_json.json" becomes "bad_json" and "../outside.json"
// becomes "outside".
INSTANTIATE_TEST_SUITE_P(SceneFile, SceneFileBroken, ::testing::ValuesIn(kBroken),
                         [](const ::testing::TestParamInfo<BrokenCase>& i) {
                             std::string n = i.param.file;
                             // Without a slash rfind gives npos, and npos + 1 wraps to 0, which
                             // keeps the whole string.
                             n = n.substr(n.rfind('/') + 1);
                             n = n.substr(0, n.find('.'));
                             std::string out;
                             // isalnum is undefined for negative values, which a plain char can
                             // have, hence the cast.
                             for (char ch : n) out += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             return out.empty() ? std::string("outside") : out;
                         });

TEST_F(SceneFile, SceneListKeepsExactNamesInIndexOrder) {
    Log log;
    log.echo = false;
    auto list = load_scene_list(kFixtures + "/good", log);
    EXPECT_TRUE(log.lines().empty());
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].index, 0);
    EXPECT_EQ(list[0].name, "good");
    EXPECT_EQ(list[1].index, 1);
    // The two blanks must survive, because a scene is looked up by its exact name.
    EXPECT_EQ(list[1].name, "main  menu");
    EXPECT_EQ(list[1].file, "scenes/menu.json");
}

TEST_F(SceneFile, SceneListLogsEachBadEntryAndKeepsTheRest) {
    Log log;
    log.echo = false;
    const std::string file = kFixtures + "/list_bad/scenes.json";
    auto list = load_scene_list(kFixtures + "/list_bad", log);
    std::vector<std::string> names;
    for (auto& e : list) names.push_back(e.name);
    // A missing scene file is reported but kept: loading it fails later with the engine's own message.
    EXPECT_THAT(names, ::testing::ElementsAre("first", "gone"));
    std::vector<std::string> errors;
    for (auto& l : log.lines()) {
        EXPECT_EQ(l.level, LogLevel::Error);
        errors.push_back(l.text);
    }
    using ::testing::HasSubstr;
    // ElementsAre also fixes the number and the order of the messages: six, in the order of the
    // entries. HasSubstr is used where the text around the expected part is left open.
    EXPECT_THAT(errors, ::testing::ElementsAre(
                            file + ": scenes[1] (\"no file\"): missing key \"file\"",
                            file + ": scenes[2] (\"again\"), key \"index\": index 0 is already taken",
                            HasSubstr(file + ": scenes[3] (\"typo\"), key \"fiel\": unknown key"),
                            file + ": scenes[4] (\"first\"), key \"name\": name \"first\" is already taken",
                            HasSubstr(file + ": scenes[5] (\"gone\"), key \"file\": "),
                            HasSubstr(file + ": scenes[6] (\"outside\"), key \"file\": expected a file inside")));
}

TEST_F(SceneFile, SceneListFileProblemsAreOneLine) {
    Log log;
    log.echo = false;
    // A list that cannot be read gives an empty result and a log line, not an exception, so the
    // caller has to treat an empty list as a possible failure.
    EXPECT_TRUE(load_scene_list(kFixtures + "/list_json", log).empty());
    EXPECT_TRUE(log.has_part(kFixtures + "/list_json/scenes.json: line 3, column 22: invalid JSON"));
    // Cleared so that the next check sees the messages of the second call alone.
    log.clear();
    EXPECT_TRUE(load_scene_list(kFixtures + "/nowhere", log).empty());
    EXPECT_TRUE(log.has(kFixtures + "/nowhere/scenes.json: file not found"));
}

TEST_F(SceneFile, EngineInstallsAFileSceneAndKeepsTheRunningOneOnRefusal) {
    Engine e;
    e.log.echo = false;
    e.assets_dir = kFixtures + "/good";
    // The builder gets the same folder as the engine, so that scene files and other assets are
    // looked up in one place.
    e.builder = make_file_scene_builder(e.assets_dir);
    ASSERT_TRUE(e.open_scene_now(SceneEntry{0, "good", "scenes/good.json"}));
    Object* panel = e.find_path("/Canvas/pause  panel");
    ASSERT_TRUE(panel);
    // Installing is what makes objects active in the hierarchy; after building alone this same
    // object is still inactive.
    EXPECT_TRUE(e.find_path("/Game")->active_in_hierarchy());
    EXPECT_FALSE(panel->active_in_hierarchy());
    // The override in the scene switched off the first car's wheel. The wheel of the second
    // instance stays on.
    EXPECT_FALSE(e.find_path("/Car/Body/Wheel")->active_in_hierarchy());
    EXPECT_TRUE(e.find_path("/Car 2/Body/Wheel")->active_in_hierarchy());

    EXPECT_FALSE(e.open_scene_now(SceneEntry{5, "broken", "scenes/absent.json"}));
    EXPECT_TRUE(e.log.has_part("scenes/absent.json: file not found"));
    EXPECT_EQ(e.scene().name, "good");
    // The same pointer as before shows that the running scene was left in place, not torn down and
    // built again.
    EXPECT_EQ(e.find_path("/Canvas/pause  panel"), panel);
}

// Numbers that the value they go into cannot hold are refused with their place, never converted
// (the conversion would be undefined, wrap, or make an infinite value).
TEST_F(SceneFile, NumbersOutsideTheirFieldsRangeAreRefused) {
    const std::string assets = kFixtures + "/good";
    struct Case {
        const char* component;
        const char* part;
    };
    // 1e39 is above the largest float, about 3.4e38, but fits in a double, so it parses as valid
    // JSON and has to be caught when it is stored. 4294967297 is 2 to the 32nd plus 1: cut to 32
    // bits it would become 1, a perfectly valid direction, and the mistake would pass unseen.
    const Case cases[] = {
        {R"({"type": "MeshFilter", "fields": {"mesh": {"vertices": [[0, 1e39, 0]], "indices": []}}})",
         "mesh.vertices[0]: expected a vector [x, y, z]"},
        {R"({"type": "SphereCollider", "fields": {"radius": 1e39}})", "radius: expected a finite number"},
        {R"({"type": "SphereCollider", "fields": {"material": {"bounciness": 1e300}}})",
         "physics material bounciness: expected a finite number"},
        {R"({"type": "CapsuleCollider", "fields": {"direction": 4294967297}})",
         "direction: expected 0 (x), 1 (y) or 2 (z)"},
        {R"({"type": "Button", "fields": {"on_click": [{"target": ".", "call": "Director.set_speed", "arg": 1e39}]}})",
         "number outside the range of a float"},
        {R"({"type": "SceneFileTestThing", "fields": {"count": 4294967297}})", "integer outside the 32-bit range"},
    };
    for (const Case& c : cases) {
        // Wraps the component in the smallest scene that can hold it: one root object named Thing,
        // which is the place the messages must name.
        std::string text = std::string(R"({"objects": [{"name": "Thing", "components": [)") + c.component + "]}]}";
        std::string error;
        // The scene text is handed over directly, so a case needs no fixture file of its own; the
        // file name in the entry turns up in the message.
        EXPECT_FALSE(build_scene_from_text(assets, SceneEntry{4, "n", "scenes/n.json"}, text, error)) << c.component;
        EXPECT_THAT(error, ::testing::HasSubstr("scenes/n.json: /Thing object, component ")) << error;
        EXPECT_THAT(error, ::testing::HasSubstr(c.part)) << error;
    }
}

}  // namespace
