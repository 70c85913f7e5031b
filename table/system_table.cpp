#include "table/system_table.hpp"

#include <algorithm>
#include <limits>
#include <optional>

#include "text/cp932.hpp"

namespace table {
namespace {

namespace cp932 = text::cp932;

constexpr std::size_t max_reported = 50;
constexpr std::size_t cells_per_row = 9;
constexpr std::string_view utf8_mark = "\xEF\xBB\xBF";
constexpr std::size_t npos = std::string_view::npos;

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

// The lines over which a record goes on when a quoted cell of its first line does not close
// there: `rest` is the text after that line. A spreadsheet writes a line break typed into a
// cell (Alt+Enter) so. None unless the cell closes on a later line and each quoted cell of the
// record is closed and followed by a comma or the end of the line.
std::optional<std::size_t> continuation_lines(std::string_view rest) {
    constexpr std::string_view cell_ends = ",\r\n";
    bool quoted = true;
    std::size_t i = 0;
    for (; i < rest.size() && (quoted || (rest[i] != '\r' && rest[i] != '\n')); ++i) {
        if (rest[i] != '"') continue;
        if (!quoted) {
            quoted = rest[i - 1] == ',';  // a quote that starts a cell; elsewhere it is text
            continue;
        }
        if (i + 1 < rest.size() && rest[i + 1] == '"') {
            ++i;
            continue;
        }
        quoted = false;
        if (i + 1 < rest.size() && cell_ends.find(rest[i + 1]) == npos) return std::nullopt;
    }
    if (quoted) return std::nullopt;
    std::size_t lines = 0;
    for (std::string_view record = rest.substr(0, i); !record.empty(); ++lines) next_line(record);
    return lines;
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// Splits the next line of `rest`, line `line_no`, into cells. A quoted cell that goes on over
// later lines takes them into its one problem, and `line_no` moves on to the last of them.
std::optional<TableProblem> next_cells(std::string_view& rest, std::size_t& line_no, Cells& cells) {
    std::optional<TableProblem> broken = split_cells(next_line(rest), line_no, cells);
    if (!broken || broken->fault != TableFault::quote_not_closed) return broken;
    if (const std::optional<std::size_t> more = continuation_lines(rest)) {
        for (std::size_t k = 0; k < *more; ++k) next_line(rest);
        line_no += *more;
        broken->fault = TableFault::line_break_in_cell;
    }
    return broken;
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
    for (std::size_t k = 0; k < cells.row.size(); ++k) {
        // Code page 932 writes the yen sign as 0x5C, as Windows converts it: in a number's cell
        // (every cell but the name, B) it is then the sign a spreadsheet's currency format left.
        if (k != 1) replace_all(cells.row[k], "\xC2\xA5", "\\");
        convert(cells.row[k], k + 1);
    }
    if (cells.extra_column != 0) convert(cells.extra, cells.extra_column);
    return faults;
}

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

// What a number cell holds: a whole number, or the fault that it is not one.
struct CellNumber {
    std::optional<std::int64_t> value;  // just outside the 32-bit range when beyond it
    TableFault fault = TableFault::not_a_number;
    char32_t sign = 0;  // of a currency_sign fault
};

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

// A whole number as spreadsheets and Japanese input methods write it: blanks around it, an
// optional minus sign and digits, each ASCII or full-width, thousands separators in groups of
// three (which only a quoted cell can hold), and a point followed by zeros alone. An empty cell
// is 0. `cell` is code page 932.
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

struct WorldRow {
    std::size_t world;  // 1 to 10
    SystemTableRow row;
};

// The problem of a cell that holds no whole number.
TableProblem number_problem(const CellNumber& n, std::size_t line, std::size_t column,
                            std::string cell) {
    TableProblem p = problem(n.fault, line, column, std::move(cell));
    p.character = n.sign;
    return p;
}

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
    } else if (const CellNumber w = parse_number(c[0]); !w.value) {
        fail(number_problem(w, line_no, 1, c[0]));
    } else if (*w.value < 1 || *w.value > static_cast<std::int32_t>(world_count)) {
        fail(problem(TableFault::world_out_of_range, line_no, 1, c[0], *w.value));
    } else {
        world = static_cast<std::int32_t>(*w.value);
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
        const CellNumber v = parse_number(c[k]);
        if (v.value && fits_int32(*v.value)) return static_cast<std::int32_t>(*v.value);
        fail(v.value ? problem(TableFault::number_out_of_range, line_no, k + 1, c[k])
                     : number_problem(v, line_no, k + 1, c[k]));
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
    if (starts_with_utf16_mark(bytes)) throw TableError({problem(TableFault::utf16)});
    if (bytes.starts_with(utf8_mark)) return {bytes.substr(utf8_mark.size()), true};
    // Japanese text in code page 932 is almost never valid UTF-8 as well.
    const bool utf8 = std::any_of(bytes.begin(), bytes.end(),
                                  [](char c) { return static_cast<unsigned char>(c) >= 0x80; }) &&
                      !cp932::utf8_fault(bytes);
    return {bytes, utf8};
}

// Whether the table was saved as tab-separated text: most of its lines that are not blank hold
// more tabs than commas (a spreadsheet writes the thousands separators of its numbers there).
bool tab_separated(std::string_view bytes) {
    std::size_t lines = 0;
    std::size_t tabbed = 0;
    for (std::string_view rest = bytes; !rest.empty();) {
        const std::string_view line = next_line(rest);
        if (is_blank(line)) continue;
        ++lines;
        if (std::count(line.begin(), line.end(), '\t') > std::count(line.begin(), line.end(), ','))
            ++tabbed;
    }
    return tabbed * 2 > lines;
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
    const auto not_utf8 = std::find_if(faults.begin(), faults.end(), [](const auto& p) {
        return p.fault == TableFault::bad_utf8;
    });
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
        const std::optional<TableProblem> broken = next_cells(rest, line_no, cells);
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
    if (tab_separated(text.bytes)) throw TableError({problem(TableFault::tab_separated)});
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
