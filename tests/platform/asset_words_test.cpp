// Asset names read as whole words: what a texture, clip or sprite name is taken to mean.
#include <gtest/gtest.h>

#include "platform/asset_words.hpp"
#include "platform/scene_view.hpp"
#include "platform/synth.hpp"

namespace {

TEST(AssetWords, MatchWholeWordsOnly) {
    struct Case {
        const char* name;
        const char* word;
        bool has;
    };
    // Words end at underscores, punctuation, digits and changes of case. A run of capitals gives
    // its last letter to the next word, so HUDPauseIcon reads as HUD, Pause and Icon. Plurals in s
    // and es match their singular, case is ignored, and an empty name or word matches nothing.
    for (const Case& c : {
             Case{"seat_fabric", "sea", false},  // a word that starts with the wanted one
             Case{"broadleaf", "road", false},   // inside a word
             Case{"card", "car", false},
             Case{"police_car", "car", true},
             Case{"car", "car", true},
             Case{"Cars", "car", true},          // plural, any case
             Case{"boxes", "box", true},
             Case{"guide_arrows", "arrow", true},
             Case{"RoadSide", "road", true},     // camelCase
             Case{"HUDPauseIcon", "pause", true},
             Case{"HUDPauseIcon", "hud", true},
             Case{"level2music", "music", true},  // digits part words
             Case{"level2music", "2", true},
             Case{"sea-wall.png", "wall", true},
             Case{"checkpoint", "point", false},
             Case{"", "car", false},
             Case{"car", "", false},
         })
        EXPECT_EQ(plat::has_word(c.name, c.word), c.has) << c.name << " / " << c.word;
    EXPECT_TRUE(plat::has_any_word("button_jump", {"fly", "jump"}));
    // The wanted word only begins this one, so the list form must keep the same whole-word rule as
    // has_word.
    EXPECT_FALSE(plat::has_any_word("jumpsuit", {"fly", "jump"}));
}

TEST(AssetWords, TexturesAndClipsAreNotTakenForWhatTheyMerelyContain) {
    using P = plat::SurfacePattern;
    struct Tex {
        const char* name;
        P pattern;
    };
    // The first two names contain sea and road inside longer words and must get no pattern, while
    // sea_shore and main_road hold them as whole words and do.
    for (const Tex& t : {Tex{"seat_fabric", P::None}, Tex{"broadleaf", P::None}, Tex{"sea_shore", P::Water},
                         Tex{"main_road", P::Asphalt}, Tex{"guide_arrows", P::Arrows}, Tex{"windows", P::Windows},
                         Tex{"hospital_wall", P::HospitalWall}})
        EXPECT_EQ(plat::surface_pattern(t.name), t.pattern) << t.name;
    using plat::Sound;
    struct Clip {
        const char* name;
        Sound sound;
    };
    // card_flip must not be heard as a car, so it ends at Blip, the sound for unknown names.
    // checkpoint is matched as one word of its own.
    for (const Clip& c : {Clip{"card_flip", Sound::Blip}, Clip{"car_engine", Sound::Engine},
                          Clip{"checkpoint", Sound::Chime}, Clip{"big_explosion", Sound::Failure}})
        EXPECT_EQ(plat::recipe_for_clip(c.name).sound, c.sound) << c.name;
}

}  // namespace
