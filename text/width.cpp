#include "text/width.hpp"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace text {
namespace {

enum class Width : std::uint8_t { wide, ambiguous, zero };

struct WidthRange {
    char32_t first;
    char32_t last;
    Width width;
};

// The code points that do not take one column, in order.
constexpr WidthRange widths[] = {
#include "text/width_table.inc"
};

}  // namespace

std::size_t columns_of(char32_t c, bool ambiguous_wide) {
    if (c < 0x80) return 1;
    const auto* it =
        std::upper_bound(std::begin(widths), std::end(widths), c,
                         [](char32_t point, const WidthRange& r) { return point < r.first; });
    if (it == std::begin(widths) || std::prev(it)->last < c) return 1;
    switch (std::prev(it)->width) {
        case Width::wide:
            return 2;
        case Width::ambiguous:
            return ambiguous_wide ? 2 : 1;
        case Width::zero:
            return 0;
    }
    return 1;
}

}  // namespace text
