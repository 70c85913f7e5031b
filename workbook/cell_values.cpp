#include "workbook/cell_values.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

namespace workbook {
namespace {

std::string_view trimmed(std::string_view s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

}  // namespace

std::optional<std::uint64_t> parse_unsigned(std::string_view text, std::uint64_t most) {
    text = trimmed(text);
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size() || value > most)
        return std::nullopt;
    return value;
}

std::optional<double> parse_number(std::string_view text) {
    text = trimmed(text);
    // Decimal digits, a sign, a point and an exponent only: no "inf", "nan" or hexadecimal.
    if (text.empty() || text.find_first_not_of("0123456789+-.eE") != std::string_view::npos)
        return std::nullopt;
    // strtod of the C library, in the "C" locale the program keeps (its decimal point is "."):
    // the C++ library's from_chars for double would bring in its locale and the maths library,
    // which a short run pays for at every start.
    const std::string copy(text);
    char* end = nullptr;
    const double value = std::strtod(copy.c_str(), &end);
    if (end != copy.c_str() + copy.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

}  // namespace workbook
