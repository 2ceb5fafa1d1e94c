/*
 * Cuts a name into runs of letters or digits and compares each run with the wanted word, without
 * building any strings. has_word walks the name once, asking starts_word where a run ends and
 * same_word whether it matches. Only ASCII letters and digits count, so any other byte separates
 * words.
 */
#include "platform/asset_words.hpp"

namespace plat {

namespace {

enum class Kind { Other, Lower, Upper, Digit };

Kind kind(char c) {
    if (c >= 'a' && c <= 'z') return Kind::Lower;
    if (c >= 'A' && c <= 'Z') return Kind::Upper;
    if (c >= '0' && c <= '9') return Kind::Digit;
    return Kind::Other;
}

char lower(char c) { return kind(c) == Kind::Upper ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether a new word starts at s[i] (s[i] being a letter or digit).
bool starts_word(std::string_view s, size_t i) {
    if (i == 0) return true;
    Kind prev = kind(s[i - 1]), here = kind(s[i]);
    if (prev == Kind::Other) return true;
    if ((prev == Kind::Digit) != (here == Kind::Digit)) return true;
    if (prev == Kind::Lower && here == Kind::Upper) return true;  // camelCase
    // The last capital of a run before lower case starts the next word: "HUDPause".
    return prev == Kind::Upper && here == Kind::Upper && i + 1 < s.size() && kind(s[i + 1]) == Kind::Lower;
}

// Lowers the name's side alone, so a capital in `word` never matches. "Boxes" against "box" leaves
// "es" and passes; "boxing" leaves "ing" and fails.
bool same_word(std::string_view name_word, std::string_view word) {
    if (name_word.size() < word.size()) return false;
    for (size_t k = 0; k < word.size(); ++k)
        if (lower(name_word[k]) != word[k]) return false;
    std::string_view rest = name_word.substr(word.size());
    auto is = [&rest](std::string_view t) {
        if (rest.size() != t.size()) return false;
        for (size_t k = 0; k < t.size(); ++k)
            if (lower(rest[k]) != t[k]) return false;
        return true;
    };
    return rest.empty() || is("s") || is("es");
}

}  // namespace

bool has_word(std::string_view name, std::string_view word) {
    // Without this, an empty word would match a lone "s" in the name.
    if (word.empty()) return false;
    size_t i = 0;
    while (i < name.size()) {
        if (kind(name[i]) == Kind::Other) {
            ++i;
            continue;
        }
        // For "HUDPause" end stops at 3, then at 8.
        size_t end = i + 1;
        while (end < name.size() && kind(name[end]) != Kind::Other && !starts_word(name, end)) ++end;
        if (same_word(name.substr(i, end - i), word)) return true;
        i = end;
    }
    return false;
}

bool has_any_word(std::string_view name, std::initializer_list<std::string_view> words) {
    for (auto w : words)
        if (has_word(name, w)) return true;
    return false;
}

}  // namespace plat
