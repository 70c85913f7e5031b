#include "workbook/spreadsheetml.hpp"

#include <algorithm>
#include <vector>

#include "workbook/cell_values.hpp"
#include "workbook/dates.hpp"
#include "workbook/workbook_error.hpp"
#include "workbook/xml_reader.hpp"

namespace workbook {
namespace {

using Token = XmlReader::Token;

constexpr std::string_view root_relationships = "_rels/.rels";
constexpr std::string_view usual_workbook = "xl/workbook.xml";

struct Relationship {
    std::string id;
    std::string type;  // the last step of its type's URI: "worksheet", "sharedStrings"
    std::string target;
    bool external = false;
};

// The relationships of a .rels part.
std::vector<Relationship> read_relationships(const std::string& bytes, const std::string& part) {
    XmlReader xml(bytes, part);
    std::vector<Relationship> list;
    for (Token t = xml.next(); t != Token::end_of_document; t = xml.next()) {
        if (t != Token::start || xml.name() != "Relationship") continue;
        Relationship r;
        r.id = xml.attribute("Id").value_or("");
        const std::string type = xml.attribute("Type").value_or("");
        r.type = type.substr(std::min(type.rfind('/') + 1, type.size()));
        r.target = xml.attribute("Target").value_or("");
        r.external = xml.attribute("TargetMode").value_or("") == "External";
        list.push_back(std::move(r));
    }
    return list;
}

// The .rels part of a part: "xl/workbook.xml" -> "xl/_rels/workbook.xml.rels".
std::string relationships_of(std::string_view part) {
    const std::size_t slash = part.rfind('/');
    const std::size_t name = slash == std::string_view::npos ? 0 : slash + 1;
    return std::string(part.substr(0, name)) + "_rels/" + std::string(part.substr(name)) + ".rels";
}

// The workbook part that the package's relationships name as its main document.
std::string workbook_part(const Package& package) {
    if (!package.has(root_relationships)) return std::string(usual_workbook);
    for (const Relationship& r :
         read_relationships(package.part(root_relationships), std::string(root_relationships))) {
        if (r.type != "officeDocument") continue;
        if (r.external) throw WorkbookError(Fault::external_part, r.target);
        return resolve_target("", r.target);
    }
    return std::string(usual_workbook);
}

struct SheetEntry {
    std::string name;
    std::string relationship;
};

struct WorkbookPart {
    std::vector<SheetEntry> sheets;
    std::size_t active = 0;
};

WorkbookPart read_workbook_part(const std::string& bytes, const std::string& part) {
    XmlReader xml(bytes, part);
    WorkbookPart book;
    bool view_seen = false;
    for (Token t = xml.next(); t != Token::end_of_document; t = xml.next()) {
        if (t != Token::start) continue;
        if (xml.name() == "sheet") {
            book.sheets.push_back(
                {xml.attribute("name").value_or(""), xml.attribute("id").value_or("")});
        } else if (xml.name() == "workbookView" && !view_seen) {
            // The first window's active tab is the sheet that a save as CSV writes.
            view_seen = true;
            book.active =
                parse_unsigned(xml.attribute("activeTab").value_or("0"), most_columns).value_or(0);
        }
    }
    if (book.active >= book.sheets.size()) book.active = 0;
    return book;
}

// The shared strings: every text one after the other, and where each ends.
struct SharedStrings {
    std::string texts;
    std::vector<std::size_t> ends;

    std::string_view at(std::size_t i) const {
        const std::size_t start = i == 0 ? 0 : ends[i - 1];
        return std::string_view(texts).substr(start, ends[i] - start);
    }
};

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The UTF-16 unit of an escape "_xHHHH_" at `at`, or -1.
int escape_at(std::string_view s, std::size_t at) {
    if (s.size() - at < 7 || s[at] != '_' || s[at + 1] != 'x' || s[at + 6] != '_') return -1;
    int unit = 0;
    for (std::size_t k = 2; k < 6; ++k) {
        const int d = hex_digit(s[at + k]);
        if (d < 0) return -1;
        unit = unit * 16 + d;
    }
    return unit;
}

void append_utf8(char32_t c, std::string& out) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | c >> 12);
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | c >> 18);
        out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Text with Excel's escapes "_xHHHH_" (a UTF-16 unit: control characters, and "_x005F_" for
// the underscore of a text that looks like an escape) decoded. A surrogate without its pair
// becomes U+FFFD.
std::string decode_escapes(std::string_view s) {
    if (s.find("_x") == std::string_view::npos) return std::string(s);
    std::string out;
    for (std::size_t i = 0; i < s.size();) {
        const int unit = escape_at(s, i);
        if (unit < 0) {
            out += s[i++];
            continue;
        }
        i += 7;
        char32_t c = static_cast<char32_t>(unit);
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            const int low = i < s.size() ? escape_at(s, i) : -1;
            if (low >= 0xDC00 && low <= 0xDFFF) {
                c = 0x10000 + (static_cast<char32_t>(unit - 0xD800) << 10) +
                    static_cast<char32_t>(low - 0xDC00);
                i += 7;
            } else {
                c = 0xFFFD;
            }
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            c = 0xFFFD;
        }
        append_utf8(c, out);
    }
    return out;
}

// The text of a rich-text element (a shared string's <si>, an inline <is>), whose start tag
// was just read: the runs' texts joined, the phonetic readings (<rPh>, Japanese Excel's
// furigana) left out.
std::string rich_text(XmlReader& xml) {
    std::string out;
    const std::size_t depth = xml.depth();
    bool in_text = false;
    for (Token t = xml.next(); xml.depth() >= depth; t = xml.next()) {
        if (t == Token::start) {
            if (xml.name() == "rPh" || xml.name() == "phoneticPr" || xml.name() == "rPr") {
                xml.skip_element();
            } else {
                in_text = xml.name() == "t";
            }
        } else if (t == Token::end) {
            in_text = false;
        } else if (t == Token::text && in_text) {
            out += xml.text();
        }
    }
    return decode_escapes(out);
}

SharedStrings read_shared_strings(const std::string& bytes, const std::string& part) {
    XmlReader xml(bytes, part);
    SharedStrings strings;
    for (Token t = xml.next(); t != Token::end_of_document; t = xml.next()) {
        if (t != Token::start || xml.name() != "si") continue;
        strings.texts += rich_text(xml);
        strings.ends.push_back(strings.texts.size());
    }
    return strings;
}

// The column of a cell reference ("BC12" -> 55); none when it has no letters or passes the
// last column.
std::optional<std::uint32_t> reference_column(std::string_view reference) {
    std::uint32_t column = 0;
    std::size_t i = 0;
    for (; i < reference.size(); ++i) {
        const char c = reference[i];
        const bool upper = c >= 'A' && c <= 'Z';
        if (!upper && !(c >= 'a' && c <= 'z')) break;
        column = column * 26 + static_cast<std::uint32_t>(c - (upper ? 'A' : 'a') + 1);
        if (column > most_columns) return std::nullopt;
    }
    if (i == 0) return std::nullopt;
    return column;
}

// What a <c> element holds, read to its end tag.
struct CellParts {
    std::string type;  // its t attribute
    std::optional<std::string> value;
    std::optional<std::string> inline_text;
    bool formula = false;
};

CellParts read_cell_parts(XmlReader& xml) {
    CellParts parts;
    parts.type = xml.attribute("t").value_or("n");
    const std::size_t depth = xml.depth();
    for (Token t = xml.next(); xml.depth() >= depth; t = xml.next()) {
        if (t != Token::start) continue;
        if (xml.name() == "v") {
            std::string value;
            for (Token v = xml.next(); v != Token::end; v = xml.next()) {
                if (v == Token::text) {
                    value += xml.text();
                } else {
                    xml.skip_element();
                }
            }
            parts.value = std::move(value);
        } else if (xml.name() == "is") {
            parts.inline_text = rich_text(xml);
        } else {
            parts.formula = parts.formula || xml.name() == "f";
            xml.skip_element();
        }
    }
    return parts;
}

// A cell's value by its type; none for an empty cell.
std::optional<SheetCell> cell_value(const CellParts& parts, const SharedStrings& strings,
                                    const XmlReader& xml, std::size_t at) {
    using Kind = SheetCell::Kind;
    const auto bad = [&] { return WorkbookError(Fault::cell_value, xml.part(), at); };
    SheetCell cell;
    if (parts.type == "inlineStr") {
        if (!parts.inline_text) return std::nullopt;
        cell.text = *parts.inline_text;
        return cell;
    }
    if (!parts.value) {
        if (!parts.formula) return std::nullopt;
        cell.kind = Kind::uncalculated;
        return cell;
    }
    const std::string& v = *parts.value;
    if (parts.type == "s") {
        const auto index = parse_unsigned(v, strings.ends.size());
        if (!index || *index >= strings.ends.size()) throw bad();
        cell.text = strings.at(*index);
    } else if (parts.type == "str") {
        cell.text = decode_escapes(v);
    } else if (parts.type == "b") {
        cell.kind = Kind::boolean;
        cell.number = v == "1" || v == "true" ? 1 : 0;
    } else if (parts.type == "e") {
        cell.kind = Kind::error;
        cell.text = v;
    } else if (parts.type == "d") {
        const auto serial = date_serial(v);
        if (!serial) throw bad();
        cell.kind = Kind::number;
        cell.number = *serial;
    } else {
        if (v.empty()) return std::nullopt;
        const auto number = parse_number(v);
        if (!number) throw bad();
        cell.kind = Kind::number;
        cell.number = *number;
    }
    return cell;
}

// Reads a sheet part's rows, handing each on as its end tag is read.
class SheetRows {
  public:
    SheetRows(XmlReader& xml, const SharedStrings& strings) : xml_(xml), strings_(strings) {}

    // Reads until the sheet ends or `sink` wants no more.
    void read(const RowSink& sink) {
        bool in_data = false;  // within <sheetData>, where the rows are
        for (Token t = xml_.next(); t != Token::end_of_document; t = xml_.next()) {
            if (t != Token::text && xml_.name() == "sheetData") in_data = t == Token::start;
            if (!in_data) continue;
            if (t == Token::end && xml_.name() == "row" && !row_.row().cells.empty()) {
                if (!sink(row_.row())) return;
            }
            if (t != Token::start) continue;
            if (xml_.name() == "row") {
                start_row();
            } else if (xml_.name() == "c") {
                cell();
            }
        }
    }

  private:
    [[noreturn]] void out_of_order(std::size_t at) const {
        throw WorkbookError(Fault::cell_reference, xml_.part(), at);
    }

    // A row, numbered by its r attribute, or the one after the last: rows stand in order.
    void start_row() {
        const auto number = xml_.attribute("r");
        const auto r = number ? parse_unsigned(*number, most_rows) : last_row_ + 1;
        if (!r || *r <= last_row_ || *r > most_rows) out_of_order(xml_.offset());
        last_row_ = static_cast<std::uint32_t>(*r);
        last_column_ = 0;
        row_.start(last_row_);
    }

    // A cell, at the column of its reference or the one after the last, read when the row
    // still wants it.
    void cell() {
        const std::size_t at = xml_.offset();
        const auto reference = xml_.attribute("r");
        const auto column = reference ? reference_column(*reference) : last_column_ + 1;
        if (last_row_ == 0 || !column || *column <= last_column_ || *column > most_columns)
            out_of_order(at);
        last_column_ = *column;
        if (!row_.wants(last_column_)) {
            xml_.skip_element();
            return;
        }
        if (std::optional<SheetCell> value =
                cell_value(read_cell_parts(xml_), strings_, xml_, at)) {
            value->column = last_column_;
            row_.add(std::move(*value));
        }
    }

    XmlReader& xml_;
    const SharedStrings& strings_;
    RowBuilder row_;
    std::uint32_t last_row_ = 0;
    std::uint32_t last_column_ = 0;
};

}  // namespace

bool is_spreadsheetml(const Package& package) {
    return package.has(root_relationships) || package.has(usual_workbook);
}

std::string read_spreadsheetml(const Package& package, const RowSink& sink) {
    const std::string book_name = workbook_part(package);
    const WorkbookPart book = read_workbook_part(package.part(book_name), book_name);
    const std::string relationships_name = relationships_of(book_name);
    const std::vector<Relationship> relationships =
        read_relationships(package.part(relationships_name), relationships_name);
    if (book.sheets.empty()) throw WorkbookError(Fault::part_missing, book_name);
    const SheetEntry& sheet = book.sheets[book.active];
    const Relationship* sheet_relationship = nullptr;
    const Relationship* strings_relationship = nullptr;
    for (const Relationship& r : relationships) {
        if (r.id == sheet.relationship) sheet_relationship = &r;
        if (r.type == "sharedStrings" && !strings_relationship) strings_relationship = &r;
    }
    if (!sheet_relationship) throw WorkbookError(Fault::part_missing, relationships_name);
    if (sheet_relationship->type != "worksheet")
        throw WorkbookError(Fault::not_a_worksheet, sheet.name);
    for (const Relationship* r : {sheet_relationship, strings_relationship}) {
        if (r && r->external) throw WorkbookError(Fault::external_part, r->target);
    }
    SharedStrings strings;
    if (strings_relationship) {
        const std::string name = resolve_target(book_name, strings_relationship->target);
        strings = read_shared_strings(package.part(name), name);
    }
    const std::string sheet_part = resolve_target(book_name, sheet_relationship->target);
    const std::string sheet_bytes = package.part(sheet_part);
    XmlReader xml(sheet_bytes, sheet_part);
    SheetRows(xml, strings).read(sink);
    return sheet.name;
}

}  // namespace workbook
