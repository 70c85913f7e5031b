#include "workbook/opendocument.hpp"

#include <algorithm>
#include <optional>

#include "workbook/cell_values.hpp"
#include "workbook/dates.hpp"
#include "workbook/workbook_error.hpp"
#include "workbook/xml_reader.hpp"

namespace workbook {
namespace {

using Token = XmlReader::Token;

constexpr std::string_view content_part = "content.xml";
constexpr std::string_view settings_part = "settings.xml";
constexpr std::string_view mimetype_part = "mimetype";
constexpr std::string_view spreadsheet_type = "application/vnd.oasis.opendocument.spreadsheet";

// The name of the table that was active, from the view settings; empty when they say none.
std::string active_table(const Package& package) {
    if (!package.has(settings_part)) return {};
    const std::string bytes = package.part(settings_part);
    XmlReader xml(bytes, std::string(settings_part));
    for (Token t = xml.next(); t != Token::end_of_document; t = xml.next()) {
        if (t != Token::start || xml.name() != "config-item" ||
            xml.attribute("name").value_or("") != "ActiveTable")
            continue;
        std::string name;
        for (Token v = xml.next(); v != Token::end; v = xml.next()) {
            if (v == Token::text) {
                name += xml.text();
            } else {
                xml.skip_element();
            }
        }
        return name;
    }
    return {};
}

// A cell's text as its paragraphs show it: paragraphs on lines of their own, <text:s/> as its
// count of spaces, <text:tab/> and <text:line-break/>, white space within the XML collapsed as
// a paragraph shows it. Notes on the cell (<office:annotation>) and ruby readings are left out.
class CellText {
  public:
    CellText(XmlReader& xml, std::size_t limit) : xml_(xml), limit_(limit) {}

    // Reads the cell element, whose start tag was just read, to its end tag.
    std::string read() {
        const std::size_t depth = xml_.depth();
        std::size_t paragraph_depth = 0;  // of the open paragraph, 0 outside one
        for (Token t = xml_.next(); xml_.depth() >= depth; t = xml_.next()) {
            if (t == Token::text) {
                if (paragraph_depth != 0) text(xml_.text());
            } else if (t == Token::end) {
                if (xml_.depth() + 1 == paragraph_depth) paragraph_depth = 0;
            } else if (xml_.name() == "annotation" || xml_.name() == "ruby-text") {
                xml_.skip_element();
            } else if (paragraph_depth == 0 && (xml_.name() == "p" || xml_.name() == "h")) {
                if (paragraphs_++ > 0) put("\n");
                paragraph_depth = xml_.depth();
                space_before_ = true;  // blanks that open a paragraph are not shown
            } else if (paragraph_depth != 0) {
                mark(xml_.name());
            }
        }
        return std::move(out_);
    }

  private:
    void put(std::string_view s) {
        if (s.size() > limit_ - out_.size())
            throw WorkbookError(Fault::part_too_large, xml_.part(), xml_.offset());
        out_ += s;
    }

    void text(std::string_view s) {
        for (const char c : s) {
            const bool blank = c == ' ' || c == '\t' || c == '\r' || c == '\n';
            if (blank && space_before_) continue;
            put(blank ? std::string_view(" ") : std::string_view(&c, 1));
            space_before_ = blank;
        }
    }

    void mark(std::string_view name) {
        if (name == "s") {
            const auto count = parse_unsigned(xml_.attribute("c").value_or("1"), limit_);
            if (!count) throw WorkbookError(Fault::part_too_large, xml_.part(), xml_.offset());
            put(std::string(*count, ' '));
        } else if (name == "tab") {
            put("\t");
        } else if (name == "line-break") {
            put("\n");
        } else {
            return;  // a span or a link: its text counts
        }
        space_before_ = false;
    }

    XmlReader& xml_;
    std::size_t limit_;
    std::string out_;
    std::size_t paragraphs_ = 0;
    bool space_before_ = false;
};

// The value type of a cell: office:value-type, or another prefix's value-type that is not
// LibreOffice's extension (calcext:value-type, which says "error" where office's says float).
std::string value_type(const XmlReader& xml) {
    if (auto type = xml.attribute("office:value-type")) return *type;
    return xml.attribute("value-type").value_or("");
}

// A cell's value as its type says, read to the cell's end tag; none for an empty cell.
std::optional<SheetCell> read_cell(XmlReader& xml, std::size_t limit) {
    using Kind = SheetCell::Kind;
    const std::size_t at = xml.offset();
    const auto bad = [&] { return WorkbookError(Fault::cell_value, xml.part(), at); };
    const std::string type = value_type(xml);
    const bool error = xml.attribute("calcext:value-type").value_or("") == "error";
    const bool formula = xml.attribute("formula").has_value();
    std::optional<double> number;
    if (type == "float" || type == "percentage" || type == "currency") {
        number = parse_number(xml.attribute("value").value_or(""));
    } else if (type == "date") {
        number = date_serial(xml.attribute("date-value").value_or(""));
    } else if (type == "time") {
        number = duration_days(xml.attribute("time-value").value_or(""));
    }
    const std::optional<std::string> boolean = xml.attribute("boolean-value");
    const std::optional<std::string> string_value = xml.attribute("string-value");
    const std::string shown = CellText(xml, limit).read();
    SheetCell cell;
    if (error) {
        cell.kind = Kind::error;
        cell.text = shown;
    } else if (type == "boolean") {
        cell.kind = Kind::boolean;
        cell.number = boolean.value_or("") == "true" ? 1 : 0;
    } else if (type == "float" || type == "percentage" || type == "currency" || type == "date" ||
               type == "time") {
        if (!number) throw bad();
        cell.kind = Kind::number;
        cell.number = *number;
    } else if (type.empty() && formula) {
        cell.kind = Kind::uncalculated;
    } else {
        cell.text = string_value ? *string_value : shown;
        if (cell.text.empty()) return std::nullopt;
    }
    return cell;
}

// How many times a row or cell stands, from its repeat attribute.
std::uint64_t repeats(const XmlReader& xml, std::string_view attribute) {
    const auto text = xml.attribute(attribute);
    if (!text) return 1;
    const auto n = parse_unsigned(*text, std::uint64_t{1} << 40);
    if (!n || *n == 0) throw WorkbookError(Fault::cell_reference, xml.part(), xml.offset());
    return *n;
}

// Reads the rows of the table whose start tag was just read.
class TableRows {
  public:
    TableRows(XmlReader& xml, const RowSink& sink, std::size_t limit)
        : xml_(xml), sink_(sink), limit_(limit) {}

    void read() {
        const std::size_t depth = xml_.depth();
        for (Token t = xml_.next(); xml_.depth() >= depth; t = xml_.next()) {
            if (t != Token::start) continue;
            const std::string_view name = xml_.name();
            if (name == "table-row") {
                if (!row()) return;
            } else if (name != "table-header-rows" && name != "table-row-group" &&
                       name != "table-rows") {
                xml_.skip_element();  // columns, shapes, named ranges, a table inside a cell
            }
        }
    }

  private:
    // Reads one row element and hands it on as often as it repeats; false when the sink wants
    // no more.
    bool row() {
        const std::uint64_t times = repeats(xml_, "number-rows-repeated");
        const std::size_t at = xml_.offset();
        builder_.start(0);
        const std::size_t depth = xml_.depth();
        std::uint64_t column = 1;
        for (Token t = xml_.next(); xml_.depth() >= depth; t = xml_.next()) {
            if (t != Token::start) continue;
            if (xml_.name() != "table-cell" && xml_.name() != "covered-table-cell") {
                xml_.skip_element();
                continue;
            }
            column = cell(column);
        }
        const bool filled = !builder_.row().cells.empty();
        if (filled && next_row_ + times - 1 > most_rows)
            throw WorkbookError(Fault::cell_reference, xml_.part(), at);
        const std::uint64_t first = next_row_;
        next_row_ += times;
        if (!filled) return true;
        builder_.number(static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(times));
        return sink_(builder_.row());
    }

    // Reads a cell element at `column`, keeping it for each column it repeats over that the row
    // still wants; the column after it.
    std::uint64_t cell(std::uint64_t column) {
        const std::uint64_t times = repeats(xml_, "number-columns-repeated");
        const std::optional<SheetCell> value = read_cell(xml_, limit_);
        const std::uint64_t end = column + times;
        if (value && end - 1 > most_columns)
            throw WorkbookError(Fault::cell_reference, xml_.part(), xml_.offset());
        for (std::uint64_t c = column; value && c < end; ++c) {
            if (!builder_.wants(static_cast<std::uint32_t>(c))) break;
            // Past column I, only the first cell that is not blank is kept.
            if (c > table_columns && is_blank_cell(*value)) break;
            SheetCell kept = *value;
            kept.column = static_cast<std::uint32_t>(c);
            builder_.add(std::move(kept));
            if (c > table_columns) break;
        }
        return std::min(end, std::uint64_t{most_columns} + 1);
    }

    XmlReader& xml_;
    const RowSink& sink_;
    std::size_t limit_;
    RowBuilder builder_;
    std::uint64_t next_row_ = 1;
};

// Reads content.xml to the table named `wanted` (or the first, when `wanted` is empty) and
// hands its rows on; false when there is no such table.
bool read_table(const std::string& content, const std::string& wanted, std::size_t limit,
                const RowSink& sink, std::string& name) {
    XmlReader xml(content, std::string(content_part));
    for (Token t = xml.next(); t != Token::end_of_document; t = xml.next()) {
        if (t != Token::start || xml.name() != "table") continue;
        name = xml.attribute("name").value_or("");
        if (!wanted.empty() && name != wanted) {
            xml.skip_element();
            continue;
        }
        TableRows(xml, sink, limit).read();
        return true;
    }
    return false;
}

}  // namespace

bool is_opendocument_spreadsheet(const Package& package) {
    if (package.has(mimetype_part))
        return package.part(mimetype_part).starts_with(spreadsheet_type);
    return false;
}

std::string read_opendocument(const Package& package, const RowSink& sink) {
    const std::string content = package.part(content_part);
    const std::string wanted = active_table(package);
    std::string name;
    // A view that names a table the content does not have: the first table, as on opening.
    if (!read_table(content, wanted, package.limit(), sink, name) && !wanted.empty())
        read_table(content, {}, package.limit(), sink, name);
    return name;
}

}  // namespace workbook
