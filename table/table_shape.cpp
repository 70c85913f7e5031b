#include "table/table_shape.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "table/cell_numbers.hpp"

namespace table {
namespace {

using FailedRow = RowGrammar::FailedRow;

// Fewer failing rows than this tell no shape: a single bad row is its own problems.
constexpr std::size_t least_rows_for_a_shape = 3;

struct Shift {
    TableFault kind;     // column_inserted: a cell is taken out; column_deleted: one put in
    std::size_t column;  // from 1
};

struct FlatCell {
    std::string text;
    bool uncalculated = false;
};

// A row's cells as one list from column A on; the blank cells between I and the first cell
// after it that is not blank are blank here too.
std::vector<FlatCell> flat_cells(const RowCells& cells) {
    std::vector<FlatCell> flat;
    for (const std::string& c : cells.row) flat.push_back({c});
    flat.resize(std::max(flat.size(), cells_per_row));
    if (cells.extra_column != 0) {
        flat.resize(cells.extra_column);
        flat.back().text = cells.extra;
    }
    for (const std::size_t column : cells.uncalculated) {
        if (column <= flat.size()) flat[column - 1].uncalculated = true;
    }
    return flat;
}

RowCells row_cells(const std::vector<FlatCell>& flat) {
    RowCells cells;
    for (std::size_t k = 0; k < flat.size(); ++k) {
        const FlatCell& c = flat[k];
        if (k < cells_per_row) {
            cells.row.push_back(c.text);
        } else if (c.uncalculated || !is_blank(c.text)) {
            cells.extra_column = k + 1;
            cells.extra = c.text;
            if (c.uncalculated) cells.uncalculated.push_back(k + 1);
            break;
        }
        if (c.uncalculated) cells.uncalculated.push_back(k + 1);
    }
    return cells;
}

bool filled(const FlatCell& c) { return c.uncalculated || !is_blank(c.text); }

// Whether a cell that the shift's undoing moves is one that lands in a number's column (C to
// I): moving a cell into the name's column alone mends any row, and proves nothing.
bool moves_a_number(const std::vector<FlatCell>& flat, const Shift& shift) {
    const bool inserted = shift.kind == TableFault::column_inserted;
    for (std::size_t i = inserted ? shift.column : shift.column - 1; i < flat.size(); ++i) {
        const std::size_t lands = inserted ? i - 1 : i + 1;  // indices from 0
        if (filled(flat[i]) && lands >= 2 && lands < cells_per_row) return true;
    }
    return false;
}

// The row with the shift undone, when it moves a number into its column: for a column
// inserted, the cell at `column` taken out; for one deleted, a cell put in there (a world of 1
// at A, which no row can do without; an empty cell elsewhere).
std::optional<RowCells> undone(const std::vector<FlatCell>& flat, const Shift& shift) {
    if (shift.column > flat.size() || !moves_a_number(flat, shift)) return std::nullopt;
    std::vector<FlatCell> moved = flat;
    const auto at = moved.begin() + static_cast<std::ptrdiff_t>(shift.column - 1);
    if (shift.kind == TableFault::column_inserted) {
        moved.erase(at);
    } else {
        moved.insert(at, FlatCell{shift.column == 1 ? "1" : ""});
    }
    return row_cells(moved);
}

bool reads_as_row(const RowCells& cells, std::size_t line) {
    std::vector<TableProblem> found;
    return read_row(cells, line, found).has_value() && found.empty();
}

// A shift that mends a row, and how likely it is what was done: 1 for each of a removed cell
// that was blank (an inserted column is most often empty; no data is lost) and a name that is
// no number after it (a shift that makes a name of a number is one too far).
struct Mend {
    Shift shift;
    int likelihood;
};

// Every shift whose undoing makes the row read.
std::vector<Mend> mending_shifts(const FailedRow& row) {
    const std::vector<FlatCell> flat = flat_cells(row.cells);
    std::vector<Mend> mends;
    for (const TableFault kind : {TableFault::column_inserted, TableFault::column_deleted}) {
        const std::size_t last = kind == TableFault::column_inserted ? flat.size() : cells_per_row;
        for (std::size_t column = 1; column <= last; ++column) {
            const Shift shift{kind, column};
            const std::optional<RowCells> mended = undone(flat, shift);
            if (!mended || !reads_as_row(*mended, row.line)) continue;
            const bool kept = kind == TableFault::column_deleted || !filled(flat[column - 1]);
            const std::string& name = mended->row.at(1);
            const bool named = is_blank(name) || !parse_number(name).value;
            mends.push_back({shift, (kept ? 1 : 0) + (named ? 1 : 0)});
        }
    }
    return mends;
}

bool same_shift(const Shift& a, const Shift& b) { return a.kind == b.kind && a.column == b.column; }

// The shift that most failing rows share, when the table reads as that shape: enough rows
// fail, more of them than read, and most of those that fail are mended by it; of those as
// shared, the likeliest, then an insertion before a deletion, the leftmost first. The first row
// it mends is in `first`.
std::optional<Shift> table_shift(const TableShape& shape, std::size_t& first) {
    const std::size_t failed = shape.failed.size();
    if (failed < least_rows_for_a_shape || failed * 2 <= shape.rows_read) return std::nullopt;
    struct Tally {
        Shift shift;
        std::size_t rows = 0;
        int likelihood = 0;
        std::size_t first_line = 0;
    };
    std::vector<Tally> tallies;  // in the order first met
    for (const FailedRow& row : shape.failed) {
        for (const Mend& m : mending_shifts(row)) {
            auto same = std::find_if(tallies.begin(), tallies.end(),
                                     [&](const Tally& t) { return same_shift(t.shift, m.shift); });
            if (same == tallies.end()) {
                tallies.push_back({m.shift, 0, 0, row.line});
                same = tallies.end() - 1;
            }
            ++same->rows;
            same->likelihood += m.likelihood;
        }
    }
    const auto best =
        std::min_element(tallies.begin(), tallies.end(), [](const Tally& a, const Tally& b) {
            if (a.rows != b.rows) return a.rows > b.rows;
            if (a.likelihood != b.likelihood) return a.likelihood > b.likelihood;
            if (a.shift.kind != b.shift.kind) return a.shift.kind == TableFault::column_inserted;
            return a.shift.column < b.shift.column;
        });
    if (best == tallies.end() || best->rows * 2 <= failed) return std::nullopt;
    first = best->first_line;
    return best->shift;
}

// A cell that names a total: 合計, 計, 総計, 小計, 総合計, total, sum, subtotal (a colon after
// it, blanks around it and letter case aside). `cell` is code page 932.
bool says_total(std::string_view cell) {
    while (!cell.empty() && is_blank(cell.front())) cell.remove_prefix(1);
    while (!cell.empty() && is_blank(cell.back())) cell.remove_suffix(1);
    if (cell.ends_with(':')) cell.remove_suffix(1);
    if (cell.ends_with("\x81\x46")) cell.remove_suffix(2);  // ：
    std::string folded(cell);
    std::transform(folded.begin(), folded.end(), folded.begin(), [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    for (const std::string_view word :
         {"\x8D\x87\x8C\x76", "\x8C\x76", "\x91\x8D\x8C\x76", "\x8F\xAC\x8C\x76",
          "\x91\x8D\x8D\x87\x8C\x76", "total", "sum", "subtotal", "grand total"}) {
        if (folded == word) return true;
    }
    return false;
}

// Whether a failed row is a row of totals: its world is no world, and it names a total, or
// (as the last row) holds in a value column the sum of that column over the rows above.
bool is_total_row(const FailedRow& row, bool last, const std::array<std::int64_t, 6>& sums) {
    std::vector<std::string> c = row.cells.row;
    c.resize(cells_per_row);
    if (!is_blank(c[0]) && parse_number(c[0]).value) return false;
    if (says_total(c[0]) || says_total(c[1])) return true;
    if (!last) return false;
    bool sum_seen = false;
    for (std::size_t v = 0; v < sums.size(); ++v) {
        const std::string& cell = c[3 + v];
        if (is_blank(cell)) continue;
        const CellNumber n = parse_number(cell);
        if (!n.value) return false;
        sum_seen = sum_seen || (*n.value != 0 && *n.value == sums[v]);
    }
    return sum_seen;
}

// The column of the first shift that mends a row whose cells run past I along with other
// problems: its cells stand one to the right from there, and clearing the last would lose one.
std::optional<std::size_t> row_shift(const FailedRow& row,
                                     const std::vector<TableProblem>& problems) {
    if (row.problem_count < 2 || row.cells.extra_column == 0) return std::nullopt;
    const auto begin = problems.begin() + static_cast<std::ptrdiff_t>(row.first_problem);
    const auto end = begin + static_cast<std::ptrdiff_t>(row.problem_count);
    if (std::none_of(begin, end,
                     [](const TableProblem& p) { return p.fault == TableFault::too_many_cells; }))
        return std::nullopt;
    std::optional<Mend> likeliest;
    for (const Mend& m : mending_shifts(row)) {
        if (m.shift.kind == TableFault::column_inserted &&
            (!likeliest || m.likelihood > likeliest->likelihood))
            likeliest = m;
    }
    if (!likeliest) return std::nullopt;
    return likeliest->shift.column;
}

// Whether problem `i` is one of a failed row's.
bool of_a_failed_row(std::size_t i, const TableShape& shape) {
    return std::any_of(shape.failed.begin(), shape.failed.end(), [&](const FailedRow& r) {
        return i >= r.first_problem && i < r.first_problem + r.problem_count;
    });
}

}  // namespace

std::vector<TableProblem> reshaped_problems(std::vector<TableProblem> problems,
                                            const TableShape& shape) {
    std::size_t first = 0;
    if (const std::optional<Shift> shift = table_shift(shape, first)) {
        // The shape alone, and the problems of the file that no row of it explains.
        std::vector<TableProblem> reshaped{problem(shift->kind, first, shift->column)};
        for (std::size_t i = 0; i < problems.size(); ++i) {
            if (!of_a_failed_row(i, shape) && problems[i].fault != TableFault::too_many_problems)
                reshaped.push_back(problems[i]);
        }
        return reshaped;
    }
    std::vector<TableProblem> reshaped;
    std::size_t i = 0;
    for (const FailedRow& row : shape.failed) {
        // The problems before the row's: the file's own, and those of rows that were not read.
        for (; i < row.first_problem; ++i) reshaped.push_back(std::move(problems[i]));
        if (row.problem_count == 0) continue;  // the row came after the 50th problem
        const bool last = shape.last_row_failed && &row == &shape.failed.back();
        if (is_total_row(row, last, shape.value_sums)) {
            reshaped.push_back(problem(TableFault::total_row, row.line));
        } else if (const std::optional<std::size_t> column = row_shift(row, problems)) {
            reshaped.push_back(problem(TableFault::row_shifted, row.line, *column));
        } else {
            for (std::size_t k = 0; k < row.problem_count; ++k)
                reshaped.push_back(std::move(problems[i + k]));
        }
        i = row.first_problem + row.problem_count;
    }
    for (; i < problems.size(); ++i) reshaped.push_back(std::move(problems[i]));
    return reshaped;
}

}  // namespace table
