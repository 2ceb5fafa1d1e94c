#pragma once
// Labels refreshed every frame: the text is rewritten in place, so a steady label costs no
// allocation.
#include <string_view>

#include "engine/interface.hpp"

namespace game {

// `prefix`, then `value` in decimal, then `suffix`.
void show_number(eng::Text& label, long long value, std::string_view prefix = {}, std::string_view suffix = {});
// The Text on `holder`; its absence is a setup error of the scene.
void show_number(const eng::Object& holder, long long value, std::string_view prefix = {},
                 std::string_view suffix = {});

}  // namespace game
