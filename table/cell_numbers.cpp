#include "table/cell_numbers.hpp"

#include <algorithm>
#include <limits>
#include <string>

#include "table/row_cells.hpp"
#include "text/cp932.hpp"

namespace table {
namespace {

namespace cp932 = text::cp932;

constexpr std::size_t npos = std::string_view::npos;

// A number cell's character as the ASCII one it stands for: full-width digits and the
// full-width forms of - . + % $ E e become ASCII ones; any other character stays as it is.
char32_t ascii_form(char32_t c) {
    constexpr std::u32string_view full_width_signs = U"\uFF0D\uFF0E\uFF0B\uFF05\uFF04\uFF25\uFF45";
    const bool full_width = (c >= 0xFF10 && c <= 0xFF19) || full_width_signs.find(c) != npos;
    return full_width ? c - 0xFEE0 : c;
}

bool is_digit(char32_t c) { return c >= U'0' && c <= U'9'; }

// ASCII digits after an optional minus sign, with thousands separators in groups of three or
// none. A number outside the 32-bit range comes back as one just outside it, of its sign.
std::optional<std::int64_t> ascii_integer(std::u32string_view s) {
    const bool negative = s.starts_with(U'-');
    if (negative) s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    std::int64_t value = 0;
    std::size_t group = 0;  // digits since the start or the last separator
    bool grouped = false;
    for (const char32_t c : s) {
        if (c == U',') {
            if (group == 0 || group > 3 || (grouped && group != 3)) return std::nullopt;
            grouped = true;
            group = 0;
            continue;
        }
        if (!is_digit(c)) return std::nullopt;
        ++group;
        // Beyond the range, further digits need not count.
        if (value <= std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1)
            value = value * 10 + (c - U'0');
    }
    if (grouped && group != 3) return std::nullopt;
    value = std::min(value, std::int64_t{std::numeric_limits<std::int32_t>::max()} + 2);
    return negative ? -value : value;
}

// A number in ASCII forms: a whole number, with a fraction after a point or without; only zeros
// after the point leave it that whole number.
struct NumberText {
    enum class Kind { whole, decimal, other } kind = Kind::other;
    std::int64_t value = 0;  // of a whole number
};

NumberText read_number(std::u32string_view s) {
    using Kind = NumberText::Kind;
    const std::size_t point = s.find(U'.');
    const std::optional<std::int64_t> whole = ascii_integer(s.substr(0, point));
    if (!whole) return {};
    if (point == npos) return {Kind::whole, *whole};
    const std::u32string_view fraction = s.substr(point + 1);
    if (fraction.empty() || !std::all_of(fraction.begin(), fraction.end(), is_digit)) return {};
    if (fraction.find_first_not_of(U'0') == npos) return {Kind::whole, *whole};
    return {Kind::decimal};
}

bool is_number(std::u32string_view s) { return read_number(s).kind != NumberText::Kind::other; }

// The currency signs that spreadsheets leave in a cell (code page 932 has no U+00A5: Japanese
// Windows writes the yen sign as the byte 0x5C, which it shows as ¥).
constexpr std::u32string_view currency_signs = U"\\$\uFFE5\uFFE1";

// Spreadsheet formatting left around a number, in `ascii` (the cell in ASCII forms, blanks
// trimmed; `typed` is the cell as it is): a currency sign before or after it, a percent sign
// after it, an exponent (1.5E+10). Any other text is not a number.
CellNumber formatted_number(std::u32string_view ascii, std::u32string_view typed) {
    const auto sign_at = [&](std::size_t at) -> char32_t {
        return typed[at] == U'\\' ? U'\u00A5' : typed[at];
    };
    const std::size_t sign = ascii.starts_with(U'-') ? 1 : 0;
    if (ascii.size() > sign && currency_signs.find(ascii[sign]) != npos) {
        std::u32string rest(ascii);
        rest.erase(sign, 1);
        if (is_number(rest)) return {std::nullopt, TableFault::currency_sign, sign_at(sign)};
    }
    if (!ascii.empty() && currency_signs.find(ascii.back()) != npos &&
        is_number(ascii.substr(0, ascii.size() - 1))) {
        return {std::nullopt, TableFault::currency_sign, sign_at(ascii.size() - 1)};
    }
    if (ascii.ends_with(U'%') && is_number(ascii.substr(0, ascii.size() - 1)))
        return {std::nullopt, TableFault::percent_sign};
    const std::size_t e = ascii.find_first_of(U"Ee");
    if (e != npos && is_number(ascii.substr(0, e))) {
        std::u32string_view power = ascii.substr(e + 1);
        if (power.starts_with(U'+') || power.starts_with(U'-')) power.remove_prefix(1);
        if (!power.empty() && std::all_of(power.begin(), power.end(), is_digit))
            return {std::nullopt, TableFault::exponent};
    }
    return {};
}

}  // namespace

bool fits_int32(std::int64_t v) {
    return v >= std::numeric_limits<std::int32_t>::min() &&
           v <= std::numeric_limits<std::int32_t>::max();
}

CellNumber parse_number(std::string_view cell) {
    while (!cell.empty() && is_blank(cell.front())) cell.remove_prefix(1);
    while (!cell.empty() && is_blank(cell.back())) cell.remove_suffix(1);
    if (cell.empty()) return {0};
    const std::u32string typed = cp932::decode(cell);
    std::u32string ascii = typed;
    std::transform(ascii.begin(), ascii.end(), ascii.begin(), ascii_form);
    const NumberText number = read_number(ascii);
    if (number.kind == NumberText::Kind::whole) return {number.value};
    if (number.kind == NumberText::Kind::decimal) return {std::nullopt, TableFault::decimal_number};
    return formatted_number(ascii, typed);
}

}  // namespace table
