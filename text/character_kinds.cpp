#include "text/character_kinds.hpp"

#include <algorithm>
#include <cstddef>
#include <iterator>

namespace text {
namespace {

struct CodePointRange {
    char32_t first;
    char32_t last;
};

#include "text/character_kinds.inc"

template <std::size_t N>
bool in_ranges(const CodePointRange (&ranges)[N], char32_t c) {
    const auto it =
        std::upper_bound(std::begin(ranges), std::end(ranges), c,
                         [](char32_t v, const CodePointRange& r) { return v < r.first; });
    return it != std::begin(ranges) && c <= std::prev(it)->last;
}

}  // namespace

bool is_emoji(char32_t code_point) { return in_ranges(emoji, code_point); }

bool is_hard_to_show(char32_t code_point) {
    return code_point > 0xFFFF || in_ranges(hard_to_show_in_bmp, code_point);
}

}  // namespace text
