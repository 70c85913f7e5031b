#include "table/system_table.hpp"

#include <algorithm>
#include <limits>
#include <optional>

#include "table/cp932.hpp"

namespace table {
namespace {


constexpr std::size_t max_reported = 50;
constexpr std::size_t cells_per_row = 9;
constexpr std::string_view utf8_mark = "\xEF\xBB\xBF";

bool fits_int32(std::int64_t v) {
    return v >= std::numeric_limits<std::int32_t>::min() &&
           v <= std::numeric_limits<std::int32_t>::max();
}

// A problem at a line and column (0 where none applies), with the cell's text and the number
// it names.
TableProblem problem(TableFault fault, std::size_t line = 0, std::size_t column = 0,
                     std::string cell = {}, std::int64_t value = 0) {
    return {fault, line, column, std::move(cell), value, 0, 0};
}

// Collects problems; after the 50th, the next one is replaced by too_many_problems, and that
// ends the list.
class Problems {
  public:
    void add(TableProblem p) {
        if (full()) return;
        if (list_.size() == max_reported) p = problem(TableFault::too_many_problems);
        list_.push_back(std::move(p));
    }
    bool full() const { return list_.size() > max_reported; }
    void throw_if_any() {
        if (!list_.empty()) throw TableError(std::move(list_));
    }

  private:
    std::vector<TableProblem> list_;
};

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_blank(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return is_blank(c); });
}

// Takes the next line off `rest`; CR LF, LF and CR alone each end a line.
std::string_view next_line(std::string_view& rest) {
    const std::size_t end = std::min(rest.find_first_of("\r\n"), rest.size());
    const std::string_view line = rest.substr(0, end);
    rest.remove_prefix(rest.substr(end, 2) == "\r\n" ? end + 2 : std::min(end + 1, rest.size()));
    return line;
}

// The cells of one line. Only the nine a row can use are kept: a line of a million cells must
// not cost a million strings.
struct Cells {
    std::vector<std::string> row;  // up to nine
    std::size_t extra_column = 0;  // the first later cell that is not blank; 0 when none
    std::string extra;             // its text

    bool blank() const {
        return extra_column == 0 && std::all_of(row.begin(), row.end(),
                                                [](const std::string& c) { return is_blank(c); });
    }
};

// Reads the quoted cell whose opening double quote is at `i` into `cell`, two double quotes as
// one, and moves `i` past its closing quote; false when the quote does not close on the line.
bool read_quoted(std::string_view line, std::size_t& i, std::string& cell) {
    for (++i; i < line.size();) {
        if (line[i] != '"') {
            cell += line[i++];
        } else if (i + 1 < line.size() && line[i + 1] == '"') {
            cell += '"';
            i += 2;
        } else {
            ++i;
            return true;
        }
    }
    return false;
}

// Splits a line into cells as spreadsheets write them: a cell that starts with a double quote
// runs to the closing quote, and two double quotes inside stand for one. Comma, double quote,
// CR and LF are never part of a code page 932 character or of a UTF-8 sequence, so the split
// comes before any decoding. A broken quote comes back as a problem.
std::optional<TableProblem> split_cells(std::string_view line, std::size_t line_no, Cells& cells) {
    cells = {};
    std::size_t i = 0;
    for (std::size_t column = 1;; ++column) {
        std::string cell;
        if (i < line.size() && line[i] == '"') {
            if (!read_quoted(line, i, cell)) {
                return problem(TableFault::quote_not_closed, line_no, column);
            }
            if (i < line.size() && line[i] != ',') {
                return problem(TableFault::text_after_quote, line_no, column);
            }
        } else {
            const std::size_t end = std::min(line.find(',', i), line.size());
            cell.assign(line.substr(i, end - i));
            i = end;
        }
        if (column <= cells_per_row) {
            cells.row.push_back(std::move(cell));
        } else if (cells.extra_column == 0 && !is_blank(cell)) {
            cells.extra_column = column;
            cells.extra = std::move(cell);
        }
        if (i >= line.size()) return std::nullopt;
        ++i;  // the comma
    }
}

// Converts the cells of a UTF-8 file to code page 932. Returns the cells that cannot be.
std::vector<TableProblem> convert_cells(Cells& cells, std::size_t line_no) {
    std::vector<TableProblem> faults;
    const auto convert = [&](std::string& cell, std::size_t column) {
        cp932::FromUtf8 r = cp932::from_utf8(cell);
        if (r.ill_formed) {
            faults.push_back(problem(TableFault::bad_utf8, line_no, column));
        } else if (r.unencodable) {
            faults.push_back(problem(TableFault::not_code_page_932, line_no, column));
            faults.back().character = *r.unencodable;
        } else {
            cell = std::move(r.bytes);
        }
    };
    for (std::size_t k = 0; k < cells.row.size(); ++k) convert(cells.row[k], k + 1);
    if (cells.extra_column != 0) convert(cells.extra, cells.extra_column);
    return faults;
}

// The characters of a number cell (code page 932) in ASCII: full-width digits and minus signs
// become ASCII ones; a character other than a digit, a minus sign or a comma makes it no number.
std::optional<std::string> ascii_number(std::string_view cell) {
    std::string ascii;
    for (std::size_t i = 0; i < cell.size(); ++i) {
        const auto lead = static_cast<unsigned char>(cell[i]);
        if ((lead >= '0' && lead <= '9') || lead == '-' || lead == ',') {
            ascii += cell[i];
            continue;
        }
        if (i + 1 >= cell.size()) return std::nullopt;
        const auto trail = static_cast<unsigned char>(cell[++i]);
        if (lead == 0x82 && trail >= 0x4F && trail <= 0x58) {  // ０ to ９
            ascii += static_cast<char>('0' + (trail - 0x4F));
        } else if (lead == 0x81 && trail == 0x7C) {  // －
            ascii += '-';
        } else {
            return std::nullopt;
        }
    }
    return ascii;
}

// ASCII digits after an optional minus sign, with thousands separators in groups of three or
// none. A number outside the 32-bit range comes back as one just outside it, of its sign.
std::optional<std::int64_t> ascii_integer(std::string_view s) {
    const bool negative = s.front() == '-';
    if (negative) s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    std::int64_t value = 0;
    std::size_t group = 0;  // digits since the start or the last separator
    bool grouped = false;
    for (const char c : s) {
        if (c == ',') {
            if (group == 0 || group > 3 || (grouped && group != 3)) return std::nullopt;
            grouped = true;
            group = 0;
            continue;
        }
        if (c < '0' || c > '9') return std::nullopt;
        ++group;
        // Beyond the range, further digits need not count.
        if (value <= std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1)
            value = value * 10 + (c - '0');
    }
    if (grouped && group != 3) return std::nullopt;
    value = std::min(value, std::int64_t{std::numeric_limits<std::int32_t>::max()} + 2);
    return negative ? -value : value;
}

// A whole number as spreadsheets and Japanese input methods write it: blanks around it, an
// optional minus sign and digits, each ASCII or full-width, and thousands separators in groups
// of three (which only a quoted cell can hold). An empty cell is 0. `cell` is code page 932. A
// number outside the 32-bit range comes back as one just outside it, of its sign.
std::optional<std::int64_t> parse_integer(std::string_view cell) {
    while (!cell.empty() && is_blank(cell.front())) cell.remove_prefix(1);
    while (!cell.empty() && is_blank(cell.back())) cell.remove_suffix(1);
    if (cell.empty()) return 0;
    const std::optional<std::string> ascii = ascii_number(cell);
    if (!ascii) return std::nullopt;
    return ascii_integer(*ascii);
}

struct WorldRow {
    std::size_t world;  // 1 to 10
    SystemTableRow row;
};

// Reads one line's cells (code page 932) as a row, or adds its problems.
std::optional<WorldRow> parse_row(Cells cells, std::size_t line_no, Problems& problems) {
    bool ok = true;
    const auto fail = [&](TableProblem p) {
        problems.add(std::move(p));
        ok = false;
    };
    std::vector<std::string>& c = cells.row;
    c.resize(cells_per_row);

    std::int32_t world = 0;
    if (is_blank(c[0])) {
        fail(problem(TableFault::world_empty, line_no, 1));
    } else if (const std::optional<std::int64_t> w = parse_integer(c[0]); !w) {
        fail(problem(TableFault::not_a_number, line_no, 1, c[0]));
    } else if (*w < 1 || *w > static_cast<std::int32_t>(world_count)) {
        fail(problem(TableFault::world_out_of_range, line_no, 1, c[0], *w));
    } else {
        world = static_cast<std::int32_t>(*w);
        if (cells.extra_column == 0 &&
            std::all_of(c.begin() + 1, c.end(), [](const auto& t) { return is_blank(t); })) {
            fail(problem(TableFault::world_only, line_no, 2));
            return std::nullopt;
        }
    }

    SystemTableRow row;
    row.name = std::move(c[1]);
    if (row.name.size() > max_name_bytes) {
        fail(problem(TableFault::name_too_long, line_no, 2, row.name,
                     static_cast<std::int64_t>(row.name.size())));
    } else if (const std::optional<std::size_t> at = cp932::first_invalid(row.name)) {
        fail(problem(TableFault::name_not_shift_jis, line_no, 2, row.name,
                     static_cast<std::int64_t>(*at + 1)));
    } else if (row.name.find('\0') != std::string::npos) {
        fail(problem(TableFault::name_has_zero_byte, line_no, 2, row.name));
    }

    bool numbers_ok = true;
    const auto integer = [&](std::size_t k) -> std::int32_t {
        const std::optional<std::int64_t> v = parse_integer(c[k]);
        if (v && fits_int32(*v)) return static_cast<std::int32_t>(*v);
        fail(problem(v ? TableFault::number_out_of_range : TableFault::not_a_number, line_no, k + 1, c[k]));
        numbers_ok = false;
        return 0;
    };
    row.number = integer(2);
    for (std::size_t v = 0; v < row.values.size(); ++v) row.values[v] = integer(3 + v);
    if (cells.extra_column != 0) {
        fail(problem(TableFault::too_many_cells, line_no, cells.extra_column, cells.extra));
    }
    if (numbers_ok) {
        std::int64_t sum = 0;
        for (const std::int32_t v : row.values) sum += v;
        if (!fits_int32(sum)) fail(problem(TableFault::row_sum_out_of_range, line_no, 0, {}, sum));
    }
    if (!ok) return std::nullopt;
    return WorldRow{static_cast<std::size_t>(world), std::move(row)};
}

// The table's text after its encoding is settled: the bytes behind any UTF-8 mark, and whether
// they are UTF-8.
struct TableText {
    std::string_view bytes;
    bool utf8 = false;
};

// Rejects a file too large to be a table or in UTF-16; takes off the UTF-8 mark, or, without
// one, tells UTF-8 from code page 932 by the bytes.
TableText table_text(std::string_view bytes) {
    if (bytes.size() > max_table_bytes) {
        throw TableError(
            {problem(TableFault::too_large, 0, 0, {}, static_cast<std::int64_t>(bytes.size()))});
    }
    if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) {
        throw TableError({problem(TableFault::utf16)});
    }
    if (bytes.starts_with(utf8_mark)) return {bytes.substr(utf8_mark.size()), true};
    // Japanese text in code page 932 is almost never valid UTF-8 as well.
    const bool utf8 = std::any_of(bytes.begin(), bytes.end(),
                                  [](char c) { return static_cast<unsigned char>(c) >= 0x80; }) &&
                      !cp932::utf8_fault(bytes);
    return {bytes, utf8};
}

// What converting a UTF-8 line's cells leaves of it.
enum class Converted {
    line,      // the cells, now code page 932
    faulty,    // cells that code page 932 cannot hold; the line is not read
    not_utf8,  // the file is not the UTF-8 it says: nothing more is read
};

// Converts the cells of a line of a UTF-8 file and adds their problems, except those of the
// header, whose text does not matter.
Converted convert_line(Cells& cells, std::size_t line_no, bool header, Problems& problems) {
    const std::vector<TableProblem> faults = convert_cells(cells, line_no);
    const auto not_utf8 = std::find_if(faults.begin(), faults.end(),
                                       [](const auto& p) { return p.fault == TableFault::bad_utf8; });
    if (not_utf8 != faults.end()) {
        // Its first such cell says so, and the rest of the file cannot be read.
        problems.add(*not_utf8);
        return Converted::not_utf8;
    }
    if (faults.empty()) return Converted::line;
    if (!header) {
        for (const TableProblem& p : faults) problems.add(p);
    }
    return Converted::faulty;
}

// Each world's rows, in file order, and the sums of their values, wide enough not to wrap.
struct WorldRows {
    std::array<std::vector<SystemTableRow>, world_count> rows;
    std::array<std::int64_t, world_count> sums{};
};

// Takes a line's cells (code page 932): the header, which is a problem only when it reads as a
// row, or a row.
void take_line(Cells& cells, std::size_t line_no, bool header, Problems& problems,
               WorldRows& worlds) {
    if (header) {
        Problems ignored;
        if (parse_row(cells, line_no, ignored))
            problems.add(problem(TableFault::header_is_a_row, line_no));
        return;
    }
    if (std::optional<WorldRow> parsed = parse_row(std::move(cells), line_no, problems)) {
        for (const std::int32_t v : parsed->row.values) worlds.sums[parsed->world - 1] += v;
        worlds.rows[parsed->world - 1].push_back(std::move(parsed->row));
    }
}

// Reads the table's lines: blank lines are skipped, the first other one is the header, every
// later one a row.
WorldRows read_rows(TableText text, Problems& problems) {
    WorldRows worlds;
    bool header_seen = false;
    Cells cells;
    std::string_view rest = text.bytes;
    for (std::size_t line_no = 1; !rest.empty() && !problems.full(); ++line_no) {
        const std::optional<TableProblem> broken = split_cells(next_line(rest), line_no, cells);
        if (!broken && cells.blank()) continue;
        const bool header = !header_seen;
        header_seen = true;
        if (broken) {
            if (!header) problems.add(*broken);
            continue;
        }
        if (text.utf8) {
            const Converted converted = convert_line(cells, line_no, header, problems);
            if (converted == Converted::not_utf8) break;
            if (converted == Converted::faulty) continue;
        }
        take_line(cells, line_no, header, problems, worlds);
    }
    return worlds;
}

// The world sums and the grand total (worlds 1 to 9), each of which must fit 32 bits.
void add_sums(const std::array<std::int64_t, world_count>& sums, SystemTable& table,
              Problems& problems) {
    std::int64_t grand_total = 0;
    for (std::size_t w = 0; w < world_count; ++w) {
        if (w < world_count - 1) grand_total += sums[w];
        if (!fits_int32(sums[w])) {
            TableProblem p = problem(TableFault::world_sum_out_of_range, 0, 0, {}, sums[w]);
            p.world = w + 1;
            problems.add(std::move(p));
            continue;
        }
        table.world_sums[w] = static_cast<std::int32_t>(sums[w]);
    }
    if (!fits_int32(grand_total)) {
        problems.add(problem(TableFault::grand_total_out_of_range, 0, 0, {}, grand_total));
        return;
    }
    table.grand_total = static_cast<std::int32_t>(grand_total);
}

}  // namespace

SystemTable parse_system_table(std::string_view bytes) {
    const TableText text = table_text(bytes);
    Problems problems;
    WorldRows worlds = read_rows(text, problems);
    problems.throw_if_any();
    SystemTable table;
    table.rows_by_world = std::move(worlds.rows);
    add_sums(worlds.sums, table, problems);
    problems.throw_if_any();
    return table;
}

}  // namespace table
