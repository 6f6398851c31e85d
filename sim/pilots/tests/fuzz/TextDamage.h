#pragma once
// Damage for the pilots' text files: a copy with one to eight characters of
// the alphabet replaced, inserted or deleted.

#include <random>
#include <string>
#include <string_view>

namespace vttest {

inline std::string damageText(std::string text, std::mt19937& rng, std::string_view alphabet) {
    int const edits = std::uniform_int_distribution<int>(1, 8)(rng);
    for (int i = 0; i < edits && !text.empty(); ++i) {
        size_t const at = std::uniform_int_distribution<size_t>(0, text.size() - 1)(rng);
        char const c = alphabet[std::uniform_int_distribution<size_t>(0, alphabet.size() - 1)(rng)];
        switch (std::uniform_int_distribution<int>(0, 2)(rng)) {
        case 0: text[at] = c; break;
        case 1: text.insert(at, 1, c); break;
        default: text.erase(at, 1); break;
        }
    }
    return text;
}

}  // namespace vttest
