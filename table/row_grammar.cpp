#include "table/row_grammar.hpp"

#include <algorithm>
#include <string>

#include "table/cell_numbers.hpp"
#include "table/table_shape.hpp"
#include "text/cp932.hpp"

namespace table {
namespace {

namespace cp932 = text::cp932;

constexpr std::size_t max_reported = 50;

bool is_uncalculated(const RowCells& cells, std::size_t column) {
    return std::find(cells.uncalculated.begin(), cells.uncalculated.end(), column) !=
           cells.uncalculated.end();
}

// The problem of a cell that holds no whole number.
TableProblem number_problem(const CellNumber& n, std::size_t line, std::size_t column,
                            std::string cell) {
    TableProblem p = problem(n.fault, line, column, std::move(cell));
    p.character = n.sign;
    return p;
}

// Reads one row's cells as the parts of a stage row, adding the problems of each.
class RowReader {
  public:
    RowReader(const RowCells& cells, std::size_t line, std::vector<TableProblem>& problems)
        : cells_(cells), line_(line), problems_(problems), c_(cells.row) {
        c_.resize(cells_per_row);
    }

    std::optional<WorldRow> read() {
        const std::optional<std::int32_t> world = read_world();
        if (world && only_world()) {
            fail(problem(TableFault::world_only, line_, 2));
            return std::nullopt;
        }
        SystemTableRow row;
        row.name = read_name();
        bool numbers_ok = true;
        row.number = integer(2, numbers_ok);
        for (std::size_t v = 0; v < row.values.size(); ++v)
            row.values[v] = integer(3 + v, numbers_ok);
        if (cells_.extra_column != 0) {
            fail(problem(TableFault::too_many_cells, line_, cells_.extra_column, cells_.extra));
        }
        if (numbers_ok) {
            std::int64_t sum = 0;
            for (const std::int32_t v : row.values) sum += v;
            if (!fits_int32(sum))
                fail(problem(TableFault::row_sum_out_of_range, line_, 0, {}, sum));
        }
        if (!ok_ || !world) return std::nullopt;
        return WorldRow{static_cast<std::size_t>(*world), std::move(row)};
    }

  private:
    void fail(TableProblem p) {
        problems_.push_back(std::move(p));
        ok_ = false;
    }

    // Whether a formula cell at index `k` has no value: its problem is added.
    bool uncalculated(std::size_t k) {
        if (!is_uncalculated(cells_, k + 1)) return false;
        fail(problem(TableFault::formula_not_calculated, line_, k + 1));
        return true;
    }

    std::optional<std::int32_t> read_world() {
        if (uncalculated(0)) return std::nullopt;
        if (is_blank(c_[0])) {
            fail(problem(TableFault::world_empty, line_, 1));
            return std::nullopt;
        }
        const CellNumber w = parse_number(c_[0]);
        if (!w.value) {
            fail(number_problem(w, line_, 1, c_[0]));
            return std::nullopt;
        }
        if (*w.value < 1 || *w.value > static_cast<std::int32_t>(world_count)) {
            fail(problem(TableFault::world_out_of_range, line_, 1, c_[0], *w.value));
            return std::nullopt;
        }
        return static_cast<std::int32_t>(*w.value);
    }

    bool only_world() const {
        return cells_.extra_column == 0 && cells_.uncalculated.empty() &&
               std::all_of(c_.begin() + 1, c_.end(), [](const auto& t) { return is_blank(t); });
    }

    std::string read_name() {
        if (uncalculated(1)) return {};
        const std::string& name = c_[1];
        if (name.size() > max_name_bytes) {
            fail(problem(TableFault::name_too_long, line_, 2, name,
                         static_cast<std::int64_t>(name.size())));
        } else if (const std::optional<std::size_t> at = cp932::first_invalid(name)) {
            fail(problem(TableFault::name_not_shift_jis, line_, 2, name,
                         static_cast<std::int64_t>(*at + 1)));
        } else if (name.find('\0') != std::string::npos) {
            fail(problem(TableFault::name_has_zero_byte, line_, 2, name));
        }
        return name;
    }

    std::int32_t integer(std::size_t k, bool& numbers_ok) {
        if (uncalculated(k)) {
            numbers_ok = false;
            return 0;
        }
        const CellNumber v = parse_number(c_[k]);
        if (v.value && fits_int32(*v.value)) return static_cast<std::int32_t>(*v.value);
        fail(v.value ? problem(TableFault::number_out_of_range, line_, k + 1, c_[k])
                     : number_problem(v, line_, k + 1, c_[k]));
        numbers_ok = false;
        return 0;
    }

    const RowCells& cells_;
    std::size_t line_;
    std::vector<TableProblem>& problems_;
    std::vector<std::string> c_;
    bool ok_ = true;
};

}  // namespace

std::optional<WorldRow> read_row(const RowCells& cells, std::size_t line,
                                 std::vector<TableProblem>& problems) {
    return RowReader(cells, line, problems).read();
}

bool RowGrammar::full() const { return problems_.size() > max_reported; }

void RowGrammar::add(TableProblem p) {
    if (full()) return;
    if (problems_.size() == max_reported) p = problem(TableFault::too_many_problems);
    problems_.push_back(std::move(p));
}

void RowGrammar::add_problems(std::vector<TableProblem> list) {
    for (TableProblem& p : list) add(std::move(p));
}

void RowGrammar::take(RowCells cells, std::size_t line, std::vector<TableProblem> faults) {
    if (faults.empty() && cells.blank()) return;
    const bool header = !header_seen_;
    header_seen_ = true;
    last_world_ = 0;
    if (!faults.empty()) {
        if (!header) add_problems(std::move(faults));
        return;
    }
    std::vector<TableProblem> found;
    std::optional<WorldRow> parsed = read_row(cells, line, found);
    if (header) {
        // The header's text does not matter, unless it reads as a row: the header was deleted.
        if (parsed) add(problem(TableFault::header_is_a_row, line));
        return;
    }
    ++rows_read_;
    last_failed_ = !parsed;
    if (!parsed) {
        const std::size_t first = problems_.size();
        add_problems(std::move(found));
        // The mark that says the list stops here is not the row's.
        const std::size_t end = std::max(first, full() ? problems_.size() - 1 : problems_.size());
        failed_.push_back({line, std::move(cells), first, end - first});
        return;
    }
    add_row(parsed->world, std::move(parsed->row), 1);
}

void RowGrammar::add_row(std::size_t world, SystemTableRow row, std::size_t times) {
    // A world's sum of a row repeated sixteen million times still fits 64 bits.
    const auto n = static_cast<std::int64_t>(times);
    for (std::size_t v = 0; v < row.values.size(); ++v) {
        sums_[world - 1] += n * row.values[v];
        value_sums_[v] += n * row.values[v];
    }
    std::vector<SystemTableRow>& rows = rows_[world - 1];
    if (times == 1) {
        rows.push_back(std::move(row));
    } else {
        rows.insert(rows.end(), times, row);
    }
    last_world_ = world;
    last_failed_ = false;
}

bool RowGrammar::take_again(std::size_t times) {
    if (last_world_ == 0) return false;
    rows_read_ += times;
    SystemTableRow again = rows_[last_world_ - 1].back();
    add_row(last_world_, std::move(again), times);
    return true;
}

SystemTable RowGrammar::finish(bool complete) && {
    if (!problems_.empty()) {
        const TableShape shape{failed_, rows_read_, value_sums_, complete && last_failed_};
        throw TableError(reshaped_problems(std::move(problems_), shape));
    }
    SystemTable table;
    table.rows_by_world = std::move(rows_);
    std::int64_t grand_total = 0;
    for (std::size_t w = 0; w < world_count; ++w) {
        if (w < world_count - 1) grand_total += sums_[w];
        if (!fits_int32(sums_[w])) {
            TableProblem p = problem(TableFault::world_sum_out_of_range, 0, 0, {}, sums_[w]);
            p.world = w + 1;
            add(std::move(p));
            continue;
        }
        table.world_sums[w] = static_cast<std::int32_t>(sums_[w]);
    }
    if (!fits_int32(grand_total)) {
        add(problem(TableFault::grand_total_out_of_range, 0, 0, {}, grand_total));
    } else {
        table.grand_total = static_cast<std::int32_t>(grand_total);
    }
    if (!problems_.empty()) throw TableError(std::move(problems_));
    return table;
}

}  // namespace table
