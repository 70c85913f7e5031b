// Dates and times as spreadsheets store them in a cell: as a number of days since 1899-12-30,
// the day count that Excel's and LibreOffice's serial numbers share from March 1900 on.
#pragma once

#include <optional>
#include <string_view>

namespace workbook {

// "2024-05-01" or "2024-05-01T12:30:00.5" (a time zone is ignored) as a serial day number; none
// when it is not such a date.
std::optional<double> date_serial(std::string_view iso_date);

// A duration such as "PT12H30M00S" or "P1DT2H" in days; none when it is not one.
std::optional<double> duration_days(std::string_view iso_duration);

}  // namespace workbook
