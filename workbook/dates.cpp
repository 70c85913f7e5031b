#include "workbook/dates.hpp"

#include <charconv>
#include <cstdint>

#include "workbook/cell_values.hpp"

namespace workbook {
namespace {

// Takes a run of digits off `s` as a number; none when there is none.
std::optional<std::int64_t> take_digits(std::string_view& s, std::size_t most = 9) {
    std::size_t n = 0;
    while (n < s.size() && n < most && s[n] >= '0' && s[n] <= '9') ++n;
    if (n == 0) return std::nullopt;
    std::int64_t value = 0;
    std::from_chars(s.data(), s.data() + n, value);
    s.remove_prefix(n);
    return value;
}

// Takes a number with an optional fraction ("30", "30.25") off `s`.
std::optional<double> take_decimal(std::string_view& s) {
    std::size_t n = 0;
    while (n < s.size() && ((s[n] >= '0' && s[n] <= '9') || s[n] == '.')) ++n;
    const std::optional<double> value = parse_number(s.substr(0, n));
    if (!value) return std::nullopt;
    s.remove_prefix(n);
    return value;
}

bool take(std::string_view& s, char c) {
    if (!s.starts_with(c)) return false;
    s.remove_prefix(1);
    return true;
}

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
std::int64_t days_from_civil(std::int64_t y, std::int64_t m, std::int64_t d) {
    y -= m <= 2 ? 1 : 0;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t year_of_era = y - era * 400;
    const std::int64_t day_of_year = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t day_of_era =
        year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    return era * 146097 + day_of_era - 719468;
}

constexpr std::int64_t days_1899_12_30_to_1970 = 25569;

}  // namespace

std::optional<double> date_serial(std::string_view s) {
    const bool negative = take(s, '-');
    const auto year = take_digits(s);
    if (!year || !take(s, '-')) return std::nullopt;
    const auto month = take_digits(s, 2);
    if (!month || *month < 1 || *month > 12 || !take(s, '-')) return std::nullopt;
    const auto day = take_digits(s, 2);
    if (!day || *day < 1 || *day > 31) return std::nullopt;
    double serial = static_cast<double>(days_from_civil(negative ? -*year : *year, *month, *day) +
                                        days_1899_12_30_to_1970);
    if (take(s, 'T')) {
        const auto hours = take_digits(s, 2);
        if (!hours || !take(s, ':')) return std::nullopt;
        const auto minutes = take_digits(s, 2);
        if (!minutes) return std::nullopt;
        double seconds = 0;
        if (take(s, ':')) {
            const auto sec = take_decimal(s);
            if (!sec) return std::nullopt;
            seconds = *sec;
        }
        serial += (static_cast<double>(*hours * 3600 + *minutes * 60) + seconds) / 86400;
    }
    // What may follow is a time zone, which a spreadsheet's serial number does not hold.
    if (!s.empty() && s != "Z" && !s.starts_with('+') && !s.starts_with('-')) return std::nullopt;
    return serial;
}

std::optional<double> duration_days(std::string_view s) {
    const bool negative = take(s, '-');
    if (!take(s, 'P')) return std::nullopt;
    double seconds = 0;
    bool any = false;
    bool time = false;
    while (!s.empty()) {
        if (!time && take(s, 'T')) {
            time = true;
            continue;
        }
        const auto amount = take_decimal(s);
        if (!amount || s.empty()) return std::nullopt;
        const char unit = s.front();
        s.remove_prefix(1);
        if (!time && unit == 'D') {
            seconds += *amount * 86400;
        } else if (time && unit == 'H') {
            seconds += *amount * 3600;
        } else if (time && unit == 'M') {
            seconds += *amount * 60;
        } else if (time && unit == 'S') {
            seconds += *amount;
        } else {
            return std::nullopt;
        }
        any = true;
    }
    if (!any) return std::nullopt;
    return (negative ? -seconds : seconds) / 86400;
}

}  // namespace workbook
