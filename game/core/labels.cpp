/*
 * Composes the text in a stack buffer and assigns it only when it differs from what the label
 * shows.
 */
#include "game/core/labels.hpp"

#include <algorithm>
#include <charconv>
#include <string>

#include "game/core/need.hpp"

namespace game {

void show_number(eng::Text& label, long long value, std::string_view prefix, std::string_view suffix) {
    char buf[96];
    // 24 bytes are held back for the number; a 64-bit value needs at most 20 with its sign.
    // Affixes totalling over 72 take the allocating path.
    if (prefix.size() + suffix.size() > sizeof buf - 24) {
        label.text = std::string(prefix) + std::to_string(value) + std::string(suffix);
        return;
    }
    char* p = std::copy(prefix.begin(), prefix.end(), buf);
    p = std::to_chars(p, p + 24, value).ptr;
    p = std::copy(suffix.begin(), suffix.end(), p);
    std::string_view shown(buf, static_cast<size_t>(p - buf));
    if (label.text != shown) label.text.assign(shown);
}

void show_number(const eng::Object& holder, long long value, std::string_view prefix, std::string_view suffix) {
    show_number(need<eng::Text>(holder), value, prefix, suffix);
}

}  // namespace game
