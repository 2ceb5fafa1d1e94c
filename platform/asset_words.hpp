#pragma once
// Asset names (textures, sprites, clips) read as words, to guess what an asset shows or sounds
// like. A name splits into words at anything that is not a letter or digit, between letters
// and digits, and where camelCase starts a new word: "seat_fabric" is "seat fabric", not "sea",
// and "HUDPauseIcon2" is "hud pause icon 2". Case does not matter; a plural "s" or "es" on the
// name's word still matches ("guide_arrows" has "arrow").
#include <initializer_list>
#include <string_view>

namespace plat {

// `word` is lower case, letters and digits only.
bool has_word(std::string_view name, std::string_view word);
bool has_any_word(std::string_view name, std::initializer_list<std::string_view> words);

}  // namespace plat
