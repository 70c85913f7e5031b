#include "tests/workbook_builder.hpp"

#include <zlib.h>

#include <charconv>
#include <cstdint>
#include <stdexcept>

#include "text/cp932.hpp"

namespace synth {
namespace {

void put16(std::string& out, std::uint32_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8 & 0xFF);
}
void put32(std::string& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

std::string deflated(const std::string& bytes) {
    z_stream z{};
    if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    std::string out(deflateBound(&z, static_cast<uLong>(bytes.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z.avail_in = static_cast<uInt>(bytes.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int status = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    if (status != Z_STREAM_END) throw std::runtime_error("deflate");
    return out;
}

std::string xml_escaped(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (c == '<') {
            out += "&lt;";
        } else if (c == '&') {
            out += "&amp;";
        } else if (c == '"') {
            out += "&quot;";
        } else {
            out += c;
        }
    }
    return out;
}

std::string column_letters(std::size_t column) {
    std::string letters;
    for (; column > 0; column = (column - 1) / 26)
        letters.insert(letters.begin(), static_cast<char>('A' + (column - 1) % 26));
    return letters;
}

std::string number_text(double v) {
    char buffer[32];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, v);
    return std::string(buffer, r.ptr);
}

const char* const xml_head = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
const char* const main_ns = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const char* const relationships_ns =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
const char* const package_relationships_ns =
    "http://schemas.openxmlformats.org/package/2006/relationships";

std::string relationship(std::string_view id, std::string_view type, std::string_view target) {
    return "<Relationship Id=\"" + std::string(id) + "\" Type=\"" + relationships_ns + "/" +
           std::string(type) + "\" Target=\"" + std::string(target) + "\"/>";
}

// The parts every SpreadsheetML package has, for sheets of these names and this active one.
std::vector<ZipPart> xlsx_frame(const std::vector<std::string>& names, std::size_t active) {
    std::string types = std::string(xml_head) +
                        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/"
                        "content-types\"><Default Extension=\"xml\" ContentType=\"application/"
                        "xml\"/></Types>";
    std::string root =
        std::string(xml_head) + "<Relationships xmlns=\"" + package_relationships_ns + "\">" +
        relationship("rId1", "officeDocument", "xl/workbook.xml") + "</Relationships>";
    std::string book = std::string(xml_head) + "<workbook xmlns=\"" + main_ns + "\" xmlns:r=\"" +
                       relationships_ns + "\"><bookViews><workbookView activeTab=\"" +
                       std::to_string(active) + "\"/></bookViews><sheets>";
    std::string rels =
        std::string(xml_head) + "<Relationships xmlns=\"" + package_relationships_ns + "\">";
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string id = "rId" + std::to_string(i + 1);
        book += "<sheet name=\"" + xml_escaped(names[i]) + "\" sheetId=\"" + std::to_string(i + 1) +
                "\" r:id=\"" + id + "\"/>";
        rels += relationship(id, "worksheet", "worksheets/sheet" + std::to_string(i + 1) + ".xml");
    }
    book += "</sheets></workbook>";
    rels += relationship("rIdS", "sharedStrings", "sharedStrings.xml") + "</Relationships>";
    return {{"[Content_Types].xml", types},
            {"_rels/.rels", root},
            {"xl/workbook.xml", book},
            {"xl/_rels/workbook.xml.rels", rels}};
}

std::string sheet_part(std::string_view rows_xml) {
    return std::string(xml_head) + "<worksheet xmlns=\"" + main_ns + "\"><sheetData>" +
           std::string(rows_xml) + "</sheetData></worksheet>";
}

std::string strings_part(std::string_view strings_xml) {
    return std::string(xml_head) + "<sst xmlns=\"" + main_ns + "\">" + std::string(strings_xml) +
           "</sst>";
}

// A <c> element, texts as indices into `strings`.
std::string xlsx_cell(const BookCell& c, const std::string& ref,
                      std::vector<std::string>& strings) {
    using Kind = BookCell::Kind;
    const std::string head = "<c r=\"" + ref + "\"";
    switch (c.kind) {
        case Kind::empty:
            return {};
        case Kind::text:
            strings.push_back(c.text);
            return head + " t=\"s\"><v>" + std::to_string(strings.size() - 1) + "</v></c>";
        case Kind::number:
            return head + "><v>" + number_text(c.number) + "</v></c>";
        case Kind::boolean:
            return head + " t=\"b\"><v>" + (c.number != 0 ? "1" : "0") + "</v></c>";
        case Kind::error:
            return head + " t=\"e\"><v>" + xml_escaped(c.text) + "</v></c>";
        case Kind::formula:
            return head + "><f>SUM(1)</f>" +
                   (c.saved ? "<v>" + number_text(c.number) + "</v>" : "") + "</c>";
    }
    return {};
}

}  // namespace

std::string zip_file(const std::vector<ZipPart>& parts) {
    std::string file;
    std::string directory;
    for (const ZipPart& part : parts) {
        const std::uint32_t crc = static_cast<std::uint32_t>(
            crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(part.bytes.data()),
                  static_cast<uInt>(part.bytes.size())));
        const std::string data = part.stored ? part.bytes : deflated(part.bytes);
        const std::uint32_t method = part.stored ? 0 : 8;
        const auto offset = static_cast<std::uint32_t>(file.size());
        const auto header = [&](std::string& out, bool central) {
            put32(out, central ? 0x02014B50 : 0x04034B50);
            if (central) put16(out, 20);
            put16(out, 20);  // version needed
            put16(out, 0);   // flags
            put16(out, method);
            put16(out, 0);       // time
            put16(out, 0x5A21);  // date: 2025-01-01
            put32(out, crc);
            put32(out, static_cast<std::uint32_t>(data.size()));
            put32(out, static_cast<std::uint32_t>(part.bytes.size()));
            put16(out, static_cast<std::uint32_t>(part.name.size()));
            put16(out, 0);  // extra
            if (central) {
                put16(out, 0);  // comment
                put16(out, 0);  // disk
                put16(out, 0);  // internal attributes
                put32(out, 0);  // external attributes
                put32(out, offset);
            }
            out += part.name;
        };
        header(file, false);
        file += data;
        header(directory, true);
    }
    const auto directory_offset = static_cast<std::uint32_t>(file.size());
    file += directory;
    put32(file, 0x06054B50);
    put16(file, 0);
    put16(file, 0);
    put16(file, static_cast<std::uint32_t>(parts.size()));
    put16(file, static_cast<std::uint32_t>(parts.size()));
    put32(file, static_cast<std::uint32_t>(directory.size()));
    put32(file, directory_offset);
    put16(file, 0);
    return file;
}

BookCell text_cell(std::string text) { return {BookCell::Kind::text, std::move(text)}; }
BookCell number_cell(double value) { return {BookCell::Kind::number, {}, value}; }
BookCell boolean_cell(bool value) { return {BookCell::Kind::boolean, {}, value ? 1.0 : 0.0}; }
BookCell error_cell(std::string code) { return {BookCell::Kind::error, std::move(code)}; }
BookCell formula_cell(double value) { return {BookCell::Kind::formula, {}, value}; }
BookCell unsaved_formula_cell() { return {BookCell::Kind::formula, {}, 0, false}; }

std::vector<ZipPart> xlsx_parts(const std::vector<BookSheet>& sheets, std::size_t active) {
    std::vector<std::string> names;
    for (const BookSheet& s : sheets) names.push_back(s.name);
    std::vector<ZipPart> parts = xlsx_frame(names, active);
    std::vector<std::string> strings;
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        std::string rows;
        for (std::size_t r = 0; r < sheets[i].rows.size(); ++r) {
            std::string cells;
            for (std::size_t c = 0; c < sheets[i].rows[r].size(); ++c) {
                cells += xlsx_cell(sheets[i].rows[r][c],
                                   column_letters(c + 1) + std::to_string(r + 1), strings);
            }
            if (!cells.empty())
                rows += "<row r=\"" + std::to_string(r + 1) + "\">" + cells + "</row>";
        }
        parts.push_back({"xl/worksheets/sheet" + std::to_string(i + 1) + ".xml", sheet_part(rows)});
    }
    std::string si;
    for (const std::string& s : strings)
        si += "<si><t xml:space=\"preserve\">" + xml_escaped(s) + "</t></si>";
    parts.push_back({"xl/sharedStrings.xml", strings_part(si)});
    return parts;
}

std::string xlsx_file(const std::vector<BookSheet>& sheets, std::size_t active) {
    return zip_file(xlsx_parts(sheets, active));
}

std::vector<ZipPart> xlsx_sheet_parts(std::string_view rows_xml, std::string_view strings_xml) {
    std::vector<ZipPart> parts = xlsx_frame({"Sheet1"}, 0);
    parts.push_back({"xl/worksheets/sheet1.xml", sheet_part(rows_xml)});
    parts.push_back({"xl/sharedStrings.xml", strings_part(strings_xml)});
    return parts;
}

namespace {

const char* const ods_namespaces =
    " xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\""
    " xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\""
    " xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\""
    " xmlns:config=\"urn:oasis:names:tc:opendocument:xmlns:config:1.0\""
    " xmlns:calcext=\"urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0\"";

// A cell's text as paragraphs: a line break in a cell begins a paragraph.
std::string paragraphs(std::string_view text) {
    std::string out = "<text:p>";
    for (const char c : text) {
        if (c == '\n') {
            out += "</text:p><text:p>";
        } else {
            out += xml_escaped(std::string_view(&c, 1));
        }
    }
    return out + "</text:p>";
}

std::string ods_cell(const BookCell& c) {
    using Kind = BookCell::Kind;
    const std::string shown =
        paragraphs(c.kind == Kind::text || c.kind == Kind::error ? c.text : number_text(c.number));
    switch (c.kind) {
        case Kind::empty:
            return "<table:table-cell/>";
        case Kind::text:
            return "<table:table-cell office:value-type=\"string\" calcext:value-type=\"string\">" +
                   shown + "</table:table-cell>";
        case Kind::number:
            return "<table:table-cell office:value-type=\"float\" office:value=\"" +
                   number_text(c.number) + "\" calcext:value-type=\"float\">" + shown +
                   "</table:table-cell>";
        case Kind::boolean:
            return std::string(
                       "<table:table-cell office:value-type=\"boolean\" "
                       "office:boolean-value=\"") +
                   (c.number != 0 ? "true" : "false") + "\"><text:p>" +
                   (c.number != 0 ? "TRUE" : "FALSE") + "</text:p></table:table-cell>";
        case Kind::error:
            return "<table:table-cell table:formula=\"of:=1/0\" office:value-type=\"float\" "
                   "office:value=\"0\" calcext:value-type=\"error\">" +
                   shown + "</table:table-cell>";
        case Kind::formula:
            if (!c.saved) return "<table:table-cell table:formula=\"of:=SUM(1)\"/>";
            return "<table:table-cell table:formula=\"of:=SUM(1)\" office:value-type=\"float\" "
                   "office:value=\"" +
                   number_text(c.number) + "\">" + shown + "</table:table-cell>";
    }
    return {};
}

std::vector<ZipPart> ods_frame(std::string tables, std::string active) {
    std::string content = std::string(xml_head) + "<office:document-content" + ods_namespaces +
                          "><office:body><office:spreadsheet>" + tables +
                          "</office:spreadsheet></office:body></office:document-content>";
    std::vector<ZipPart> parts = {
        {"mimetype", "application/vnd.oasis.opendocument.spreadsheet", true},
        {"content.xml", content}};
    if (!active.empty()) {
        parts.push_back(
            {"settings.xml",
             std::string(xml_head) + "<office:document-settings" + ods_namespaces +
                 "><office:settings><config:config-item-set config:name=\"ooo:view-settings\">"
                 "<config:config-item-map-indexed "
                 "config:name=\"Views\"><config:config-item-map-entry>"
                 "<config:config-item config:name=\"ActiveTable\" config:type=\"string\">" +
                 xml_escaped(active) +
                 "</config:config-item></config:config-item-map-entry>"
                 "</config:config-item-map-indexed></config:config-item-set></office:settings>"
                 "</office:document-settings>"});
    }
    return parts;
}

}  // namespace

std::vector<ZipPart> ods_parts(const std::vector<BookSheet>& sheets, std::size_t active) {
    std::string tables;
    for (const BookSheet& s : sheets) {
        tables += "<table:table table:name=\"" + xml_escaped(s.name) +
                  "\"><table:table-column table:number-columns-repeated=\"1024\"/>";
        for (const auto& row : s.rows) {
            tables += "<table:table-row>";
            for (const BookCell& c : row) tables += ods_cell(c);
            // The rest of the row, as LibreOffice writes it.
            tables += "<table:table-cell table:number-columns-repeated=\"" +
                      std::to_string(1024 - row.size()) + "\"/></table:table-row>";
        }
        // The rest of the sheet, as LibreOffice writes it.
        tables += "<table:table-row table:number-rows-repeated=\"" +
                  std::to_string(1048576 - s.rows.size()) +
                  "\"><table:table-cell table:number-columns-repeated=\"1024\"/></table:table-row>"
                  "</table:table>";
    }
    return ods_frame(tables, sheets.empty() ? std::string() : sheets[active].name);
}

std::string ods_file(const std::vector<BookSheet>& sheets, std::size_t active) {
    return zip_file(ods_parts(sheets, active));
}

std::vector<ZipPart> ods_table_parts(std::string_view rows_xml) {
    return ods_frame(
        "<table:table table:name=\"Sheet1\">" + std::string(rows_xml) + "</table:table>", {});
}

BookRows rows_of_csv(std::string_view csv) {
    BookRows rows;
    while (!csv.empty()) {
        const std::size_t end = std::min(csv.find_first_of("\r\n"), csv.size());
        std::string_view line = csv.substr(0, end);
        csv.remove_prefix(std::min(end + (csv.substr(end, 2) == "\r\n" ? 2 : 1), csv.size()));
        std::vector<BookCell> row;
        for (;;) {
            const std::size_t comma = std::min(line.find(','), line.size());
            const std::string_view cell = line.substr(0, comma);
            const bool digits =
                !cell.empty() && cell.find_first_not_of("-0123456789") == std::string_view::npos;
            double value = 0;
            if (digits && std::from_chars(cell.data(), cell.data() + cell.size(), value).ptr ==
                              cell.data() + cell.size()) {
                row.push_back(number_cell(value));
            } else if (cell.empty()) {
                row.push_back({});
            } else {
                row.push_back(text_cell(text::cp932::to_utf8(text::cp932::decode(cell))));
            }
            if (comma == line.size()) break;
            line.remove_prefix(comma + 1);
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace synth
