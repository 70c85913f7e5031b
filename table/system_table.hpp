// The system table: the CSV that lists, world by world, the rows from which generation makes its
// stage characters and counter texts, with per-world sums and a grand total.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace table {

inline constexpr std::size_t world_count = 10;
inline constexpr std::size_t max_name_bytes = 99;

struct SystemTableRow {
    std::string name;  // Shift-JIS, as stored
    std::int32_t number = 0;
    std::array<std::int32_t, 6> values{};
    bool operator==(const SystemTableRow&) const = default;
};

struct SystemTable {
    std::array<std::vector<SystemTableRow>, world_count> rows_by_world;  // list k: world k + 1
    std::array<std::int32_t, world_count> world_sums{};  // entry k: all values of world k + 1
    std::int32_t grand_total = 0;                        // worlds 1 to 9 only
    bool operator==(const SystemTable&) const = default;
};

// The table could not be loaded. `messages` holds one line per problem, each beginning with
// "FILE:LINE:COLUMN: " (or "FILE: " where no line applies); COLUMN is the spreadsheet column.
class TableError : public std::runtime_error {
  public:
    explicit TableError(std::vector<std::string> messages);
    const std::vector<std::string>& messages() const { return messages_; }

  private:
    std::vector<std::string> messages_;
};

// Reads the file as bytes and parses it; throws TableError when it cannot be read or has bad rows.
SystemTable load_system_table(const std::filesystem::path& path);

// Parses table bytes already in memory; `file_name` is used in the messages.
SystemTable parse_system_table(std::string_view bytes, std::string_view file_name);

}  // namespace table
