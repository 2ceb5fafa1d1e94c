// The synthesized sounds on a buffer, what the scene's sources feed them, and what the renderer
// takes from a scene (camera, sky, sun).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/audio.hpp"
#include "engine/camera.hpp"
#include "engine/light.hpp"
#include "platform/audio_device.hpp"
#include "platform/scene_view.hpp"
#include "platform/synth.hpp"
#include "support/engine_fixture.hpp"

namespace {

using plat::Mixer;
using plat::Sound;
using plat::SourceFeed;

// Frames per second, used both to build the mixers and to turn seconds into frames, so the
// durations in these tests are true only while the two agree.
constexpr int kRate = 48000;

struct Level {
    float rms = 0, peak = 0;
    bool finite = true;
};

// Mixing is also what moves the mixer's time on, so several tests call this and drop the result
// just to skip ahead.
Level listen(Mixer& m, float seconds) {
    int frames = static_cast<int>(seconds * kRate);
    // Two floats per frame, left and right interleaved.
    std::vector<float> buf(static_cast<size_t>(frames) * 2);
    m.mix(buf.data(), frames);
    Level l;
    double sum = 0;
    for (float v : buf) {
        // Tracked separately because peak cannot show a NaN: std::max keeps its first argument
        // when the comparison with NaN is false.
        l.finite = l.finite && std::isfinite(v);
        l.peak = std::max(l.peak, std::fabs(v));
        // Summed in double, since four seconds already add up 384000 samples.
        sum += static_cast<double>(v) * v;
    }
    l.rms = static_cast<float>(std::sqrt(sum / static_cast<double>(buf.size())));
    return l;
}

// Every feed made here has the same key, so the mixer takes them for one source. A test that wants
// a second source has to change the key.
SourceFeed feed(const char* clip, float volume = 1, int play_count = 1, bool loop = false) {
    SourceFeed f;
    f.key = 42;
    f.play_count = play_count;
    f.recipe = plat::recipe_for_clip(clip);
    f.volume = volume;
    f.loop = loop;
    return f;
}

// Kinds are picked from words inside the clip name, whatever the case or the text around them. A
// name with no known word falls back to a blip whose seed depends on the name.
TEST(Synth, ClipNamesPickTheirKindOfSound) {
    struct Case {
        const char* clip;
        Sound sound;
    };
    const Case cases[] = {{"Siren", Sound::Siren},           {"ambulance_siren_loop", Sound::Siren},
                          {"bg_music", Sound::Music},        {"MainTheme", Sound::Music},
                          {"button_click", Sound::Click},    {"whoosh", Sound::Whoosh},
                          {"car_engine", Sound::Engine},     {"typing", Sound::Tick},
                          {"level_complete", Sound::Success}, {"level_fail", Sound::Failure},
                          {"footstep", Sound::Step},         {"marker_ding", Sound::Chime},
                          {"zzq", Sound::Blip}};
    for (const Case& c : cases) EXPECT_EQ(plat::recipe_for_clip(c.clip).sound, c.sound) << c.clip;
    EXPECT_NE(plat::recipe_for_clip("zzq").seed, plat::recipe_for_clip("zzr").seed) << "names colour their blip";
}

TEST(Synth, SourcesSoundWhileFedAndFadeWhenGone) {
    Mixer m(kRate);
    EXPECT_EQ(listen(m, 0.05f).peak, 0) << "silent with nothing playing";

    SourceFeed siren = feed("siren");
    m.submit(&siren, 1);
    Level on = listen(m, 0.5f);
    EXPECT_GT(on.rms, 0.05f);
    EXPECT_LE(on.peak, 1.0f);
    EXPECT_TRUE(on.finite);

    // A steady sound runs on while its source plays.
    m.submit(&siren, 1);
    EXPECT_GT(listen(m, 4.0f).rms, 0.05f);

    m.submit(nullptr, 0);  // stopped or switched off
    // Lets the fade pass unheard; the next slice is the one that has to be quiet.
    listen(m, 0.1f);
    EXPECT_LT(listen(m, 0.05f).peak, 1e-3f) << "fades out within a tenth of a second";
    EXPECT_EQ(m.active_voices(), 0);
}

// A changed play count is what starts a one-shot again; submitting the same count any number of
// times does not.
TEST(Synth, OneShotPlaysOnceAndAgainOnlyWhenPlayedAgain) {
    Mixer m(kRate);
    SourceFeed click = feed("button_click");
    m.submit(&click, 1);
    EXPECT_GT(listen(m, 0.03f).peak, 0.05f);
    // Runs past the end of the click, so that sound in the next slice could only come from a
    // repeat.
    listen(m, 0.2f);
    m.submit(&click, 1);  // still marked playing by the engine
    EXPECT_LT(listen(m, 0.1f).peak, 1e-4f) << "a click does not repeat by itself";

    click.play_count = 2;  // play() again
    m.submit(&click, 1);
    EXPECT_GT(listen(m, 0.03f).peak, 0.05f);

    SourceFeed looped = feed("button_click", 1, 1, true);
    // A key of its own makes this a new source, although its play count of 1 is lower than the
    // click's 2.
    looped.key = 7;
    m.submit(&looped, 1);
    // Skips well past one click's length, so whatever is heard next comes from the loop.
    listen(m, 0.5f);
    EXPECT_GT(listen(m, 0.25f).peak, 0.05f) << "a looping source repeats it";
}

TEST(Synth, VolumeScalesAndBadVolumesAreSilent) {
    struct Case {
        float volume;
        float min_rms, max_rms;
    };
    // Quarter volume has a band of its own, which shows that loudness follows the number and is
    // not just on or off. Zero, NaN and negative volumes share the silent band.
    const Case cases[] = {{1, 0.05f, 1}, {0.25f, 0.01f, 0.06f}, {0, 0, 1e-6f}, {NAN, 0, 1e-6f}, {-3, 0, 1e-6f}};
    for (const Case& c : cases) {
        // A new mixer per case, because all the feeds share a key and a voice left from the case
        // before would blend in.
        Mixer m(kRate);
        SourceFeed f = feed("siren", c.volume);
        m.submit(&f, 1);
        listen(m, 0.1f);  // past the volume ramp
        Level l = listen(m, 0.5f);
        EXPECT_TRUE(l.finite) << c.volume;
        EXPECT_GE(l.rms, c.min_rms) << c.volume;
        EXPECT_LE(l.rms, c.max_rms) << c.volume;
    }
}

TEST(Synth, MoreSourcesThanVoicesStaysBounded) {
    Mixer m(kRate);
    std::vector<SourceFeed> many;
    for (int i = 0; i < 100; ++i) {
        SourceFeed f = feed("music");
        // Distinct keys make these a hundred separate sources; with one shared key they would not
        // compete for voices.
        f.key = static_cast<uintptr_t>(i + 1);
        many.push_back(f);
    }
    m.submit(many.data(), static_cast<int>(many.size()));
    // Voices are handed out in submit() itself, so the count is right before anything is mixed.
    EXPECT_EQ(m.active_voices(), Mixer::kVoices);
    Level l = listen(m, 0.2f);
    EXPECT_TRUE(l.finite);
    EXPECT_LE(l.peak, 1.0f) << "the mix is limited, never clipped past full scale";
}

class SceneFeeds : public test::EngineTest {};

// Three sources, of which one qualifies: the second is stopped, and the third is playing but its
// object is inactive.
TEST_F(SceneFeeds, OnlyPlayingSourcesOnActiveObjectsFeedTheMixerAtTheListenersVolume) {
    auto& siren = e.create_object("siren").add_component<eng::AudioSource>();
    siren.clip = "siren";
    siren.volume = 0.8f;
    siren.play();
    auto& off = e.create_object("off").add_component<eng::AudioSource>();
    off.clip = "music";
    off.stop();
    auto& hidden = e.create_object("hidden").add_component<eng::AudioSource>();
    hidden.clip = "click";
    hidden.play();
    hidden.object().set_active(false);
    e.listener_volume = 0.5f;

    std::vector<SourceFeed> feeds;
    plat::collect_sources(e, feeds);
    ASSERT_EQ(feeds.size(), 1u);
    EXPECT_EQ(feeds[0].recipe.sound, Sound::Siren);
    // The source's volume times the listener's: 0.8 x 0.5 = 0.4.
    EXPECT_FLOAT_EQ(feeds[0].volume, 0.4f);
    // The count is passed along so that the mixer can notice a new play().
    EXPECT_EQ(feeds[0].play_count, siren.play_count());
}

class View : public test::EngineTest {};

// Cameras are listed from lowest depth to highest, leaving out inactive objects and disabled
// cameras. The picked camera is the last of that list, the one drawn over the others, and null
// when there is none.
TEST_F(View, CamerasDrawInDepthOrderAndTheDeepestIsSeenWhateverItsTag) {
    EXPECT_EQ(plat::pick_camera(e), nullptr);
    // The follow camera stays on, tagged, while a cut-scene camera of higher depth comes on.
    auto& follow = e.create_object("follow");
    follow.tag = "MainCamera";
    auto& main = follow.add_component<eng::Camera>();
    auto& town = e.create_object("town").add_component<eng::Camera>();
    town.depth = -2;
    auto& cut = e.create_object("cut");
    auto& shot = cut.add_component<eng::Camera>();
    shot.depth = 2;
    cut.set_active(false);
    auto& off = e.create_object("off").add_component<eng::Camera>();
    off.depth = 9;
    // Has the greatest depth of all, so it would come last and be picked if disabled cameras were
    // counted.
    off.set_enabled(false);
    auto& twin = e.create_object("twin").add_component<eng::Camera>();  // ties: the later draws last

    std::vector<const eng::Camera*> order;
    plat::cameras_in_depth_order(e, order);
    EXPECT_EQ(order, (std::vector<const eng::Camera*>{&town, &main, &twin}));
    EXPECT_EQ(plat::pick_camera(e), &twin);
    // With the twin gone the tie is over, and the tagged camera becomes the last one drawn.
    twin.object().set_active(false);
    EXPECT_EQ(plat::pick_camera(e), &main);

    cut.set_active(true);
    // The same vector is passed again, so the call has to replace the old entries, not add to
    // them.
    plat::cameras_in_depth_order(e, order);
    EXPECT_EQ(order, (std::vector<const eng::Camera*>{&town, &main, &shot}));
    EXPECT_EQ(plat::pick_camera(e), &shot) << "the cut-scene camera is drawn over the tagged one";
    cut.set_active(false);
    EXPECT_EQ(plat::pick_camera(e), &main);
}

// Builds two views of one scene with only the sky changed between them, so any difference in
// daylight or sun colour comes from the sky material.
TEST_F(View, SkyAndSunFollowTheSceneDayOrNight) {
    auto& sun = e.create_object("sun");
    sun.set_local_euler_angles({50, -30, 0});
    sun.add_component<eng::Light>();
    auto& lamp = e.create_object("lamp");
    lamp.set_local_position({1, 2, 3});
    auto& point = lamp.add_component<eng::Light>();
    point.type = eng::LightType::Point;
    point.intensity = 2;

    eng::Material day{"day", {0.5f, 0.7f, 1, 1}, "", {1, 1}, {0, 0}, 0};
    eng::Material night{"night", {0.02f, 0.03f, 0.1f, 1}, "", {1, 1}, {0, 0}, 0};
    // The scene holds a pointer to a material local to this test, which is why it is set back to
    // null before the test ends.
    e.scene().sky = &day;
    plat::SceneView d = plat::make_scene_view(e, 1280, 720);
    e.scene().sky = &night;
    plat::SceneView n = plat::make_scene_view(e, 1280, 720);
    e.scene().sky = nullptr;

    EXPECT_FLOAT_EQ(d.sky_zenith.z, 1);
    EXPECT_GT(d.daylight, n.daylight);
    EXPECT_GT(d.sun_color.x, n.sun_color.x) << "night dims the sun";
    // The view stores the direction towards the sun, the opposite of the way the light travels.
    // With a tilt of 50 degrees the light's forward y is about -0.77, so the stored y is about
    // 0.77.
    eng::Vec3 towards_sun = -(sun.forward());
    EXPECT_NEAR(eng::dot(d.sun_direction, towards_sun), 1, 1e-5f);
    EXPECT_GT(d.sun_direction.y, 0) << "a sun tilted down shines from above";
    // The sun is not counted here; the lamp alone is a point light. Stopping on a wrong count
    // protects the indexing below.
    ASSERT_EQ(d.point_count, 1);
    EXPECT_FLOAT_EQ(d.points[0].position.z, 3);
    // The intensity is already multiplied into the colour: a red of 1 at intensity 2 gives 2.
    EXPECT_FLOAT_EQ(d.points[0].color.x, 2);
}

}  // namespace
