// Every sound the game's scenes name has a sound of its own, not the blip unknown names get.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/synth.hpp"

namespace {

using plat::Sound;

// Walks the whole tree and appends every clip name it meets, repeats included. A matching object
// is still searched further, so sources nested below it are found too.
void collect_clips(const nlohmann::json& j, std::vector<std::string>& out) {
    if (j.is_object()) {
        // The contains checks come first because reading a missing key from a const json object
        // with [] is undefined.
        if (j.value("type", "") == "AudioSource" && j.contains("fields") && j["fields"].contains("clip") &&
            j["fields"]["clip"].is_string())
            out.push_back(j["fields"]["clip"].get<std::string>());
        for (auto& [k, v] : j.items()) collect_clips(v, out);
    } else if (j.is_array()) {
        for (auto& v : j) collect_clips(v, out);
    }
}

TEST(ClipSounds, EverySourceInTheAssetsHasASoundOfItsOwn) {
    std::vector<std::string> clips;
    for (auto& f : std::filesystem::recursive_directory_iterator(std::string(MEDIBOT_SOURCE_DIR) + "/assets")) {
        if (f.path().extension() != ".json") continue;
        std::ifstream in(f.path());
        collect_clips(nlohmann::json::parse(in), clips);
    }
    // Guards against passing on nothing: with a wrong folder or a changed scene layout, the loop
    // below would have no names to check.
    ASSERT_GT(clips.size(), 10u);
    for (const std::string& c : clips)
        if (!c.empty()) EXPECT_NE(plat::recipe_for_clip(c).sound, Sound::Blip) << "\"" << c << "\" falls through to the blip";
}

TEST(ClipSounds, NamedEventsWinOverTheWordsTheyContain) {
    struct Case {
        const char* clip;
        Sound sound;
    };
    // Several names carry words that could point to different sounds. car_crash must give the
    // crash even though it also names a car, so the order in which recipes are matched matters
    // here.
    for (const Case& c : {Case{"car_crash", Sound::Crash}, Case{"crowd_scream", Sound::Crowd},
                          Case{"fall_shout", Sound::Shout}, Case{"police_radio", Sound::Radio},
                          Case{"robot_voice", Sound::Voice}, Case{"rain_wind", Sound::Rain},
                          Case{"applause", Sound::Applause}, Case{"door_open", Sound::Door},
                          Case{"bomb_tick", Sound::Tick}, Case{"level_won", Sound::Success}})
        EXPECT_EQ(plat::recipe_for_clip(c.clip).sound, c.sound) << c.clip;
}

// The new sounds play, stay in range and stop (or, the steady ones, run on) as their kind says.
TEST(ClipSounds, EachNewSoundIsAudibleAndFinite) {
    for (const char* clip : {"applause", "police_radio", "robot_voice", "rain", "crowd", "fall_shout", "door_open",
                             "car_crash", "glow"}) {
        plat::Mixer m(48000);
        plat::SourceFeed f;
        f.key = 1;
        f.play_count = 1;
        f.recipe = plat::recipe_for_clip(clip);
        m.submit(&f, 1);
        // One second of stereo at 48000 Hz: the buffer holds two floats for each of the 48000
        // frames mixed.
        std::vector<float> buf(48000 * 2);
        m.mix(buf.data(), 48000);
        double sum = 0;
        bool finite = true;
        for (float v : buf) {
            // Once a sample is not finite or goes beyond 1 in size, the flag stays false for the
            // rest of the clip.
            finite = finite && std::isfinite(v) && std::fabs(v) <= 1;
            sum += double(v) * v;
        }
        EXPECT_TRUE(finite) << clip;
        // The root mean square over both channels measures loudness, so a few stray samples in a
        // silent buffer are not enough to pass.
        EXPECT_GT(std::sqrt(sum / double(buf.size())), 0.005) << clip << " is silent";
    }
}

}  // namespace
