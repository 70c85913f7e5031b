// A sheet as its readers give it: rows of typed cells, each with its row and column as the
// spreadsheet numbers them. Only what a table can use is kept of a row: its first nine
// columns, and the first later cell that is not blank.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace workbook {

// The columns of a row that a table reads (A to I).
inline constexpr std::uint32_t table_columns = 9;
// The largest sheet any spreadsheet program makes.
inline constexpr std::uint32_t most_rows = 1U << 24;
inline constexpr std::uint32_t most_columns = 1U << 14;

struct SheetCell {
    enum class Kind : std::uint8_t {
        text,          // `text`, UTF-8
        number,        // `number`, as stored (no format applied)
        boolean,       // `number` 0 or 1
        error,         // `text` is the error's code (#N/A)
        uncalculated,  // a formula whose value was never saved
    };
    std::uint32_t column = 0;  // from 1 (A)
    Kind kind = Kind::text;
    std::string text;
    double number = 0;
    bool operator==(const SheetCell&) const = default;
};

// Whether a cell is left out of a row when it comes after column I: empty, or blanks only.
bool is_blank_cell(const SheetCell& cell);

struct SheetRow {
    std::uint32_t row = 0;         // from 1
    std::vector<SheetCell> cells;  // in column order, none empty; at most ten
    // How many rows from `row` on hold these cells: LibreOffice writes a row filled down the
    // sheet as one row repeated.
    std::uint32_t repeats = 1;
};

// Takes the next row of the sheet that holds a cell; false to stop reading.
using RowSink = std::function<bool(const SheetRow&)>;

// Collects the cells of one row as a reader meets them, keeping what a table can use.
class RowBuilder {
  public:
    void start(std::uint32_t row);
    // Whether a cell at `column` (at or after the last one) may still be kept.
    bool wants(std::uint32_t column) const;
    void add(SheetCell cell);
    // Gives the row its number and how often it stands.
    void number(std::uint32_t row, std::uint32_t repeats) {
        row_.row = row;
        row_.repeats = repeats;
    }
    const SheetRow& row() const { return row_; }

  private:
    SheetRow row_;
    bool full_ = false;  // holds a cell after column I
};

}  // namespace workbook
