// The grammar of the table's rows, whatever file they came from: blank rows are skipped, the
// first other one is the header, every later one a stage row (A world, B name, C number, D to I
// values 1 to 6); then the sums. When most rows fail alike, the table is out of shape, and that
// is said once (table_shape).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "table/row_cells.hpp"
#include "table/system_table.hpp"

namespace table {

struct WorldRow {
    std::size_t world;  // 1 to 10
    SystemTableRow row;
};

// Reads one row's cells (code page 932) as a stage row, or gives its problems.
std::optional<WorldRow> read_row(const RowCells& cells, std::size_t line,
                                 std::vector<TableProblem>& problems);

class RowGrammar {
  public:
    // A row from line (or spreadsheet row) `line`. `faults`, what splitting or converting its
    // cells found, are its problems unless it is the header; a row with faults is not read.
    void take(RowCells cells, std::size_t line, std::vector<TableProblem> faults = {});
    // The row last taken, `times` more, when it read as a stage row: a sheet's row repeated as
    // LibreOffice writes a row filled down, without reading its cells again. False when it did
    // not read, and each must be taken as any other row.
    bool take_again(std::size_t times);
    // A fault of the file itself, at its place.
    void add(TableProblem problem);
    // Whether enough problems were found: nothing more need be read.
    bool full() const;
    // The table once its rows are taken; `complete` when none was left unread. Throws TableError.
    SystemTable finish(bool complete) &&;

    // A row that failed, kept to tell the table's shape.
    struct FailedRow {
        std::size_t line;
        RowCells cells;
        std::size_t first_problem;  // its problems in the list
        std::size_t problem_count;
    };

  private:
    void add_problems(std::vector<TableProblem> list);
    void add_row(std::size_t world, SystemTableRow row, std::size_t times);

    std::vector<TableProblem> problems_;
    bool header_seen_ = false;
    std::array<std::vector<SystemTableRow>, world_count> rows_;
    std::array<std::int64_t, world_count> sums_{};
    std::array<std::int64_t, 6> value_sums_{};  // of each value column over the rows read
    std::size_t rows_read_ = 0;
    std::vector<FailedRow> failed_;
    bool last_failed_ = false;    // the last row taken failed
    std::size_t last_world_ = 0;  // of the last row taken, when it read as a stage row; else 0
};

}  // namespace table
