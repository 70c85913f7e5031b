#include "table/csv_rows.hpp"

#include <algorithm>
#include <optional>
#include <string>

#include "table/utf8_cells.hpp"
#include "text/cp932.hpp"

namespace table {
namespace {

namespace cp932 = text::cp932;

constexpr std::string_view utf8_mark = "\xEF\xBB\xBF";
constexpr std::size_t npos = std::string_view::npos;

// Takes the next line off `rest`; CR LF, LF and CR alone each end a line.
std::string_view next_line(std::string_view& rest) {
    const std::size_t end = std::min(rest.find_first_of("\r\n"), rest.size());
    const std::string_view line = rest.substr(0, end);
    rest.remove_prefix(rest.substr(end, 2) == "\r\n" ? end + 2 : std::min(end + 1, rest.size()));
    return line;
}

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
std::optional<TableProblem> split_cells(std::string_view line, std::size_t line_no,
                                        RowCells& cells) {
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

// Splits the next line of `rest`, line `line_no`, into cells. A quoted cell that goes on over
// later lines takes them into its one problem, and `line_no` moves on to the last of them.
std::optional<TableProblem> next_cells(std::string_view& rest, std::size_t& line_no,
                                       RowCells& cells) {
    std::optional<TableProblem> broken = split_cells(next_line(rest), line_no, cells);
    if (!broken || broken->fault != TableFault::quote_not_closed) return broken;
    if (const std::optional<std::size_t> more = continuation_lines(rest)) {
        for (std::size_t k = 0; k < *more; ++k) next_line(rest);
        line_no += *more;
        broken->fault = TableFault::line_break_in_cell;
    }
    return broken;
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

// Calls `field` with each field of `line` split at `separator`, as a spreadsheet writes a
// field: one that starts with a double quote runs to its closing quote (doubled quotes inside)
// and is `quoted`; one whose quote does not close runs to the end of the line.
template <class Field>
void for_each_field(std::string_view line, char separator, Field field) {
    for (std::size_t i = 0;;) {
        std::size_t end = i;
        const bool quoted = i < line.size() && line[i] == '"';
        if (quoted) {
            for (++end; end < line.size(); ++end) {
                if (line[end] != '"') continue;
                if (end + 1 < line.size() && line[end + 1] == '"') {
                    ++end;
                } else {
                    break;
                }
            }
        }
        end = std::min(line.find(separator, std::min(end, line.size())), line.size());
        field(line.substr(i, end - i), quoted);
        if (end == line.size()) return;
        i = end + 1;
    }
}

// Whether a line is tab-separated: split at its commas, a cell holds a tab between two of its
// characters (not only among the blanks around a number), and it splits into more fields at
// its tabs than at its commas. A spreadsheet writes a number's thousands separators, and quotes
// only the cells that hold the separator, so a comma may stand in a tab-separated line.
bool is_tab_separated(std::string_view line) {
    bool inner_tab = false;
    std::size_t commas = 0;
    for_each_field(line, ',', [&](std::string_view f, bool quoted) {
        ++commas;
        while (!f.empty() && is_blank(f.front())) f.remove_prefix(1);
        while (!f.empty() && is_blank(f.back())) f.remove_suffix(1);
        inner_tab = inner_tab || (!quoted && f.find('\t') != npos);
    });
    if (!inner_tab) return false;
    std::size_t tabs = 0;
    for_each_field(line, '\t', [&](std::string_view, bool) { ++tabs; });
    return tabs > commas;
}

// Whether the table was saved as tab-separated text: most of its lines that are not blank are.
bool tab_separated(std::string_view bytes) {
    std::size_t lines = 0;
    std::size_t tabbed = 0;
    for (std::string_view rest = bytes; !rest.empty();) {
        const std::string_view line = next_line(rest);
        if (is_blank(line)) continue;
        ++lines;
        if (is_tab_separated(line)) ++tabbed;
    }
    return tabbed * 2 > lines;
}

}  // namespace

bool read_csv_rows(std::string_view bytes, RowGrammar& grammar) {
    const TableText text = table_text(bytes);
    if (tab_separated(text.bytes)) throw TableError({problem(TableFault::tab_separated)});
    RowCells cells;
    std::string_view rest = text.bytes;
    for (std::size_t line_no = 1; !rest.empty(); ++line_no) {
        if (grammar.full()) return false;
        if (const std::optional<TableProblem> broken = next_cells(rest, line_no, cells)) {
            grammar.take(std::move(cells), line_no, {*broken});
            continue;
        }
        std::vector<TableProblem> faults;
        if (text.utf8) {
            faults = convert_cells(cells, line_no);
            const auto not_utf8 = std::find_if(faults.begin(), faults.end(), [](const auto& p) {
                return p.fault == TableFault::bad_utf8;
            });
            if (not_utf8 != faults.end()) {
                // Its first such cell says so, and the rest of the file cannot be read.
                grammar.add(*not_utf8);
                return false;
            }
        }
        grammar.take(std::move(cells), line_no, std::move(faults));
    }
    return true;
}

}  // namespace table
